// Reading and writing the page's text files: regular files only, UTF-8. Failures are the operating
// system's text (or one of the texts below), never exceptions.
#pragma once

#include <cstddef>
#include <string>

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
};

// The file's text. A folder, a device, a pipe or a socket is refused without being read (and without
// blocking on it). A link to a regular file is followed. A path with a NUL in it is refused
// (kNulInPathText), here and by write_text_file.
Result<TextFile, std::string> read_text_file(const std::string& path);

// Writes `text` to `path` as it is. The text goes first into a new file in the same folder, which then
// replaces the target in one step: a failure half-way (a full disk) leaves the old file as it was.
// An existing target must be a regular file (or a link to one: the link stays, its target is replaced);
// the replacement keeps the old file's permission bits. A new file gets the usual 0666 less the umask.
Result<bool, std::string> write_text_file(const std::string& path, const std::string& text);

}  // namespace vexlor::studio
