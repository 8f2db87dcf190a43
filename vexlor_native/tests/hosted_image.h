// Runs a natively built image inside this process, without Windows and without wine: the image is
// mapped at its fixed load address with each section's own protection, its import table is filled with
// stand-ins of the Windows functions it imports (written for the Windows calling convention), and its
// entry point is called on a thread of its own until it ends the process. Standard output and error are
// collected, standard input is given, and drive C: is a folder of the test's. The machine code of the
// program, the runtime routines and the runtime library in the language all run as they would on
// Windows; only the system below them is this file's.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "runtime_emit.h"

namespace vexlor::native::hosted {

#define VX_WIN __attribute__((ms_abi))

// What the program meets and what it leaves.
struct HostedRun {
    std::string out, err;
    int status = -1;         // the status given to ExitProcess; -1 when the program could not start
    std::string unexpected;  // what went wrong below the program: a missing stand-in, a crash, no room
    std::vector<std::string> libraries;  // the DLLs the program loaded while it ran, in order
    int heap_calls = 0;                  // the blocks it asked of the system's heap, and their bytes
    uint64_t heap_bytes = 0;
    std::vector<uint64_t> cells;         // the runtime's data cells (the first words of the writable data) at the end
    int folders_made = 0;                // how many folders the program made, whether they stay or not
    std::map<std::string, int> file_calls;  // how often it called each of the system's file functions
};

struct HostOptions {
    std::string input;                                // standard input, redirected
    std::map<std::string, std::string> env;           // the environment
    uint32_t zone_answer = 0;                         // what GetTimeZoneInformation returns
    int32_t zone_bias = 0, standard_bias = 0, daylight_bias = 0;  // minutes west of UTC
    uint64_t file_time = 0;                           // the clock in 100-ns ticks since 1601; 0: now
    std::filesystem::path drive_c;                    // the folder that stands for C:\ (files of the program)
    std::filesystem::path drive_d;                    // the folder that stands for D:\, another volume (none: no D:)
    // Files below C:\ (as "prog\\a.txt") that another program holds open without sharing them: they cannot
    // be opened, renamed, copied or deleted.
    std::set<std::string> locked;
    std::u16string exe_path = u"C:\\prog\\prog.exe";  // the executable's own path
    // The web: the whole raw answer (status line, headers, body) for a request path, on any host; none:
    // no connection can be made.
    std::function<std::string(const std::string& path)> site;
    // A write to standard output fails with this Windows error code once `out_room` bytes are written (0:
    // never).
    uint32_t out_error = 0;
    size_t out_room = 0;
    // The files of drive C: may hold at most this many bytes together, as on a small disk (0: no limit).
    // A write that does not fit takes what fits and says it wrote that much, as a write under wine does;
    // one that finds no room at all fails with ERROR_DISK_FULL.
    uint64_t disk_size = 0;
    // The system's messages: by language (0x0409 English, 0x0411 Japanese), the text of each code.
    std::map<uint32_t, std::map<uint32_t, std::u16string>> messages;
    // How long a name the system takes: as under wine (where drive C:'s Linux name is the folder that
    // stands for it, so that this machine's own limits are the system's), or as Windows with long names
    // allowed or without them.
    enum class Names { Wine, LongNames, ShortNames };
    Names names = Names::Wine;
    // On Windows (names other than Wine): whether the program may give a new file the owner of the file
    // it replaces (no: another user's file, whose owner only an administrator's privilege gives).
    bool owner_given = true;
};

namespace detail {

// The one run going on: the image is mapped at a fixed address, so runs follow one another.
struct Run {
    const HostOptions* options = nullptr;
    HostedRun* result = nullptr;
    sigjmp_buf exit_point;
    uint32_t last_error = 0;
    uint64_t stack_low = 0, stack_high = 0;
    std::map<uint64_t, int> files;                              // handle -> descriptor
    std::map<uint64_t, std::vector<std::u16string>> finds;      // handle -> names still to give
    struct WebRequest {
        std::string path;
        uint32_t status = 0;
        std::map<std::string, std::string> headers;  // by lower-case name
        std::string body;
        size_t read_at = 0;
    };
    std::map<uint64_t, WebRequest> web;                        // sessions, connections and requests
    struct Connection {
        std::string request;  // what the program sent
        std::string answer;   // what the site answers, once the request is whole
        size_t read_at = 0;
        bool answered = false;
    };
    std::map<uint64_t, Connection> sockets;
    int heap_calls = 0;          // blocks the program asked of the system's heap, and their bytes
    uint64_t heap_bytes = 0;
    std::set<void*> heap;                                      // the heap's blocks, freed when the run ends
    uint64_t next_handle = 0x1000;
    size_t input_at = 0;
};
inline Run* run = nullptr;

constexpr int kUnexpectedCall = 1000, kCrashed = 1001;
constexpr uint64_t kIn = 0x10, kOut = 0x11, kErr = 0x12, kHeap = 0x20;
constexpr uint32_t kNotFound = 2, kPathNotFound = 3, kAccessDenied = 5, kFileExists = 80, kAlreadyExists = 183,
                   kDiskFull = 112, kNotSameDevice = 17, kSharingViolation = 32;

inline std::string utf8_of(const uint16_t* w, int64_t count = -1) {
    std::string out;
    for (int64_t i = 0; count < 0 ? w[i] != 0 : i < count; ++i) {
        uint32_t c = w[i];
        if (c >= 0xD800 && c < 0xDC00 && (count < 0 || i + 1 < count) && w[i + 1] >= 0xDC00 && w[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (w[++i] - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

inline std::u16string utf16_of(const char* bytes, size_t n) {
    std::u16string out;
    for (size_t i = 0; i < n;) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        uint32_t c = len == 1 ? b : b & (0x3F >> (len - 1));
        for (size_t k = 1; k < len && i + k < n; ++k) c = (c << 6) | (static_cast<uint8_t>(bytes[i + k]) & 0x3F);
        i += len;
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// The drive a Windows path is on (its letter in capitals), or 0 when it names none of the drives here.
inline char drive_of(const uint16_t* wide) {
    const char letter = static_cast<char>(std::toupper(wide[0] < 0x80 ? wide[0] : 0));
    if ((letter != 'C' && (letter != 'D' || run->options->drive_d.empty())) || wide[1] != ':' ||
        (wide[2] != '\\' && wide[2] != '/'))
        return 0;
    return letter;
}

// A Windows path on drive C: (or D:, when there is one) as a path of this machine; anything else names
// nothing.
inline bool local_path(const uint16_t* wide, std::string& out) {
    const char drive = drive_of(wide);
    if (drive == 0) return false;
    std::string s = utf8_of(wide);
    out = (drive == 'C' ? run->options->drive_c : run->options->drive_d).string();
    for (size_t i = 2; i < s.size(); ++i) out += s[i] == '\\' ? '/' : s[i];
    return true;
}

// Whether another program holds the file open without sharing it.
inline bool locked(const std::string& local) {
    for (const std::string& name : run->options->locked) {
        std::string held = run->options->drive_c.string() + "/";
        for (char c : name) held += c == '\\' ? '/' : c;
        if (held == local) return true;
    }
    return false;
}

// The bytes the files of drive C: hold together.
inline uint64_t bytes_on_disk() {
    uint64_t used = 0;
    std::error_code e;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(run->options->drive_c, e))
        if (entry.is_regular_file(e)) used += entry.file_size(e);
    return used;
}

// How many of `count` bytes a write to the descriptor takes on the small disk: those over bytes the
// file has, and as many more as there is room for.
inline uint64_t room_for(int fd, uint64_t count) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return count;
    const off_t at = (::fcntl(fd, F_GETFL) & O_APPEND) ? st.st_size : ::lseek(fd, 0, SEEK_CUR);
    const uint64_t over = at < st.st_size ? static_cast<uint64_t>(st.st_size - at) : 0;
    const uint64_t used = bytes_on_disk();
    const uint64_t free = used < run->options->disk_size ? run->options->disk_size - used : 0;
    return over + free;
}

inline uint32_t error_of(int e) {
    switch (e) {
        case ENOENT: return kNotFound;
        case ENOTDIR: return kPathNotFound;
        case EEXIST: return kFileExists;
        default: return kAccessDenied;
    }
}
// A call of one of the system's file functions: each is a trip into the system (under wine, most of
// them one to its server too), whatever it does.
inline void counted(const char* function) { ++run->result->file_calls[function]; }
inline int fail(uint32_t error) {
    run->last_error = error;
    return 0;
}

// ---- the stand-ins, in the Windows calling convention

VX_WIN inline int32_t SetConsoleOutputCP(uint32_t) { return 1; }
VX_WIN inline int32_t SetConsoleCP(uint32_t) { return 1; }
VX_WIN inline uint64_t GetStdHandle(uint32_t which) {
    return which == static_cast<uint32_t>(-10) ? kIn : which == static_cast<uint32_t>(-11) ? kOut : kErr;
}
VX_WIN inline int32_t GetConsoleMode(uint64_t, uint32_t* mode) {
    *mode = 0;
    return 0;  // every stream is redirected
}
VX_WIN inline uint64_t GetProcessHeap() { return kHeap; }
VX_WIN inline uint32_t GetModuleFileNameW(uint64_t, uint16_t* buffer, uint32_t size) {
    const std::u16string& path = run->options->exe_path;
    if (size == 0) return 0;
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(path.size(), size - 1));
    for (uint32_t i = 0; i < n; ++i) buffer[i] = path[i];
    buffer[n] = 0;
    return n == path.size() ? n : size;  // cut short: the whole buffer, as Windows says so
}
VX_WIN inline void GetCurrentThreadStackLimits(uint64_t* low, uint64_t* high) {
    *low = run->stack_low;
    *high = run->stack_high;
}
VX_WIN inline int32_t SetThreadStackGuarantee(uint32_t*) { return 1; }
VX_WIN inline void* SetUnhandledExceptionFilter(void*) { return nullptr; }
VX_WIN inline uint64_t GetTickCount64() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}
VX_WIN inline uint32_t GetEnvironmentVariableW(const uint16_t* name, uint16_t* buffer, uint32_t size) {
    auto it = run->options->env.find(utf8_of(name));
    if (it == run->options->env.end()) return fail(203);
    const std::u16string v = utf16_of(it->second.data(), it->second.size());
    if (v.size() + 1 > size) return static_cast<uint32_t>(v.size() + 1);
    for (size_t i = 0; i < v.size(); ++i) buffer[i] = v[i];
    buffer[v.size()] = 0;
    return static_cast<uint32_t>(v.size());
}
VX_WIN inline uint32_t GetEnvironmentVariableA(const char* name, char* buffer, uint32_t size) {
    auto it = run->options->env.find(name);
    if (it == run->options->env.end()) return fail(203);
    const std::string& v = it->second;
    if (v.size() + 1 > size) return static_cast<uint32_t>(v.size() + 1);
    std::memcpy(buffer, v.c_str(), v.size() + 1);
    return static_cast<uint32_t>(v.size());
}
VX_WIN inline uint32_t GetConsoleProcessList(uint32_t*, uint32_t) { return 2; }  // a command prompt's console
VX_WIN inline void ExitProcess(uint32_t status) { siglongjmp(run->exit_point, static_cast<int>(status) + 1); }
VX_WIN inline int32_t WriteFile(uint64_t handle, const void* bytes, uint32_t count, uint32_t* written, void*) {
    counted(__func__);
    if (written) *written = 0;
    if (handle == kOut && run->options->out_error && run->result->out.size() + count > run->options->out_room)
        return fail(run->options->out_error);
    if (handle == kOut || handle == kErr) {
        (handle == kOut ? run->result->out : run->result->err).append(static_cast<const char*>(bytes), count);
        if (written) *written = count;
        return 1;
    }
    auto it = run->files.find(handle);
    if (it == run->files.end()) return fail(6);
    if (run->options->disk_size && count > 0) {
        count = static_cast<uint32_t>(std::min<uint64_t>(count, room_for(it->second, count)));
        if (count == 0) return fail(kDiskFull);
    }
    const ssize_t n = ::write(it->second, bytes, count);
    if (n < 0) return fail(error_of(errno));
    if (written) *written = static_cast<uint32_t>(n);
    return 1;
}
VX_WIN inline int32_t SetFilePointerEx(uint64_t handle, int64_t distance, int64_t* position, uint32_t method) {
    counted(__func__);
    auto it = run->files.find(handle);
    if (it == run->files.end()) return fail(6);
    const off_t at = ::lseek(it->second, distance, method == 0 ? SEEK_SET : method == 1 ? SEEK_CUR : SEEK_END);
    if (at < 0) return fail(error_of(errno));
    if (position) *position = at;
    return 1;
}
VX_WIN inline int32_t SetEndOfFile(uint64_t handle) {
    counted(__func__);
    auto it = run->files.find(handle);
    if (it == run->files.end()) return fail(6);
    const off_t at = ::lseek(it->second, 0, SEEK_CUR);
    if (at < 0 || ::ftruncate(it->second, at) != 0) return fail(error_of(errno));
    return 1;
}
struct Overlapped {
    uint64_t internal[2];
    uint32_t offset_low, offset_high;
    void* event;
};
// The name of what the handle reaches, its links followed, on drive C: or D: as \\?\C:\....
VX_WIN inline uint32_t GetFinalPathNameByHandleW(uint64_t handle, uint16_t* name, uint32_t size, uint32_t) {
    counted(__func__);
    auto it = run->files.find(handle);
    if (it == run->files.end()) return fail(6);
    std::error_code e;
    const std::string reached = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(it->second), e).string();
    std::string windows;
    for (char drive : {'C', 'D'}) {
        const std::filesystem::path& root = drive == 'C' ? run->options->drive_c : run->options->drive_d;
        if (root.empty()) continue;
        const std::string folder = std::filesystem::canonical(root, e).string();
        if (e || reached.compare(0, folder.size(), folder) != 0) continue;
        windows = std::string("\\\\?\\") + drive + ":" + (reached.size() == folder.size() ? "\\" : "");
        for (size_t i = folder.size(); i < reached.size(); ++i) windows += reached[i] == '/' ? '\\' : reached[i];
        break;
    }
    if (windows.empty()) return fail(kPathNotFound);
    const std::u16string w = utf16_of(windows.data(), windows.size());
    if (w.size() + 1 > size) return static_cast<uint32_t>(w.size() + 1);
    std::memcpy(name, w.data(), 2 * w.size());
    name[w.size()] = 0;
    return static_cast<uint32_t>(w.size());
}
// Nothing else runs here that could wait for a lock: every lock is had at once.
VX_WIN inline int32_t LockFileEx(uint64_t handle, uint32_t, uint32_t, uint32_t, uint32_t, Overlapped*) {
    counted(__func__);
    return run->files.count(handle) ? 1 : fail(6);
}
VX_WIN inline int32_t ReadFile(uint64_t handle, void* bytes, uint32_t count, uint32_t* read, Overlapped* at) {
    counted(__func__);
    *read = 0;
    if (handle == kIn) {
        const std::string& in = run->options->input;
        const size_t n = std::min<size_t>(count, in.size() - run->input_at);
        std::memcpy(bytes, in.data() + run->input_at, n);
        run->input_at += n;
        *read = static_cast<uint32_t>(n);
        return 1;
    }
    auto it = run->files.find(handle);
    if (it == run->files.end()) return fail(6);
    const ssize_t n = at ? ::pread(it->second, bytes, count, (static_cast<off_t>(at->offset_high) << 32) | at->offset_low)
                         : ::read(it->second, bytes, count);
    if (n < 0) return fail(error_of(errno));
    *read = static_cast<uint32_t>(n);
    return 1;
}
VX_WIN inline int32_t ReadConsoleW(uint64_t, uint16_t*, uint32_t, uint32_t* read, void*) {
    *read = 0;
    return 0;  // standard input is never a console here
}
VX_WIN inline void* HeapAlloc(uint64_t, uint32_t, uint64_t size) {
    ++run->heap_calls;
    run->heap_bytes += size;
    void* block = std::malloc(size ? size : 1);
    if (block) run->heap.insert(block);
    return block;
}
VX_WIN inline void* HeapReAlloc(uint64_t, uint32_t, void* block, uint64_t size) {
    ++run->heap_calls;
    run->heap_bytes += size;
    void* moved = std::realloc(block, size ? size : 1);
    if (moved && moved != block) {
        run->heap.erase(block);
        run->heap.insert(moved);
    }
    return moved;
}
VX_WIN inline int32_t HeapFree(uint64_t, uint32_t, void* block) {
    run->heap.erase(block);
    std::free(block);
    return 1;
}
VX_WIN inline void Sleep(uint32_t) {}  // waiting changes nothing a test sees
VX_WIN inline int32_t MultiByteToWideChar(uint32_t, uint32_t, const char* bytes, int32_t count, uint16_t* wide, int32_t room) {
    const size_t n = count < 0 ? std::strlen(bytes) + 1 : static_cast<size_t>(count);
    const std::u16string w = utf16_of(bytes, n);
    if (!wide || room == 0) return static_cast<int32_t>(w.size());
    if (static_cast<int32_t>(w.size()) > room) return fail(122);
    std::copy(w.begin(), w.end(), wide);
    return static_cast<int32_t>(w.size());
}
VX_WIN inline int32_t WideCharToMultiByte(uint32_t, uint32_t, const uint16_t* wide, int32_t count, char* bytes, int32_t room,
                                         const char*, int32_t*) {
    std::string s;
    if (count < 0) s = utf8_of(wide) + '\0';
    else s = utf8_of(wide, count);
    if (!bytes || room == 0) return static_cast<int32_t>(s.size());
    if (static_cast<int32_t>(s.size()) > room) return fail(122);
    std::memcpy(bytes, s.data(), s.size());
    return static_cast<int32_t>(s.size());
}
VX_WIN inline uint64_t CreateFileW(const uint16_t* name, uint32_t access, uint32_t, void*, uint32_t disposition,
                                  uint32_t attributes, uint64_t) {
    counted(__func__);
    std::string path;
    if (!local_path(name, path)) return fail(kPathNotFound), ~uint64_t{0};
    int flags = O_CLOEXEC;
    const bool reads = access & 0x80000000u, writes = access & 0x40000000u, appends = access & 4u;
    flags |= (reads && (writes || appends)) ? O_RDWR : (writes || appends) ? O_WRONLY : O_RDONLY;
    if (appends && !writes) flags |= O_APPEND;
    switch (disposition) {
        case 1: flags |= O_CREAT | O_EXCL; break;   // CREATE_NEW
        case 2: flags |= O_CREAT | O_TRUNC; break;  // CREATE_ALWAYS
        case 3: break;                              // OPEN_EXISTING
        case 4: flags |= O_CREAT; break;            // OPEN_ALWAYS
        case 5: flags |= O_TRUNC; break;            // TRUNCATE_EXISTING
        default: return fail(87), ~uint64_t{0};
    }
    struct stat st;
    const bool existed = ::stat(path.c_str(), &st) == 0;
    // a folder only with backup semantics, and only to look at it
    constexpr uint32_t kBackupSemantics = 0x02000000;
    if (existed && S_ISDIR(st.st_mode)) {
        if (!(attributes & kBackupSemantics) || access != 0) return fail(kAccessDenied), ~uint64_t{0};
        flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    }
    if (locked(path)) return fail(kSharingViolation), ~uint64_t{0};
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) return fail(errno == ENOENT && disposition != 3 ? kPathNotFound : error_of(errno)), ~uint64_t{0};
    const uint64_t handle = run->next_handle++;
    run->files[handle] = fd;
    // Opening or making a file, the system tells which it did.
    if (disposition == 2 || disposition == 4) run->last_error = existed ? kAlreadyExists : 0;
    return handle;
}
VX_WIN inline int32_t CloseHandle(uint64_t handle) {
    counted(__func__);
    auto it = run->files.find(handle);
    if (it == run->files.end()) return fail(6);
    ::close(it->second);
    run->files.erase(it);
    return 1;
}
VX_WIN inline int32_t GetFileSizeEx(uint64_t handle, int64_t* size) {
    counted(__func__);
    auto it = run->files.find(handle);
    struct stat st;
    if (it == run->files.end() || ::fstat(it->second, &st) != 0) return fail(6);
    *size = st.st_size;
    return 1;
}
// BY_HANDLE_FILE_INFORMATION: the device and the inode stand for the volume and the file index.
struct FileInformation {
    uint32_t attributes;
    uint32_t times[6];
    uint32_t volume;
    uint32_t size_high, size_low;
    uint32_t links;
    uint32_t index_high, index_low;
};
VX_WIN inline int32_t GetFileInformationByHandle(uint64_t handle, FileInformation* information) {
    counted(__func__);
    auto it = run->files.find(handle);
    struct stat st;
    if (it == run->files.end() || ::fstat(it->second, &st) != 0) return fail(6);
    *information = FileInformation{};
    information->attributes = S_ISDIR(st.st_mode) ? 0x10u : 0x20u;
    information->volume = static_cast<uint32_t>(st.st_dev);
    information->size_high = static_cast<uint32_t>(static_cast<uint64_t>(st.st_size) >> 32);
    information->size_low = static_cast<uint32_t>(st.st_size);
    information->links = static_cast<uint32_t>(st.st_nlink);
    information->index_high = static_cast<uint32_t>(static_cast<uint64_t>(st.st_ino) >> 32);
    information->index_low = static_cast<uint32_t>(st.st_ino);
    return 1;
}
VX_WIN inline uint32_t GetLastError() { return run->last_error; }
// A file on a disk (1), a character device (2), a FIFO (3).
VX_WIN inline uint32_t GetFileType(uint64_t handle) {
    counted(__func__);
    auto it = run->files.find(handle);
    struct stat st;
    if (it == run->files.end() || ::fstat(it->second, &st) != 0) return fail(6), 0u;
    return S_ISCHR(st.st_mode) ? 2u : S_ISFIFO(st.st_mode) ? 3u : 1u;
}
VX_WIN inline int32_t DeleteFileW(const uint16_t* name) {
    counted(__func__);
    std::string path;
    if (!local_path(name, path)) return fail(kPathNotFound);
    if (locked(path)) return fail(kSharingViolation);
    return ::unlink(path.c_str()) == 0 ? 1 : fail(error_of(errno));
}
VX_WIN inline int32_t SetFileAttributesW(const uint16_t* name, uint32_t) {
    counted(__func__);
    std::string path;
    struct stat st;
    return local_path(name, path) && ::stat(path.c_str(), &st) == 0 ? 1 : fail(kNotFound);
}
// WIN32_FIND_STREAM_DATA: every file has its unnamed stream alone.
struct StreamData {
    int64_t size;
    uint16_t name[296];
};
VX_WIN inline uint64_t FindFirstStreamW(const uint16_t* name, uint32_t, StreamData* data, uint32_t) {
    counted(__func__);
    std::string path;
    struct stat st;
    if (!local_path(name, path) || ::stat(path.c_str(), &st) != 0) return fail(kNotFound), ~uint64_t{0};
    *data = StreamData{st.st_size, {}};
    const char16_t unnamed[] = u"::$DATA";
    std::copy(std::begin(unnamed), std::end(unnamed), data->name);
    const uint64_t handle = run->next_handle++;
    run->finds[handle] = {};
    return handle;
}
VX_WIN inline int32_t FindNextStreamW(uint64_t handle, StreamData*) {
    return run->finds.count(handle) ? fail(38) : fail(6);  // ERROR_HANDLE_EOF
}
// The security of a file: one descriptor of the stand-in's own, whose control word (the access list
// inherited) alone is read; giving it to a new file works unless the options say the owner cannot be given.
inline unsigned char g_descriptor[20] = {1, 0, 0x04, 0x80};
VX_WIN inline uint32_t GetNamedSecurityInfoW(const uint16_t* name, uint32_t, uint32_t, void** owner, void** group,
                                             void** dacl, void**, void** described) {
    counted(__func__);
    std::string path;
    struct stat st;
    if (!local_path(name, path) || ::stat(path.c_str(), &st) != 0) return kNotFound;
    *owner = g_descriptor + 4;
    *group = g_descriptor + 8;
    *dacl = g_descriptor + 12;
    *described = g_descriptor;
    return 0;
}
VX_WIN inline uint32_t SetNamedSecurityInfoW(const uint16_t* name, uint32_t, uint32_t, void*, void*, void*, void*) {
    counted(__func__);
    constexpr uint32_t kInvalidOwner = 1307;
    std::string path;
    struct stat st;
    if (!local_path(name, path) || ::stat(path.c_str(), &st) != 0) return kNotFound;
    return run->options->owner_given ? 0 : kInvalidOwner;
}
VX_WIN inline void* LocalFree(void* block) { return block == g_descriptor ? nullptr : block; }
VX_WIN inline uint32_t GetFileAttributesW(const uint16_t* name) {
    counted(__func__);
    std::string path;
    struct stat st;
    if (!local_path(name, path) || ::stat(path.c_str(), &st) != 0) return fail(kNotFound), 0xFFFFFFFFu;
    return S_ISDIR(st.st_mode) ? 0x10u : 0x20u;
}
struct FindData {
    uint32_t attributes;
    uint32_t times[6];
    uint32_t size_high, size_low;
    uint32_t reserved[2];
    uint16_t name[260];
    uint16_t short_name[14];
};
inline int32_t next_found(uint64_t handle, FindData* data) {
    std::vector<std::u16string>& names = run->finds.at(handle);
    if (names.empty()) return fail(18);  // ERROR_NO_MORE_FILES
    std::memset(data, 0, sizeof *data);
    const std::u16string name = names.back();
    names.pop_back();
    for (size_t i = 0; i < name.size() && i < 259; ++i) data->name[i] = name[i];
    return 1;
}
VX_WIN inline uint64_t FindFirstFileW(const uint16_t* pattern, FindData* data) {
    counted(__func__);
    std::string path;
    if (!local_path(pattern, path) || path.size() < 2 || path.substr(path.size() - 2) != "/*")
        return fail(kPathNotFound), ~uint64_t{0};
    path.resize(path.size() - 2);
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return fail(kPathNotFound), ~uint64_t{0};
    std::vector<std::u16string> names;
    while (dirent* e = ::readdir(dir)) names.push_back(utf16_of(e->d_name, std::strlen(e->d_name)));
    ::closedir(dir);
    const uint64_t handle = run->next_handle++;
    run->finds[handle] = std::move(names);
    if (!next_found(handle, data)) {
        run->finds.erase(handle);
        return fail(kNotFound), ~uint64_t{0};
    }
    return handle;
}
VX_WIN inline int32_t FindNextFileW(uint64_t handle, FindData* data) {
    counted(__func__);
    return next_found(handle, data);
}
VX_WIN inline int32_t FindClose(uint64_t handle) {
    counted(__func__);
    return run->finds.erase(handle) ? 1 : 0;
}
VX_WIN inline int32_t CreateDirectoryW(const uint16_t* name, void*) {
    counted(__func__);
    std::string path;
    if (!local_path(name, path)) return fail(kPathNotFound);
    if (::mkdir(path.c_str(), 0755) != 0) return fail(errno == EEXIST ? kAlreadyExists : errno == ENOENT ? kPathNotFound : kAccessDenied);
    ++run->result->folders_made;
    return 1;
}
VX_WIN inline int32_t RemoveDirectoryW(const uint16_t* name) {
    counted(__func__);
    std::string path;
    if (!local_path(name, path)) return fail(kPathNotFound);
    if (::rmdir(path.c_str()) != 0) return fail(error_of(errno));
    return 1;
}
VX_WIN inline uint32_t FormatMessageW(uint32_t, const void*, uint32_t code, uint32_t language, uint16_t* buffer, uint32_t size,
                                     void*) {
    const auto& by_language = run->options->messages;
    // the language asked for, or (0) the first the system has
    auto texts = language == 0 ? by_language.begin() : by_language.find(language);
    if (texts == by_language.end()) return fail(15100);  // ERROR_MUI_FILE_NOT_FOUND
    auto text = texts->second.find(code);
    if (text == texts->second.end()) return fail(317);  // ERROR_MR_MID_NOT_FOUND
    const std::u16string message = text->second + u"\r\n";
    if (message.size() + 1 > size) return fail(122);
    std::copy(message.begin(), message.end(), buffer);
    buffer[message.size()] = 0;
    return static_cast<uint32_t>(message.size());
}
// The complete name: "/" as "\\", doubled separators as one, "." and ".." applied (never above the
// drive's root). The names the runtime gives are on a drive already.
VX_WIN inline uint32_t GetFullPathNameW(const uint16_t* name, uint32_t size, uint16_t* full, uint16_t**) {
    std::u16string in;
    for (const uint16_t* p = name; *p; ++p) in += *p == u'/' ? u'\\' : static_cast<char16_t>(*p);
    if (in.size() < 3 || in[1] != u':' || in[2] != u'\\') return fail(kPathNotFound);
    std::vector<std::u16string> parts;
    for (size_t start = 3; start <= in.size();) {
        size_t end = in.find(u'\\', start);
        if (end == std::u16string::npos) end = in.size();
        const std::u16string part = in.substr(start, end - start);
        if (part == u"..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != u".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::u16string out = in.substr(0, 3);
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? u"\\" : u"") + parts[i];
    if (out.size() + 1 > size) return static_cast<uint32_t>(out.size() + 1);
    std::copy(out.begin(), out.end(), full);
    full[out.size()] = 0;
    return static_cast<uint32_t>(out.size());
}
constexpr uint64_t kKernel32 = 0x40, kNtdll = 0x41;
VX_WIN inline uint64_t GetModuleHandleW(const uint16_t* name) {
    std::string n = utf8_of(name);
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return n == "kernel32.dll" ? kKernel32 : n == "ntdll.dll" ? kNtdll : fail(kNotFound);
}
// Wine's Linux name of a name; only drive C:'s root is asked for. The caller frees it on the heap.
VX_WIN inline char* wine_get_unix_file_name(const uint16_t* name) {
    if (utf8_of(name) != "C:\\") return nullptr;
    const std::string root = run->options->drive_c.string() + "/";
    char* copy = static_cast<char*>(std::malloc(root.size() + 1));
    std::memcpy(copy, root.c_str(), root.size() + 1);
    run->heap.insert(copy);
    return copy;
}
VX_WIN inline uint8_t RtlAreLongPathsEnabled() { return run->options->names == HostOptions::Names::LongNames; }

// No second thread runs in here: a fetch has no watchdog (its deadline is the wine tests' to see).
VX_WIN inline uint64_t CreateThread(void*, uint64_t, void*, void*, uint32_t, uint32_t*) { return fail(8), 0; }
VX_WIN inline uint64_t CreateEventW(void*, int32_t, int32_t, const uint16_t*) { return 0x30; }
VX_WIN inline int32_t SetEvent(uint64_t) { return 1; }
VX_WIN inline uint32_t WaitForSingleObject(uint64_t, uint32_t) { return 0; }
// Copies as the system does: an existing destination is emptied first and then written, as far as the
// disk has room; a copy that finds none stops there, leaving what it wrote.
VX_WIN inline int32_t CopyFileW(const uint16_t* from, const uint16_t* to, int32_t fail_if_exists) {
    counted(__func__);
    std::string a, b;
    if (!local_path(from, a) || !local_path(to, b)) return fail(kPathNotFound);
    if (locked(a) || locked(b)) return fail(kSharingViolation);
    struct stat st;
    if ((::stat(a.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) || (::stat(b.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
        return fail(kAccessDenied);
    const int in = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return fail(error_of(errno));
    const int out = ::open(b.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (fail_if_exists ? O_EXCL : O_TRUNC), 0644);
    if (out < 0) {
        ::close(in);
        return fail(errno == EEXIST ? kFileExists : error_of(errno));
    }
    uint32_t error = 0;
    char buffer[65536];
    for (ssize_t n; error == 0 && (n = ::read(in, buffer, sizeof buffer)) > 0;) {
        uint64_t count = static_cast<uint64_t>(n);
        if (run->options->disk_size) count = std::min<uint64_t>(count, room_for(out, count));
        if (count == 0 || ::write(out, buffer, count) != static_cast<ssize_t>(count) || count < static_cast<uint64_t>(n))
            error = kDiskFull;
    }
    ::close(in);
    ::close(out);
    return error ? fail(error) : 1;
}
// Renames; onto another drive only with copying allowed (2), which copies and then deletes the source.
VX_WIN inline int32_t MoveFileExW(const uint16_t* from, const uint16_t* to, uint32_t flags) {
    counted(__func__);
    std::string a, b;
    if (!local_path(from, a) || !local_path(to, b)) return fail(kPathNotFound);
    if (locked(a) || locked(b)) return fail(kSharingViolation);
    struct stat st;
    if (!(flags & 1) && ::stat(b.c_str(), &st) == 0) return fail(kAlreadyExists);
    if (drive_of(from) != drive_of(to)) {
        if (!(flags & 2)) return fail(kNotSameDevice);
        if (!CopyFileW(from, to, !(flags & 1))) return 0;
        return ::unlink(a.c_str()) == 0 ? 1 : fail(error_of(errno));
    }
    if (::rename(a.c_str(), b.c_str()) != 0) return fail(error_of(errno));
    return 1;
}
VX_WIN inline void GetSystemTimeAsFileTime(uint64_t* ticks) {
    using namespace std::chrono;
    constexpr uint64_t kTicksFrom1601To1970 = 116444736000000000ull;
    *ticks = run->options->file_time
                 ? run->options->file_time
                 : kTicksFrom1601To1970 +
                       static_cast<uint64_t>(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) * 10;
}
struct TimeZoneInformation {
    int32_t bias;
    uint16_t standard_name[32];
    uint16_t standard_date[8];
    int32_t standard_bias;
    uint16_t daylight_name[32];
    uint16_t daylight_date[8];
    int32_t daylight_bias;
};
VX_WIN inline uint32_t GetTimeZoneInformation(TimeZoneInformation* zone) {
    zone->bias = run->options->zone_bias;
    zone->standard_bias = run->options->standard_bias;
    zone->daylight_bias = run->options->daylight_bias;
    return run->options->zone_answer;
}
struct ShellFileOperation {
    void* window;
    uint32_t operation;
    const uint16_t* from;
    const uint16_t* to;
    uint16_t flags;
    int32_t aborted;
    void* name_mappings;
    const uint16_t* title;
};
// Deleting moves into the folder "trash" beside drive C's folder; without undo (0x40) it deletes for good.
VX_WIN inline int32_t SHFileOperationW(ShellFileOperation* op) {
    counted(__func__);
    const std::filesystem::path trash = run->options->drive_c.parent_path() / "trash";
    std::filesystem::create_directories(trash);
    for (const uint16_t* name = op->from; *name; name += std::char_traits<char16_t>::length(reinterpret_cast<const char16_t*>(name)) + 1) {
        std::string path;
        if (!local_path(name, path)) return 2;
        if (locked(path)) return static_cast<int32_t>(kSharingViolation);
        std::error_code e;
        if (op->flags & 0x40) std::filesystem::rename(path, trash / std::filesystem::path(path).filename(), e);
        else if (std::filesystem::remove_all(path, e) == 0) return 2;
        if (e) return 2;
    }
    return 0;
}
VX_WIN inline uint64_t ShellExecuteW(void*, const uint16_t*, const uint16_t*, const uint16_t*, const uint16_t*, int32_t) {
    return 2;  // ERROR_FILE_NOT_FOUND: nothing is opened here
}
// The web as the site of the options gives it (without one, no connection is made). Redirects to a path
// of the same site are followed, as WinHTTP follows them.
constexpr uint32_t kCannotConnect = 12029, kHeaderNotFound = 12150;
inline uint64_t new_web_handle() {
    const uint64_t handle = run->next_handle++;
    run->web[handle];
    return handle;
}
VX_WIN inline uint64_t WinHttpOpen(const uint16_t*, uint32_t, const uint16_t*, const uint16_t*, uint32_t) {
    return run->options->site ? new_web_handle() : fail(kCannotConnect);
}
VX_WIN inline uint64_t WinHttpConnect(uint64_t, const uint16_t*, uint16_t, uint32_t) { return new_web_handle(); }
VX_WIN inline uint64_t WinHttpOpenRequest(uint64_t, const uint16_t*, const uint16_t* object, const uint16_t*, const uint16_t*,
                                         const uint16_t**, uint32_t) {
    const uint64_t handle = new_web_handle();
    run->web[handle].path = utf8_of(object);
    return handle;
}
inline void take_answer(Run::WebRequest& r, const std::string& raw) {
    const size_t head_end = raw.find("\r\n\r\n");
    const std::string head = raw.substr(0, head_end);
    r.body = head_end == std::string::npos ? "" : raw.substr(head_end + 4);
    r.status = static_cast<uint32_t>(std::atoi(head.c_str() + std::min<size_t>(head.size(), 9)));
    r.headers.clear();
    for (size_t at = head.find("\r\n"); at != std::string::npos;) {
        const size_t next = head.find("\r\n", at + 2);
        const std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const size_t value = line.find_first_not_of(' ', colon + 1);
            r.headers[name] = value == std::string::npos ? "" : line.substr(value);
        }
        at = next;
    }
}
VX_WIN inline int32_t WinHttpSendRequest(uint64_t request, const uint16_t*, uint32_t, void*, uint32_t, uint32_t, uint64_t) {
    Run::WebRequest& r = run->web.at(request);
    take_answer(r, run->options->site(r.path));
    for (int hops = 0; hops < 10 && (r.status == 301 || r.status == 302 || r.status == 303 || r.status == 307 || r.status == 308) &&
                       r.headers.count("location") && r.headers["location"].rfind("/", 0) == 0;
         ++hops)
        take_answer(r, run->options->site(r.headers["location"]));
    return 1;
}
VX_WIN inline int32_t WinHttpReceiveResponse(uint64_t, void*) { return 1; }
VX_WIN inline int32_t WinHttpQueryHeaders(uint64_t request, uint32_t info, const uint16_t*, void* buffer, uint32_t* length, uint32_t*) {
    Run::WebRequest& r = run->web.at(request);
    if (info == 0x20000013u) {  // the status, as a number
        if (!buffer || *length < 4) return fail(122);
        std::memcpy(buffer, &r.status, 4);
        *length = 4;
        return 1;
    }
    const char* name = info == 1 ? "content-type" : info == 29 ? "content-encoding" : info == 33 ? "location" : "";
    auto it = r.headers.find(name);
    if (it == r.headers.end()) return fail(kHeaderNotFound);
    const std::u16string value = utf16_of(it->second.data(), it->second.size());
    const uint32_t needed = static_cast<uint32_t>((value.size() + 1) * 2);
    if (!buffer || *length < needed) {
        *length = needed;
        return fail(122);
    }
    std::memcpy(buffer, value.data(), value.size() * 2);
    static_cast<uint16_t*>(buffer)[value.size()] = 0;
    *length = static_cast<uint32_t>(value.size() * 2);
    return 1;
}
VX_WIN inline int32_t WinHttpQueryDataAvailable(uint64_t request, uint32_t* available) {
    const Run::WebRequest& r = run->web.at(request);
    *available = static_cast<uint32_t>(std::min<size_t>(r.body.size() - r.read_at, 4096));  // a piece at a time
    return 1;
}
VX_WIN inline int32_t WinHttpReadData(uint64_t request, void* buffer, uint32_t want, uint32_t* got) {
    Run::WebRequest& r = run->web.at(request);
    const size_t n = std::min<size_t>(want, r.body.size() - r.read_at);
    std::memcpy(buffer, r.body.data() + r.read_at, n);
    r.read_at += n;
    *got = static_cast<uint32_t>(n);
    return 1;
}
VX_WIN inline int32_t WinHttpCloseHandle(uint64_t handle) { return run->web.erase(handle) ? 1 : fail(6); }
// Time-outs and redirect limits are the loopback server's business here: every option is taken.
VX_WIN inline int32_t WinHttpSetOption(uint64_t, uint32_t, void*, uint32_t) { return 1; }

// Connections of the program's own (http): any host name leads to the site, whose raw answer to the
// request's path is what the connection gives, a piece at a time, then its end.
struct AddressInfo {
    int32_t flags, family, type, protocol;
    uint64_t address_length;
    uint16_t* canonical_name;
    void* address;
    AddressInfo* next;
};
inline AddressInfo kSiteAddress{0, 2, 1, 6, 16, nullptr, nullptr, nullptr};
inline unsigned char kSiteSocketAddress[16] = {2, 0, 0, 80, 127, 0, 0, 1};
constexpr uint32_t kHostNotFound = 11001, kNotASocket = 10038;
VX_WIN inline int32_t WSAStartup(uint16_t, void*) { return 0; }
VX_WIN inline int32_t GetAddrInfoW(const uint16_t*, const uint16_t*, const AddressInfo*, AddressInfo** found) {
    if (!run->options->site) return static_cast<int32_t>(kHostNotFound);
    kSiteAddress.address = kSiteSocketAddress;
    *found = &kSiteAddress;
    return 0;
}
VX_WIN inline void FreeAddrInfoW(AddressInfo*) {}
VX_WIN inline uint64_t socket(int32_t, int32_t, int32_t) {
    const uint64_t handle = run->next_handle++;
    run->sockets[handle];
    return handle;
}
VX_WIN inline int32_t connect(uint64_t s, const void*, int32_t) { return run->sockets.count(s) ? 0 : (fail(kNotASocket), -1); }
VX_WIN inline int32_t send(uint64_t s, const char* bytes, int32_t length, int32_t) {
    auto it = run->sockets.find(s);
    if (it == run->sockets.end()) return fail(kNotASocket), -1;
    it->second.request.append(bytes, static_cast<size_t>(length));
    return length;
}
VX_WIN inline int32_t recv(uint64_t s, char* bytes, int32_t length, int32_t) {
    auto it = run->sockets.find(s);
    if (it == run->sockets.end()) return fail(kNotASocket), -1;
    Run::Connection& c = it->second;
    if (!c.answered) {
        const std::string& q = c.request;
        const size_t space = q.find(' ');
        c.answer = run->options->site(q.substr(space + 1, q.find(' ', space + 1) - space - 1));
        c.answered = true;
    }
    // a piece at a time, as a connection gives it
    const size_t n = std::min<size_t>({static_cast<size_t>(length), c.answer.size() - c.read_at, 4096});
    std::memcpy(bytes, c.answer.data() + c.read_at, n);
    c.read_at += n;
    return static_cast<int32_t>(n);
}
VX_WIN inline int32_t closesocket(uint64_t s) { return run->sockets.erase(s) ? 0 : (fail(kNotASocket), -1); }

// The DLLs a program may load while it runs, from the system's folder alone (the flag); a handle is the
// DLL's place in this list, above zero. GetProcAddress gives the stand-in of the name.
inline const char* const kLibraries[] = {"shell32.dll", "winhttp.dll", "ws2_32.dll", "advapi32.dll"};
constexpr uint32_t kSystemFolderOnly = 0x800;
VX_WIN inline uint64_t LoadLibraryExW(const uint16_t* name, uint64_t file, uint32_t flags) {
    std::string n = utf8_of(name);
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (size_t i = 0; i < std::size(kLibraries); ++i)
        if (n == kLibraries[i] && file == 0 && flags == kSystemFolderOnly) {
            run->result->libraries.push_back(n);
            return i + 1;
        }
    return fail(kNotFound);
}
VX_WIN inline void* GetProcAddress(uint64_t library, const char* name);

// Any import without a stand-in ends the run with status kUnexpectedCall.
VX_WIN inline void unexpected_call() { siglongjmp(run->exit_point, kUnexpectedCall + 1); }

struct Named {
    const char* name;
    void* address;
};
#define VX_STAND_IN(f) Named{#f, reinterpret_cast<void*>(&f)}
inline const Named kStandIns[] = {
    VX_STAND_IN(SetConsoleOutputCP), VX_STAND_IN(SetConsoleCP), VX_STAND_IN(GetStdHandle), VX_STAND_IN(GetConsoleMode),
    VX_STAND_IN(GetProcessHeap), VX_STAND_IN(GetModuleFileNameW), VX_STAND_IN(GetCurrentThreadStackLimits),
    VX_STAND_IN(SetThreadStackGuarantee), VX_STAND_IN(SetUnhandledExceptionFilter), VX_STAND_IN(GetEnvironmentVariableW),
    VX_STAND_IN(GetEnvironmentVariableA), VX_STAND_IN(GetConsoleProcessList), VX_STAND_IN(ExitProcess),
    VX_STAND_IN(WriteFile), VX_STAND_IN(ReadFile), VX_STAND_IN(ReadConsoleW), VX_STAND_IN(HeapAlloc),
    VX_STAND_IN(HeapReAlloc), VX_STAND_IN(HeapFree), VX_STAND_IN(Sleep), VX_STAND_IN(MultiByteToWideChar),
    VX_STAND_IN(WideCharToMultiByte), VX_STAND_IN(CreateFileW), VX_STAND_IN(CloseHandle), VX_STAND_IN(GetFileSizeEx),
    VX_STAND_IN(GetLastError), VX_STAND_IN(GetFileAttributesW), VX_STAND_IN(FindFirstFileW), VX_STAND_IN(FindNextFileW),
    VX_STAND_IN(FindClose), VX_STAND_IN(CreateDirectoryW), VX_STAND_IN(MoveFileExW), VX_STAND_IN(CopyFileW),
    VX_STAND_IN(GetFileInformationByHandle),
    VX_STAND_IN(GetSystemTimeAsFileTime), VX_STAND_IN(GetTimeZoneInformation), VX_STAND_IN(SHFileOperationW),
    VX_STAND_IN(ShellExecuteW), VX_STAND_IN(WinHttpOpen), VX_STAND_IN(WinHttpConnect), VX_STAND_IN(WinHttpOpenRequest),
    VX_STAND_IN(WinHttpSendRequest), VX_STAND_IN(WinHttpReceiveResponse), VX_STAND_IN(WinHttpQueryHeaders),
    VX_STAND_IN(WinHttpQueryDataAvailable), VX_STAND_IN(WinHttpReadData), VX_STAND_IN(WinHttpCloseHandle),
    VX_STAND_IN(WinHttpSetOption), VX_STAND_IN(GetTickCount64), VX_STAND_IN(LoadLibraryExW), VX_STAND_IN(GetProcAddress),
    VX_STAND_IN(RemoveDirectoryW), VX_STAND_IN(FormatMessageW), VX_STAND_IN(CreateThread), VX_STAND_IN(CreateEventW),
    VX_STAND_IN(SetEvent), VX_STAND_IN(WaitForSingleObject), VX_STAND_IN(WSAStartup), VX_STAND_IN(GetAddrInfoW),
    VX_STAND_IN(FreeAddrInfoW), VX_STAND_IN(socket), VX_STAND_IN(connect), VX_STAND_IN(send), VX_STAND_IN(recv),
    VX_STAND_IN(closesocket), VX_STAND_IN(GetFullPathNameW), VX_STAND_IN(GetModuleHandleW),
    VX_STAND_IN(SetFilePointerEx), VX_STAND_IN(SetEndOfFile), VX_STAND_IN(GetFileType), VX_STAND_IN(DeleteFileW),
    VX_STAND_IN(SetFileAttributesW), VX_STAND_IN(FindFirstStreamW), VX_STAND_IN(FindNextStreamW),
    VX_STAND_IN(GetNamedSecurityInfoW), VX_STAND_IN(SetNamedSecurityInfoW), VX_STAND_IN(LocalFree),
    VX_STAND_IN(LockFileEx), VX_STAND_IN(GetFinalPathNameByHandleW),
};
#undef VX_STAND_IN

VX_WIN inline void* GetProcAddress(uint64_t library, const char* name) {
    // What wine has and Windows does not, and what only a Windows with long names says yes to.
    const HostOptions::Names names = run->options->names;
    if (library == kKernel32 && names == HostOptions::Names::Wine && std::strcmp(name, "wine_get_unix_file_name") == 0)
        return reinterpret_cast<void*>(&wine_get_unix_file_name);
    if (library == kNtdll && names != HostOptions::Names::Wine && std::strcmp(name, "RtlAreLongPathsEnabled") == 0)
        return reinterpret_cast<void*>(&RtlAreLongPathsEnabled);
    if (library == kKernel32 || library == kNtdll) {
        fail(127);
        return nullptr;
    }
    if (library == 0 || library > std::size(kLibraries)) {
        fail(6);
        return nullptr;
    }
    for (const Named& n : kStandIns)
        if (std::strcmp(n.name, name) == 0) return n.address;
    fail(127);
    return nullptr;
}

inline uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
    return v;
}

struct Thread {
    uint64_t entry;
    int status = -1;
};

inline void* program_thread(void* argument) {
    auto* t = static_cast<Thread*>(argument);
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    void* low = nullptr;
    size_t size = 0;
    pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
    run->stack_low = reinterpret_cast<uint64_t>(low);
    run->stack_high = run->stack_low + size;
    volatile int status = -1;
    if (int code = sigsetjmp(run->exit_point, 1)) {
        status = code - 1;
    } else {
        reinterpret_cast<VX_WIN void (*)()>(t->entry)();
    }
    t->status = status;
    return nullptr;
}

// A fault inside the image (running code that may not run, touching memory that is not there) ends the
// run with status kCrashed instead of the test program.
inline void on_fault(int) { siglongjmp(run->exit_point, kCrashed + 1); }

}  // namespace detail

// The image's sections as the loader would map them: each with its characteristics.
struct MappedSection {
    std::string name;
    uint32_t address, virtual_size, raw_size, file_offset, characteristics;
};

inline std::vector<MappedSection> sections_of(const std::vector<uint8_t>& image) {
    using detail::u32_at;
    std::vector<MappedSection> out;
    const uint32_t pe = u32_at(image, 0x3C);
    const uint32_t count = u32_at(image, pe + 6) & 0xFFFF;
    const uint32_t optional_size = u32_at(image, pe + 20) & 0xFFFF;
    const size_t table = pe + 24 + optional_size;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = table + 40 * i;
        if (at + 40 > image.size()) break;
        out.push_back({std::string(reinterpret_cast<const char*>(image.data() + at), strnlen(reinterpret_cast<const char*>(image.data() + at), 8)),
                       u32_at(image, at + 12), u32_at(image, at + 8), u32_at(image, at + 16), u32_at(image, at + 20),
                       u32_at(image, at + 36)});
    }
    return out;
}

// A program of a test ends well within this; one that does not has gone wrong.
constexpr int kTimeLimitSeconds = 120;

// Maps the image, runs it to its end and unmaps it again.
inline HostedRun run_image(const std::vector<uint8_t>& image, const HostOptions& options) {
    using detail::u32_at;
    HostedRun result;
    const uint32_t pe = u32_at(image, 0x3C);
    const uint64_t base = static_cast<uint64_t>(u32_at(image, pe + 0x30)) | (static_cast<uint64_t>(u32_at(image, pe + 0x34)) << 32);
    const uint32_t size_of_image = u32_at(image, pe + 0x50);
    const uint32_t entry = u32_at(image, pe + 0x28);
    void* mapped = ::mmap(reinterpret_cast<void*>(base), size_of_image, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (mapped != reinterpret_cast<void*>(base)) {
        result.unexpected = "the image's address is taken";
        return result;
    }
    auto* at = static_cast<uint8_t*>(mapped);
    std::memcpy(at, image.data(), std::min<size_t>(0x200, image.size()));
    const std::vector<MappedSection> sections = sections_of(image);
    for (const MappedSection& s : sections)
        std::memcpy(at + s.address, image.data() + s.file_offset, std::min(s.raw_size, s.virtual_size));
    // The import tables: for each DLL its lookup table gives the names, its address table the slots.
    const uint32_t imports = u32_at(image, pe + 0x90);
    for (uint32_t d = imports;; d += 20) {
        uint32_t lookup, slots;
        std::memcpy(&lookup, at + d, 4);
        std::memcpy(&slots, at + d + 16, 4);
        if (lookup == 0) break;
        for (uint32_t k = 0;; ++k) {
            uint64_t name_at;
            std::memcpy(&name_at, at + lookup + 8 * k, 8);
            if (name_at == 0) break;
            const char* name = reinterpret_cast<const char*>(at + name_at + 2);
            void* address = reinterpret_cast<void*>(&detail::unexpected_call);
            for (const detail::Named& n : detail::kStandIns)
                if (std::strcmp(n.name, name) == 0) address = n.address;
            std::memcpy(at + slots + 8 * k, &address, 8);
        }
    }
    for (const MappedSection& s : sections) {
        int protection = 0;
        if (s.characteristics & 0x40000000u) protection |= PROT_READ;
        if (s.characteristics & 0x80000000u) protection |= PROT_WRITE;
        if (s.characteristics & 0x20000000u) protection |= PROT_EXEC;
        ::mprotect(at + s.address, (s.virtual_size + 0xFFF) & ~0xFFFu, protection);
    }

    detail::Run state;
    state.options = &options;
    state.result = &result;
    detail::run = &state;
    // Programs get the stack they get on Windows, where the image asks for 256 MiB.
    detail::Thread thread{base + entry};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, size_t{256} << 20);
    struct sigaction fault {}, old_segv {}, old_bus {}, old_ill {};
    fault.sa_handler = detail::on_fault;
    sigaction(SIGSEGV, &fault, &old_segv);
    sigaction(SIGBUS, &fault, &old_bus);
    sigaction(SIGILL, &fault, &old_ill);
    pthread_t id;
    if (pthread_create(&id, &attr, detail::program_thread, &thread) == 0) {
        // A program that loops for ever cannot be stopped from outside its thread: the test ends.
        timespec limit;
        clock_gettime(CLOCK_REALTIME, &limit);
        limit.tv_sec += kTimeLimitSeconds;
        if (pthread_timedjoin_np(id, nullptr, &limit) != 0) {
            std::fprintf(stderr, "the hosted program still runs after %d seconds\n", kTimeLimitSeconds);
            std::_Exit(1);
        }
    }
    pthread_attr_destroy(&attr);
    sigaction(SIGSEGV, &old_segv, nullptr);
    sigaction(SIGBUS, &old_bus, nullptr);
    sigaction(SIGILL, &old_ill, nullptr);
    for (auto& [handle, fd] : state.files) ::close(fd);
    result.heap_calls = state.heap_calls;
    result.heap_bytes = state.heap_bytes;
    // What the program left on its heap when it ended (as a process leaves it to the system).
    for (void* block : state.heap) std::free(block);
    detail::run = nullptr;
    for (const MappedSection& s : sections) {
        if (s.name != ".data") continue;
        result.cells.resize(std::min<size_t>(s.virtual_size / 8, kCellCount));
        std::memcpy(result.cells.data(), at + s.address, result.cells.size() * 8);
    }
    ::munmap(mapped, size_of_image);
    result.status = thread.status;
    if (result.status == detail::kUnexpectedCall) result.unexpected = "a Windows function without a stand-in was called";
    if (result.status == detail::kCrashed) result.unexpected = "the program crashed";
    return result;
}

}  // namespace vexlor::native::hosted
