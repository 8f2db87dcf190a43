# Sourced by the tools that show what wine does to files: the work folder (the script's first argument,
# else a new one) with a home of its own, wine's environment with a prefix of its own there (unless
# WINEPREFIX names one), `$wine`, and a session booted before anything is shown. `end_own_session` ends
# the server of a prefix made here.
work="$(realpath "${1:-$(mktemp -d)}")"
mkdir -p "$work/home"
own_prefix=$([ -z "${WINEPREFIX:-}" ] && echo yes || echo no)
export WINEPREFIX="${WINEPREFIX:-$work/prefix}" HOME="$work/home" XDG_DATA_HOME="$work/home/data" \
    WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
"$wine" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1

end_own_session() {
    if [ "$own_prefix" = yes ]; then /usr/lib/wine/wineserver -k || true; fi
}
