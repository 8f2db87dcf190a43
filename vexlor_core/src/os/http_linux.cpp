// Web requests on Linux. libcurl, opened on the first request (os/library.h), makes the connection:
// it looks up the host, connects, and for https keeps the encryption and checks the server's
// certificate. The request and the answer are this program's own (os/http_exchange.h): written and
// read by the rules the executables share (os/http_framing.h), so that an answer is taken or refused
// alike whichever way a program runs. Windows has its own file; this one is compiled out there.
#ifndef _WIN32

#include <curl/curl.h>
#include <poll.h>

#include <cerrno>
#include <memory>
#include <string>

#include "os/http.h"
#include "os/http_body.h"
#include "os/http_exchange.h"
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

// The libcurl functions a request uses. The names differ from libcurl's own, which its header may
// also define as type-checking macros.
struct Curl {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_send) easy_send;
    decltype(&curl_easy_recv) easy_recv;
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
    functions.bind(curl.easy_send, "curl_easy_send");
    functions.bind(curl.easy_recv, "curl_easy_recv");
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

constexpr const char* kTimeOutText = "The fetch took longer than it may";

// One connection made by libcurl, which carries the bytes of one exchange.
class CurlExchange final : public FramedExchange {
public:
    CurlExchange(const Curl& lib, const std::string* ca_file, FetchClock::time_point deadline)
        : FramedExchange(deadline), lib_(lib), ca_file_(ca_file), handle_(nullptr, CurlDeleter{lib.easy_cleanup}) {}

private:
    HostStatus connect(const vxh_address& target) override {
        handle_.reset(lib_.easy_init());
        if (!handle_) return err(std::string("the web client could not be started"));
        CURL* curl = handle_.get();
        // Only the connection: the host and port of the target, with TLS for https.
        std::string url = target.scheme == VXH_HTTPS ? "https://" : "http://";
        url.append(reinterpret_cast<const char*>(target.host), target.host_length);
        url += ':';
        url += std::to_string(target.port);
        url += '/';
        bool ok = true;
        auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
        set(lib_.easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text_));
        set(lib_.easy_setopt(curl, CURLOPT_URL, url.c_str()));
        set(lib_.easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L));
        // HTTP/1.1 is what is spoken on the connection: a TLS server is offered nothing else.
        set(lib_.easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
        const long left = ms_left(deadline_);
        set(lib_.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, left));
        set(lib_.easy_setopt(curl, CURLOPT_TIMEOUT_MS, left));
        // An empty proxy turns proxies off, including the ones the environment names.
        set(lib_.easy_setopt(curl, CURLOPT_PROXY, ""));
        set(lib_.easy_setopt(curl, CURLOPT_NOPROXY, "*"));
        set(lib_.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L));
        set(lib_.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L));
        if (ca_file_) {
            set(lib_.easy_setopt(curl, CURLOPT_CAINFO, ca_file_->c_str()));
            set(lib_.easy_setopt(curl, CURLOPT_CAPATH, nullptr));
        }
        // The run's thread must not receive signals from name lookups.
        set(lib_.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L));
        if (!ok) return err(std::string("the web client could not be set up"));
        if (CURLcode code = lib_.easy_perform(curl); code != CURLE_OK)
            return err(error_text_[0] ? std::string(error_text_) : std::string(lib_.easy_strerror(code)));
        curl_socket_t socket = CURL_SOCKET_BAD;
        if (lib_.easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK || socket == CURL_SOCKET_BAD)
            return err(std::string("the connection was lost"));
        socket_ = socket;
        return std::monostate{};
    }

    // Waits until the connection can be read (or written), by the deadline: false when it passed.
    bool wait_for(short events) const {
        for (;;) {
            if (FetchClock::now() >= deadline_) return false;
            pollfd p{socket_, events, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(ms_left(deadline_)));
            if (ready > 0) return true;
            if (ready < 0 && errno != EINTR) return false;
        }
    }

    HostStatus send_all(const unsigned char* data, size_t size) override {
        while (size > 0) {
            size_t sent = 0;
            const CURLcode code = lib_.easy_send(handle_.get(), data, size, &sent);
            if (code == CURLE_AGAIN) {
                if (!wait_for(POLLOUT)) return err(std::string(kTimeOutText));
                continue;
            }
            if (code != CURLE_OK) return err(std::string(lib_.easy_strerror(code)));
            data += sent;
            size -= sent;
        }
        return std::monostate{};
    }

    long long receive(unsigned char* into, size_t room) override {
        for (;;) {
            size_t got = 0;
            const CURLcode code = lib_.easy_recv(handle_.get(), into, room, &got);
            if (code == CURLE_OK) return static_cast<long long>(got);
            if (code != CURLE_AGAIN || !wait_for(POLLIN)) return -1;
        }
    }

    const Curl& lib_;
    const std::string* ca_file_;
    char error_text_[CURL_ERROR_SIZE] = {};  // the handle's, while it lasts
    std::unique_ptr<CURL, CurlDeleter> handle_;
    curl_socket_t socket_ = CURL_SOCKET_BAD;
};

Result<FetchResponse, std::string> request(const std::string& url, const std::string* ca_file) {
    const Result<Curl, std::string>& loaded = curl_library();
    if (!loaded) return err(loaded.error());
    const Curl& lib = *loaded;
    const FetchClock::time_point deadline = FetchClock::now() + std::chrono::milliseconds(fetch_deadline_ms());
    auto make = [&](const vxh_address&) -> Result<std::unique_ptr<Exchange>, std::string> {
        if (FetchClock::now() >= deadline) return err(std::string(kTimeOutText));
        return std::unique_ptr<Exchange>(std::make_unique<CurlExchange>(lib, ca_file, deadline));
    };
    auto zlib = []() -> Result<const vxz_zlib*, std::string> {
        const Result<vxz_zlib, std::string>& functions = zlib_library();
        if (!functions) return err(functions.error());
        return &*functions;
    };
    return fetch_through(url, make, zlib);
}

}  // namespace

Result<FetchResponse, std::string> http_get(const std::string& url) { return request(url, nullptr); }

Result<FetchResponse, std::string> http_get_trusting(const std::string& url, const std::string& ca_file) {
    return request(url, &ca_file);
}

}  // namespace vexlor::os

#endif  // _WIN32
