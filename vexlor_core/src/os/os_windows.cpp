// The machine operations on Windows: the wide-character file calls for files and folders (every path
// goes to the system as UTF-16), the shell's file operation for the recycle bin, the shell's
// execution of a default program (never a command interpreter), the precise system clock and the
// time-zone information. Linux has its own file; this one is compiled out there. Sleeping is the same
// everywhere (os.cpp).
#ifdef _WIN32

#include <windows.h>
#include <aclapi.h>
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "messages/io_error.h"
#include "os/append_lock.h"
#include "os/os.h"
#include "os/path_limits.h"
#include "os/windows_text.h"
#include "runtime/builtins_files.h"
#include "runtime/time.h"

namespace vexlor::os {

namespace {

using win::widen;

Err<std::string> last_error() { return err(win::last_error_text()); }
Err<std::string> error(DWORD code) { return err(win::error_text(code)); }

// Every file is opened so that other programs may go on reading, writing and deleting it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Bytes per read or write call (a DWORD counts the bytes of one call).
constexpr DWORD kChunkBytes = 1 << 20;

// Closes a handle when it leaves scope.
class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (valid()) CloseHandle(h_);
    }
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    // Closes now and reports the close's own failure (0, or the error code).
    DWORD close_checked() {
        HANDLE h = std::exchange(h_, INVALID_HANDLE_VALUE);
        if (h == INVALID_HANDLE_VALUE || h == nullptr) return 0;
        return CloseHandle(h) ? 0 : GetLastError();
    }

private:
    HANDLE h_;
};

// Writes every byte; 0 or the error code of the failure.
DWORD write_all(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD part = static_cast<DWORD>(std::min<size_t>(bytes.size(), kChunkBytes));
        DWORD written = 0;
        if (!WriteFile(h, bytes.data(), part, &written, nullptr)) return GetLastError();
        if (written == 0) return ERROR_WRITE_FAULT;
        bytes.remove_prefix(written);
    }
    return 0;
}

// Reads everything from the handle's position on; 0 or the error code of the failure.
DWORD read_rest(HANDLE h, std::string& out) {
    LARGE_INTEGER size;
    if (GetFileSizeEx(h, &size) && size.QuadPart > 0) out.reserve(static_cast<size_t>(size.QuadPart));
    std::string chunk(kChunkBytes, '\0');
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, chunk.data(), kChunkBytes, &got, nullptr)) return GetLastError();
        if (got == 0) return 0;
        out.append(chunk.data(), got);
    }
}

// Moves the handle's position to `offset` bytes from the start; 0 or the error code.
DWORD seek_to(HANDLE h, int64_t offset) {
    LARGE_INTEGER at;
    at.QuadPart = offset;
    return SetFilePointerEx(h, at, nullptr, FILE_BEGIN) ? 0 : GetLastError();
}

// Ends the file at `length` bytes; 0 or the error code.
DWORD cut_to(HANDLE h, int64_t length) {
    if (DWORD e = seek_to(h, length)) return e;
    return SetEndOfFile(h) ? 0 : GetLastError();
}

// What stands at a path, its links followed: nothing, a folder, a file on a disk, something else (a
// device, a FIFO), or, when it cannot be opened, what its attributes say (unknown without them).
struct Standing {
    enum class Kind { Nothing, Folder, File, Device, Unknown };
    Kind kind = Kind::Unknown;
    DWORD attributes = 0;  // of a folder or a file
    DWORD names = 0;       // how many names the file has; 0 when not known
    bool link = false;     // the name itself is a link (a reparse point)
};

// Opened without access to what it holds, which wakes no reader of a FIFO. The system gives a device or
// a FIFO no attributes by its name: only a handle tells what it is.
Standing standing_at(const std::wstring& path) {
    Standing s;
    const DWORD own = GetFileAttributesW(path.c_str());
    s.link = own != INVALID_FILE_ATTRIBUTES && (own & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    Handle h(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid()) {
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) {
            s.kind = Standing::Kind::Nothing;
        } else if (own != INVALID_FILE_ATTRIBUTES) {
            s.kind = (own & FILE_ATTRIBUTE_DIRECTORY) ? Standing::Kind::Folder : Standing::Kind::File;
            s.attributes = own;
        }
        return s;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h.get()) != FILE_TYPE_DISK) {
        s.kind = Standing::Kind::Device;
    } else if (GetFileInformationByHandle(h.get(), &info)) {
        s.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Standing::Kind::Folder : Standing::Kind::File;
        s.attributes = info.dwFileAttributes;
        s.names = info.nNumberOfLinks;
    }
    return s;
}

// The attributes of what the path names, following a link to its target (a device or a FIFO as a
// plain file); none when nothing is there (or the link leads nowhere).
std::optional<DWORD> attributes_of(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return attributes;
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return std::nullopt;
    }
    const Standing s = standing_at(path);
    if (s.kind == Standing::Kind::Nothing || s.kind == Standing::Kind::Unknown) return std::nullopt;
    return s.kind == Standing::Kind::Device ? FILE_ATTRIBUTE_NORMAL : s.attributes;
}

bool is_folder(const std::wstring& path) {
    std::optional<DWORD> attributes = attributes_of(path);
    return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Which file a path names (volume and file index), to tell when two paths name one file.
std::optional<std::pair<DWORD, uint64_t>> file_identity(const std::wstring& path) {
    Handle h(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!h.valid() || !GetFileInformationByHandle(h.get(), &info)) return std::nullopt;
    return std::make_pair(info.dwVolumeSerialNumber,
                          (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
}

bool same_file(const std::wstring& a, const std::wstring& b) {
    std::optional<std::pair<DWORD, uint64_t>> ia = file_identity(a);
    return ia && ia == file_identity(b);
}

// How long a name this system takes (os/path_limits.h), asked once: wine gives the Linux name of
// drive C:'s root, which every Linux name is reckoned from; Windows says whether the program may use
// long names.
const vxp_system& name_rule() {
    static const vxp_system rule = [] {
        vxp_system system{VXP_SHORT_NAMES, 0};
        using UnixName = char*(CDECL*)(const wchar_t*);
        if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll")) {
            auto unix_name = reinterpret_cast<UnixName>(
                reinterpret_cast<void (*)()>(GetProcAddress(kernel, "wine_get_unix_file_name")));
            if (unix_name != nullptr) {
                system.rule = VXP_UNIX_NAMES;
                if (char* root = unix_name(L"C:\\")) {
                    system.unix_root_bytes = std::strlen(root);
                    HeapFree(GetProcessHeap(), 0, root);
                }
                return system;
            }
        }
        using LongNames = BOOLEAN(NTAPI*)();
        if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
            auto long_names = reinterpret_cast<LongNames>(
                reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "RtlAreLongPathsEnabled")));
            if (long_names != nullptr && long_names()) system.rule = VXP_LONG_NAMES;
        }
        return system;
    }();
    return rule;
}

// Whether the system takes a name this long, in its complete form: 0, or the error of a name too
// long. Asked before anything is made, so that nothing is left of a save, a folder, a copy or a move
// that could never be done.
DWORD name_too_long(const std::wstring& path) {
    DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return 0;  // what is wrong with it, the system says when it is used
    std::wstring full(needed, L'\0');
    DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return 0;
    static_assert(sizeof(wchar_t) == sizeof(vxp_u16));
    if (vxp_fits(reinterpret_cast<const vxp_u16*>(full.data()), length, &name_rule())) return 0;
    return ERROR_FILENAME_EXCED_RANGE;
}

// Whether the program runs under wine, where every file is one of a Linux file system.
bool under_wine() { return name_rule().rule == VXP_UNIX_NAMES; }

// Whether a new file may take the place of what stands there by a rename: only where nothing anyone
// sees of the file changes. Never a file with other names (they would keep the old bytes), a link (it
// would become a file of its own), a read-only file or anything but a file; and not under wine, whose
// files are Linux ones: a rename would lose their group, set-id bits and extended attributes, which a
// Windows program can neither see nor give a new file. Everywhere else the file is written in place.
bool may_take_place(const Standing& s) {
    return s.kind == Standing::Kind::File && s.names == 1 && !s.link && (s.attributes & FILE_ATTRIBUTE_READONLY) == 0 &&
           !under_wine();
}

// What refuses a write, a copy or a move onto what stands at a name: a file that no one may write (a
// read-only file), whoever runs the program; 0 where nothing does. Windows itself refuses such a file
// to everyone, its administrators too; under wine, whose files are Linux ones, root could write it.
DWORD refusal_of(const Standing& there) {
    return there.kind == Standing::Kind::File && (there.attributes & FILE_ATTRIBUTE_READONLY) != 0 ? ERROR_ACCESS_DENIED
                                                                                                   : 0;
}

// Whether the file has a stream besides its unnamed one ("::$DATA"), or may have: a rename would lose it.
bool has_named_streams(const std::wstring& path) {
    WIN32_FIND_STREAM_DATA stream;
    HANDLE find = FindFirstStreamW(path.c_str(), FindStreamInfoStandard, &stream, 0);
    if (find == INVALID_HANDLE_VALUE) return GetLastError() != ERROR_HANDLE_EOF;
    bool named = false;
    do named = std::wstring_view(stream.cStreamName) != L"::$DATA";
    while (!named && FindNextStreamW(find, &stream));
    FindClose(find);
    return named;
}

// Gives the new file what a user sees of the old one: its owner, group and access list, and its
// attributes. False when it cannot: a stream the new file would lack, or an owner this program may not
// give (another user's file); the old file is then written in place.
bool take_on(const std::wstring& temp, const std::wstring& path, DWORD attributes) {
    if (has_named_streams(path)) return false;
    PSID owner = nullptr, group = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR described = nullptr;
    constexpr SECURITY_INFORMATION kParts =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, kParts, &owner, &group, &dacl, nullptr, &described) !=
        ERROR_SUCCESS)
        return false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(described, &control, &revision);
    const SECURITY_INFORMATION parts =
        kParts | ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    const bool given = SetNamedSecurityInfoW(const_cast<wchar_t*>(temp.c_str()), SE_FILE_OBJECT, parts, owner, group,
                                             dacl, nullptr) == ERROR_SUCCESS;
    LocalFree(described);
    // hidden, system, archive, temporary, not indexed: what a new file can be given
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD kept = attributes & kKept;
    return given && SetFileAttributesW(temp.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL);
}

// Takes away folders made for an attempt that failed, the deepest first; one that something was put
// into meanwhile stays.
void remove_folders(const std::vector<std::filesystem::path>& made) {
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        if (!RemoveDirectoryW(it->c_str())) return;
}

// The folder and every missing folder above it; the folders made, from the top down, in `made`. When it
// fails, nothing it made is left.
HostStatus make_folders(const std::wstring& path, std::vector<std::filesystem::path>& made) {
    std::vector<std::filesystem::path> missing;
    std::filesystem::path current(path);
    while (!attributes_of(current.wstring())) {
        missing.push_back(current);
        std::filesystem::path parent = current.parent_path();
        if (parent.empty() || parent == current) break;
        current = std::move(parent);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (CreateDirectoryW(it->c_str(), nullptr)) {
            made.push_back(*it);
        } else if (DWORD e = GetLastError(); e != ERROR_ALREADY_EXISTS) {
            remove_folders(made);
            made.clear();
            return error(e);
        }
    }
    if (!is_folder(path)) {  // a file stands where the folder should be
        remove_folders(made);
        made.clear();
        return error(ERROR_ALREADY_EXISTS);
    }
    return std::monostate{};
}

// What making a new file gave: error 0 when it is whole; a name already taken (ERROR_FILE_EXISTS or
// ERROR_ALREADY_EXISTS), and another is tried; any other error, with `made` telling whether the file
// was made at all (when not, no new file can be made in that folder).
struct Filled {
    DWORD error;
    bool made;
};
// Makes the new file under the name given, not over a file that has it.
using Fill = std::function<Filled(const std::wstring& temp)>;

bool name_taken(DWORD e) { return e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS; }

// Removes a new file of our own that is not wanted any more, also one made read-only as its source was.
void remove_new_file(const std::wstring& temp) {
    SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(temp.c_str());
}

// Puts the file in place through a new file beside it, made by `fill` and renamed over the old one
// once it is whole, so that a write failing halfway (a full disk) leaves the old file whole, or no file
// where there was none. `old`: the file whose place it takes, whose owner, access and attributes it
// takes on first (which may_take_place allows); none: nothing stands there, and the new file never goes
// over a file that stands there by then. Gives none when that way is closed (no new file can be made in
// the folder, it cannot be given what the old one has, or the old file cannot be replaced by a rename:
// another program holds it; a file stands there by the time the new one is whole), and the caller then
// writes in place, which either works or fails with the system's reason. With `over_name` (a move), the
// new file takes the place of the name itself, whatever file or link stands there, and takes on nothing
// of it; that way is never closed: where it cannot be done, that is the failure.
std::optional<HostStatus> replace_through_new_file(const std::wstring& path, const Fill& fill, const Standing* old,
                                                   bool over_name = false) {
    auto closed = [over_name](DWORD e) -> std::optional<HostStatus> {
        if (over_name) return HostStatus(error(e));
        return std::nullopt;
    };
    std::filesystem::path target(path);
    std::wstring stem = L"." + target.filename().wstring() + L".vexlor-";
    for (int attempt = 0; attempt < 8; ++attempt) {
        char suffix[24];
        auto written = std::to_chars(suffix, suffix + sizeof suffix, random_u64(), 16);
        std::wstring temp = (target.parent_path() / (stem + widen(std::string_view(suffix, written.ptr)))).wstring();
        const Filled filled = fill(temp);
        if (filled.error != 0) {
            if (!filled.made) {
                if (name_taken(filled.error)) continue;
                return closed(filled.error);
            }
            remove_new_file(temp);
            return HostStatus(error(filled.error));
        }
        if (!over_name && old != nullptr && !take_on(temp, path, old->attributes)) {
            remove_new_file(temp);
            return std::nullopt;
        }
        if (!MoveFileExW(temp.c_str(), path.c_str(), over_name || old != nullptr ? MOVEFILE_REPLACE_EXISTING : 0)) {
            const DWORD e = GetLastError();
            remove_new_file(temp);
            return closed(e);
        }
        return HostStatus(std::monostate{});
    }
    return closed(ERROR_FILE_EXISTS);
}

// Writes the text into the new file.
Fill text_fill(std::string_view text) {
    return [text](const std::wstring& temp) -> Filled {
        Handle h(CreateFileW(temp.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                             nullptr));
        if (!h.valid()) return {GetLastError(), false};
        DWORD e = write_all(h.get(), text);
        if (e == 0) e = h.close_checked();
        return {e, true};
    };
}

// Opens the file, making it when it is missing. `created` tells whether it was made here: only when
// `was_missing` says nothing stood there before and the system says it made the file, so that a file
// that was there is never taken for one of ours.
HANDLE open_or_create(const std::wstring& path, DWORD access, bool was_missing, bool& created) {
    // OPEN_ALWAYS, rather than CREATE_ALWAYS, which refuses hidden files.
    HANDLE h = CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    created = was_missing && h != INVALID_HANDLE_VALUE && GetLastError() != ERROR_ALREADY_EXISTS;
    return h;
}

// Overwrites the file where it is (`there`: what stood there a moment before), for when no new file
// may take its place. Its old bytes are kept in memory and written back when the new ones do not all
// fit (a full disk): overwriting bytes the file already has needs no new room, so putting them back
// works where writing more did not. A file whose old bytes cannot be read (no memory for them) is not
// touched; one made here goes again when it fails. A device or a FIFO is written as any program
// writes it, without reading or cutting it.
HostStatus write_in_place(const std::wstring& path, std::string_view text, const Standing& there) {
    bool created = false;
    Handle h(there.kind == Standing::Kind::Device
                 ? CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                 : open_or_create(path, GENERIC_READ | GENERIC_WRITE, there.kind == Standing::Kind::Nothing, created));
    if (!h.valid()) return last_error();
    if (GetFileType(h.get()) != FILE_TYPE_DISK) {
        if (DWORD e = write_all(h.get(), text)) return error(e);
        if (DWORD e = h.close_checked()) return error(e);
        return std::monostate{};
    }
    auto failed = [&](DWORD e) -> HostStatus {
        if (created) {
            h.close_checked();
            DeleteFileW(path.c_str());
        }
        return error(e);
    };
    std::string old;
    try {
        if (DWORD e = read_rest(h.get(), old)) return failed(e);
    } catch (const std::bad_alloc&) {
        return failed(ERROR_NOT_ENOUGH_MEMORY);
    }
    auto rewrite = [&](std::string_view bytes) -> DWORD {
        // Over the old bytes first, then cut: the file keeps the room it has.
        if (DWORD e = seek_to(h.get(), 0)) return e;
        if (DWORD e = write_all(h.get(), bytes)) return e;
        return SetEndOfFile(h.get()) ? 0 : GetLastError();
    };
    if (DWORD e = rewrite(text)) {
        (void)rewrite(old);
        return failed(e);
    }
    if (DWORD e = h.close_checked()) return failed(e);
    return std::monostate{};
}

// Under wine, holds the write lock of appends on the open file (os/append_lock.h) until the handle is
// closed: wine writes an append at the end it found a moment before, which another program's append may
// have taken meanwhile. Windows itself puts every write of an append handle at the end as one piece.
// Asked again each millisecond while another program holds it: wine, waiting for a lock that a Linux
// program holds, looks again only every tenth of a second (1,000 appends beside `vexlor run` took 9 s).
// A file system without locks appends without it.
void hold_append_lock(HANDLE h) {
    if (!under_wine()) return;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(VX_APPEND_LOCK_BYTE);
    at.OffsetHigh = static_cast<DWORD>(VX_APPEND_LOCK_BYTE >> 32);
    while (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) &&
           GetLastError() == ERROR_LOCK_VIOLATION)
        Sleep(1);
}

// Adds the text at the end; when not all of it fits, the file is cut back to its old length, so that
// it never ends in half a line (a CSV file in half a row), and a file made here (`was_missing`: none
// stood there a moment before) goes again.
HostStatus append_whole(const std::wstring& path, std::string_view text, bool was_missing) {
    // Append access alone: every write goes to the end, even past what another program added.
    bool created = false;
    Handle h(open_or_create(path, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, was_missing, created));
    if (!h.valid()) return last_error();
    auto failed = [&](DWORD e) -> HostStatus {
        if (created) {
            h.close_checked();
            DeleteFileW(path.c_str());
        }
        return error(e);
    };
    if (GetFileType(h.get()) != FILE_TYPE_DISK) {  // a device or a FIFO: nothing to cut back
        if (DWORD e = write_all(h.get(), text)) return error(e);
        if (DWORD e = h.close_checked()) return error(e);
        return std::monostate{};
    }
    hold_append_lock(h.get());
    LARGE_INTEGER old_size;
    if (!GetFileSizeEx(h.get(), &old_size)) return failed(GetLastError());
    if (DWORD e = write_all(h.get(), text)) {
        // Cutting needs write access, which an append handle lacks: a second handle does it.
        Handle cutter(CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        if (cutter.valid()) (void)cut_to(cutter.get(), old_size.QuadPart);
        return failed(e);
    }
    if (DWORD e = h.close_checked()) return failed(e);
    return std::monostate{};
}

// The name the file or folder has once every link on the way to it is followed, as the system gives it
// (\\?\ and the complete name); none when it cannot be opened or named.
std::optional<std::wstring> final_name(const std::wstring& path) {
    Handle h(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid()) return std::nullopt;
    const DWORD needed = GetFinalPathNameByHandleW(h.get(), nullptr, 0, 0);
    if (needed == 0) return std::nullopt;
    std::wstring name(needed, L'\0');
    const DWORD got = GetFinalPathNameByHandleW(h.get(), name.data(), needed, 0);
    if (got == 0 || got >= needed) return std::nullopt;
    name.resize(got);
    return name;
}

// Whether the complete name (no separator after it) is a link that wine shows as what it leads to.
// Under wine a Windows program sees no link to a file at all (and a link to a folder only as a mark on
// the folder), and every call on it, the recycle bin's too, reaches what it leads to: that stands under
// another name than the one the folder holding the link and the link's own name make. Windows shows
// its links, and its recycle bin and its renames take a link itself.
bool is_unseen_link(const std::wstring& complete) {
    if (!under_wine()) return false;
    const size_t last = complete.find_last_of(L"\\/");
    if (last == std::wstring::npos) return false;
    WIN32_FIND_DATAW entry;  // the name as the folder holds it, in its own letter case
    HANDLE find = FindFirstFileW(complete.c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    // the holding folder: a drive's root keeps its separator ("Z:" alone is a current folder)
    const std::optional<std::wstring> holder =
        final_name(complete.substr(0, last == 2 && complete[1] == L':' ? 3 : last));
    const std::optional<std::wstring> reached = final_name(complete);
    if (!holder || !reached) return false;
    std::wstring expected = *holder;
    if (expected.empty() || expected.back() != L'\\') expected += L'\\';
    return *reached != expected + entry.cFileName;
}

// The complete name (absolute, "." and ".." applied), with no separator after the last name but a
// drive's root's: under wine the shell takes "folder\" for nothing at all, and says it did it. None
// when the system cannot make it (GetLastError says why).
std::optional<std::wstring> complete_name(const std::wstring& wide) {
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return std::nullopt;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return std::nullopt;
    full.resize(length);
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    return full;
}

// The language the program's messages are in, which the system's are asked in too.
Lang message_lang() { return win::message_language_is_english() ? Lang::En : Lang::Ja; }

// The shell's file operation initialises COM on the calling thread when it needs it; a thread that
// opens things does so once, as a single-threaded apartment, and keeps it for its life.
void initialise_com_once() {
    thread_local bool initialised = false;
    if (initialised) return;
    initialised = true;
    (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
}

// What the recycle bin's file operation says when it refuses; its own codes are not the system's.
std::string recycle_error_text(int code) {
    struct Row {
        int code;
        const char* text;
    };
    static constexpr Row kRows[] = {
#define VX_TRASH_CODE(code, text) {code, text},
#include "os/trash_codes.inc"
#undef VX_TRASH_CODE
    };
    for (const Row& row : kRows)
        if (row.code == code) return os_error_text(row.text, code);
    // Anything else is a system error code.
    return win::error_text(static_cast<DWORD>(code));
}

}  // namespace

Result<std::string, std::string> read_file(const std::string& path) {
    Handle h(CreateFileW(widen(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return last_error();
    std::string bytes;
    if (DWORD e = read_rest(h.get(), bytes)) return error(e);
    return bytes;
}

Result<FilePart, std::string> read_file_part(const std::string& path, uint64_t offset, size_t length) {
    Handle h(CreateFileW(widen(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return last_error();
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h.get(), &size)) return last_error();
    FilePart part;
    part.size = static_cast<uint64_t>(size.QuadPart);
    const uint64_t left = offset < part.size ? part.size - offset : 0;
    part.bytes.resize(static_cast<size_t>(std::min<uint64_t>(left, length)));
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (offset > 0 && !part.bytes.empty() && !SetFilePointerEx(h.get(), at, nullptr, FILE_BEGIN)) return last_error();
    size_t got = 0;
    while (got < part.bytes.size()) {
        DWORD want = static_cast<DWORD>(std::min<size_t>(part.bytes.size() - got, kChunkBytes));
        DWORD n = 0;
        if (!ReadFile(h.get(), part.bytes.data() + got, want, &n, nullptr)) return last_error();
        if (n == 0) break;  // the file shrank meanwhile
        got += n;
    }
    part.bytes.resize(got);
    if (got > 0 && offset + got == part.size) {
        part.last = part.bytes.back();
    } else if (part.size > 0) {
        at.QuadPart = static_cast<LONGLONG>(part.size - 1);
        DWORD n = 0;
        if (!SetFilePointerEx(h.get(), at, nullptr, FILE_BEGIN) || !ReadFile(h.get(), &part.last, 1, &n, nullptr) || n != 1)
            part.last = 0;  // unknown: taken as no line feed
    }
    return part;
}

HostStatus write_file(const std::string& path, std::string_view text, bool append) {
    const std::wstring wide = widen(path);
    if (DWORD e = name_too_long(wide)) return error(e);
    std::filesystem::path parent = std::filesystem::path(wide).parent_path();
    // The folders made on the way go again when the file cannot be written after all.
    std::vector<std::filesystem::path> made;
    if (!parent.empty() && !attributes_of(parent.wstring())) {
        if (HostStatus folders = make_folders(parent.wstring(), made); !folders.ok()) return folders;
    }
    HostStatus written = [&]() -> HostStatus {
        const Standing there = standing_at(wide);
        if (DWORD e = refusal_of(there)) return error(e);
        const bool missing = there.kind == Standing::Kind::Nothing;
        if (append) {
            // A missing file is made whole before it is seen, as a saved one is.
            if (missing) {
                if (std::optional<HostStatus> made = replace_through_new_file(wide, text_fill(text), nullptr))
                    return *made;
            }
            return append_whole(wide, text, missing);
        }
        if (missing || may_take_place(there)) {
            if (std::optional<HostStatus> replaced =
                    replace_through_new_file(wide, text_fill(text), missing ? nullptr : &there))
                return *replaced;
        }
        return write_in_place(wide, text, there);
    }();
    if (!written.ok()) remove_folders(made);
    return written;
}

bool file_exists(const std::string& path) { return attributes_of(widen(path)).has_value(); }

bool is_dir(const std::string& path) { return is_folder(widen(path)); }

Result<std::vector<std::string>, std::string> list_dir(const std::string& path) {
    std::wstring pattern = widen(path);
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    std::vector<std::string> names;
    if (find == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        // A folder with no entry at all (a drive's root folder, which has no "." or "..") is empty.
        if (e == ERROR_FILE_NOT_FOUND && is_dir(path)) return names;
        return error(e);
    }
    DWORD e = 0;
    do {
        std::wstring_view name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        names.push_back(win::narrow(name));
    } while (FindNextFileW(find, &entry));
    e = GetLastError();
    FindClose(find);
    if (e != ERROR_NO_MORE_FILES) return error(e);
    std::stable_sort(names.begin(), names.end());
    return names;
}

HostStatus delete_path(const std::string& path) {
    // The shell wants a complete path, ended by two zero characters (it takes a list of paths).
    std::optional<std::wstring> complete = complete_name(widen(path));
    if (!complete) return last_error();
    std::wstring& full = *complete;
    // What a link leads to would go in its place: a file or folder the program never named.
    if (is_unseen_link(full)) return err(trash_link_reason(message_lang()));
    full.push_back(L'\0');  // the second zero; c_str() adds the first

    initialise_com_once();
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = full.c_str();
    // Into the recycle bin, from where it can be restored; no question, no progress, no error box.
    // Where the bin cannot take it, the shell warns rather than deleting it for good unasked.
    operation.fFlags = FOF_ALLOWUNDO | FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_NOCONFIRMMKDIR |
                       FOF_WANTNUKEWARNING;
    int result = SHFileOperationW(&operation);
    if (result != 0) return err(recycle_error_text(result));
    if (operation.fAnyOperationsAborted) return err(std::string(kTrashCancelledText));
    return std::monostate{};
}

HostStatus make_dir(const std::string& path) {
    const std::wstring wide = widen(path);
    if (DWORD e = name_too_long(wide)) return error(e);
    std::vector<std::filesystem::path> made;
    return make_folders(wide, made);
}

HostStatus open_external(const std::string& target) {
    // The target is one argument of the shell's call: no command interpreter ever parses it.
    initialise_com_once();
    const std::wstring wide = widen(target);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // No error box, and the call is complete when it returns: the program may end right after.
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpFile = wide.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) return last_error();
    return std::monostate{};
}

namespace {

// 100-nanosecond intervals from 1601-01-01 to 1970-01-01, both UTC.
constexpr uint64_t kUnixEpochTicks = 116'444'736'000'000'000u;
constexpr uint64_t kTicksPerSecond = 10'000'000u;

// The system time as ticks since 1970, or none before 1970.
std::optional<uint64_t> ticks_since_1970() {
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    if (ticks < kUnixEpochTicks) return std::nullopt;
    return ticks - kUnixEpochTicks;
}

}  // namespace

int64_t now_ms() {
    std::optional<uint64_t> u = ticks_since_1970();
    if (!u) return 0;
    return static_cast<int64_t>((*u / kTicksPerSecond) * 1000 + (*u % kTicksPerSecond) / 10'000);
}

namespace {

// The variable's value as UTF-8, read through the wide function: the narrow one goes through the ANSI
// code page, which maps full-width digits to ASCII ones. None when unset or not valid Unicode.
std::optional<std::string> environment_variable(const char* name) {
    const std::wstring wide_name = widen(name);
    DWORD needed = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (needed == 0) return std::nullopt;
    std::wstring value(needed, L'\0');
    DWORD n = GetEnvironmentVariableW(wide_name.c_str(), value.data(), needed);
    if (n >= needed) return std::nullopt;  // changed in between
    value.resize(n);
    if (!win::is_valid_utf16(value)) return std::nullopt;
    return win::narrow(value);
}

}  // namespace

int32_t tz_offset_minutes() {
    if (std::optional<std::string> raw = environment_variable(kTzOffsetVariable)) {
        if (auto parsed = parse_tz_offset(*raw)) return *parsed;
    }
    // Windows counts minutes west of UTC, daylight saving in its own bias.
    TIME_ZONE_INFORMATION zone{};
    DWORD which = GetTimeZoneInformation(&zone);
    int64_t bias = zone.Bias;
    if (which == TIME_ZONE_ID_STANDARD) bias += zone.StandardBias;
    if (which == TIME_ZONE_ID_DAYLIGHT) bias += zone.DaylightBias;
    return static_cast<int32_t>(-bias);
}

uint64_t random_u64() {
    std::optional<uint64_t> u = ticks_since_1970();
    uint64_t n = u ? (*u / kTicksPerSecond) * 1'000'000'000u + (*u % kTicksPerSecond) * 100 : 0;
    return random_from_clock(n);
}

namespace {

// Whether a folder would take the place of what stands at the destination, or a file a folder's: never.
bool folder_in_the_way(const std::wstring& from, const Standing& there) {
    return there.kind != Standing::Kind::Nothing && (there.kind == Standing::Kind::Folder || is_folder(from));
}

// Copies the file `from` onto what stands at `to` (`there`). As a save writes, without `over_name`: the
// destination changes only once the copy, with the source's attributes and time of last writing (a
// file that stood there: with its own), is whole, and a file that stood there keeps what it is. With
// `over_name`, as a move across volumes puts it: the copy takes the place of the name itself (a link,
// one name of a file of several). A device or a FIFO is written into either way, never replaced.
HostStatus copy_onto(const std::wstring& from, const std::wstring& to, const Standing& there, bool over_name) {
    if (folder_in_the_way(from, there)) return error(ERROR_ACCESS_DENIED);
    if (DWORD e = refusal_of(there)) return error(e);
    const bool missing = there.kind == Standing::Kind::Nothing;
    Fill copy = [&](const std::wstring& temp) -> Filled {
        if (CopyFileExW(from.c_str(), temp.c_str(), nullptr, nullptr, nullptr, COPY_FILE_FAIL_IF_EXISTS))
            return {0, true};
        const DWORD e = GetLastError();
        return {e, !name_taken(e) && attributes_of(temp).has_value()};
    };
    if (over_name && there.kind != Standing::Kind::Device) return *replace_through_new_file(to, copy, nullptr, true);
    if (missing || may_take_place(there)) {
        if (std::optional<HostStatus> replaced = replace_through_new_file(to, copy, missing ? nullptr : &there))
            return *replaced;
    }
    // No new file may take its place: the source's bytes go over it in place, as a save's would.
    Handle in(CreateFileW(from.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                          nullptr));
    if (!in.valid()) return last_error();
    std::string bytes;
    try {
        if (DWORD e = read_rest(in.get(), bytes)) return error(e);
    } catch (const std::bad_alloc&) {
        return error(ERROR_NOT_ENOUGH_MEMORY);
    }
    return write_in_place(to, bytes, there);
}

}  // namespace

HostStatus copy_file(const std::string& source, const std::string& destination) {
    const std::wstring from = widen(source), to = widen(destination);
    if (DWORD e = name_too_long(to)) return error(e);
    // Copying a file onto itself would fail on the open file, or empty it; it is already in place.
    if (same_file(from, to)) return std::monostate{};
    return copy_onto(from, to, standing_at(to), false);
}

HostStatus move_by_copy(const std::string& source, const std::string& destination) {
    // The source goes to the recycle bin only after a copy is in place; when both name one file, the
    // "copy" is the source itself, and recycling it would lose the only copy.
    const std::wstring from = widen(source), to = widen(destination);
    if (same_file(from, to)) return std::monostate{};
    if (HostStatus copied = copy_onto(from, to, standing_at(to), true); !copied.ok()) return copied;
    return delete_path(source);
}

HostStatus move_file(const std::string& source, const std::string& destination) {
    const std::wstring from = widen(source), to = widen(destination);
    // A rename of a link, and the recycle bin after a copy, would reach what it leads to: a file or
    // folder the program never named. Refused before anything is copied or renamed.
    if (const std::optional<std::wstring> complete = complete_name(from); complete && is_unseen_link(*complete))
        return err(move_link_reason(message_lang()));
    if (DWORD e = name_too_long(to)) return error(e);
    if (same_file(from, to)) return std::monostate{};
    const Standing there = standing_at(to);
    if (folder_in_the_way(from, there)) return error(ERROR_ACCESS_DENIED);
    if (DWORD e = refusal_of(there)) return error(e);
    // A move renames the file, over whatever name stands there; a device or a FIFO is never replaced:
    // the moved file's bytes go into it (move_by_copy), and the moved file to the recycle bin. Onto
    // another volume the file is copied into the name's place, and recycled once the copy is there.
    if (there.kind != Standing::Kind::Device &&
        MoveFileExW(from.c_str(), to.c_str(), there.kind == Standing::Kind::Nothing ? 0 : MOVEFILE_REPLACE_EXISTING))
        return std::monostate{};
    return move_by_copy(source, destination);
}

}  // namespace vexlor::os

#endif  // _WIN32
