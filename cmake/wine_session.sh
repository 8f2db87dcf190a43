#!/usr/bin/env bash
# One wine session for a test run: `start` makes the build's own wine prefix (the first time only,
# which takes several seconds) and starts a persistent wine server, so that every test after it
# starts a Windows program in a fraction of a second; `stop` ends that server.
#   wine_session.sh start|stop
# The caller sets WINEPREFIX, HOME and XDG_DATA_HOME to folders of the build (nothing of the user's
# own is touched), WINEDEBUG=-all and WINESERVER.
set -euo pipefail
case "${1:-}" in
    start)
        mkdir -p "$HOME" "$WINEPREFIX"
        # Wine's recycle bin is the desktop's trash under XDG_DATA_HOME; without its folders wine
        # refuses to recycle anything (and a delete fails rather than destroys). Emptied at each start.
        rm -rf "$XDG_DATA_HOME/Trash"
        mkdir -p "$XDG_DATA_HOME/Trash/files" "$XDG_DATA_HOME/Trash/info"
        # The server must not hold the test's output pipes open: CTest would wait for it.
        "$WINESERVER" -p </dev/null >/dev/null 2>&1
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            "${WINE:?}" wineboot -i </dev/null >/dev/null 2>&1
        fi
        ;;
    stop)
        "$WINESERVER" -k </dev/null >/dev/null 2>&1 || true
        ;;
    *)
        echo "usage: wine_session.sh start|stop" >&2
        exit 2
        ;;
esac
