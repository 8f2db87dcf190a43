// Web requests on Linux, through libcurl, opened on the first request (os/library.h). libcurl frames
// the answer; the heads it reads are looked at here too, so that an answer whose Content-Length cannot
// be read is refused as the executables refuse it (os/http_framing.h), and the body's content coding
// is undone here, as the executables undo it (os/http_body.h), rather than by libcurl, which takes a
// compressed body that ends before its stream does as whole and undoes codings that were not asked
// for. Windows has its own file; this one is compiled out there.
#ifndef _WIN32

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "os/http.h"
#include "os/http_body.h"
#include "os/http_framing.h"
#include "os/library.h"

namespace vexlor::os {

namespace {

// zlib, looked up once for the process (libcurl has brought it in already).
const Result<vxz_zlib, std::string>& zlib_library() {
    static LazyLibrary<vxz_zlib> library(kZlibLibrary, "zlib", [](LibraryFunctions& functions) {
        vxz_zlib zlib{};
        functions.bind(zlib.init, "inflateInit2_");
        functions.bind(zlib.inflate, "inflate");
        functions.bind(zlib.end, "inflateEnd");
        functions.bind(zlib.reset, "inflateReset");
        return zlib;
    });
    return library.get();
}

// What the request has seen of the answers: the head being read and the body of the last answer.
struct Exchange {
    bool in_head = false;               // between a status line and the blank line after it
    std::optional<std::string> coding;  // the Content-Encoding of the answer whose head came last
    std::optional<std::string> refused; // why an answer was refused while it was read
    std::unique_ptr<FetchBody> body;    // made with the first byte of a body
    bool capped = false;                // the cap was reached: the transfer was ended on purpose
};

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

// One line of a head (libcurl gives the heads of every answer, redirects and interim answers too, and
// the trailers after a body in chunks, which are passed over).
size_t read_head_line(char* data, size_t size, size_t count, void* user) {
    auto* x = static_cast<Exchange*>(user);
    const std::string_view line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        x->in_head = true;
        x->coding.reset();
        return line.size();
    }
    if (!x->in_head) return line.size();
    if (trimmed(line).empty()) {
        x->in_head = false;
        return line.size();
    }
    // without its line feed, as the executables cut the head into lines
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
    const size_t length = line.back() == '\n' ? line.size() - 1 : line.size();
    const unsigned char* value = nullptr;
    vxh_u64 value_length = 0;
    if (vxh_header(bytes, length, "Content-Length", &value, &value_length) &&
        vxh_content_length(value, value_length) < 0) {
        x->refused = "The answer's Content-Length cannot be read: " + std::string(trimmed(line));
        return 0;  // ends the transfer
    }
    if (vxh_header(bytes, length, "Content-Encoding", &value, &value_length))
        x->coding = std::string(reinterpret_cast<const char*>(value), value_length);
    return line.size();
}

int coding_of(const std::optional<std::string>& encoding) {
    if (!encoding) return VXH_IDENTITY;
    return vxh_coding(reinterpret_cast<const unsigned char*>(encoding->data()), encoding->size());
}

// Makes the body of the answer that the last head began, in the coding that head names; false when
// the answer is refused.
bool start_body(Exchange& x) {
    const int coding = coding_of(x.coding);
    if (coding == VXH_UNKNOWN_CODING) {
        x.refused = kUnknownCodingText;
        return false;
    }
    const vxz_zlib* zlib = nullptr;
    if (coding != VXH_IDENTITY) {
        const Result<vxz_zlib, std::string>& loaded = zlib_library();
        if (!loaded) {
            x.refused = loaded.error();
            return false;
        }
        zlib = &*loaded;
    }
    x.body = std::make_unique<FetchBody>(zlib, coding);
    return true;
}

size_t write_body(char* data, size_t size, size_t count, void* user) {
    auto* x = static_cast<Exchange*>(user);
    const size_t bytes = size * count;
    if (!x->body && !start_body(*x)) return 0;
    if (!x->body->add(data, bytes)) {
        x->refused = kBrokenCodingText;
        return 0;
    }
    if (x->body->full()) {
        x->capped = true;
        return 0;  // ends the transfer; the rest of the body is never read
    }
    return bytes;
}

// The libcurl functions a request uses. The names differ from libcurl's own, which its header may
// also define as type-checking macros.
struct Curl {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_easy_cleanup) easy_cleanup;
};

Curl bind_curl(LibraryFunctions& functions) {
    Curl curl{};
    functions.bind(curl.global_init, "curl_global_init");
    functions.bind(curl.easy_init, "curl_easy_init");
    functions.bind(curl.easy_setopt, "curl_easy_setopt");
    functions.bind(curl.easy_perform, "curl_easy_perform");
    functions.bind(curl.easy_getinfo, "curl_easy_getinfo");
    functions.bind(curl.easy_strerror, "curl_easy_strerror");
    functions.bind(curl.easy_cleanup, "curl_easy_cleanup");
    return curl;
}

// libcurl, set up once for the process; or why it cannot be had, which becomes the request's error.
// The global set-up runs inside the one-time loading, so two runs fetching at once never race on it.
const Result<Curl, std::string>& curl_library() {
    static LazyLibrary<Curl> library(kCurlLibrary, "the web client (libcurl)", [](LibraryFunctions& functions) {
        Curl curl = bind_curl(functions);
        if (!functions.error()) curl.global_init(CURL_GLOBAL_DEFAULT);
        return curl;
    });
    return library.get();
}

struct CurlDeleter {
    decltype(&curl_easy_cleanup) cleanup;
    void operator()(CURL* curl) const { cleanup(curl); }
};

Result<FetchResponse, std::string> request(const std::string& url, const std::string* ca_file) {
    const Result<Curl, std::string>& loaded = curl_library();
    if (!loaded) return err(loaded.error());
    const Curl& lib = *loaded;
    std::unique_ptr<CURL, CurlDeleter> handle(lib.easy_init(), CurlDeleter{lib.easy_cleanup});
    if (!handle) return err(std::string("the web client could not be started"));
    CURL* curl = handle.get();
    Exchange exchange;
    char error_text[CURL_ERROR_SIZE] = {};

    bool ok = true;
    auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
    set(lib.easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text));
    set(lib.easy_setopt(curl, CURLOPT_URL, url.c_str()));
    // Only the web: a file:, ftp: or any other address is refused, also when a redirect points there.
#if CURL_AT_LEAST_VERSION(7, 85, 0)
    set(lib.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(lib.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
#else
    set(lib.easy_setopt(curl, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS)));
    set(lib.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS)));
#endif
    set(lib.easy_setopt(curl, CURLOPT_HTTPGET, 1L));
    set(lib.easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent));
    const long deadline_ms = fetch_deadline_ms();
    set(lib.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, deadline_ms));
    set(lib.easy_setopt(curl, CURLOPT_TIMEOUT_MS, deadline_ms));
    set(lib.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L));
    set(lib.easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects));
    // An empty proxy turns proxies off, including the ones the environment names.
    set(lib.easy_setopt(curl, CURLOPT_PROXY, ""));
    set(lib.easy_setopt(curl, CURLOPT_NOPROXY, "*"));
    // Sends "accept-encoding: gzip"; the body comes as it was sent, and its coding is undone here.
    set(lib.easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip"));
    set(lib.easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L));
    set(lib.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L));
    set(lib.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L));
    if (ca_file) {
        set(lib.easy_setopt(curl, CURLOPT_CAINFO, ca_file->c_str()));
        set(lib.easy_setopt(curl, CURLOPT_CAPATH, nullptr));
    }
    // The run's thread must not receive signals from name lookups.
    set(lib.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L));
    set(lib.easy_setopt(curl, CURLOPT_HEADERFUNCTION, read_head_line));
    set(lib.easy_setopt(curl, CURLOPT_HEADERDATA, &exchange));
    set(lib.easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body));
    set(lib.easy_setopt(curl, CURLOPT_WRITEDATA, &exchange));
    if (!ok) return err(std::string("the web client could not be set up"));

    CURLcode code = lib.easy_perform(curl);
    if (exchange.refused) return err(std::move(*exchange.refused));
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && exchange.capped)) {
        std::string text = error_text[0] ? std::string(error_text) : std::string(lib.easy_strerror(code));
        return err(std::move(text));
    }
    // A body without a byte: its answer is still refused when it names a coding that was not asked for.
    if (!exchange.body && !start_body(exchange)) return err(std::move(*exchange.refused));
    if (!exchange.body->whole()) return err(std::string(kCutCodingText));

    FetchResponse response;
    long status = 0;
    lib.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<uint16_t>(std::clamp(status, 0L, 65535L));
    char* content_type = nullptr;
    if (lib.easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type)
        response.content_type = content_type;
    char* final_url = nullptr;
    if (lib.easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &final_url) == CURLE_OK && final_url)
        response.final_url = final_url;
    response.body = exchange.body->take();
    return response;
}

}  // namespace

Result<FetchResponse, std::string> http_get(const std::string& url) { return request(url, nullptr); }

Result<FetchResponse, std::string> http_get_trusting(const std::string& url, const std::string& ca_file) {
    return request(url, &ca_file);
}

}  // namespace vexlor::os

#endif  // _WIN32
