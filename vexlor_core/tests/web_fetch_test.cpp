// Fetch and the web request beneath it, against a server on the loopback address inside the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <optional>
#include <sstream>
#include <string>

#include "os/console.h"
#include "os/http.h"
#include "packed_bodies.h"
#include "runtime/builtins_dispatch.h"
#include "runtime/builtins_web.h"
#include "value/page.h"
#include "vm/vm.h"
#include "vm_test_support.h"
#include "web_test_server.h"

namespace vexlor {
namespace {

using test::LocalHttpServer;
using test::shown;



// Answers by path: /page, /missing, /hop/N (a redirect chain that ends after N hops), /gzip, /json,
// /big, /plain, /bom, /to-file.
struct Site {
    std::string base;  // filled once the server knows its port
    std::string operator()(const std::string& path) const {
        if (path == "/page")
            return LocalHttpServer::answer(200, "OK", "Content-Type: text/html; charset=utf-8\r\n",
                                           "<html><head><title> Local  page </title></head>"
                                           "<body><h1>Hello</h1><p>one &amp; two</p></body></html>");
        if (path == "/missing") return LocalHttpServer::answer(404, "Not Found", "Content-Type: text/html\r\n", "<p>no</p>");
        if (path.rfind("/hop/", 0) == 0) {
            int left = std::atoi(path.c_str() + 5);
            if (left <= 0) return LocalHttpServer::answer(200, "OK", "Content-Type: text/plain\r\n", "arrived");
            return LocalHttpServer::answer(301, "Moved", "Location: /hop/" + std::to_string(left - 1) + "\r\n",
                                           "moved");
        }
        if (path == "/gzip")
            return LocalHttpServer::answer(200, "OK", "Content-Type: text/html\r\nContent-Encoding: gzip\r\n", test::kPackedTextGzip);
        if (path == "/xgzip")
            return LocalHttpServer::answer(200, "OK", "Content-Type: text/html\r\nContent-Encoding: x-gzip\r\n",
                                           test::kPackedTextGzip);
        if (path == "/json")
            return LocalHttpServer::answer(200, "OK", "Content-Type: application/json\r\n",
                                           "{\"name\":\"Vexlor\",\"n\":[1,2.5,true,null]}");
        if (path == "/big")
            return LocalHttpServer::answer(200, "OK", "Content-Type: text/plain\r\n",
                                           std::string(kMaxFetchBodyBytes + 4096, 'x'));
        if (path == "/plain")
            return LocalHttpServer::answer(200, "OK", "Content-Type: text/plain\r\n", "  1 < 2\n  and more  ");
        if (path == "/bom")
            return LocalHttpServer::answer(200, "OK", "Content-Type: text/plain\r\n", "\xEF\xBB\xBFhi \xFF!");
        if (path == "/moved-away")
            return LocalHttpServer::answer(302, "Found", "Location: /missing\r\n", "");
        if (path == "/to-file")
            return LocalHttpServer::answer(302, "Found", "Location: file:///etc/hostname\r\n", "");
        if (path == "/to-credentials")
            return LocalHttpServer::answer(302, "Found", "Location: http://name:secret@127.0.0.1:1/page\r\n", "");
        if (path == "/to-ftp")
            return LocalHttpServer::answer(302, "Found", "Location: ftp://127.0.0.1/x\r\n", "");
        return LocalHttpServer::answer(500, "Error", "", "unexpected");
    }
};

class WebFetch : public ::testing::Test {
protected:
    WebFetch() : server(Site{}), host(out, in), context{std::nullopt, host, make_stop_flag(), Lang::En} {}

    BuiltinOutcome fetch(std::vector<Value> args) { return call_builtin(context, Builtin::Fetch, args); }

    LocalHttpServer server;
    std::ostringstream out;
    std::istringstream in;
    ConsoleHost host;
    RunContext context;
};

TEST_F(WebFetch, RequestSettingsAndResponse) {
    auto r = os::http_get(server.url("/page"));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->content_type, "text/html; charset=utf-8");
    EXPECT_EQ(r->final_url, server.url("/page"));
    ASSERT_EQ(server.requests().size(), 1u);
    std::string head = server.requests()[0];
    EXPECT_EQ(head.rfind("GET /page HTTP/1.1\r\n", 0), 0u) << head;
    EXPECT_NE(head.find("\r\nUser-Agent: Vexlor/0.1\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nAccept-Encoding: gzip\r\n"), std::string::npos) << head;
}

TEST_F(WebFetch, ProxyVariablesAreNotRead) {
    // A proxy named by the environment would swallow the request; it must go to the server directly.
    const char* names[] = {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
    std::string bogus = "http://127.0.0.1:" + std::to_string(test::closed_local_port());
    for (const char* name : names) setenv(name, bogus.c_str(), 1);
    auto r = os::http_get(server.url("/page"));
    for (const char* name : names) unsetenv(name);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(WebFetch, PageAndItsParts) {
    BuiltinOutcome page = fetch({test::text("  " + server.url("/page") + " \u3000")});
    ASSERT_TRUE(page.is_done()) << shown(page);
    ASSERT_EQ(page.value().kind(), ValueKind::Page);
    const Page& p = page.value().page();
    EXPECT_EQ(p.address, server.url("/page"));
    EXPECT_EQ(p.status, 200);
    EXPECT_FALSE(p.json.has_value());
    EXPECT_EQ(value_to_text(page.value(), Lang::En), "Hello\none & two");

    struct Row { const char* part; const char* expected; };
    const Row rows[] = {
        {"title", "text Local page"},
        {"題名", "text Local page"},
        {"TITLE", "text Local page"},
        {"headings", "list [Hello]"},
    };
    for (const Row& row : rows) {
        BuiltinOutcome o = fetch({test::text(server.url("/page")), test::text(row.part)});
        EXPECT_EQ(shown(o), row.expected) << row.part;
    }
    EXPECT_EQ(shown(fetch({test::text(server.url("/page")), test::text("author")})), "E0318 [author]");
    // nothing as the part gives the page itself
    EXPECT_EQ(fetch({test::text(server.url("/page")), Value::nothing()}).value().kind(), ValueKind::Page);
}

TEST_F(WebFetch, Failures) {
    std::string closed = "http://127.0.0.1:" + std::to_string(test::closed_local_port()) + "/x";
    const std::string with_credentials = "http://name:secret@127.0.0.1:" + std::to_string(server.port()) + "/page";
    struct Row { std::string address; std::string expected; };
    const Row rows[] = {
        {server.url("/missing"), "E0307 [" + server.url("/missing") + ", 404]"},
        {closed, "E0306 [" + closed + "]"},
        // the status error names the address as requested, not where the redirect led
        {server.url("/moved-away"), "E0307 [" + server.url("/moved-away") + ", 404]"},
        // six redirects are one too many; the error names the address as requested
        {server.url("/hop/6"), "E0306 [" + server.url("/hop/6") + "]"},
        {"file:///etc/hostname", "E0306 [file:///etc/hostname]"},
        {"ftp://127.0.0.1/x", "E0306 [ftp://127.0.0.1/x]"},
        {server.url("/to-file"), "E0306 [" + server.url("/to-file") + "]"},
        {server.url("/to-ftp"), "E0306 [" + server.url("/to-ftp") + "]"},
        // no address at all: "https://" alone is requested
        {"", "E0306 [https://]"},
        // a name and password are never sent: the report says why
        {with_credentials, "E0306 [" + with_credentials + "] hint: " + fetch_credentials_hint(Lang::En)},
        {server.url("/to-credentials"), "E0306 [" + server.url("/to-credentials") + "]"},
    };
    for (const Row& row : rows) EXPECT_EQ(shown(fetch({test::text(row.address)})), row.expected) << row.address;
    EXPECT_EQ(shown(fetch({})), "E0306 [https://]");
    for (const std::string& head : server.requests()) EXPECT_EQ(head.find("secret"), std::string::npos) << head;
}

TEST(WebFetchAddress, TrimmedAndGivenAScheme) {
    struct Row { const char* written; const char* requested; };
    const Row rows[] = {
        {"  example.org  ", "https://example.org"},
        {"\u3000example.org/a b\t\n", "https://example.org/a b"},
        {"http://example.org", "http://example.org"},
        {"ftp://example.org/x", "ftp://example.org/x"},
        {"example.org/?u=http://x", "example.org/?u=http://x"},
        {"example.org:8080/x", "https://example.org:8080/x"},
        {"", "https://"},
        {"   ", "https://"},
    };
    for (const Row& row : rows) EXPECT_EQ(fetch_address(row.written), row.requested) << row.written;
}

// A host that answers every request itself and keeps the addresses it was asked for.
class RecordingHost : public ConsoleHost {
public:
    RecordingHost(std::ostream& out, std::istream& in) : ConsoleHost(out, in) {}
    Result<FetchResponse, std::string> http_get(const std::string& url) override {
        urls.push_back(url);
        FetchResponse r;
        r.status = 200;
        r.content_type = "text/html";
        r.body = "<title>T</title>";
        return r;
    }
    std::vector<std::string> urls;
};

TEST(WebFetchAddress, HostGetsTheRequestedAddress) {
    std::ostringstream out;
    std::istringstream in;
    RecordingHost host(out, in);
    RunContext context{std::nullopt, host, make_stop_flag(), Lang::Ja};
    const Value args[] = {test::text(" example.org "), test::text("タイトル")};
    EXPECT_EQ(shown(call_builtin(context, Builtin::Fetch, args)), "text T");
    const Value number_args[] = {Value::integer(42)};
    BuiltinOutcome page = call_builtin(context, Builtin::Fetch, number_args);
    ASSERT_TRUE(page.is_done());
    // no final address from the host: the page keeps the requested one
    EXPECT_EQ(page.value().page().address, "https://42");
    EXPECT_EQ(host.urls, (std::vector<std::string>{"https://example.org", "https://42"}));
}

TEST_F(WebFetch, FileAddressesNeverReachTheFileSystem) {
    auto direct = os::http_get("file:///etc/hostname");
    EXPECT_FALSE(direct.ok());
    auto redirected = os::http_get(server.url("/to-file"));
    EXPECT_FALSE(redirected.ok());
}

TEST_F(WebFetch, FiveRedirectsAreFollowed) {
    BuiltinOutcome o = fetch({test::text(server.url("/hop/5"))});
    ASSERT_TRUE(o.is_done()) << shown(o);
    EXPECT_EQ(o.value().page().address, server.url("/hop/0"));
    EXPECT_EQ(value_to_text(o.value(), Lang::En), "arrived");
}

TEST_F(WebFetch, GzipBodiesAreDecoded) {
    for (const char* path : {"/gzip", "/xgzip"}) {
        BuiltinOutcome o = fetch({test::text(server.url(path))});
        ASSERT_TRUE(o.is_done()) << shown(o);
        EXPECT_EQ(o.value().page().body, "<p>packed text</p>") << path;
        EXPECT_EQ(value_to_text(o.value(), Lang::En), "packed text") << path;
    }
}

TEST(WebFetchBody, OnlyAWholeBodyInACodingAskedForIsTaken) {
    const std::string page = test::page_of_800();
    const std::string gzip = test::packed(page, test::kGzipWindow);
    auto half = [](const std::string& s) { return s.substr(0, s.size() / 2); };
    // Zeros past the cap, compressed, and cut short after the cap: what is past the cap is never read.
    const std::string zeros = test::packed(std::string(kMaxFetchBodyBytes + (1 << 20), '\0'), test::kGzipWindow);
    struct Case {
        const char* path;
        std::string raw;
        bool taken;
        std::string body;  // when taken
    };
    auto coded = [](const std::string& coding, const std::string& body) {
        return LocalHttpServer::answer(200, "OK", "Content-Encoding: " + coding + "\r\n", body);
    };
    auto raw = [](const std::string& head_lines, const std::string& body) {
        return "HTTP/1.1 200 OK\r\n" + head_lines + "\r\n" + body;
    };
    const Case cases[] = {
        {"/gzip", coded("gzip", gzip), true, page},
        {"/two-gzip-members", coded("GZIP", gzip + gzip), true, page + page},
        {"/zlib-data", coded("deflate", test::packed(page, test::kZlibWindow)), true, page},
        {"/bare-deflate-data", coded("deflate", test::packed(page, test::kBareWindow)), true, page},
        {"/identity", coded("identity", "as it is"), true, "as it is"},
        {"/empty-gzip", coded("gzip", ""), true, ""},
        {"/gzip-cut", coded("gzip", half(gzip)), false, ""},
        {"/zlib-data-cut", coded("deflate", half(test::packed(page, test::kZlibWindow))), false, ""},
        {"/bare-deflate-data-cut", coded("deflate", half(test::packed(page, test::kBareWindow))), false, ""},
        {"/gzip-and-more", coded("gzip", gzip + "more"), false, ""},
        {"/brotli", coded("br", test::kBrotliPacked), false, ""},
        {"/brotli-empty", coded("br", ""), false, ""},
        {"/two-codings", coded("gzip, gzip", test::packed(gzip, test::kGzipWindow)), false, ""},
        {"/zeros-cut-past-the-cap", coded("gzip", zeros.substr(0, zeros.size() - 100)), true, std::string(kMaxFetchBodyBytes, '\0')},
        {"/length-26-digits", raw("Content-Length: 99999999999999999999999999\r\n", "hello"), false, ""},
        {"/length-2-to-the-64", raw("Content-Length: 18446744073709551615\r\n", "hello"), false, ""},
        {"/length-past-the-signed-range", raw("Content-Length: 9223372036854775808\r\n", "hello"), false, ""},
        {"/length-and-no-number", raw("Content-Length: five\r\n", "hello"), false, ""},
        {"/length-with-more-after-it", raw("Content-Length: +3 bytes\r\n", "hello"), false, ""},
        {"/no-length", raw("", "hello"), true, "hello"},
        {"/redirect-with-a-length-that-cannot-be-read",
         "HTTP/1.1 302 Found\r\nLocation: /gzip\r\nContent-Length: 99999999999999999999\r\n\r\n", false, ""},
        {"/missing-in-brotli", LocalHttpServer::answer(404, "Not Found", "Content-Encoding: br\r\n", test::kBrotliPacked), false, ""},
    };
    LocalHttpServer server([&](const std::string& path) {
        for (const Case& c : cases)
            if (path == c.path) return c.raw;
        return LocalHttpServer::answer(500, "Error", "", "unexpected " + path);
    });
    for (const Case& c : cases) {
        auto r = os::http_get(server.url(c.path));
        EXPECT_EQ(r.ok(), c.taken) << c.path << (r.ok() ? "" : ": " + r.error());
        if (r.ok() && c.taken) {
            EXPECT_TRUE(r->body == c.body) << c.path << ": " << r->body.size() << " bytes";
        }
    }
}

// A server that answers a byte at a time for ever, in its head or in its body, is given up at the
// fetch's deadline (shortened for the test by its variable).
TEST(WebFetchDeadline, ASlowAnswerEndsAtTheDeadline) {
    ::setenv(os::kFetchDeadlineVariable, "300", 1);
    for (const auto drip : {test::DripHttpServer::Drip::Head, test::DripHttpServer::Drip::Body}) {
        std::optional<test::DripHttpServer> server(std::in_place, std::chrono::milliseconds(20), drip);
        const std::string url = server->url("/");
        std::future<Result<FetchResponse, std::string>> fetched =
            std::async(std::launch::async, [url] { return os::http_get(url); });
        // a fetch that keeps no deadline goes on as long as the server drips: far longer than this
        const bool ended = fetched.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        EXPECT_TRUE(ended) << (drip == test::DripHttpServer::Drip::Head ? "the head" : "the body");
        server.reset();  // the server stops, and a fetch still going ends with it
        EXPECT_FALSE(fetched.get().ok());
    }
    ::unsetenv(os::kFetchDeadlineVariable);
}

TEST_F(WebFetch, BodyOverTheCapIsCutWithoutError) {
    auto r = os::http_get(server.url("/big"));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body.size(), kMaxFetchBodyBytes);
    EXPECT_EQ(r->body.find_first_not_of('x'), std::string::npos);
}

TEST_F(WebFetch, JsonPages) {
    BuiltinOutcome o = fetch({test::text(server.url("/json"))});
    ASSERT_TRUE(o.is_done()) << shown(o);
    EXPECT_TRUE(o.value().page().json.has_value());
    const std::string pretty =
        "{\n  \"name\": \"Vexlor\",\n  \"n\": [\n    1,\n    2.5,\n    true,\n    null\n  ]\n}";
    EXPECT_EQ(value_to_text(o.value(), Lang::En), pretty);
    EXPECT_EQ(shown(fetch({test::text(server.url("/json")), test::text("data")})),
              "table {name: Vexlor, n: [1, 2.5, yes, nothing]}");
    EXPECT_EQ(shown(fetch({test::text(server.url("/json")), test::text("text")})), "text " + pretty);
}

TEST(WebPageJson, WhenTheBodyIsRead) {
    struct Row { const char* content_type; const char* body; bool json; };
    const Row rows[] = {
        {"application/json", "{\"a\": 1}", true},
        {"application/json; charset=utf-8", " [1, 2] ", true},
        {"text/plain", "  {\"a\": 1}", true},   // looks like JSON
        {"text/html", "\n[true]", true},
        {"APPLICATION/JSON", "1", false},          // the type is compared as written
        {"application/json", "42", true},
        {"application/json", "{broken", false},    // no document, no error
        {"text/plain", "{broken", false},
        {"text/html", "<p>{}</p>", false},
        {"", "", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(page_json(row.content_type, row.body).has_value(), row.json) << row.content_type << " | " << row.body;
}

TEST_F(WebFetch, PlainTextBodies) {
    BuiltinOutcome plain = fetch({test::text(server.url("/plain"))});
    ASSERT_TRUE(plain.is_done()) << shown(plain);
    EXPECT_EQ(value_to_text(plain.value(), Lang::En), "  1 < 2\n  and more  ");
    // one leading byte order mark is dropped; a byte that is no UTF-8 becomes U+FFFD
    BuiltinOutcome bom = fetch({test::text(server.url("/bom"))});
    ASSERT_TRUE(bom.is_done()) << shown(bom);
    EXPECT_EQ(bom.value().page().body, "hi \uFFFD!");
}

}  // namespace
}  // namespace vexlor
