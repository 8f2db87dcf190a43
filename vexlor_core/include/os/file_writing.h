// Writing a whole file anew on Linux so that the file stays what it was: the run-time host's save
// and copy (os/os.h) and the studio's save of the program it edits write through here.
//
// A new file made beside the target takes its place by a rename once it is whole, so that a write that
// fails halfway (a full disk) leaves the old file as it was, but only where nothing else a user sees
// of the file changes: a regular file with one name, whose owner and group the new file can be given,
// with the old file's mode (set-user-id, set-group-id and sticky bits too) and extended attributes.
// Anywhere else (a second name, an owner the writer cannot give, attributes that cannot be copied, a
// folder in which no new file can be made) the file is written in place: its old bytes are kept in
// memory and put back when the new ones do not all fit; where there is no memory to keep them it is
// refused, unchanged. A link is followed, and the file it leads to written; the link stays. A device,
// a pipe or a socket is never replaced: it is opened for writing and written, as any program writes
// it (a pipe without a reader waits for one). A folder is refused (EISDIR). No new file is left
// beside the target after a failure.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace vexlor::os {

// Writes the new bytes from the start of a descriptor: 0, or the errno of the failure. Called again
// when a first attempt is given up for a write in place, so it must write the same bytes each time.
using FileFill = std::function<int(int fd)>;

struct RewriteOptions {
    // The mode of a file made where there was none; by default 0666 less the umask.
    std::optional<mode_t> new_file_mode;
    // The new bytes reach the disk before the new file takes the old one's place.
    bool sync = false;
};

// Gives the file at `path` the bytes `fill` writes, keeping what it is (above). The folder must
// stand. 0, or the errno of the failure.
int rewrite_file(const std::string& path, const FileFill& fill, const RewriteOptions& options = {});

// Adds `size` bytes at the end of the file, making it (whole, as rewrite_file does) when it is
// missing; a regular file that cannot take them all is cut back to its old length. A device or a pipe
// is written as it is. 0, or the errno of the failure.
int append_to_file(const std::string& path, const char* data, size_t size);

}  // namespace vexlor::os
