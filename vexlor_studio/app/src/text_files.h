// Reading and writing the page's text files: regular files only, UTF-8. Failures are the operating
// system's reason as `vexlor run` words it ("No space left on device (os error 28)": io_error.h), or
// one of the texts below, never exceptions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace vexlor::studio {

// Larger files are refused: a program's text is far smaller, and the whole file crosses into the page
// as one string several times over.
inline constexpr size_t kMaxTextFileBytes = 64u << 20;

inline constexpr const char* kNotRegularFileText = "not a regular file";
inline constexpr const char* kFileTooLargeText = "the file is larger than 64 MiB";
// A path that the system would cut at its NUL, reading or writing another file.
inline constexpr const char* kNulInPathText = "the path holds the character NUL (U+0000), which no file name can hold";

// A file's text as the page gets it. A file that is not UTF-8 (written in another encoding, such as
// Shift_JIS) is still shown, its malformed sequences as U+FFFD; `invalid_line` tells the page so, that
// it warns before such a text is saved over the file and its bytes are lost.
struct TextFile {
    std::string text;
    size_t invalid_line = 0;  // the line (from 1) of the first byte that is not UTF-8; 0 when all is UTF-8
    std::string stamp;        // file_stamp of the bytes read
};

// What a file held, as one text that two reads compare: equal stamps, equal bytes. The size and a
// SHA-256 of the bytes, so that a file touched without a change, or rewritten with the same text, is
// not taken for a changed one, and a change that keeps the size and the time is. Never empty.
std::string stamp_of(std::string_view bytes);

// The stamp of the file at `path` now; empty when there is no file there (nothing at the path, or a
// folder on the way is missing). Other failures (a folder, no right to read it) are the system's text.
Result<std::string, std::string> file_stamp(const std::string& path);

// What a write did: `written`, with the stamp of the file it wrote; or not written because the file
// was not what the caller expected, with the stamp it has now (empty: there is none).
struct WriteOutcome {
    bool written = false;
    std::string stamp;
};

// The file's text. A folder, a device, a pipe or a socket is refused without being read (and without
// blocking on it). A link to a regular file is followed. A path with a NUL in it is refused
// (kNulInPathText), here and by write_text_file.
Result<TextFile, std::string> read_text_file(const std::string& path);

// Writes `text` to `path` as it is, as a program's save writes a file (os/file_writing.h): a failure
// half-way (a full disk) leaves the old file as it was, and the file keeps what it is: its other
// names, owner, group, mode and extended attributes (where they cannot all be kept, it is written in
// place, its old bytes put back on a failure). An existing target must be a regular file (or a link to
// one: the link stays, the file it leads to is written), and one that someone may write: a read-only
// file is refused, whoever saves it (os/file_writing.h). A new file gets the usual 0666 less the umask.
// The bytes reach the disk before the new file takes the old one's place.
// With `expected`, the file is written only while its stamp is that one (empty: while there is no
// file): what another program wrote since the caller read it is never replaced unasked. The check and
// the replacement are two steps; a change between them (microseconds) is not seen.
Result<WriteOutcome, std::string> write_text_file(const std::string& path, const std::string& text,
                                                  const std::optional<std::string>& expected = std::nullopt);

}  // namespace vexlor::studio
