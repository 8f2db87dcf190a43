// The machine operations on Linux: POSIX for files and the clock, GIO for the trash and the default
// application. GIO is opened on the first call that needs it (os/library.h). Windows has its own
// file (os_windows.cpp); this one is compiled out there. Sleeping is the same everywhere
// (os.cpp).
#ifndef _WIN32

#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <limits.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <charconv>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <utility>

#include "messages/io_error.h"
#include "os/library.h"
#include "os/os.h"
#include "os/posix_fd.h"
#include "os/temporary_name.h"
#include "runtime/time.h"
#include "utf8.h"

namespace vexlor::os {

namespace {

using posix::Fd;
using posix::write_all;

// The failure of an operation, as the system describes the error number.
Err<std::string> errno_error(int code) { return err(io_error_text(code)); }


int open_retry(const char* path, int flags, mode_t mode = 0) {
    for (;;) {
        int fd = ::open(path, flags, mode);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}


// Reads everything that is left; 0 or the errno of the failure.
int read_all(int fd, std::string& out) {
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        out.append(buf, static_cast<size_t>(n));
    }
}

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
    Fd fd(open_retry(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return errno_error(errno);
    std::string bytes;
    if (int e = read_all(fd.get(), bytes)) return errno_error(e);
    return bytes;
}

Result<FilePart, std::string> read_file_part(const std::string& path, uint64_t offset, size_t length) {
    Fd fd(open_retry(path.c_str(), O_RDONLY | O_CLOEXEC));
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

// Opens the file, making it when it is missing; `created` tells which. A link that leads nowhere is
// opened as the system opens it (making the file it names), and counts as found.
int open_or_create(const char* path, int flags, bool& created) {
    created = false;
    int fd = open_retry(path, flags);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = open_retry(path, flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
        created = true;
        return fd;
    }
    if (errno != EEXIST) return fd;
    return open_retry(path, flags | O_CREAT, 0666);
}

// Fills a new file through its descriptor: 0, or the errno of the failure.
using Fill = std::function<int(int fd)>;

// Whether a new file put in place may take the place of a file that stands there meanwhile.
enum class Over : bool { Replace, Never };

// Puts the file in place through a new file beside it, filled by `fill` and renamed over the old one
// once every byte is written, so that a write failing halfway (a full disk) leaves the old file whole,
// or no file where there was none. The new file takes `mode` when given (a copy takes its source's),
// else the old file's. Gives none when no such file can be made in the folder (a folder that only lets
// the file itself be written), or, with Over::Never, when a file stands there by the time the new one
// is whole: the caller then writes in place.
std::optional<HostStatus> replace_through_new_file(const std::string& path, const Fill& fill,
                                                   std::optional<mode_t> mode = std::nullopt,
                                                   Over over = Over::Replace) {
    std::string target = path;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Writing through a link changes the file it names, not the link.
        char* real = ::realpath(path.c_str(), nullptr);
        if (real == nullptr) return std::nullopt;
        target = real;
        std::free(real);
    }
    bool existed = ::stat(target.c_str(), &st) == 0;
    if (existed && S_ISDIR(st.st_mode)) return HostStatus(errno_error(EISDIR));
    if (!mode && existed) mode = st.st_mode & 07777;  // the file keeps its permissions
    std::filesystem::path fs_target(target);
    std::filesystem::path folder = fs_target.parent_path();
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about a literal put before a string.
    std::string stem = ".";
    stem += fs_target.filename().string();
    stem += ".vexlor-";
    for (int attempt = 0; attempt < 8; ++attempt) {
        char suffix[24];
        auto written = std::to_chars(suffix, suffix + sizeof suffix, random_u64(), 16);
        std::string temp = (folder / (stem + std::string(suffix, written.ptr))).string();
        Fd fd(open_retry(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.get() < 0) {
            if (errno == EEXIST) continue;
            return std::nullopt;
        }
        if (mode) (void)::fchmod(fd.get(), *mode);  // not worth failing over
        int e = fill(fd.get());
        if (e == 0 && fd.close_checked() != 0) e = errno;
        if (e == 0) {
            if (over == Over::Replace) {
                if (::rename(temp.c_str(), target.c_str()) != 0) e = errno;
            } else if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
                // A file stands there by now, or this file system cannot tell: the caller goes on.
                ::unlink(temp.c_str());
                return std::nullopt;
            }
        }
        if (e != 0) {
            ::unlink(temp.c_str());
            return HostStatus(errno_error(e));
        }
        return HostStatus(std::monostate{});
    }
    return std::nullopt;
}

// Overwrites the file where it is, for when no new file can be made beside it. Its old bytes are
// kept in memory and written back when the new ones do not all fit (a full disk): overwriting bytes
// the file already has needs no new room, so putting them back works where writing more did not.
// A file whose old bytes cannot be read is not touched; one made here goes again when it fails.
HostStatus write_in_place(const std::string& path, std::string_view text) {
    bool created = false;
    Fd fd(open_or_create(path.c_str(), O_RDWR | O_CLOEXEC, created));
    if (fd.get() < 0) return errno_error(errno);
    auto failed = [&](int e) -> HostStatus {
        if (created) ::unlink(path.c_str());
        return errno_error(e);
    };
    std::string old;
    try {
        if (int e = read_all(fd.get(), old)) return failed(e);
    } catch (const std::bad_alloc&) {
        return failed(ENOMEM);
    }
    auto rewrite = [&](std::string_view bytes) -> int {
        if (::lseek(fd.get(), 0, SEEK_SET) != 0) return errno;
        if (int e = write_all(fd.get(), bytes.data(), bytes.size())) return e;
        return ::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) == 0 ? 0 : errno;
    };
    if (int e = rewrite(text)) {
        (void)rewrite(old);
        return failed(e);
    }
    if (fd.close_checked() != 0) return failed(errno);
    return std::monostate{};
}

// Adds the text at the end; when not all of it fits, the file is cut back to its old length, so that
// it never ends in half a line (a CSV file in half a row), and a file made here goes again.
HostStatus append_whole(const std::string& path, std::string_view text) {
    bool created = false;
    Fd fd(open_or_create(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC, created));
    if (fd.get() < 0) return errno_error(errno);
    auto failed = [&](int e) -> HostStatus {
        if (created) ::unlink(path.c_str());
        return errno_error(e);
    };
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return failed(errno);
    if (int e = write_all(fd.get(), text.data(), text.size())) {
        (void)::ftruncate(fd.get(), st.st_size);
        return failed(e);
    }
    if (fd.close_checked() != 0) return failed(errno);
    return std::monostate{};
}

// Writes the text into the new file.
Fill text_fill(std::string_view text) {
    return [text](int fd) { return write_all(fd, text.data(), text.size()); };
}

}  // namespace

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

// EACCES for a file that no one may write (a read-only file), else 0. Such a file is neither written,
// nor replaced by a copy, nor moved over, as on Windows: a new file renamed over it would go through
// where writing it in place is refused (and as root, writing it would too).
int read_only_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0 ? EACCES : 0;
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
    if (int e = read_only_file(path)) return errno_error(e);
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
    HostStatus written = [&]() -> HostStatus {
        if (append) {
            // A missing file is made whole before it is seen, as a saved one is.
            if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
                if (std::optional<HostStatus> made =
                        replace_through_new_file(path, text_fill(text), std::nullopt, Over::Never))
                    return *made;
            }
            return append_whole(path, text);
        }
        if (std::optional<HostStatus> replaced = replace_through_new_file(path, text_fill(text))) return *replaced;
        return write_in_place(path, text);
    }();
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
    ignore_file_size_signal();
    if (int e = name_too_long(destination)) return errno_error(e);
    Fd in(open_retry(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return errno_error(errno);
    struct stat src;
    if (::fstat(in.get(), &src) != 0) return errno_error(errno);
    if (S_ISDIR(src.st_mode)) return errno_error(EISDIR);
    // A file copied onto itself (the same path, a link or a hard link) is already in place.
    struct stat dst;
    if (::stat(destination.c_str(), &dst) == 0 && same_file(src, dst)) return std::monostate{};
    if (int e = read_only_file(destination)) return errno_error(e);
    const mode_t mode = src.st_mode & 07777;
    // Put in place as a save is: the destination changes only once the copy is whole.
    Fill copy = [&](int out) -> int {
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(in.get(), buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (n == 0) return 0;
            if (int e = write_all(out, buf, static_cast<size_t>(n))) return e;
        }
    };
    if (std::optional<HostStatus> replaced = replace_through_new_file(destination, copy, mode)) return *replaced;
    // No new file can be made beside it: the source's bytes go over it in place, as a save's would.
    std::string bytes;
    try {
        if (::lseek(in.get(), 0, SEEK_SET) != 0) return errno_error(errno);
        if (int e = read_all(in.get(), bytes)) return errno_error(e);
    } catch (const std::bad_alloc&) {
        return errno_error(ENOMEM);
    }
    HostStatus written = write_in_place(destination, bytes);
    if (written.ok()) (void)::chmod(destination.c_str(), mode);
    return written;
}

HostStatus move_by_copy(const std::string& source, const std::string& destination) {
    // The source goes to the trash only after a copy is in place; when both name one file, the
    // "copy" is the source itself, and trashing it would lose the only copy.
    struct stat src, dst;
    if (::stat(source.c_str(), &src) == 0 && ::stat(destination.c_str(), &dst) == 0 && same_file(src, dst))
        return std::monostate{};
    if (HostStatus copied = copy_file(source, destination); !copied.ok()) return copied;
    return delete_path(source);
}

HostStatus move_file(const std::string& source, const std::string& destination) {
    if (int e = name_too_long(destination)) return errno_error(e);
    struct stat src, dst;
    if (::stat(source.c_str(), &src) == 0 && ::stat(destination.c_str(), &dst) == 0 && same_file(src, dst))
        return std::monostate{};
    if (int e = read_only_file(destination)) return errno_error(e);
    if (::rename(source.c_str(), destination.c_str()) == 0) return std::monostate{};
    return move_by_copy(source, destination);
}

}  // namespace vexlor::os

#endif  // _WIN32
