// Writing a file anew, at its end, as a copy or by a move, keeping the rules of writing
// (os/file_writing.h). Linux only.
#ifndef _WIN32

#include "os/file_writing.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/append_lock.h"
#include "os/os.h"
#include "os/posix_fd.h"
#include "os/temporary_name.h"

namespace vexlor::os {
namespace {

using posix::Fd;
using posix::open_retry;

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A regular file that no one may write: refused whoever writes (file_writing.h).
bool read_only(const struct stat& st) { return S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0; }

// EACCES when the name leads to a read-only file (its links followed), else 0.
int read_only_at(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && read_only(st) ? EACCES : 0;
}

// Writes the bytes as they are.
FileFill bytes_fill(std::string_view bytes) {
    return [bytes](int fd) { return posix::write_all(fd, bytes.data(), bytes.size()); };
}

// Runs `write` with SIGPIPE held back on this thread, so that a pipe whose reader has gone fails the
// write with EPIPE instead of ending the whole process (the studio with the program it runs); the
// signal the write raised is then taken away, one that was waiting before is left.
int without_broken_pipe_signal(const std::function<int()>& write) {
    sigset_t pipe_signal, before, waiting;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    const bool waited_before = sigpending(&waiting) == 0 && sigismember(&waiting, SIGPIPE) == 1;
    const int e = write();
    if (e == EPIPE && !waited_before) {
        const struct timespec now = {0, 0};
        while (sigtimedwait(&pipe_signal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return e;
}

// The name the file at `path` has once every link on the way to it is followed: `path` itself when
// it is no link, and for a link that leads nowhere the name the system would make the file under.
int final_name(const std::string& path, std::string& out) {
    std::string at = path;
    for (int hops = 0; hops <= 40; ++hops) {  // the system's own limit on links in a row
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = std::move(at);
            return 0;
        }
        std::string to(PATH_MAX, '\0');
        const ssize_t n = ::readlink(at.c_str(), to.data(), to.size());
        if (n < 0) return errno;
        to.resize(static_cast<size_t>(n));
        if (to.empty()) return ENOENT;
        if (to.front() != '/') {
            const size_t slash = at.rfind('/');
            if (slash != std::string::npos) to.insert(0, at, 0, slash + 1);
        }
        at = std::move(to);
    }
    return ELOOP;
}

// Opens the file, making it when it is missing; `created` tells which. A link that leads nowhere is
// opened as the system opens it (making the file it names), and counts as found. A pipe is opened as
// open_waiting opens it.
int open_or_create(const char* path, int flags, bool& created) {
    created = false;
    int fd = posix::open_waiting(path, flags);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = open_retry(path, flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
        created = true;
        return fd;
    }
    if (errno != EEXIST) return fd;
    return open_retry(path, flags | O_CREAT, 0666);
}

// A new file beside a target, taken away again unless it took the target's place.
class NewFile {
public:
    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }

    // Makes it in the target's folder, named after it: false, with errno, when none can be made there.
    bool make(const std::string& target, mode_t mode) {
        const size_t slash = target.rfind('/');
        std::string stem = target.substr(0, slash == std::string::npos ? 0 : slash + 1);
        stem += '.';
        stem.append(target, slash == std::string::npos ? 0 : slash + 1);
        stem += ".vexlor-";
        for (int attempt = 0; attempt < 8; ++attempt) {
            char suffix[24];
            const auto written = std::to_chars(suffix, suffix + sizeof suffix, random_u64(), 16);
            std::string name = stem + std::string(suffix, written.ptr);
            fd_ = open_retry(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
            if (fd_ >= 0) {
                path_ = std::move(name);
                return true;
            }
            if (errno != EEXIST) return false;
        }
        errno = EEXIST;
        return false;
    }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // Closes it, with the close's own failure (a delayed write error shows up here): 0 or errno.
    int close() {
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0 ? 0 : errno;
    }
    // It has taken the target's place: nothing to take away.
    void placed() { path_.clear(); }

private:
    int fd_ = -1;
    std::string path_;
};

// ---- extended attributes

// What a call of listxattr's or getxattr's kind gives, asked for its size first (and again when it
// grew meanwhile): 0 or errno.
template <typename Call>
int read_sized(Call call, std::string& out) {
    for (;;) {
        ssize_t n = call(nullptr, 0);
        if (n >= 0) {
            out.resize(static_cast<size_t>(n));
            n = call(out.data(), out.size());
        }
        if (n < 0) {
            if (errno == ERANGE) continue;
            return errno;
        }
        out.resize(static_cast<size_t>(n));
        return 0;
    }
}

// The names of a file's extended attributes that this process may see, read by `list` (listxattr's
// way); none where the file system keeps none. 0 or errno.
template <typename List>
int attribute_names(List list, std::vector<std::string>& names) {
    std::string all;
    if (int e = read_sized(list, all)) return e == ENOTSUP ? 0 : e;
    for (size_t at = 0; at < all.size();) {
        const size_t end = all.find('\0', at);
        names.emplace_back(all, at, end - at);
        at = end == std::string::npos ? all.size() : end + 1;
    }
    return 0;
}

// Gives the new file every extended attribute of the old one that this process sees (user.*, and the
// others as far as it may read and write them: access lists in system.*, security.*, trusted.* as
// root), and takes away those the new file got that the old one has not (an access list a folder
// hands down). 0, or errno when one of them cannot be given or taken.
int copy_attributes(const std::string& old_path, int new_fd) {
    try {
        std::vector<std::string> old_names, new_names;
        if (int e = attribute_names([&](char* b, size_t n) { return ::llistxattr(old_path.c_str(), b, n); }, old_names))
            return e;
        if (int e = attribute_names([&](char* b, size_t n) { return ::flistxattr(new_fd, b, n); }, new_names)) return e;
        std::string value, there;
        for (const std::string& name : old_names) {
            if (int e = read_sized(
                    [&](char* b, size_t n) { return ::lgetxattr(old_path.c_str(), name.c_str(), b, n); }, value))
                return e;
            // One the new file has already (a security label) is left as it is: setting it may be refused.
            if (std::find(new_names.begin(), new_names.end(), name) != new_names.end() &&
                read_sized([&](char* b, size_t n) { return ::fgetxattr(new_fd, name.c_str(), b, n); }, there) == 0 &&
                there == value)
                continue;
            if (::fsetxattr(new_fd, name.c_str(), value.data(), value.size(), 0) != 0) return errno;
        }
        for (const std::string& name : new_names)
            if (std::find(old_names.begin(), old_names.end(), name) == old_names.end() &&
                ::fremovexattr(new_fd, name.c_str()) != 0)
                return errno;
        return 0;
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

// ---- the three ways of writing

// Writes into a device, a pipe or a socket as any program does, without reading it back or cutting
// it (a pipe without a reader waits for one, until the program is stopped). Gives none when what
// stands there is a regular file by now.
std::optional<int> write_special(const std::string& path, const FileFill& fill) {
    Fd fd(posix::open_waiting(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return errno;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return errno;
    if (S_ISREG(st.st_mode)) return std::nullopt;
    if (int e = without_broken_pipe_signal([&] { return fill(fd.get()); })) return e;
    return fd.close_checked() == 0 ? 0 : errno;
}

// Overwrites the regular file where it is (making it when it is missing). Its old bytes are kept in
// memory and written back when the new ones do not all fit (a full disk): overwriting bytes the file
// already has needs no new room, so putting them back works where writing more did not. A file whose
// old bytes cannot be read, or kept, is not touched; one made here goes again when it fails.
int write_in_place(const std::string& path, const FileFill& fill, const RewriteOptions& options) {
    bool created = false;
    // Not held up by a pipe put there meanwhile: one is written as what it is.
    Fd fd(open_or_create(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, created));
    if (fd.get() < 0) return errno;
    auto failed = [&](int e) {
        if (created) ::unlink(path.c_str());
        return e;
    };
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return failed(errno);
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) {
        fd.close_checked();
        return write_special(path, fill).value_or(EAGAIN);
    }
    if (::fcntl(fd.get(), F_SETFL, 0) != 0) return failed(errno);
    if (created && options.new_file_mode) (void)::fchmod(fd.get(), *options.new_file_mode);  // not worth failing over
    std::string old;
    try {
        if (int e = posix::read_all(fd.get(), old)) return failed(e);
    } catch (const std::bad_alloc&) {
        return failed(ENOMEM);
    }
    auto put = [&](const FileFill& bytes) -> int {
        if (::lseek(fd.get(), 0, SEEK_SET) != 0) return errno;
        if (int e = bytes(fd.get())) return e;
        const off_t end = ::lseek(fd.get(), 0, SEEK_CUR);
        if (end < 0) return errno;
        return ::ftruncate(fd.get(), end) == 0 ? 0 : errno;
    };
    int e = put(fill);
    if (e == 0 && options.sync && ::fsync(fd.get()) != 0) e = errno;
    if (e != 0) {
        (void)put(bytes_fill(old));
        return failed(e);
    }
    if (fd.close_checked() != 0) return failed(errno);
    return 0;
}

// What an attempt to put a new file in place came to.
enum class Placed { Done, Failed, InPlace, Again };
struct Attempt {
    Placed placed;
    int error = 0;
};

// Puts a new file whole where there is none, or with `options.replace_name` in the place of the name,
// whatever file or link it is. `Again` when a file stands there by the time it is whole (then it is
// left as it is), or where the name replaced, a folder, a device or a pipe; `InPlace` when no new file
// can be made in the folder.
Attempt place_new_file(const std::string& target, const FileFill& fill, const RewriteOptions& options) {
    NewFile file;
    if (!file.make(target, 0666)) return {Placed::InPlace, errno};
    if (options.new_file_mode) (void)::fchmod(file.fd(), *options.new_file_mode);  // not worth failing over
    int e = fill(file.fd());
    if (e == 0 && options.sync && ::fsync(file.fd()) != 0) e = errno;
    if (e == 0) e = file.close();
    if (e != 0) return {Placed::Failed, e};
    if (options.replace_name) {
        struct stat now;
        if (::lstat(target.c_str(), &now) == 0 && !S_ISREG(now.st_mode) && !S_ISLNK(now.st_mode))
            return {Placed::Again, 0};
        if (::rename(file.path().c_str(), target.c_str()) != 0) return {Placed::Failed, errno};
    } else if (::renameat2(AT_FDCWD, file.path().c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) return {Placed::Again, EEXIST};
        // A file system that cannot tell: in place, where a file made meanwhile is overwritten whole.
        return {Placed::InPlace, errno};
    }
    file.placed();
    return {Placed::Done};
}

// Puts a new file in the place of the regular file `target` of one name (`old`), giving it the old
// one's owner, group, mode and extended attributes. `InPlace` when any of them cannot be given, or no
// new file can be made; `Again` when the file is another by the time the new one is whole.
Attempt replace_keeping(const std::string& target, const struct stat& old, const FileFill& fill,
                        const RewriteOptions& options) {
    NewFile file;
    // Readable by its owner alone until it has the old file's mode: the bytes may be private.
    if (!file.make(target, 0600)) return {Placed::InPlace, errno};
    // Owner and group first: changing them takes away the set-user-id and set-group-id bits.
    if (::fchown(file.fd(), old.st_uid, old.st_gid) != 0) return {Placed::InPlace, errno};
    int e = fill(file.fd());
    if (e == 0 && options.sync && ::fsync(file.fd()) != 0) e = errno;
    if (e != 0) return {Placed::Failed, e};
    // After the bytes, which take away a file's capabilities when written; the mode last, over what an
    // access list set of it.
    if ((e = copy_attributes(target, file.fd())) != 0) return {Placed::InPlace, e};
    if (::fchmod(file.fd(), old.st_mode & 07777) != 0) return {Placed::InPlace, errno};
    struct stat now;
    if (::fstat(file.fd(), &now) != 0) return {Placed::InPlace, errno};
    // The system leaves out a bit it does not let this process set (set-group-id of a group not its own).
    if (now.st_uid != old.st_uid || now.st_gid != old.st_gid || (now.st_mode & 07777) != (old.st_mode & 07777))
        return {Placed::InPlace, EPERM};
    if ((e = file.close()) != 0) return {Placed::Failed, e};
    // Looked at again right before it goes: still that file, of one name.
    struct stat again;
    if (::lstat(target.c_str(), &again) != 0 || !same_file(again, old) || again.st_nlink != 1)
        return {Placed::Again, 0};
    if (::rename(file.path().c_str(), target.c_str()) != 0) return {Placed::InPlace, errno};
    file.placed();
    return {Placed::Done};
}

// Puts a new file in the place of the name itself (RewriteOptions::replace_name): a link or one name
// of a file of several is replaced, a folder, a read-only file refused, a device or a pipe written into.
int replace_name(const std::string& path, const FileFill& fill, const RewriteOptions& options) {
    // What stands there that changes under the writer is looked at again, a few times.
    for (int round = 0; round < 4; ++round) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return errno;
        } else if (S_ISDIR(st.st_mode)) {
            return EISDIR;
        } else if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            if (std::optional<int> written = write_special(path, fill)) return *written;
            continue;
        } else if (int e = read_only_at(path)) {
            return e;
        }
        const Attempt attempt = place_new_file(path, fill, options);
        // No new file can be made there: a name is never written in place of being replaced.
        if (attempt.placed != Placed::Again) return attempt.placed == Placed::Done ? 0 : attempt.error;
    }
    return EAGAIN;
}

// Holds the write lock of appends on the open file (os/append_lock.h) until the file is closed. A
// file system that keeps no locks (or a device that takes none) appends without it.
void hold_append_lock(int fd) {
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(VX_APPEND_LOCK_BYTE);
    lock.l_len = 1;
    while (::fcntl(fd, F_OFD_SETLKW, &lock) != 0 && errno == EINTR) {
    }
}

}  // namespace

int rewrite_file(const std::string& path, const FileFill& fill, const RewriteOptions& options) {
    ignore_file_size_signal();
    if (options.replace_name) return replace_name(path, fill, options);
    std::string target;
    if (int e = final_name(path, target)) return e;
    // A file that changes under the writer is looked at again, a few times; then written in place.
    for (int round = 0; round < 4; ++round) {
        struct stat st;
        Attempt attempt{Placed::InPlace};
        if (::stat(target.c_str(), &st) != 0) {
            if (errno != ENOENT) return errno;
            attempt = place_new_file(target, fill, options);
        } else if (S_ISDIR(st.st_mode)) {
            return EISDIR;
        } else if (!S_ISREG(st.st_mode)) {
            if (std::optional<int> written = write_special(target, fill)) return *written;
            continue;
        } else if (read_only(st)) {
            return EACCES;
        } else if (st.st_nlink == 1) {
            attempt = replace_keeping(target, st, fill, options);
        }
        switch (attempt.placed) {
            case Placed::Done: return 0;
            case Placed::Failed: return attempt.error;
            case Placed::InPlace: return write_in_place(target, fill, options);
            case Placed::Again: continue;
        }
    }
    return write_in_place(target, fill, options);
}

int append_to_file(const std::string& path, const char* data, size_t size) {
    ignore_file_size_signal();
    std::string target;
    if (int e = final_name(path, target)) return e;
    struct stat st;
    const bool stands = ::stat(target.c_str(), &st) == 0;
    if (stands && read_only(st)) return EACCES;
    if (!stands && errno == ENOENT) {
        // A missing file is made whole before it is seen, as a saved one is.
        const Attempt made = place_new_file(target, bytes_fill(std::string_view(data, size)), {});
        if (made.placed == Placed::Done || made.placed == Placed::Failed) return made.error;
        // A file stands there by now, or none can be made beside it: on to its end.
    }
    bool created = false;
    Fd fd(open_or_create(target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY, created));
    if (fd.get() < 0) return errno;
    auto failed = [&](int e) {
        if (created) ::unlink(target.c_str());
        return e;
    };
    // Appends of other programs wait until this one is written, or this one for theirs, its length
    // known only then (os/append_lock.h); the close lets go.
    hold_append_lock(fd.get());
    if (::fstat(fd.get(), &st) != 0) return failed(errno);
    if (!S_ISREG(st.st_mode)) {
        // A device or a pipe is written as it is; nothing of it can be taken back.
        if (int e = without_broken_pipe_signal([&] { return posix::write_all(fd.get(), data, size); })) return e;
        return fd.close_checked() == 0 ? 0 : errno;
    }
    // When not all of it fits, the file is cut back to its old length, so that it never ends in half a
    // line (a CSV file in half a row), and a file made here goes again.
    if (int e = posix::write_all(fd.get(), data, size)) {
        (void)::ftruncate(fd.get(), st.st_size);
        return failed(e);
    }
    if (fd.close_checked() != 0) return failed(errno);
    return 0;
}

int copy_onto(const std::string& source, const std::string& destination, RewriteOptions options) {
    Fd in(posix::open_waiting(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return errno;
    struct stat src;
    if (::fstat(in.get(), &src) != 0) return errno;
    if (S_ISDIR(src.st_mode)) return EISDIR;
    struct stat dst;
    if (::stat(destination.c_str(), &dst) == 0 && same_file(src, dst)) return 0;
    // Read from the start each time it is asked for (rewrite_file may ask twice).
    bool again = false;
    FileFill copy = [&](int out) -> int {
        if (std::exchange(again, true) && ::lseek(in.get(), 0, SEEK_SET) != 0) return errno;
        char buf[65536];
        for (;;) {
            const ssize_t n = posix::read_some(in.get(), buf, sizeof buf);
            if (n < 0) return errno;
            if (n == 0) return 0;
            if (int e = posix::write_all(out, buf, static_cast<size_t>(n))) return e;
        }
    };
    options.new_file_mode = src.st_mode & 07777;
    return rewrite_file(destination, copy, options);
}

int move_into_place(const std::string& source, const std::string& destination, bool& copied) {
    copied = false;
    struct stat src, dst;
    if (::stat(source.c_str(), &src) == 0 && ::stat(destination.c_str(), &dst) == 0 && same_file(src, dst)) return 0;
    // A device or a pipe is never replaced: the file is written into it, as a copy is. A folder never
    // takes its place.
    if (::lstat(destination.c_str(), &dst) == 0 && !S_ISREG(dst.st_mode) && !S_ISDIR(dst.st_mode) &&
        !S_ISLNK(dst.st_mode)) {
        if (::lstat(source.c_str(), &src) == 0 && S_ISDIR(src.st_mode)) return ENOTDIR;
        const int e = copy_onto(source, destination);
        copied = e == 0;
        return e;
    }
    if (int e = read_only_at(destination)) return e;
    if (::rename(source.c_str(), destination.c_str()) == 0) return 0;
    // A folder onto a file, a file onto a folder, a folder onto one that is not empty, or nothing to
    // move: refused as the system refuses it, both kept. Anything else (another file system) is copied.
    if (const int e = errno; e == ENOTDIR || e == EISDIR || e == ENOTEMPTY || e == EEXIST || e == ENOENT) return e;
    RewriteOptions options;
    options.replace_name = true;
    const int e = copy_onto(source, destination, options);
    copied = e == 0;
    return e;
}

}  // namespace vexlor::os

#endif  // _WIN32
