// Bodies of web answers compressed as servers compress them, made with zlib for the tests of fetching
// (a test that includes this links zlib).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

namespace vexlor::test {

// The zlib window of each kind of compressed body.
inline constexpr int kGzipWindow = 16 + MAX_WBITS;  // gzip
inline constexpr int kZlibWindow = MAX_WBITS;       // deflate as most servers send it: zlib data
inline constexpr int kBareWindow = -MAX_WBITS;      // deflate as some servers send it: bare deflate data

// A page of 800 characters that do not repeat much, so that it compresses to a few hundred bytes.
inline std::string page_of_800() {
    std::string out = "<p>";
    uint32_t x = 12345;
    while (out.size() < 796) {
        x = x * 1103515245u + 12345u;
        out += static_cast<char>('a' + (x >> 16) % 26);
        if ((x >> 8) % 7 == 0) out += ' ';
    }
    out.resize(796);
    return out + "</p>";
}

// The text compressed in the kind of the window; empty if zlib fails.
inline std::string packed(const std::string& text, int window_bits) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const bool ended = deflate(&z, Z_FINISH) == Z_STREAM_END;
    out.resize(z.total_out);
    deflateEnd(&z);
    return ended ? out : std::string();
}

// "<p>packed with brotli</p>" compressed with brotli, which no request of a program asks for.
inline const std::string kBrotliPacked("\x0b\x0c\x80<p>packed with brotli</p>\x03", 29);

}  // namespace vexlor::test
