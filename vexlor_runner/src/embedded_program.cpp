/*
 * Writes and reads the program an embedded-way executable carries after the runner image.
 * payload_and_trailer builds the bytes the builder appends. find_embedded_program reads the
 * trailer, checks its magic and length, then reads the payload and unpacks the header. Refusals
 * come back as Unreadable with a Japanese reason.
 */
#include "embedded_program.h"

#include <charconv>

#include "utf8.h"

namespace vexlor::embed {

namespace {

constexpr std::string_view kLengthTooLarge = "埋め込まれた長さがおかしいです";
constexpr std::string_view kTooShort = "中身が短すぎます";
constexpr std::string_view kWrongVersionBefore = "中身の版がちがいます（";
constexpr std::string_view kWrongVersionAfter = "）";

// Low byte first: 300 gives 0x2C, 0x01, then six zero bytes.
void append_u64_le(std::string& out, uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Starts at byte 7 and shifts each earlier byte in below it, so byte 0 ends lowest; only the first
// 8 bytes, the length field, are used.
uint64_t read_u64_le(std::string_view bytes) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
    return value;
}

}  // namespace

std::string unreadable_text(std::string_view reason) {
    std::string text = "この実行ファイルの中のプログラムを読めませんでした（";
    text.append(reason);
    text.append("）。もう一度作り直してください。\n");
    return text;
}

std::string payload_and_trailer(std::string_view source, Lang lang, bool pause_at_exit) {
    std::string out;
    out.reserve(source.size() + kPayloadHeaderSize + kTrailerSize);
    out.push_back(static_cast<char>(kFormatVersion));
    out.push_back(static_cast<char>(lang == Lang::En ? 1 : 0));
    out.push_back(static_cast<char>(pause_at_exit ? kPauseAtExitFlag : 0));
    out.push_back('\0');
    out.append(source);
    // The length covers header and source, so a 10-byte source records 14.
    append_u64_le(out, source.size() + kPayloadHeaderSize);
    out.append(kMagic);
    return out;
}

Found find_embedded_program(uint64_t file_size, ImageFile& file) {
    if (file_size < kTrailerSize) return NoProgram{};
    Result<std::string, std::string> trailer = file.read_at(file_size - kTrailerSize, kTrailerSize);
    if (!trailer.ok()) return Unreadable{std::move(trailer).error()};
    const std::string& t = trailer.value();
    // The magic follows the 8 length bytes; a mismatch means an ordinary file, not a damaged one.
    if (t.size() != kTrailerSize || std::string_view(t).substr(8) != kMagic) return NoProgram{};
    const uint64_t length = read_u64_le(t);
    // Checked before the payload read, so the subtraction below cannot wrap.
    if (length > file_size - kTrailerSize) return Unreadable{std::string(kLengthTooLarge)};
    Result<std::string, std::string> payload = file.read_at(file_size - kTrailerSize - length, length);
    if (!payload.ok()) return Unreadable{std::move(payload).error()};
    const std::string& p = payload.value();
    if (p.size() < kPayloadHeaderSize) return Unreadable{std::string(kTooShort)};
    const auto version = static_cast<unsigned char>(p[0]);
    if (version != kFormatVersion) {
        // A byte has at most three decimal digits, so four chars suffice.
        char digits[4];
        auto written = std::to_chars(digits, digits + sizeof digits, version);
        std::string reason(kWrongVersionBefore);
        reason.append(digits, written.ptr).append(kWrongVersionAfter);
        return Unreadable{std::move(reason)};
    }
    EmbeddedProgram program;
    program.lang = p[1] == 1 ? Lang::En : Lang::Ja;
    program.pause_at_exit = (static_cast<unsigned char>(p[2]) & kPauseAtExitFlag) != 0;
    program.source = utf8_sanitize(std::string_view(p).substr(kPayloadHeaderSize));
    return program;
}

}  // namespace vexlor::embed
