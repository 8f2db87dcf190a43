// Web requests on Linux, through libcurl, opened on the first request (os/library.h). Windows has its
// own file; this one is compiled out there.
#ifndef _WIN32

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "os/http.h"
#include "os/library.h"

namespace vexlor::os {

namespace {

struct BodySink {
    std::string body;
    bool capped = false;  // the cap was reached: the transfer was ended on purpose
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    size_t bytes = size * count;
    size_t room = kMaxFetchBodyBytes - sink->body.size();
    if (bytes > room) {
        sink->body.append(data, room);
        sink->capped = true;
        return 0;  // ends the transfer; the rest of the body is never read
    }
    sink->body.append(data, bytes);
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
    BodySink sink;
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
    // Sends "accept-encoding: gzip" and decodes a gzip (or x-gzip) body while it is read.
    set(lib.easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip"));
    set(lib.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L));
    set(lib.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L));
    if (ca_file) {
        set(lib.easy_setopt(curl, CURLOPT_CAINFO, ca_file->c_str()));
        set(lib.easy_setopt(curl, CURLOPT_CAPATH, nullptr));
    }
    // The run's thread must not receive signals from name lookups.
    set(lib.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L));
    set(lib.easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body));
    set(lib.easy_setopt(curl, CURLOPT_WRITEDATA, &sink));
    if (!ok) return err(std::string("the web client could not be set up"));

    CURLcode code = lib.easy_perform(curl);
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && sink.capped)) {
        std::string text = error_text[0] ? std::string(error_text) : std::string(lib.easy_strerror(code));
        return err(std::move(text));
    }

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
    response.body = std::move(sink.body);
    return response;
}

}  // namespace

Result<FetchResponse, std::string> http_get(const std::string& url) { return request(url, nullptr); }

Result<FetchResponse, std::string> http_get_trusting(const std::string& url, const std::string& ca_file) {
    return request(url, &ca_file);
}

}  // namespace vexlor::os

#endif  // _WIN32
