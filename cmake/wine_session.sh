#!/usr/bin/env bash
# One wine session for a test run: `start` makes the build's own wine prefix (the first time only,
# which takes several seconds), starts a persistent wine server and boots the session, so that every
# test after it starts a Windows program in a fraction of a second; `stop` ends that server, but only
# when that `start` started it: a session that was running already belongs to whoever started it (a
# script that runs several test runs in one session, with `hold` before them and `release` after).
#   wine_session.sh start|stop|hold|release [WINE_DIR]
# The caller sets WINEPREFIX, HOME and XDG_DATA_HOME to folders of the build (nothing of the user's
# own is touched), WINEDEBUG=-all, WINE (the build's script "wine64", which sets TMPDIR) and WINESERVER; or names the build's wine folder WINE_DIR, in
# which the prefix and the home are laid out as cmake/wine.cmake lays them out for the tests.
#
# The first Windows program of a session boots it: wine starts its services (services.exe, two
# winedevice.exe, plugplay.exe, rpcss.exe, …), which live as long as the server and inherit that
# program's standard error. Booted by a test, they would hold the test's output pipe open for the
# whole run (a test that waits for the end of its output then never ends) and write whatever they
# report (a crash of one of them under load) into the test's errors. So the session is booted here,
# with the services' streams on a log file of the session's own.
set -euo pipefail

# Longest wait for one step of the start; the first start of a prefix on a loaded machine takes
# well under a minute.
readonly step_limit=240s

if [ -n "${2:-}" ]; then
    export WINEPREFIX="$2/prefix" HOME="$2/home" XDG_DATA_HOME="$2/home/data" WINEDEBUG=-all \
        WINEDLLOVERRIDES="mscoree,mshtml=" WINE="${WINE:-/usr/lib/wine/wine64}" \
        WINESERVER="${WINESERVER:-/usr/lib/wine/wineserver}"
fi

# Says that the server of this session was started by a test run's `start`, which its `stop` ends.
note="$(dirname "$WINEPREFIX")/session.started-by-tests"

# The wine folder's own TMPDIR, whatever the caller's is: wine finds the server of the prefix under it,
# and every program of the session is started with it (cmake/wine.cmake says why).
export TMPDIR="$(dirname "$WINEPREFIX")/tmp"
mkdir -p "$TMPDIR"

case "${1:-}" in
    start | hold)
        mkdir -p "$HOME" "$WINEPREFIX"
        # The server must not hold the test's output pipes open: CTest would wait for it. Status 2
        # says that a server of this prefix runs already (a run that was cut short left it, or this
        # start is repeated): that session serves as well.
        status=0
        timeout "$step_limit" "$WINESERVER" -p </dev/null >/dev/null 2>&1 || status=$?
        if [ "$status" -ne 0 ] && [ "$status" -ne 2 ]; then
            echo "wine_session.sh: the wine server did not start (status $status)" >&2
            exit 1
        fi
        # Wine's recycle bin is the desktop's trash under XDG_DATA_HOME; without its folders wine
        # refuses to recycle anything (and a delete fails rather than destroys). Emptied when a new
        # session starts, never under tests that may be using it.
        if [ "$status" -eq 0 ]; then
            rm -rf "$XDG_DATA_HOME/Trash"
            if [ "$1" = start ]; then touch "$note"; else rm -f "$note"; fi
        fi
        mkdir -p "$XDG_DATA_HOME/Trash/files" "$XDG_DATA_HOME/Trash/info"
        # The first program of the session boots it (and makes the prefix when there is none yet);
        # it ends only when the boot is done. In a session that is booted already it does nothing.
        log="$(dirname "$WINEPREFIX")/session.log"
        if ! timeout "$step_limit" "${WINE:?}" cmd.exe /c exit 0 </dev/null >/dev/null 2>"$log"; then
            echo "wine_session.sh: booting the wine session failed; wine said:" >&2
            cat "$log" >&2
            exit 1
        fi
        ;;
    stop | release)
        if [ "$1" = release ] || [ -e "$note" ]; then
            timeout "$step_limit" "$WINESERVER" -k </dev/null >/dev/null 2>&1 || true
            rm -f "$note"
        fi
        ;;
    *)
        echo "usage: wine_session.sh start|stop|hold|release" >&2
        exit 2
        ;;
esac
