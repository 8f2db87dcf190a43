// The rules both kinds of executable read an answer off a connection by: where its head ends, which of
// the bytes after it are the body (os/http_framing.h), and how the body's content coding is undone
// (os/http_inflate.h). Read here as the executables read, a piece at a time, on a connection that is
// closed after the answer or kept open.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "os/http_framing.h"
#include "os/http_inflate.h"
#include "packed_bodies.h"

namespace vexlor {
namespace {

// What a reader makes of an answer that comes in pieces of `piece` bytes: "body " and the body; "broken";
// or "waits" when the connection stays open after the answer and the reader still waits for more.
struct Pieces {
    // Held by reference: the string must outlive the Pieces, which read_answer ensures by building
    // it from its own argument.
    const std::string& raw;
    // The most bytes handed out per call, whatever room the reader offers.
    size_t piece;
    // Whether running out of bytes ends the connection (0) or leaves it open (-1).
    bool closed;
    // How many bytes of raw have been handed out so far.
    size_t at = 0;
    // Set once the reader asked for bytes past the end of an open connection, so a failure after
    // that reads as "waits" rather than "broken".
    bool waited = false;
};

// The read callback given to vxh_reader_start. It returns a count of bytes copied, 0 for a closed
// end, or -1 where a real open connection would block.
vxh_i64 next_piece(void* connection, unsigned char* into, vxh_u64 room) {
    auto* p = static_cast<Pieces*>(connection);
    if (p->at == p->raw.size()) {
        if (p->closed) return 0;
        p->waited = true;  // a connection kept open would wait here
        return -1;
    }
    // For raw of 10 bytes and piece 7, calls give 7, then 3, then the end. A smaller room from the
    // reader cuts a piece further.
    const size_t n = std::min({p->piece, p->raw.size() - p->at, static_cast<size_t>(room)});
    std::memcpy(into, p->raw.data() + p->at, n);
    p->at += n;
    return static_cast<vxh_i64>(n);
}

// Reads the head, then takes body parts until the reader reports done or broken.
std::string read_answer(const std::string& raw, size_t piece, bool closed) {
    Pieces pieces{raw, piece, closed};
    // The reader works in this buffer of VXH_BUFFER bytes, and the body's data pointers point into
    // it. So it must outlive every vxh_read_body call, as it does here.
    std::vector<unsigned char> buffer(VXH_BUFFER);
    vxh_reader reader;
    vxh_reader_start(&reader, next_piece, &pieces, buffer.data());
    // A head that failed after the source answered -1 on an open connection is one more bytes
    // could still complete, hence "waits".
    if (vxh_read_answer_head(&reader) != VXH_DONE) return pieces.waited ? "waits" : "broken";
    std::string body;
    for (;;) {
        unsigned char* data = nullptr;
        vxh_u64 n = 0;
        // Each call yields a pointer and a count for the next part of the body. Any state other
        // than broken or done loops for more.
        const int state = vxh_read_body(&reader, &data, &n);
        if (state == VXH_BROKEN) return pieces.waited ? "waits" : "broken";
        // Appended before the done check, so bytes returned together with VXH_DONE are kept.
        body.append(reinterpret_cast<const char*>(data), n);
        if (state == VXH_DONE) return "body " + body;
    }
}

// head_lines must end each line in CRLF. The added CRLF is the blank line that ends the head. For
// example, answer("Content-Length: 0\r\n", "") ends "Content-Length: 0\r\n\r\n".
std::string answer(const std::string& head_lines, const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + head_lines + "\r\n" + body;
}

// Builds s repeated times in a row. It is used for trailers and interim heads large enough to pass
// the reader's limits.
std::string repeated(const std::string& s, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += s;
    return out;
}

// Each answer read as it comes in pieces of every size, on a connection kept open after it and on one
// closed after it.
struct FramingCase {
    // Printed with each failure, together with the connection kind and piece size.
    const char* name;
    std::string raw;
    std::string kept_open;  // what the reader makes of it while the connection stays open
    std::string closed;     // and once the connection is closed after it
};

// The last piece size is the whole raw, so each answer is also read in a single piece.
void expect_read(const std::vector<FramingCase>& cases) {
    for (const FramingCase& c : cases)
        for (size_t piece : {size_t{1}, size_t{7}, c.raw.size()}) {
            EXPECT_EQ(read_answer(c.raw, piece, false), c.kept_open) << c.name << ", kept open, pieces of " << piece;
            EXPECT_EQ(read_answer(c.raw, piece, true), c.closed) << c.name << ", closed, pieces of " << piece;
        }
}

// Each case is read six ways, in pieces of 1 and 7 bytes and as one piece, on an open and on a
// closed connection. Where the body needs more bytes than were sent, an open connection gives
// "waits" and a closed one "broken". Extra bytes after a known length or after the last chunk are
// never read into the body: Content-Length 5 over "hello, and more" gives "hello". The 204 and 304
// answers give an empty body even with a length or bytes after the head.
TEST(WebFraming, WhereTheBodyEnds) {
    // Ends in CRLF so it can stand before another header line; it is also joined with
    // Content-Length and a second Transfer-Encoding.
    const std::string chunked = "Transfer-Encoding: chunked\r\n";
    // "a trailer too long" uses VXH_MAX_HEAD / 6 + 1 lines of the 6 bytes "T: t\r\n", so the
    // trailer passes VXH_MAX_HEAD by at least one line. Transfer codings other than a single
    // chunked are refused. A length that cannot be read is refused even where chunks would frame
    // the body.
    expect_read({
        {"a length of zero", answer("Content-Length: 0\r\n", ""), "body ", "body "},
        {"a length", answer("Content-Length: 5\r\n", "hello, and more"), "body hello", "body hello"},
        {"no length: the body runs to the end", answer("", "hello"), "waits", "body hello"},
        {"a length cut short", answer("Content-Length: 9\r\n", "hello"), "waits", "broken"},
        {"no content", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n", "body ", "body "},
        {"not modified", "HTTP/1.1 304 Not Modified\r\n\r\nafter", "body ", "body "},
        {"the largest length", answer("Content-Length: 9223372036854775807\r\n", "hello"), "waits", "broken"},
        {"a length past the signed range", answer("Content-Length: 9223372036854775808\r\n", "hello"), "broken", "broken"},
        {"a length of twenty 9s", answer("Content-Length: 18446744073709551615\r\n", "hello"), "broken", "broken"},
        {"a length of 26 digits", answer("Content-Length: 99999999999999999999999999\r\n", "hello"), "broken", "broken"},
        {"a negative length", answer("Content-Length: -5\r\n", "hello"), "broken", "broken"},
        {"a length that is no number", answer("Content-Length: five\r\n", "hello"), "broken", "broken"},
        {"an empty length", answer("Content-Length: \r\n", "hello"), "broken", "broken"},
        {"a length with a sign and more after it", answer("Content-Length: +3 bytes\r\n", "hello"), "broken", "broken"},
        {"a length as a list of one number", answer("Content-Length: 2, 2,2\r\n", "hello"), "body he", "body he"},
        {"a length as a list of two numbers", answer("Content-Length: 2, 3\r\n", "hello"), "broken", "broken"},
        {"two lengths alike", answer("Content-Length: 2\r\nContent-Length: 2\r\n", "hello"), "body he", "body he"},
        {"two lengths that differ", answer("Content-Length: 99\r\nContent-Length: 2\r\n", "hello"), "broken", "broken"},
        {"chunks", answer(chunked, "3\r\nabc\r\n2;x=y\r\nde\r\n0\r\n\r\nafter"), "body abcde", "body abcde"},
        {"chunks, lines ending in a line feed alone", answer(chunked, "3\nabc\n2 ; x\nde\n0\n\n"), "body abcde", "body abcde"},
        {"chunks and a trailer", answer(chunked, "3\r\nabc\r\n0\r\nT: x\r\n  folded\r\n\r\n"), "body abc", "body abc"},
        {"a trailer line without a colon", answer(chunked, "3\r\nabc\r\n0\r\nhello\r\n\r\n"), "broken", "broken"},
        {"no last chunk", answer(chunked, "3\r\nabc\r\n"), "waits", "broken"},
        {"a chunk size of 16 digits", answer(chunked, "0000000000000003\r\nabc\r\n0\r\n\r\n"), "body abc", "body abc"},
        {"a chunk size of 17 digits", answer(chunked, "00000000000000003\r\nabc\r\n0\r\n\r\n"), "broken", "broken"},
        {"the largest chunk size", answer(chunked, "7FFFFFFFFFFFFFFF\r\nabc"), "waits", "broken"},
        {"a chunk size past the signed range", answer(chunked, "8000000000000000\r\nabc"), "broken", "broken"},
        {"a chunk size that is no number", answer(chunked, "zz\r\nabc\r\n0\r\n\r\n"), "broken", "broken"},
        {"a chunk size written 0x5", answer(chunked, "0x5\r\nhello\r\n0\r\n\r\n"), "broken", "broken"},
        {"a chunk size and a letter after it", answer(chunked, "3z\r\nabc\r\n0\r\n\r\n"), "broken", "broken"},
        {"a chunk size and a blank", answer(chunked, "3 \r\nabc\r\n0\r\n\r\n"), "broken", "broken"},
        {"a chunk size and a carriage return alone", answer(chunked, "3\rabc\r\n0\r\n\r\n"), "broken", "broken"},
        {"a chunk longer than it says", answer(chunked, "3\r\nabcdef\r\n0\r\n\r\n"), "broken", "broken"},
        {"a chunk ended by two carriage returns", answer(chunked, "3\r\nabc\r\r\n0\r\n\r\n"), "broken", "broken"},
        {"chunks over a length", answer(chunked + "Content-Length: 1\r\n", "2\r\nab\r\n0\r\n\r\n"), "body ab", "body ab"},
        {"chunks with a length that cannot be read", answer(chunked + "Content-Length: 99999999999999999999\r\n",
                                                            "2\r\nab\r\n0\r\n\r\n"),
         "broken", "broken"},
        {"chunked in any letter case", answer("Transfer-Encoding: Chunked\r\n", "2\r\nab\r\n0\r\n\r\n"), "body ab", "body ab"},
        {"chunked, then identity", answer(chunked + "Transfer-Encoding: identity\r\n", "5\r\nhello\r\n0\r\n\r\n"),
         "broken", "broken"},
        {"gzip, then chunked", answer("Transfer-Encoding: gzip, chunked\r\n", "5\r\nhello\r\n0\r\n\r\n"), "broken", "broken"},
        {"chunked twice", answer("Transfer-Encoding: chunked, chunked\r\n", "5\r\nhello\r\n0\r\n\r\n"), "broken", "broken"},
        {"a trailer line too long", answer(chunked, "0\r\nT: " + std::string(VXH_MAX_LINE, 't')), "broken", "broken"},
        {"a trailer too long", answer(chunked, "0\r\n" + repeated("T: t\r\n", VXH_MAX_HEAD / 6 + 1)), "broken", "broken"},
    });
}

// Status lines must read "HTTP/1." with one digit after it, one blank, three digits from 100 to
// 599 and an optional reason. Header lines need a name, a colon right after it, and no NUL or lone
// CR.
TEST(WebFraming, WhatAHeadIs) {
    // hello.substr(0, 19) is "Content-Length: 5\r\n" alone (15 + 2 + 2 bytes), so answer() can add
    // a header before it and supply the blank line itself.
    const std::string hello = "Content-Length: 5\r\n\r\nhello";
    // 25 bytes. 50,000 of them make 1,250,000 bytes of interim heads, which the table expects
    // refused, as it does two heads of about 150 KB and 170 KB.
    const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
    // "a line as long as it may be" is 5 + (VXH_MAX_LINE - 8) + 2 = VXH_MAX_LINE - 1 bytes with
    // its CRLF, and one byte more is refused. With no length and no body, the open connection
    // waits and the closed one gives an empty body.
    expect_read({
        {"HTTP/1.1", "HTTP/1.1 200 OK\r\n" + hello, "body hello", "body hello"},
        {"HTTP/1.0", "HTTP/1.0 200 OK\r\n" + hello, "body hello", "body hello"},
        {"a later minor version", "HTTP/1.2 200 OK\r\n" + hello, "body hello", "body hello"},
        {"no reason", "HTTP/1.1 200\r\n" + hello, "body hello", "body hello"},
        {"an empty reason", "HTTP/1.1 200 \r\n" + hello, "body hello", "body hello"},
        {"the version in lower case", "http/1.1 200 OK\r\n" + hello, "broken", "broken"},
        {"no blank before the reason", "HTTP/1.1 200OK\r\n" + hello, "broken", "broken"},
        {"two blanks before the status", "HTTP/1.1  200 OK\r\n" + hello, "broken", "broken"},
        {"HTTP/2", "HTTP/2 200 OK\r\n" + hello, "broken", "broken"},
        {"HTTP/2.0", "HTTP/2.0 200 OK\r\n" + hello, "broken", "broken"},
        {"HTTP/3", "HTTP/3 200 OK\r\n" + hello, "broken", "broken"},
        {"HTTP/0.9", "HTTP/0.9 200 OK\r\n" + hello, "broken", "broken"},
        {"a status of two digits", "HTTP/1.1 20 OK\r\n" + hello, "broken", "broken"},
        // statuses are three digits from 100 to 599
        {"a status of 000", "HTTP/1.1 000 None\r\n" + hello, "broken", "broken"},
        {"a status of 099", "HTTP/1.1 099 Low\r\n" + hello, "broken", "broken"},
        {"a status of 099 before a final answer", "HTTP/1.1 099 Low\r\n\r\nHTTP/1.1 200 OK\r\n" + hello, "broken",
         "broken"},
        {"a status of 599", "HTTP/1.1 599 High\r\n" + hello, "body hello", "body hello"},
        {"a status of 600", "HTTP/1.1 600 Beyond\r\n" + hello, "broken", "broken"},
        {"a status of 999", "HTTP/1.1 999 Beyond\r\n" + hello, "broken", "broken"},
        {"no status line", "hello there\r\n\r\nbody", "broken", "broken"},
        {"a line without a colon", answer("Oops\r\n" + hello.substr(0, 19), "hello"), "broken", "broken"},
        {"a blank before a colon", answer("Content-Length : 5\r\n", "hello"), "broken", "broken"},
        {"an empty name", answer(": 5\r\n" + hello.substr(0, 19), "hello"), "broken", "broken"},
        {"a NUL in a value", answer(std::string("X-A: a\0b\r\n", 10) + hello.substr(0, 19), "hello"), "broken", "broken"},
        {"a carriage return inside a line", answer("X-A: a\rb\r\n" + hello.substr(0, 19), "hello"), "broken", "broken"},
        {"a folded value", answer("Content-Length:\r\n 5\r\n", "hello, and more"), "body hello", "body hello"},
        {"a blank before the first header", "HTTP/1.1 200 OK\r\n X-A: a\r\n" + hello, "broken", "broken"},
        {"lines ending in a line feed alone", "HTTP/1.1 200 OK\nContent-Length: 5\n\nhello", "body hello", "body hello"},
        // cut by the end of the connection
        {"a head cut inside a header", "HTTP/1.1 200 OK\r\nContent-Type: text/ht", "waits", "broken"},
        {"a status line alone", "HTTP/1.1 200 OK\r\n", "waits", "broken"},
        {"lines ending in a carriage return alone", "HTTP/1.1 200 OK\rContent-Length: 5\r\rhello", "waits", "broken"},
        {"a head that never ends", "HTTP/1.1 200 OK\r\nX-Slow: yyy", "waits", "broken"},
        // interim answers: their heads and the final one are counted together
        {"an interim answer", interim + "HTTP/1.1 200 OK\r\n" + hello, "body hello", "body hello"},
        {"switching protocols, passed over as interim", "HTTP/1.1 101 Switching\r\n\r\nHTTP/1.1 200 OK\r\n" + hello,
         "body hello", "body hello"},
        {"an interim answer and no other", interim, "waits", "broken"},
        {"a broken interim answer", "HTTP/1.1 100 Continue\r\nOops\r\n\r\nHTTP/1.1 200 OK\r\n" + hello, "broken", "broken"},
        {"heads of 150 KB and 170 KB", "HTTP/1.1 100 Continue\r\nX-A: " + std::string(75000, 'a') + "\r\nX-B: " +
                                           std::string(75000, 'b') + "\r\n\r\nHTTP/1.1 200 OK\r\nX-C: " +
                                           std::string(85000, 'c') + "\r\nX-D: " + std::string(85000, 'd') + "\r\n" + hello,
         "broken", "broken"},
        {"50,000 interim answers", repeated(interim, 50000) + "HTTP/1.1 200 OK\r\n" + hello, "broken", "broken"},
        {"a line as long as it may be", answer("X-A: " + std::string(VXH_MAX_LINE - 8, 'a') + "\r\n", "") , "waits", "body "},
        {"a line one byte longer", answer("X-A: " + std::string(VXH_MAX_LINE - 7, 'a') + "\r\n", ""), "broken", "broken"},
    });
}

// Reads a whole head in memory and checks the fields it yields. Header names match in any case
// ("location"). Blanks around a value are dropped ("   /next " gives "/next"). The last
// Content-Type wins. Content-Encoding lines, folded ones included, add up as one list, so identity
// then gzip is gzip.
TEST(WebFraming, WhatAHeadSays) {
    std::string raw = "HTTP/1.1 302 Found\r\nlocation:   /next \r\nContent-Type: text/html\r\nContent-Type: text/plain\r\n"
                      "Content-Encoding: identity\r\nContent-encoding:\r\n gzip\r\nContent-Length: 0\r\n\r\n";
    // Reused by the second read, so each read must fill the fields checked after it.
    vxh_head head;
    // The read takes a non-const pointer, so raw is a mutable string.
    ASSERT_EQ(vxh_read_head(reinterpret_cast<unsigned char*>(raw.data()), raw.size(), &head), VXH_DONE);
    EXPECT_EQ(head.status, 302);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(head.location), head.location_length), "/next");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(head.type), head.type_length), "text/plain");
    EXPECT_EQ(head.coding, VXH_GZIP);
    EXPECT_EQ(head.length, 0);
    // a coding given again on a line of its own is a second coding over the first
    std::string twice = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Encoding: gzip\r\n\r\n";
    // Two gzip lines add up like "gzip, gzip", which vxh_coding also names unknown.
    ASSERT_EQ(vxh_read_head(reinterpret_cast<unsigned char*>(twice.data()), twice.size(), &head), VXH_DONE);
    EXPECT_EQ(head.coding, VXH_UNKNOWN_CODING);
}

// ---- the request an address makes

TEST(WebFraming, TheRequestAnAddressMakes) {
    struct Case {
        const char* address;
        int kind;
        std::string target;  // when the address makes a request
    };
    // Targets percent-encode blanks, control bytes and non-ASCII bytes in uppercase hex. Dot
    // segments are resolved, also when written %2e or with backslashes, but never past the root.
    // The query keeps "../" and the fragment is dropped. Quote-like characters are encoded
    // differently in path and query. A user part before the host is refused. A port must be a
    // number from 1 to 65535.
    const Case cases[] = {
        {"http://h/echo?q=hello world", VXH_ADDRESS_OK, "/echo?q=hello%20world"},
        {"http://h/echo?q=a\tb\x01\x7f", VXH_ADDRESS_OK, "/echo?q=a%09b%01%7F"},
        {"http://h/a b/c\td", VXH_ADDRESS_OK, "/a%20b/c%09d"},
        {"http://h/echo/../../etc", VXH_ADDRESS_OK, "/etc"},
        {"http://h/a/./b/../c", VXH_ADDRESS_OK, "/a/c"},
        {"http://h/a/b/..", VXH_ADDRESS_OK, "/a/"},
        {"http://h/a/.", VXH_ADDRESS_OK, "/a/"},
        {"http://h/a/%2e%2E/b/.%2e/c", VXH_ADDRESS_OK, "/c"},
        {"http://h/a/.../b", VXH_ADDRESS_OK, "/a/.../b"},
        {"http://h/a/..b", VXH_ADDRESS_OK, "/a/..b"},
        {"http://h/a\\b\\..\\c", VXH_ADDRESS_OK, "/a/c"},
        {"http://h/a?x=../y", VXH_ADDRESS_OK, "/a?x=../y"},
        {"http://h", VXH_ADDRESS_OK, "/"},
        {"http://h?x", VXH_ADDRESS_OK, "/?x"},
        {"http://h/#top", VXH_ADDRESS_OK, "/"},
        {"http://h/a b#c d", VXH_ADDRESS_OK, "/a%20b"},
        {"http://h/\xc3\xa9?\xc3\xa9", VXH_ADDRESS_OK, "/%C3%A9?%C3%A9"},
        {"http://h/\"<>`{}'?\"<>`{}'", VXH_ADDRESS_OK, "/%22%3C%3E%60%7B%7D'?%22%3C%3E`{}%27"},
        {"http://h/100%25", VXH_ADDRESS_OK, "/100%25"},
        {"HTTPS://h/", VXH_ADDRESS_OK, "/"},
        {"http://user:pw@h/", VXH_CREDENTIALS, ""},
        {"http://h.example@evil.example/", VXH_CREDENTIALS, ""},
        {"http://h/a@b", VXH_ADDRESS_OK, "/a@b"},
        {"ftp://h/", VXH_NOT_WEB, ""},
        {"file:///etc/hostname", VXH_NOT_WEB, ""},
        {"example.org/?u=http://x", VXH_NOT_WEB, ""},
        {"http:///x", VXH_BAD_ADDRESS, ""},
        {"http://h h/", VXH_BAD_ADDRESS, ""},
        {"http://h\t/", VXH_BAD_ADDRESS, ""},
        {"http://h%41/", VXH_BAD_ADDRESS, ""},
        {"http://h:0/", VXH_BAD_ADDRESS, ""},
        {"http://h:65536/", VXH_BAD_ADDRESS, ""},
        {"http://h:8x/", VXH_BAD_ADDRESS, ""},
        {"http://[::1/", VXH_BAD_ADDRESS, ""},
        {"http://[]/", VXH_BAD_ADDRESS, ""},
    };
    // Every address is checked for the kind it yields. Only those both expected and found OK go on
    // to the target.
    for (const Case& c : cases) {
        const std::string address = c.address;
        vxh_address a;
        const int kind = vxh_read_address(reinterpret_cast<const unsigned char*>(address.data()), address.size(), &a);
        EXPECT_EQ(kind, c.kind) << address;
        // When either side is not OK, the kind mismatch has already been reported and no target
        // exists to compare.
        if (kind != VXH_ADDRESS_OK || c.kind != VXH_ADDRESS_OK) continue;
        // Sized by vxh_target_size, then cut to the count vxh_write_target returns.
        std::string target(vxh_target_size(&a), '\0');
        target.resize(vxh_write_target(&a, reinterpret_cast<unsigned char*>(target.data())));
        EXPECT_EQ(target, c.target) << address;
    }

    struct Request {
        const char* address;
        std::string request_line_and_host;
    };
    // The Host line drops a port only where it is the scheme's default or empty. http with 80
    // loses it, https with 80 keeps it. An IPv6 host keeps its brackets.
    const Request requests[] = {
        {"http://127.0.0.1:8080/a b", "GET /a%20b HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n"},
        {"http://example.org:/x", "GET /x HTTP/1.1\r\nHost: example.org\r\n"},
        {"http://example.org:80/x", "GET /x HTTP/1.1\r\nHost: example.org\r\n"},
        {"https://example.org:80/x", "GET /x HTTP/1.1\r\nHost: example.org:80\r\n"},
        {"https://[::1]:8443", "GET / HTTP/1.1\r\nHost: [::1]:8443\r\n"},
    };
    for (const Request& r : requests) {
        const std::string address = r.address;
        vxh_address a;
        // ASSERT ends the test, since the writes below need a read address.
        ASSERT_EQ(vxh_read_address(reinterpret_cast<const unsigned char*>(address.data()), address.size(), &a), VXH_ADDRESS_OK);
        // Same pattern as the target: sized by vxh_request_size, then cut to the written count.
        std::string request(vxh_request_size(&a), '\0');
        request.resize(vxh_write_request(&a, reinterpret_cast<unsigned char*>(request.data())));
        // Every request ends in the same fixed headers: it asks for gzip and closes the connection
        // after the answer.
        EXPECT_EQ(request, r.request_line_and_host + "User-Agent: Vexlor/0.1\r\nAccept: */*\r\nAccept-Encoding: gzip\r\n"
                                                      "Connection: close\r\n\r\n");
    }
}

TEST(WebFraming, TheCodingAnAnswerNames) {
    struct Case {
        const char* value;  // nullptr: no Content-Encoding
        int coding;
    };
    // Names match in any case, and x-gzip counts as gzip. identity and empty list items add
    // nothing. More than one real coding, or any coding not listed, is unknown.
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
        // A null pointer stands for a missing header and "" for an empty value. Both are expected
        // to give identity.
        const std::string value = c.value ? c.value : "";
        EXPECT_EQ(vxh_coding(c.value ? reinterpret_cast<const unsigned char*>(value.data()) : nullptr, value.size()), c.coding)
            << (c.value ? c.value : "(none)");
    }
}

// ---- the body's coding

const vxz_zlib kZlib = {inflateInit2_, inflate, inflateEnd, inflateReset, nullptr, nullptr};

// The sink a decoded body is written into, keeping at most cap bytes.
struct Kept {
    std::string body;
    size_t cap;
};

// Appends only what still fits under cap. It returns nonzero while more is wanted and 0 once cap
// is reached. With cap 100, 95 kept and 10 offered, it keeps 5 and returns 0.
int keep(void* sink, const unsigned char* bytes, vxh_u64 n) {
    auto* kept = static_cast<Kept*>(sink);
    kept->body.append(reinterpret_cast<const char*>(bytes), std::min<size_t>(n, kept->cap - kept->body.size()));
    return kept->body.size() < kept->cap;
}

// What becomes of a body in the coding, given in pieces of `piece` bytes to a reader that keeps at most
// `cap` bytes: "body " and what it kept, or "broken".
std::string decode(const std::string& coded, int coding, size_t piece, size_t cap = 1 << 20) {
    // Started with the zlib functions in kZlib and the coding to undo.
    vxz_body b;
    vxz_start(&b, &kZlib, coding);
    Kept kept{"", cap};
    int state = VXH_MORE;
    // Feeding stops as soon as vxz_add reports anything but VXH_MORE, such as broken, or done once
    // the sink wants no more.
    for (size_t at = 0; at < coded.size() && state == VXH_MORE; at += piece) {
        // substr clips the last piece to what remains.
        const std::string p = coded.substr(at, piece);
        state = vxz_add(&b, reinterpret_cast<const unsigned char*>(p.data()), p.size(), keep, &kept);
    }
    // A body counts only if no piece broke and vxz_finish confirms the stream ended whole.
    const bool whole = state != VXH_BROKEN && vxz_finish(&b) == VXH_DONE;
    // Freed on every path, after finish, whatever the outcome.
    vxz_free(&b);
    return whole ? "body " + kept.body : "broken";
}

TEST(WebFraming, ACompressedBodyIsTakenOnlyWhole) {
    const std::string text = test::page_of_800();
    const std::string gzip = test::packed(text, test::kGzipWindow), zlib = test::packed(text, test::kZlibWindow),
                      bare = test::packed(text, test::kBareWindow), other = test::packed("<p>second</p>", test::kGzipWindow);
    // Keeps the halves and the cuts of the last 1 or 8 bytes below from landing in the first bytes
    // of the stream.
    ASSERT_GT(gzip.size(), 200u);
    // Compresses to far fewer bytes than it yields, as the case's comment below explains.
    const std::string one_byte(1000010, 'a');
    struct Case {
        const char* name;
        std::string coded;
        int coding;
        std::string out;
    };
    // gzip refuses bytes after its members, while deflate ignores them. Replacing the gzip
    // stream's last 8 bytes spoils its CRC-32 and length trailer. Dropping zlib's last 4 drops its
    // Adler-32. No input at all is an empty body in either coding.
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
        // Output far larger than its input: the stream's last 586 bytes, past the last whole block of
        // output, come out of inflate after its last byte has gone in.
        {"1,000,010 bytes of one byte in bare deflate", test::packed(one_byte, test::kBareWindow), VXH_DEFLATE, "body " + one_byte},
    };
    // Each case is fed in pieces of 1, 2 and 100 bytes and in one piece. The loop after it feeds
    // each stream cut at every length from 1 byte to one short of whole, in 64-byte pieces, and
    // expects "broken" each time.
    for (const Case& c : cases)
        for (size_t piece : {size_t{1}, size_t{2}, size_t{100}, c.coded.size() + 1})
            EXPECT_EQ(decode(c.coded, c.coding, piece), c.out) << c.name << ", pieces of " << piece;
    // Cut anywhere, a stream is no body; whole, it is.
    for (const auto& [coded, coding] : {std::pair{gzip, VXH_GZIP}, std::pair{zlib, VXH_DEFLATE}, std::pair{bare, VXH_DEFLATE}})
        for (size_t n = 1; n < coded.size(); ++n) EXPECT_EQ(decode(coded.substr(0, n), coding, 64), "broken") << n;
}

// Once the sink stops at 100 bytes, a stream that is cut short or has bytes after it still gives
// the first 100 bytes.
TEST(WebFraming, ABodyCutAtTheCapIsWhole) {
    // The reader keeps 100 bytes and wants no more: what follows is never looked at, cut or not.
    const std::string text = test::page_of_800();
    const std::string gzip = test::packed(text, test::kGzipWindow);
    for (const std::string& coded : {gzip, gzip.substr(0, gzip.size() - 10), gzip + "more"})
        for (size_t piece : {size_t{1}, coded.size()})
            EXPECT_EQ(decode(coded, VXH_GZIP, piece, 100), "body " + text.substr(0, 100)) << coded.size() << " " << piece;
    // The identity coding stops at the cap just the same, even in pieces of one byte.
    EXPECT_EQ(decode(text, VXH_IDENTITY, 1, 100), "body " + text.substr(0, 100));
}

}  // namespace
}  // namespace vexlor
