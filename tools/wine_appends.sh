#!/usr/bin/env bash
# Shows that under wine an append of a Windows program is not one piece at the end of the file: wine
# reads the file's size and then writes at that offset (it opens the Linux file without O_APPEND),
# so a line that a Linux program appends between the two is written over. Holding a lock on one byte
# far past the end (os/append_lock.h) while appending, on both sides, keeps every line.
#
# A C program for Windows appends 3,000 numbered lines, each through a handle opened with append access
# alone (FILE_APPEND_DATA), while a C program for Linux appends numbered lines of its own with O_APPEND
# until the first has ended: first neither takes a lock, then both take the lock of appends
# (LockFileEx under wine, an open-file-description lock on Linux). Three rounds of each; each round
# prints how many lines of each program are missing or broken.
# Seen here: lines of both lost in every round without the lock (a few of the Windows program's, hundreds
# of the Linux one's, and lines run into each other), none with it.
#   bash tools/wine_appends.sh [WORK_DIR]     (a prefix of its own is made there unless WINEPREFIX
#                                              names one: about 20 s;
#                                              the rounds about 20 s more)
set -euo pipefail

. "$(dirname "$0")/wine_own_session.sh"
lock_byte=$(sed -n 's/^#define VX_APPEND_LOCK_BYTE \(0x[0-9a-f]*\)ull$/\1/p' "$(dirname "$0")/../vexlor_core/include/os/append_lock.h")

cat >"$work/windows.c" <<EOF
#include <windows.h>
#include <stdio.h>
#include <string.h>
int main(int argc, char** argv) {
    const int lock = strcmp(argv[1], "lock") == 0;
    for (int i = 1; i <= 3000; ++i) {
        HANDLE h = CreateFileW(L"shared.txt", FILE_APPEND_DATA, 7, 0, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
        OVERLAPPED at = {0};
        at.Offset = (DWORD)${lock_byte}ull;
        at.OffsetHigh = (DWORD)(${lock_byte}ull >> 32);
        while (lock && !LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) Sleep(1);
        char line[100];
        const int n = sprintf(line, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA %d\n", i);
        DWORD written;
        WriteFile(h, line, n, &written, 0);
        CloseHandle(h);
    }
    return 0;
}
EOF
x86_64-w64-mingw32-gcc -O2 "$work/windows.c" -o "$work/windows.exe"

cat >"$work/linux.c" <<EOF
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
int main(int argc, char** argv) {
    const int lock = strcmp(argv[1], "lock") == 0;
    for (int i = 1; access("ended", F_OK) != 0; ++i) {
        const int fd = open("shared.txt", O_WRONLY | O_APPEND | O_CREAT, 0644);
        struct flock at = {.l_type = F_WRLCK, .l_whence = SEEK_SET, .l_start = ${lock_byte}ll, .l_len = 1};
        if (lock) fcntl(fd, F_OFD_SETLKW, &at);
        char line[100];
        const int n = sprintf(line, "BBBBBBB %d\n", i);
        if (write(fd, line, n) != n) return 1;
        close(fd);
    }
    return 0;
}
EOF
gcc -O2 "$work/linux.c" -o "$work/linux"

# How many of each program's lines are not in the file whole, and how many lines are broken.
missing() {
    python3 - "$1" <<'EOF'
import re, sys
whole = {"A": set(), "B": set()}
broken = 0
for line in open(sys.argv[1]).read().splitlines():
    m = re.fullmatch(r"(A{60}|B{7}) (\d+)", line)
    if m:
        whole[m.group(1)[0]].add(int(m.group(2)))
    else:
        broken += 1
b = max(whole["B"], default=0)
print(f"A (Windows) {3000 - len(whole['A'])} of 3000 lines missing, B (Linux) {b - len(whole['B'])} of {b}; "
      f"{broken} lines broken")
EOF
}

for mode in none lock; do
    echo "locks: $mode"
    for round in 1 2 3; do
        rm -f "$work/shared.txt" "$work/ended"
        touch "$work/shared.txt"
        (cd "$work" && ./linux "$mode") &
        linux=$!
        (cd "$work" && "$wine" "$work/windows.exe" "$mode")
        touch "$work/ended"
        wait "$linux"
        echo -n "  round $round: "
        missing "$work/shared.txt"
    done
done
end_own_session
