#!/usr/bin/env bash
# Shows that under wine a Windows program cannot see a Linux symbolic link, nor take one away: every
# call on the link reaches the file or folder it leads to. So an executable's `delete` of a link would
# put what the link leads to into the recycle bin, and its `move` would rename that; the executables
# refuse both (README, Platforms).
#
# A C program looks at a link to a file, a link to a folder and a link that leads nowhere as Windows
# programs look at files: their attributes, their file index beside the target's, their reparse data,
# and the name the system gives for the file a handle reaches. Then it deletes a link to a file
# (DeleteFileW), renames one (MoveFileExW) and moves one to the recycle bin (SHFileOperationW), each in
# a folder of its own, and the folders are listed from the Linux side.
# Seen here with wine 8: a link to a file has its target's attributes (no reparse point), its index and
# no reparse data; a link to a folder has the reparse point attribute but no reparse data either; a
# link that leads nowhere is not there at all; a handle's name is the target's. Each of the three calls
# ends well and takes the target away (deleted, renamed, in the trash under the link's name), and
# leaves the link, which now leads nowhere.
#   bash tools/wine_links.sh [WORK_DIR]     (a prefix of its own is made there unless WINEPREFIX
#                                            names one: about 20 s)
set -euo pipefail

. "$(dirname "$0")/wine_own_session.sh"
# wine's recycle bin is the trash of this home, emptied first
rm -rf "$XDG_DATA_HOME/Trash"
mkdir -p "$XDG_DATA_HOME/Trash/files" "$XDG_DATA_HOME/Trash/info"

cat >"$work/links.c" <<'EOF'
#include <windows.h>
#include <winioctl.h>
#include <shellapi.h>
#include <stdio.h>
#include <wchar.h>

static void look(const wchar_t* name) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(name, &found);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD find_error = GetLastError();
        const DWORD attributes = GetFileAttributesW(name);
        printf("%-12ls not there (FindFirstFileW error %lu, GetFileAttributesW %s %lu)\n", name, find_error,
               attributes == INVALID_FILE_ATTRIBUTES ? "error" : "gives", attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : attributes);
        return;
    }
    FindClose(find);
    HANDLE h = CreateFileW(name, 0, 7, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, 0);
    BY_HANDLE_FILE_INFORMATION info = {0};
    GetFileInformationByHandle(h, &info);
    unsigned char data[MAXIMUM_REPARSE_DATA_BUFFER_SIZE];
    DWORD got = 0;
    const BOOL reparse = DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, 0, 0, data, sizeof data, &got, 0);
    const DWORD reparse_error = reparse ? 0 : GetLastError();
    wchar_t final[MAX_PATH] = L"?";
    GetFinalPathNameByHandleW(h, final, MAX_PATH, 0);
    CloseHandle(h);
    printf("%-12ls attributes %#06lx%s, file index %lu, reparse data: %s (error %lu), reaches %ls\n", name,
           found.dwFileAttributes, found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT ? " (a reparse point)" : "",
           info.nFileIndexLow, reparse ? "yes" : "none", reparse_error, final);
}

int wmain(int argc, wchar_t** argv) {
    if (!wcscmp(argv[1], L"look")) {
        for (int i = 2; i < argc; ++i) look(argv[i]);
    } else if (!wcscmp(argv[1], L"delete")) {
        printf("DeleteFileW(link.txt): %s\n", DeleteFileW(L"link.txt") ? "done" : "failed");
    } else if (!wcscmp(argv[1], L"rename")) {
        printf("MoveFileExW(link.txt, renamed.txt): %s\n", MoveFileExW(L"link.txt", L"renamed.txt", 0) ? "done" : "failed");
    } else if (!wcscmp(argv[1], L"trash")) {
        wchar_t from[MAX_PATH + 2] = {0};
        GetFullPathNameW(L"link.txt", MAX_PATH, from, 0);
        SHFILEOPSTRUCTW op = {0};
        op.wFunc = FO_DELETE;
        op.pFrom = from;
        op.fFlags = FOF_ALLOWUNDO | FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
        const int result = SHFileOperationW(&op);
        printf("SHFileOperationW(delete to the recycle bin, link.txt): %d%s\n", result, result ? "" : " (done)");
    }
    return 0;
}
EOF
x86_64-w64-mingw32-gcc -O2 -municode "$work/links.c" -o "$work/links.exe" -lshell32

# A target and links to it, made on the Linux side.
fresh() {
    rm -rf "$work/$1"
    mkdir -p "$work/$1/box"
    printf 'target\n' >"$work/$1/target.txt"
    ln -s target.txt "$work/$1/link.txt"
    ln -s box "$work/$1/boxlink"
    ln -s nowhere.txt "$work/$1/dangling.txt"
}

fresh look
echo "what a Windows program sees:"
(cd "$work/look" && "$wine" "$work/links.exe" look target.txt link.txt box boxlink dangling.txt)
for call in delete rename trash; do
    fresh "$call"
    echo
    (cd "$work/$call" && "$wine" "$work/links.exe" "$call")
    echo "left in the folder:"
    (cd "$work/$call" && find . -mindepth 1 -maxdepth 1 ! -name box ! -name boxlink ! -name dangling.txt \
        -printf '  %P%y %l\n' | sed 's/f $/ (a file)/; s/l \(.*\)/ -> \1 (a link)/' | sort)
done
echo "in the trash:"
find "$XDG_DATA_HOME/Trash/files" -mindepth 1 -printf '  %P, %y\n' | sed 's/, f$/ (a file)/; s/, l$/ (a link)/'
end_own_session
