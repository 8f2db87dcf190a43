#include "text_files.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "messages/io_error.h"
#include "os/file_writing.h"
#include "os/posix_fd.h"
#include "utf8.h"

namespace vexlor::studio {
namespace {

using posix::Fd;

// The system's reason, worded as `vexlor run` words it: "No space left on device (os error 28)".
Err<std::string> os_error(int code) { return err(io_error_text(code)); }

// The file a write replaces: the path itself, or the file a link at the path leads to.
Result<std::string, std::string> write_target(const std::string& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) return os_error(errno);
    return std::string(resolved);
}

// The bytes of the regular file at `path`; the failure's errno (0 with `text` for one of the texts above).
struct ReadFailure {
    int code = 0;
    std::string text;
};

Result<std::string, ReadFailure> read_bytes(const std::string& path) {
    if (path.find('\0') != std::string::npos) return err(ReadFailure{0, kNulInPathText});
    // Non-blocking, so that opening a pipe without a writer returns at once; regular files ignore it.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) return err(ReadFailure{errno, {}});
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) return err(ReadFailure{errno, {}});
    if (!S_ISREG(st.st_mode)) return err(ReadFailure{0, kNotRegularFileText});
    if (static_cast<unsigned long long>(st.st_size) > kMaxTextFileBytes) return err(ReadFailure{0, kFileTooLargeText});

    std::string bytes;
    bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return err(ReadFailure{errno, {}});
        }
        if (n == 0) break;
        // The file may have grown since it was measured.
        if (bytes.size() + static_cast<size_t>(n) > kMaxTextFileBytes) return err(ReadFailure{0, kFileTooLargeText});
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

std::string failure_text(const ReadFailure& failure) {
    return failure.code != 0 ? io_error_text(failure.code) : failure.text;
}

}  // namespace

std::string stamp_of(std::string_view bytes) {
    gchar* hash = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string stamp = std::to_string(bytes.size()) + ":" + hash;
    g_free(hash);
    return stamp;
}

Result<std::string, std::string> file_stamp(const std::string& path) {
    auto bytes = read_bytes(path);
    if (bytes) return stamp_of(*bytes);
    if (bytes.error().code == ENOENT || bytes.error().code == ENOTDIR) return std::string();
    return err(failure_text(bytes.error()));
}

Result<TextFile, std::string> read_text_file(const std::string& path) {
    auto bytes = read_bytes(path);
    if (!bytes) return err(failure_text(bytes.error()));
    std::string stamp = stamp_of(*bytes);
    const size_t invalid_line = utf8_invalid_line(*bytes);
    if (invalid_line == 0) return TextFile{std::move(*bytes), 0, std::move(stamp)};
    return TextFile{utf8_sanitize(*bytes), invalid_line, std::move(stamp)};
}

Result<WriteOutcome, std::string> write_text_file(const std::string& path, const std::string& text,
                                                  const std::optional<std::string>& expected) {
    if (path.empty()) return os_error(ENOENT);
    if (path.find('\0') != std::string::npos) return err(std::string(kNulInPathText));
    auto target = write_target(path);
    if (!target) return err(std::move(target.error()));

    struct stat old{};
    const bool exists = ::stat(target->c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return os_error(errno);
    if (exists && !S_ISREG(old.st_mode)) return err(std::string(kNotRegularFileText));
    if (expected) {
        auto now = file_stamp(*target);
        if (!now) return err(std::move(now.error()));
        if (*now != *expected) return WriteOutcome{false, std::move(*now)};
    }

    // Written as a program's save is: the file keeps its other names, owner, mode and attributes.
    os::RewriteOptions options;
    options.sync = true;
    const int e = os::rewrite_file(
        *target, [&text](int fd) { return posix::write_all(fd, text.data(), text.size()); }, options);
    if (e != 0) return os_error(e);
    return WriteOutcome{true, stamp_of(text)};
}

}  // namespace vexlor::studio
