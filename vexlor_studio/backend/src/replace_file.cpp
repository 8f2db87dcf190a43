/*
 * Writes the bytes to a new, randomly named file beside the target, then renames it over the
 * target, so readers see either the old file or the complete new one.
 */
#include "replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "os/posix_fd.h"
#include "os/temporary_name.h"

namespace vexlor::studio {

Result<bool, std::string> replace_file(const std::string& target, std::string_view bytes, unsigned mode) {
    ignore_file_size_signal();
    std::random_device random;
    const std::string tmp = temporary_name_beside(target, ".", std::to_string(random() % 1000000000u));
    // O_EXCL makes a name clash fail instead of writing into an existing file.
    posix::Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (fd.get() < 0) return err(std::string(std::strerror(errno)));
    int failure = posix::write_all(fd.get(), bytes.data(), bytes.size());
    if (failure == 0 && fd.close_checked() != 0) failure = errno;
    if (failure == 0 && ::rename(tmp.c_str(), target.c_str()) != 0) failure = errno;
    // On any failure the partial temporary file is removed and the target is left untouched.
    if (failure != 0) {
        ::unlink(tmp.c_str());
        return err(std::string(std::strerror(failure)));
    }
    return true;
}

}  // namespace vexlor::studio
