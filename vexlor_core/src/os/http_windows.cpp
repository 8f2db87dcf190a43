// Web requests on Windows. Every fetch is made by os/http_exchange.h: the redirects, the requests and,
// for http, the reading of the answer off a connection of our own, by the rules the other ways share
// (os/http_framing.h; WinHTTP, under wine at least, takes a body cut short, an endless chunk size or a
// head of any size as they come). https goes through WinHTTP, which keeps the encryption and reads
// that answer itself; it hands the body over as the server sent it, so its content coding is undone
// here with zlib, as on Linux (os/http_body.h), and the cap applies to the inflated bytes. The whole
// fetch runs on a thread of its own, which the caller waits for until the deadline and no longer:
// neither WinHTTP's time-outs nor a name lookup are bound to end by then (a head that comes one byte a
// second keeps WinHTTP waiting). Linux has its own file; this one is compiled out there.
#ifdef _WIN32

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <process.h>
#include <winhttp.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "os/http.h"
#include "os/http_body.h"
#include "os/http_exchange.h"
#include "os/http_framing.h"
#include "os/windows_text.h"

namespace vexlor::os {

namespace {

using Clock = FetchClock;

// The bytes of a head that WinHTTP may hold (its option; not in every header of the toolchain).
#ifndef WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE
#define WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE 91
#endif
// Bytes asked of WinHTTP per read.
constexpr DWORD kReadBytes = 64 * 1024;

Err<std::string> last_error() { return err(win::last_error_text()); }

// Closes a WinHTTP handle when it leaves scope.
class InternetHandle {
public:
    explicit InternetHandle(HINTERNET h) : h_(h) {}
    InternetHandle(InternetHandle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
    InternetHandle& operator=(InternetHandle&& other) noexcept {
        if (this != &other) {
            close();
            h_ = std::exchange(other.h_, nullptr);
        }
        return *this;
    }
    ~InternetHandle() { close(); }
    HINTERNET get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    void close() {
        if (h_ != nullptr) WinHttpCloseHandle(h_);
        h_ = nullptr;
    }

    HINTERNET h_;
};

// A header of the response as text, or none when the response has no such header.
std::optional<std::wstring> header(HINTERNET request, DWORD which) {
    DWORD bytes = 0;
    WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &bytes,
                        WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0) return std::nullopt;
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &bytes,
                             WINHTTP_NO_HEADER_INDEX))
        return std::nullopt;
    value.resize(bytes / sizeof(wchar_t));
    return value;
}

// zlib, linked in.
const vxz_zlib kZlib = {inflateInit2_, inflate, inflateEnd, inflateReset, nullptr, nullptr};

// The target's host as the system's calls take it: an IPv6 address without its brackets.
std::wstring host_of(const vxh_address& target) {
    std::string host(reinterpret_cast<const char*>(target.host), target.host_length);
    if (host.size() >= 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
    return win::widen(host);
}

// ---- http, over a connection of our own

Err<std::string> socket_error() { return err(win::error_text(static_cast<unsigned long>(WSAGetLastError()))); }

// Closes a socket when it leaves scope.
class Socket {
public:
    Socket() = default;
    Socket(Socket&& other) noexcept : s_(std::exchange(other.s_, INVALID_SOCKET)) {}
    Socket& operator=(Socket&& other) noexcept {
        if (this != &other) {
            close();
            s_ = std::exchange(other.s_, INVALID_SOCKET);
        }
        return *this;
    }
    ~Socket() { close(); }
    explicit Socket(SOCKET s) : s_(s) {}
    SOCKET get() const { return s_; }
    bool valid() const { return s_ != INVALID_SOCKET; }

private:
    void close() {
        if (s_ != INVALID_SOCKET) closesocket(s_);
        s_ = INVALID_SOCKET;
    }
    SOCKET s_ = INVALID_SOCKET;
};

bool winsock_ready() {
    static const bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

// A connection of our own. Its waits are not bound by the deadline: the caller of the fetch's thread
// keeps it.
class PlainExchange final : public FramedExchange {
public:
    using FramedExchange::FramedExchange;

private:
    HostStatus connect(const vxh_address& target) override {
        if (!winsock_ready()) return socket_error();
        ADDRINFOW hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        ADDRINFOW* found = nullptr;
        const std::wstring host = host_of(target);
        const std::wstring service = std::to_wstring(target.port);
        if (int e = GetAddrInfoW(host.c_str(), service.c_str(), &hints, &found); e != 0 || found == nullptr)
            return err(win::error_text(static_cast<unsigned long>(e ? e : WSAHOST_NOT_FOUND)));
        int last = 0;
        for (ADDRINFOW* a = found; a != nullptr && !socket_.valid(); a = a->ai_next) {
            Socket s(socket(a->ai_family, a->ai_socktype, a->ai_protocol));
            if (!s.valid()) {
                last = WSAGetLastError();
                continue;
            }
            if (::connect(s.get(), a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0) socket_ = std::move(s);
            else last = WSAGetLastError();
        }
        FreeAddrInfoW(found);
        if (!socket_.valid()) return err(win::error_text(static_cast<unsigned long>(last)));
        return std::monostate{};
    }

    HostStatus send_all(const unsigned char* data, size_t size) override {
        for (size_t sent = 0; sent < size;) {
            const int n = send(socket_.get(), reinterpret_cast<const char*>(data) + sent,
                               static_cast<int>(std::min<size_t>(size - sent, 1 << 30)), 0);
            if (n <= 0) return socket_error();
            sent += static_cast<size_t>(n);
        }
        return std::monostate{};
    }

    long long receive(unsigned char* into, size_t room) override {
        const int got = recv(socket_.get(), reinterpret_cast<char*>(into), static_cast<int>(std::min<size_t>(room, 1 << 30)), 0);
        return got < 0 ? -1 : got;
    }

    Socket socket_;
};

// ---- https, through WinHTTP

class SecureExchange final : public Exchange {
public:
    SecureExchange(HINTERNET session, Clock::time_point deadline) : session_(session), deadline_(deadline) {}

    Result<AnswerHead, std::string> open(const vxh_address& target) override {
        connection_ = InternetHandle(WinHttpConnect(session_, host_of(target).c_str(), static_cast<INTERNET_PORT>(target.port), 0));
        if (!connection_) return last_error();
        // The target as every way writes it; WinHTTP sends it as it is.
        std::string path(static_cast<size_t>(vxh_target_size(&target)), '\0');
        path.resize(static_cast<size_t>(vxh_write_target(&target, reinterpret_cast<unsigned char*>(path.data()))));
        request_ = InternetHandle(WinHttpOpenRequest(connection_.get(), L"GET", win::widen(path).c_str(), nullptr,
                                                     WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                     WINHTTP_FLAG_SECURE | WINHTTP_FLAG_ESCAPE_DISABLE));
        HINTERNET request = request_.get();
        if (request == nullptr) return last_error();
        const int left = static_cast<int>(ms_left(deadline_));
        WinHttpSetTimeouts(request, left, left, left, left);
        // Redirects are followed by the caller, one at a time, so that each new address is checked.
        DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
        // A head as large as the connections of our own take, and no larger.
        DWORD head_limit = static_cast<DWORD>(VXH_MAX_HEAD);
        WinHttpSetOption(request, WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE, &head_limit, sizeof head_limit);
        if (!WinHttpAddRequestHeaders(request, L"Accept-Encoding: gzip", static_cast<DWORD>(-1), WINHTTP_ADDREQ_FLAG_ADD))
            return last_error();
        if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
            return last_error();
        if (!WinHttpReceiveResponse(request, nullptr)) return last_error();
        DWORD status = 0;
        DWORD status_bytes = sizeof status;
        if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                                 &status, &status_bytes, WINHTTP_NO_HEADER_INDEX))
            return last_error();
        auto narrowed = [&](DWORD which) -> std::optional<std::string> {
            std::optional<std::wstring> value = header(request, which);
            if (!value) return std::nullopt;
            return win::narrow(*value);
        };
        AnswerHead head;
        head.status = status;
        head.type = narrowed(WINHTTP_QUERY_CONTENT_TYPE);
        head.location = narrowed(WINHTTP_QUERY_LOCATION);
        if (std::optional<std::string> encoding = narrowed(WINHTTP_QUERY_CONTENT_ENCODING))
            head.coding = vxh_coding(reinterpret_cast<const unsigned char*>(encoding->data()), encoding->size());
        return head;
    }

    // The body, read until its end, the cap or the deadline for the whole exchange. Only what has
    // arrived is asked for: a read of more may wait for all of it, however slowly it comes. A body
    // shorter than its Content-Length says is refused, and one that is longer is cut there.
    HostStatus read_body(FetchBody& decoder) override {
        HINTERNET request = request_.get();
        vxh_i64 declared = -1;
        if (!header(request, WINHTTP_QUERY_TRANSFER_ENCODING)) {
            if (std::optional<std::wstring> length = header(request, WINHTTP_QUERY_CONTENT_LENGTH)) {
                const std::string text = win::narrow(*length);
                declared = vxh_content_length(reinterpret_cast<const unsigned char*>(text.data()), text.size());
                if (declared == -2) return err(win::error_text(ERROR_WINHTTP_INVALID_SERVER_RESPONSE));
            }
        }
        uint64_t read = 0;
        char buffer[kReadBytes];
        while (!decoder.full() && (declared < 0 || read < static_cast<uint64_t>(declared))) {
            if (Clock::now() >= deadline_) return err(win::error_text(ERROR_WINHTTP_TIMEOUT));
            DWORD wait = static_cast<DWORD>(ms_left(deadline_));
            WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_TIMEOUT, &wait, sizeof wait);
            DWORD available = 0;
            if (!WinHttpQueryDataAvailable(request, &available)) return last_error();
            if (available == 0) break;
            DWORD want = std::min<DWORD>(available, sizeof buffer);
            if (declared >= 0) want = static_cast<DWORD>(std::min<uint64_t>(want, static_cast<uint64_t>(declared) - read));
            DWORD got = 0;
            if (!WinHttpReadData(request, buffer, want, &got)) return last_error();
            if (got == 0) break;
            read += got;
            if (!decoder.add(buffer, got)) return err(std::string(kBrokenCodingText));
        }
        if (!decoder.full() && declared >= 0 && read < static_cast<uint64_t>(declared))
            return err(win::error_text(ERROR_WINHTTP_INVALID_SERVER_RESPONSE));
        return std::monostate{};
    }

private:
    HINTERNET session_;
    Clock::time_point deadline_;
    InternetHandle connection_{nullptr};
    InternetHandle request_{nullptr};
};

// The whole fetch, redirects and all, on the thread that runs it.
Result<FetchResponse, std::string> fetch(const std::string& url, Clock::time_point deadline) {
    InternetHandle session(nullptr);  // opened for the first https address
    auto make = [&](const vxh_address& target) -> Result<std::unique_ptr<Exchange>, std::string> {
        if (target.scheme != VXH_HTTPS) return std::unique_ptr<Exchange>(std::make_unique<PlainExchange>(deadline));
        if (!session) {
            // No proxy, whatever the system or the environment says.
            const std::wstring agent = win::widen(kUserAgent);
            session = InternetHandle(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                                 WINHTTP_NO_PROXY_BYPASS, 0));
            if (!session) return last_error();
        }
        return std::unique_ptr<Exchange>(std::make_unique<SecureExchange>(session.get(), deadline));
    };
    auto zlib = []() -> Result<const vxz_zlib*, std::string> { return &kZlib; };
    return fetch_through(url, make, zlib);
}

// What the thread of a fetch hands back, and the caller waits for. The caller and the thread each hold
// it; the last to let go frees it, so a thread left behind at the deadline still has somewhere to write.
struct Outcome {
    Outcome(std::string u, Clock::time_point d) : url(std::move(u)), deadline(d) {}
    std::string url;
    Clock::time_point deadline;
    HANDLE ended = nullptr;  // set once `result` is written
    std::optional<Result<FetchResponse, std::string>> result;
    std::atomic<int> holders{2};
};

void let_go(Outcome* outcome) {
    if (outcome->holders.fetch_sub(1) != 1) return;
    CloseHandle(outcome->ended);
    delete outcome;
}

unsigned __stdcall run_fetch(void* argument) {
    auto* outcome = static_cast<Outcome*>(argument);
    outcome->result.emplace(fetch(outcome->url, outcome->deadline));
    SetEvent(outcome->ended);
    let_go(outcome);
    return 0;
}

}  // namespace

// The thread is the system's own rather than a std::thread: under wine on a busy machine a thread
// started through the toolchain's pthreads now and then never ran (or faulted as it began), and a timed
// wait on its condition variable did not always end at its time.
Result<FetchResponse, std::string> http_get(const std::string& url) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(fetch_deadline_ms());
    auto* outcome = new Outcome(url, deadline);
    outcome->ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = outcome->ended == nullptr
                        ? nullptr
                        : reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, run_fetch, outcome, 0, nullptr));
    if (thread == nullptr) {
        // No thread to be had: the fetch runs here, with WinHTTP's time-outs.
        if (outcome->ended != nullptr) CloseHandle(outcome->ended);
        delete outcome;
        return fetch(url, deadline);
    }
    CloseHandle(thread);  // the thread is left to itself at the deadline
    DWORD waited = WAIT_TIMEOUT;
    while (waited == WAIT_TIMEOUT && Clock::now() < deadline)
        waited = WaitForSingleObject(outcome->ended, ms_left(deadline));
    if (waited != WAIT_OBJECT_0) {
        let_go(outcome);
        return err(win::error_text(ERROR_WINHTTP_TIMEOUT));
    }
    Result<FetchResponse, std::string> result = std::move(*outcome->result);
    let_go(outcome);
    return result;
}

Result<FetchResponse, std::string> http_get_trusting(const std::string&, const std::string&) {
    // WinHTTP trusts the system's certificate store only; the tests that bring their own certificate
    // run on Linux.
    return err(std::string("a certificate file of its own cannot be trusted on Windows"));
}

}  // namespace vexlor::os

#endif  // _WIN32
