// The rules both kinds of executable read an answer off a connection by: where its head ends, which of
// the bytes after it are the body (os/http_framing.h), and how the body's content coding is undone
// (os/http_inflate.h). Read here as the executables read, a piece at a time, on a connection that is
// closed after the answer or kept open.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "os/http_framing.h"
#include "os/http_inflate.h"
#include "packed_bodies.h"

namespace vexlor {
namespace {

// What a reader makes of an answer that comes in pieces of `piece` bytes: "body " and the body; "broken";
// or "waits" when the connection stays open after the answer and the reader still waits for more.
std::string read_answer(const std::string& raw, size_t piece, bool closed) {
    size_t at = 0;
    auto next_piece = [&] {
        const std::string p = raw.substr(at, piece);
        at += p.size();
        return p;
    };
    std::string received;
    vxh_u64 head_end = 0;
    int state;
    while ((state = vxh_find_head(reinterpret_cast<const unsigned char*>(received.data()), received.size(), &head_end)) ==
           VXH_MORE) {
        if (at == raw.size()) return closed ? "broken" : "waits";
        received += next_piece();
    }
    if (state == VXH_BROKEN) return "broken";
    vxh_head head;
    if (vxh_read_head(reinterpret_cast<const unsigned char*>(received.data()), head_end, &head) != VXH_DONE) return "broken";
    vxh_body framing;
    vxh_body_start(&framing, &head);
    std::string body;
    std::string bytes = received.substr(head_end);
    for (;;) {
        vxh_u64 taken = 0;
        state = vxh_body_take(&framing, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), &taken);
        if (state == VXH_BROKEN) return "broken";
        body.append(bytes.data(), taken);
        if (state == VXH_DONE) return "body " + body;
        if (at == raw.size()) {
            if (!closed) return "waits";
            return vxh_body_end(&framing) == VXH_DONE ? "body " + body : "broken";
        }
        bytes = next_piece();
    }
}

std::string answer(const std::string& head_lines, const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + head_lines + "\r\n" + body;
}

TEST(WebFraming, WhereTheBodyEnds) {
    struct Case {
        const char* name;
        std::string raw;
        std::string kept_open;  // what the reader makes of it while the connection stays open
        std::string closed;     // and once the connection is closed after it
    };
    const std::string chunked = "Transfer-Encoding: chunked\r\n";
    const Case cases[] = {
        {"a length of zero", answer("Content-Length: 0\r\n", ""), "body ", "body "},
        {"a length", answer("Content-Length: 5\r\n", "hello, and more"), "body hello", "body hello"},
        {"no length: the body runs to the end", answer("", "hello"), "waits", "body hello"},
        {"a length cut short", answer("Content-Length: 9\r\n", "hello"), "waits", "broken"},
        {"no content", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n", "body ", "body "},
        {"the largest length", answer("Content-Length: 9223372036854775807\r\n", "hello"), "waits", "broken"},
        {"a length past the signed range", answer("Content-Length: 9223372036854775808\r\n", "hello"), "broken", "broken"},
        {"a length of twenty 9s", answer("Content-Length: 18446744073709551615\r\n", "hello"), "broken", "broken"},
        {"a length of 26 digits", answer("Content-Length: 99999999999999999999999999\r\n", "hello"), "broken", "broken"},
        {"a negative length", answer("Content-Length: -5\r\n", "hello"), "broken", "broken"},
        {"a length that is no number", answer("Content-Length: five\r\n", "hello"), "broken", "broken"},
        {"an empty length", answer("Content-Length: \r\n", "hello"), "broken", "broken"},
        {"a length with a sign and more after it", answer("Content-Length: +3 bytes\r\n", "hello"), "body hel", "body hel"},
        {"the last of two lengths", answer("Content-Length: 99\r\nContent-Length: 2\r\n", "hello"), "body he", "body he"},
        {"chunks", answer(chunked, "3\r\nabc\r\n2;x=y\r\nde\r\n0\r\n\r\nafter"), "body abcde", "body abcde"},
        {"chunks and a trailer", answer(chunked, "3\r\nabc\r\n0\r\nT: x\r\n\r\n"), "body abc", "body abc"},
        {"no last chunk", answer(chunked, "3\r\nabc\r\n"), "waits", "broken"},
        {"a chunk size of 16 digits", answer(chunked, "0000000000000003\r\nabc\r\n0\r\n\r\n"), "body abc", "body abc"},
        {"a chunk size of 17 digits", answer(chunked, "00000000000000003\r\nabc\r\n0\r\n\r\n"), "broken", "broken"},
        {"the largest chunk size", answer(chunked, "7FFFFFFFFFFFFFFF\r\nabc"), "waits", "broken"},
        {"a chunk size past the signed range", answer(chunked, "8000000000000000\r\nabc"), "broken", "broken"},
        {"a chunk size that is no number", answer(chunked, "zz\r\nabc\r\n0\r\n\r\n"), "broken", "broken"},
        {"a chunk longer than it says", answer(chunked, "3\r\nabcdef\r\n0\r\n\r\n"), "broken", "broken"},
        {"chunks over a length", answer(chunked + "Content-Length: 1\r\n", "2\r\nab\r\n0\r\n\r\n"), "body ab", "body ab"},
        {"chunks with a length that cannot be read", answer(chunked + "Content-Length: 99999999999999999999\r\n",
                                                            "2\r\nab\r\n0\r\n\r\n"),
         "broken", "broken"},
        {"no status line", "hello there\r\n\r\nbody", "broken", "broken"},
        {"a head that never ends", "HTTP/1.1 200 OK\r\nX-Slow: yyy", "waits", "broken"},
    };
    for (const Case& c : cases)
        for (size_t piece : {size_t{1}, size_t{7}, c.raw.size()}) {
            EXPECT_EQ(read_answer(c.raw, piece, false), c.kept_open) << c.name << ", kept open, pieces of " << piece;
            EXPECT_EQ(read_answer(c.raw, piece, true), c.closed) << c.name << ", closed, pieces of " << piece;
        }
}

TEST(WebFraming, TheCodingAnAnswerNames) {
    struct Case {
        const char* value;  // nullptr: no Content-Encoding
        int coding;
    };
    const Case cases[] = {
        {nullptr, VXH_IDENTITY},
        {"", VXH_IDENTITY},
        {"identity", VXH_IDENTITY},
        {" , ,", VXH_IDENTITY},
        {"gzip", VXH_GZIP},
        {"GZip", VXH_GZIP},
        {"x-gzip", VXH_GZIP},
        {" gzip ", VXH_GZIP},
        {"identity, gzip", VXH_GZIP},
        {"gzip,identity", VXH_GZIP},
        {"deflate", VXH_DEFLATE},
        {"Deflate", VXH_DEFLATE},
        {"br", VXH_UNKNOWN_CODING},
        {"compress", VXH_UNKNOWN_CODING},
        {"zstd", VXH_UNKNOWN_CODING},
        {"gzip, gzip", VXH_UNKNOWN_CODING},
        {"deflate, gzip", VXH_UNKNOWN_CODING},
        {"gzip, br", VXH_UNKNOWN_CODING},
        {"gzipx", VXH_UNKNOWN_CODING},
        {"gzi", VXH_UNKNOWN_CODING},
    };
    for (const Case& c : cases) {
        const std::string value = c.value ? c.value : "";
        EXPECT_EQ(vxh_coding(c.value ? reinterpret_cast<const unsigned char*>(value.data()) : nullptr, value.size()), c.coding)
            << (c.value ? c.value : "(none)");
    }
}

// ---- the body's coding

const vxz_zlib kZlib = {inflateInit2_, inflate, inflateEnd, inflateReset, nullptr, nullptr};

struct Kept {
    std::string body;
    size_t cap;
};

int keep(void* sink, const unsigned char* bytes, vxh_u64 n) {
    auto* kept = static_cast<Kept*>(sink);
    kept->body.append(reinterpret_cast<const char*>(bytes), std::min<size_t>(n, kept->cap - kept->body.size()));
    return kept->body.size() < kept->cap;
}

// What becomes of a body in the coding, given in pieces of `piece` bytes to a reader that keeps at most
// `cap` bytes: "body " and what it kept, or "broken".
std::string decode(const std::string& coded, int coding, size_t piece, size_t cap = 1 << 20) {
    vxz_body b;
    vxz_start(&b, &kZlib, coding);
    Kept kept{"", cap};
    int state = VXH_MORE;
    for (size_t at = 0; at < coded.size() && state == VXH_MORE; at += piece) {
        const std::string p = coded.substr(at, piece);
        state = vxz_add(&b, reinterpret_cast<const unsigned char*>(p.data()), p.size(), keep, &kept);
    }
    const bool whole = state != VXH_BROKEN && vxz_finish(&b) == VXH_DONE;
    vxz_free(&b);
    return whole ? "body " + kept.body : "broken";
}

TEST(WebFraming, ACompressedBodyIsTakenOnlyWhole) {
    const std::string text = test::page_of_800();
    const std::string gzip = test::packed(text, test::kGzipWindow), zlib = test::packed(text, test::kZlibWindow),
                      bare = test::packed(text, test::kBareWindow), other = test::packed("<p>second</p>", test::kGzipWindow);
    ASSERT_GT(gzip.size(), 200u);
    struct Case {
        const char* name;
        std::string coded;
        int coding;
        std::string out;
    };
    const Case cases[] = {
        {"as it is", "not packed", VXH_IDENTITY, "body not packed"},
        {"gzip", gzip, VXH_GZIP, "body " + text},
        {"the first half of a gzip stream", gzip.substr(0, gzip.size() / 2), VXH_GZIP, "broken"},
        {"a gzip stream without its last byte", gzip.substr(0, gzip.size() - 1), VXH_GZIP, "broken"},
        {"two gzip members", gzip + other, VXH_GZIP, "body " + text + "<p>second</p>"},
        {"a second gzip member cut short", gzip + other.substr(0, 12), VXH_GZIP, "broken"},
        {"a gzip stream and more that is none", gzip + "more", VXH_GZIP, "broken"},
        {"a gzip stream with a bad check", gzip.substr(0, gzip.size() - 8) + std::string(8, '\x01'), VXH_GZIP, "broken"},
        {"no gzip at all", "not gzip", VXH_GZIP, "broken"},
        {"no byte at all, in gzip", "", VXH_GZIP, "body "},
        {"zlib data", zlib, VXH_DEFLATE, "body " + text},
        {"bare deflate data", bare, VXH_DEFLATE, "body " + text},
        {"zlib data cut short", zlib.substr(0, zlib.size() / 2), VXH_DEFLATE, "broken"},
        {"bare deflate data cut short", bare.substr(0, bare.size() / 2), VXH_DEFLATE, "broken"},
        {"zlib data without its check", zlib.substr(0, zlib.size() - 4), VXH_DEFLATE, "broken"},
        {"deflate data and more after it", zlib + "more", VXH_DEFLATE, "body " + text},
        {"one byte of deflate data", zlib.substr(0, 1), VXH_DEFLATE, "broken"},
        {"no byte at all, in deflate", "", VXH_DEFLATE, "body "},
    };
    for (const Case& c : cases)
        for (size_t piece : {size_t{1}, size_t{2}, size_t{100}, c.coded.size() + 1})
            EXPECT_EQ(decode(c.coded, c.coding, piece), c.out) << c.name << ", pieces of " << piece;
    // Cut anywhere, a stream is no body; whole, it is.
    for (const auto& [coded, coding] : {std::pair{gzip, VXH_GZIP}, std::pair{zlib, VXH_DEFLATE}, std::pair{bare, VXH_DEFLATE}})
        for (size_t n = 1; n < coded.size(); ++n) EXPECT_EQ(decode(coded.substr(0, n), coding, 64), "broken") << n;
}

TEST(WebFraming, ABodyCutAtTheCapIsWhole) {
    // The reader keeps 100 bytes and wants no more: what follows is never looked at, cut or not.
    const std::string text = test::page_of_800();
    const std::string gzip = test::packed(text, test::kGzipWindow);
    for (const std::string& coded : {gzip, gzip.substr(0, gzip.size() - 10), gzip + "more"})
        for (size_t piece : {size_t{1}, coded.size()})
            EXPECT_EQ(decode(coded, VXH_GZIP, piece, 100), "body " + text.substr(0, 100)) << coded.size() << " " << piece;
    EXPECT_EQ(decode(text, VXH_IDENTITY, 1, 100), "body " + text.substr(0, 100));
}

}  // namespace
}  // namespace vexlor
