#!/usr/bin/env bash
# Shows that wine, not the program, keeps the standard error of the first programs of a session open
# after they have ended: the program that boots a wine session hands its standard error on to the
# services the boot starts (services.exe, explorer.exe, rpcss.exe, …), which live as long as the session.
# Whoever waits for the end of that program's output waits for ever, though the program has exited.
#
# A C program of the shape of a natively built executable (KERNEL32 only: two writes, ExitProcess) is
# started four times at once in a new session whose server runs but which is not booted yet, then four
# times more in the same session, now booted. Each start prints when the program exited and when its
# standard output and standard error ended (nothing: not within 20 s).
#   bash tools/wine_first_program.sh [WORK_DIR]     (a prefix of its own is made there: about 20 s)
set -euo pipefail

work="${1:-$(mktemp -d)}"
mkdir -p "$work/home"
export WINEPREFIX="$work/prefix" HOME="$work/home" XDG_DATA_HOME="$work/home/data" WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

cat >"$work/first.c" <<'EOF'
#include <windows.h>
void start(void) {
    DWORD n;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "out\n", 4, &n, 0);
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), "err\n", 4, &n, 0);
    ExitProcess(0);
}
EOF
x86_64-w64-mingw32-gcc -O2 -nostdlib -e start "$work/first.c" -o "$work/first.exe" -lkernel32

cat >"$work/ends.py" <<'EOF'
import os, selectors, subprocess, sys, time
began = time.time()
p = subprocess.Popen([sys.argv[1], sys.argv[2]], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                     stderr=subprocess.PIPE)
streams = selectors.DefaultSelector()
streams.register(p.stdout, selectors.EVENT_READ, "output")
streams.register(p.stderr, selectors.EVENT_READ, "error")
ended, exited = {}, None
while len(ended) < 2 and time.time() - began < 20:
    for key, _ in streams.select(0.1):
        if not os.read(key.fileobj.fileno(), 65536):
            ended[key.data] = round(time.time() - began, 1)
            streams.unregister(key.fileobj)
    if exited is None and p.poll() is not None:
        exited = round(time.time() - began, 1)
def when(t):
    return f"after {t} s" if t is not None else "not within 20 s"
print(f"exited {when(exited)}; standard output ended {when(ended.get('output'))}, "
      f"standard error {when(ended.get('error'))}")
EOF

# The prefix, made once and the session ended again; then a server of its own that runs, not booted.
"$wine" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1
"$wineserver" -k || true
"$wineserver" -p </dev/null >/dev/null 2>&1
echo "the first four programs of the session:"
for i in 1 2 3 4; do python3 "$work/ends.py" "$wine" "$work/first.exe" & done
wait
echo "four more, in the session they booted:"
for i in 1 2 3 4; do python3 "$work/ends.py" "$wine" "$work/first.exe" & done
wait
"$wineserver" -k || true
