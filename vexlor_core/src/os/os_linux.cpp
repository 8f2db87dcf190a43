// The machine operations on Linux: POSIX for files and the clock, GIO for the trash and the default
// application. GIO is opened on the first call that needs it (os/library.h). Windows has its own
// file (os_windows.cpp); this one is compiled out there. Sleeping is the same everywhere
// (os.cpp).
#ifndef _WIN32

#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <utility>

#include "messages/io_error.h"
#include "os/file_writing.h"
#include "os/library.h"
#include "os/os.h"
#include "os/posix_fd.h"
#include "os/temporary_name.h"
#include "runtime/time.h"
#include "utf8.h"

namespace vexlor::os {

namespace {

using posix::Fd;
using posix::open_retry;
using posix::read_all;

// The failure of an operation, as the system describes the error number.
Err<std::string> errno_error(int code) { return err(io_error_text(code)); }


// The GIO and GLib functions that the trash and the default application use.
struct Gio {
    decltype(&g_file_new_for_path) file_new_for_path;
    decltype(&g_file_trash) file_trash;
    decltype(&g_file_get_uri) file_get_uri;
    decltype(&g_uri_parse_scheme) uri_parse_scheme;
    decltype(&g_app_info_launch_default_for_uri) launch_default_for_uri;
    decltype(&g_object_unref) object_unref;
    decltype(&g_error_free) error_free;
    decltype(&g_free) free;
};

// GLib and GObject come with GIO, and the lookups reach them through it.
Gio bind_gio(LibraryFunctions& functions) {
    Gio gio{};
    functions.bind(gio.file_new_for_path, "g_file_new_for_path");
    functions.bind(gio.file_trash, "g_file_trash");
    functions.bind(gio.file_get_uri, "g_file_get_uri");
    functions.bind(gio.uri_parse_scheme, "g_uri_parse_scheme");
    functions.bind(gio.launch_default_for_uri, "g_app_info_launch_default_for_uri");
    functions.bind(gio.object_unref, "g_object_unref");
    functions.bind(gio.error_free, "g_error_free");
    functions.bind(gio.free, "g_free");
    return gio;
}

// GIO, or why it cannot be had; the text becomes the failing operation's error text.
const Result<Gio, std::string>& gio() {
    static LazyLibrary<Gio> library(kGioLibrary, "the desktop services (GIO)", bind_gio);
    return library.get();
}

// A GLib error's own description, released after it is copied.
std::string take_gerror(const Gio& gio, GError* error, const char* fallback) {
    std::string text = error != nullptr && error->message != nullptr ? error->message : fallback;
    if (error != nullptr) gio.error_free(error);
    return text;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

Result<std::string, std::string> read_file(const std::string& path) {
    Fd fd(posix::open_waiting(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return errno_error(errno);
    std::string bytes;
    if (int e = read_all(fd.get(), bytes)) return errno_error(e);
    return bytes;
}

Result<FilePart, std::string> read_file_part(const std::string& path, uint64_t offset, size_t length) {
    Fd fd(posix::open_waiting(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return errno_error(errno);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return errno_error(errno);
    if (S_ISDIR(st.st_mode)) return errno_error(EISDIR);
    FilePart part;
    part.size = static_cast<uint64_t>(st.st_size);
    uint64_t left = offset < part.size ? part.size - offset : 0;
    part.bytes.resize(static_cast<size_t>(std::min<uint64_t>(left, length)));
    size_t got = 0;
    while (got < part.bytes.size()) {
        ssize_t n = ::pread(fd.get(), part.bytes.data() + got, part.bytes.size() - got,
                            static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno_error(errno);
        }
        if (n == 0) break;  // the file shrank meanwhile
        got += static_cast<size_t>(n);
    }
    part.bytes.resize(got);
    if (got > 0 && offset + got == part.size) {
        part.last = part.bytes.back();
    } else if (part.size > 0) {
        ssize_t n;
        do n = ::pread(fd.get(), &part.last, 1, static_cast<off_t>(part.size - 1));
        while (n < 0 && errno == EINTR);
        if (n != 1) part.last = 0;  // unknown: taken as no line feed
    }
    return part;
}

namespace {

// Whether the system takes a name this long: 0, or ENAMETOOLONG. The name goes to the system as it is,
// which takes at most PATH_MAX bytes with the closing zero; each component still to be made may have
// as many bytes as the file system it is made in takes (asked of the deepest folder on the way that
// stands). Asked before anything is made, so that nothing is left of a save, a folder, a copy or a
// move that could never be done: the system would refuse only the first folder past its limit.
int name_too_long(const std::string& path) {
    if (path.size() + 1 > PATH_MAX) return ENAMETOOLONG;
    std::string folder = path;
    size_t made_from = path.size();  // where the components still to be made start
    struct stat st;
    while (::stat(folder.c_str(), &st) != 0) {
        const size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos) {
            folder.assign(1, '.');
            made_from = 0;
            break;
        }
        made_from = slash + 1;
        folder.resize(slash == 0 ? 1 : slash);
        if (slash == 0) break;
    }
    long name_max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (name_max <= 0) name_max = NAME_MAX;
    for (size_t start = made_from; start < path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (static_cast<long>(end - start) > name_max) return ENAMETOOLONG;
        start = end + 1;
    }
    return 0;
}

// Takes away folders made for an attempt that failed (those of `missing` that stand now), the deepest
// first; one that something was put into meanwhile stays.
void remove_made_folders(const std::vector<std::filesystem::path>& missing) {
    for (const std::filesystem::path& folder : missing) ::rmdir(folder.c_str());
}

}  // namespace

HostStatus write_file(const std::string& path, std::string_view text, bool append) {
    ignore_file_size_signal();
    if (int e = name_too_long(path)) return errno_error(e);
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // The folders missing on the way, the deepest first: made for the file, and taken away again when
    // it cannot be written after all.
    std::vector<std::filesystem::path> missing;
    struct stat st;
    if (!parent.empty() && ::stat(parent.c_str(), &st) != 0) {
        for (std::filesystem::path p = parent; !p.empty() && ::stat(p.c_str(), &st) != 0; p = p.parent_path()) {
            missing.push_back(p);
            if (p == p.parent_path()) break;
        }
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        if (ec) {
            remove_made_folders(missing);
            return err(io_error_text(ec));
        }
    }
    const int e = append ? append_to_file(path, text.data(), text.size())
                         : rewrite_file(path, [text](int fd) { return posix::write_all(fd, text.data(), text.size()); });
    HostStatus written = e == 0 ? HostStatus(std::monostate{}) : HostStatus(errno_error(e));
    if (!written.ok()) remove_made_folders(missing);
    return written;
}

bool file_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool is_dir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<std::vector<std::string>, std::string> list_dir(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return errno_error(errno);
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        struct dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            int e = errno;
            ::closedir(dir);
            if (e != 0) return errno_error(e);
            break;
        }
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.push_back(utf8_sanitize(name));
    }
    std::stable_sort(names.begin(), names.end());
    return names;
}

HostStatus delete_path(const std::string& path) {
    const Result<Gio, std::string>& loaded = gio();
    if (!loaded) return err(loaded.error());
    const Gio& gio = *loaded;
    GFile* file = gio.file_new_for_path(path.c_str());
    GError* error = nullptr;
    gboolean trashed = gio.file_trash(file, nullptr, &error);
    gio.object_unref(file);
    if (!trashed) return err(take_gerror(gio, error, "the trash could not take the file"));
    return std::monostate{};
}

HostStatus make_dir(const std::string& path) {
    if (int e = name_too_long(path)) return errno_error(e);
    std::vector<std::filesystem::path> missing;
    struct stat st;
    for (std::filesystem::path p = path; !p.empty() && ::stat(p.c_str(), &st) != 0; p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) {
        remove_made_folders(missing);  // nothing is left of an attempt that failed
        return err(io_error_text(ec));
    }
    if (!is_dir(path)) return errno_error(EEXIST);
    return std::monostate{};
}

HostStatus open_external(const std::string& target) {
    // An address (a scheme of two letters or more, so that a drive letter never counts) goes to the
    // desktop as it is; anything else is a file, which must exist, handed over as a file URI. The
    // target is one argument of a library call throughout: no shell ever parses it.
    const Result<Gio, std::string>& loaded = gio();
    if (!loaded) return err(loaded.error());
    const Gio& gio = *loaded;
    std::string uri;
    char* scheme = gio.uri_parse_scheme(target.c_str());
    bool is_address = scheme != nullptr && std::strlen(scheme) > 1;
    gio.free(scheme);
    if (is_address) {
        uri = target;
    } else {
        struct stat st;
        if (::stat(target.c_str(), &st) != 0) return errno_error(errno);
        GFile* file = gio.file_new_for_path(target.c_str());
        char* file_uri = gio.file_get_uri(file);
        gio.object_unref(file);
        if (file_uri == nullptr) return err(std::string("no address for the file"));
        uri = file_uri;
        gio.free(file_uri);
    }
    GError* error = nullptr;
    if (!gio.launch_default_for_uri(uri.c_str(), nullptr, &error))
        return err(take_gerror(gio, error, "no application could open it"));
    return std::monostate{};
}

int64_t now_ms() {
    struct timespec ts;
    if (::clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 0;
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

int32_t tz_offset_minutes() {
    if (const char* raw = std::getenv(kTzOffsetVariable)) {
        if (auto parsed = parse_tz_offset(raw)) return *parsed;
    }
    // The system's zone at this moment, daylight saving included.
    time_t now = ::time(nullptr);
    struct tm local;
    if (::localtime_r(&now, &local) == nullptr) return 0;
    return static_cast<int32_t>(local.tm_gmtoff / 60);
}

uint64_t random_u64() {
    struct timespec ts;
    uint64_t n = 0;
    if (::clock_gettime(CLOCK_REALTIME, &ts) == 0 && ts.tv_sec >= 0)
        n = static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(ts.tv_nsec);
    return random_from_clock(n);
}

HostStatus copy_file(const std::string& source, const std::string& destination) {
    if (int e = name_too_long(destination)) return errno_error(e);
    // Written as a save is (os/file_writing.h): the destination changes only once the copy is whole,
    // and an existing one keeps what it is (its mode and owner too, as cp keeps them).
    if (int e = copy_onto(source, destination)) return errno_error(e);
    return std::monostate{};
}

HostStatus move_by_copy(const std::string& source, const std::string& destination) {
    // The source goes to the trash only after a copy is in place; when both name one file, the
    // "copy" is the source itself, and trashing it would lose the only copy.
    struct stat src, dst;
    if (::stat(source.c_str(), &src) == 0 && ::stat(destination.c_str(), &dst) == 0 && same_file(src, dst))
        return std::monostate{};
    RewriteOptions options;
    options.replace_name = true;
    if (int e = copy_onto(source, destination, options)) return errno_error(e);
    return delete_path(source);
}

HostStatus move_file(const std::string& source, const std::string& destination) {
    if (int e = name_too_long(destination)) return errno_error(e);
    bool copied = false;
    if (int e = move_into_place(source, destination, copied)) return errno_error(e);
    // Copied to another file system, or into a device: the source goes to the trash now, never before.
    return copied ? delete_path(source) : HostStatus(std::monostate{});
}

}  // namespace vexlor::os

#endif  // _WIN32
