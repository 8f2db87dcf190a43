// Writing a file on Linux so that the file stays what it was: the run-time host's save, append, copy
// and move (os/os.h) and the studio's save write through here, and so keep the same rules.
//
// A regular file that no one may write (a read-only file) is neither written, nor replaced, nor moved
// over (EACCES), whoever writes, root too (who could write it): as on Windows. A folder is refused
// (EISDIR).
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
// it (a pipe without a reader waits for one). No new file is left beside the target after a failure.
//
// A move is the one write that replaces the name itself (replace_name): whatever the name is, a link
// or one of a file's names, it names the moved file afterwards, as a rename leaves it; the file the
// link led to and the other names keep their old bytes.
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
    // The name itself takes the new file, whatever stands there (a link, one name of a file of
    // several), and it takes on nothing of what stood there: what a move copied across file systems
    // does. Never written in place: where no new file can take the name's place, it is refused. A
    // device or a pipe is still written into, never replaced.
    bool replace_name = false;
};

// Gives the file at `path` the bytes `fill` writes, keeping what it is (above). The folder must
// stand. 0, or the errno of the failure.
int rewrite_file(const std::string& path, const FileFill& fill, const RewriteOptions& options = {});

// Gives `destination` the bytes of the file `source`, as rewrite_file writes them (with `options`); a
// new file takes the source's mode. A file copied onto itself (the same path, a link to it or another
// of its names) is in place already; a folder is not copied (EISDIR). 0, or the errno of the failure.
int copy_onto(const std::string& source, const std::string& destination, RewriteOptions options = {});

// Puts the file or folder `source` under the name `destination`, replacing that name (above): by a
// rename, or where the two are on different file systems, by a copy of the file that takes the name's
// place once whole (`copied` then says that the source still stands, for the caller to take away). A
// device or a pipe at the destination is never replaced: the source's bytes are written into it
// (copied too). A folder never takes a file's place, nor a file a folder's; one name of the source
// onto another is in place already. 0, or the errno of the failure.
int move_into_place(const std::string& source, const std::string& destination, bool& copied);

// Adds `size` bytes at the end of the file, making it (whole, as rewrite_file does) when it is
// missing; a regular file that cannot take them all is cut back to its old length. A device or a pipe
// is written as it is. 0, or the errno of the failure.
int append_to_file(const std::string& path, const char* data, size_t size);

}  // namespace vexlor::os
