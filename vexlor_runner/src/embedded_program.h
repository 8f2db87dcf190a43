// The program that an executable made the embedded way carries behind the console runner's image,
// and how the runner finds it again at start-up. The builder writes it (vexlor_build/src/build.h),
// the runner reads it (runner_main.cpp); both go through this module, so the two sides cannot
// disagree.
//
// An embedded-way executable is, byte for byte: the runner image; the payload (a format version
// byte 1, the message language byte, a flags byte whose bit 0 asks to wait for Enter before the
// console closes, a reserved byte 0, then the program's source); the 20-byte trailer (the payload's
// length as an unsigned 64-bit little-endian number, then the 12 bytes "VEXLOR", 0, "EMBED").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "lang.h"
#include "result.h"

namespace vexlor::embed {

inline constexpr std::string_view kMagic{"VEXLOR\0EMBED", 12};
inline constexpr uint64_t kTrailerSize = 20;        // the length, then the magic
inline constexpr uint64_t kPayloadHeaderSize = 4;   // version, language, flags, reserved
inline constexpr uint8_t kFormatVersion = 1;
inline constexpr uint8_t kPauseAtExitFlag = 1;      // bit 0 of the flags byte

// The payload and the trailer that follow the runner image, for a source in a language.
std::string payload_and_trailer(std::string_view source, Lang lang, bool pause_at_exit);

// A program found behind the image.
struct EmbeddedProgram {
    std::string source;  // malformed UTF-8 already replaced by U+FFFD
    Lang lang = Lang::Ja;
    bool pause_at_exit = false;
};
// No trailer at all: the runner image on its own (or any other file).
struct NoProgram {};
// A trailer, but no program that can be read behind it; the reason is Japanese, as the runner
// reports it.
struct Unreadable {
    std::string reason;
};
using Found = std::variant<EmbeddedProgram, NoProgram, Unreadable>;

// The file being searched: its size and reads at an offset.
class ImageFile {
public:
    virtual ~ImageFile() = default;
    // Exactly size bytes from the offset, or the system's error text (also for a file that ends
    // sooner).
    virtual Result<std::string, std::string> read_at(uint64_t offset, uint64_t size) = 0;
};

// Looks at the end of a file of file_size bytes with two reads and nothing else: the trailer, then
// the payload that it announces. A length that does not fit inside the file is refused before
// anything is read or allocated for it, so a damaged or hostile file costs at most its own size.
Found find_embedded_program(uint64_t file_size, ImageFile& file);

// The texts of the runner when it finds no program to run: in both languages at once for a file
// without a program (each line ends with a line feed), and in Japanese only for one it cannot read
// (with the reason inside, ending with a line feed).
inline constexpr std::string_view kNoProgramText =
    "この実行ファイルにはプログラムが入っていません。`vexlor build ファイル.vx` で作った exe を使ってください。\n"
    "This executable has no program inside. Use an exe made with `vexlor build file.vx`.\n";
std::string unreadable_text(std::string_view reason);

}  // namespace vexlor::embed
