#include "new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "messages/io_error.h"
#include "os/os.h"
#include "os/temporary_name.h"

namespace vexlor {

namespace {

// Names tried before giving up when every one is taken (each is random, so a second try is rare).
constexpr int kNameAttempts = 16;

// Writes every byte; 0 or the errno of the failure.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

// The target's name with a random part and ".tmp" added, in the target's folder (the name shortened
// when the whole would be too long for a file name).
std::string temporary_name(const std::string& path) {
    char random[24];
    auto written = std::to_chars(random, random + sizeof random, os::random_u64(), 16);
    return temporary_name_beside(path, "", std::string_view(random, static_cast<size_t>(written.ptr - random)));
}

}  // namespace

HostStatus write_new_file(const std::string& path, std::initializer_list<std::string_view> pieces) {
    ignore_file_size_signal();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string temp = temporary_name(path);
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return err(io_error_text(errno));
        }
        int e = 0;
        for (std::string_view piece : pieces) {
            if (e == 0) e = write_all(fd, piece);
        }
        if (::close(fd) != 0 && e == 0) e = errno;
        if (e == 0 && ::rename(temp.c_str(), path.c_str()) != 0) e = errno;
        if (e != 0) {
            ::unlink(temp.c_str());
            return err(io_error_text(e));
        }
        return std::monostate{};
    }
    return err(io_error_text(EEXIST));
}

}  // namespace vexlor
