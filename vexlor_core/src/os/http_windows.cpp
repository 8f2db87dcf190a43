// Web requests on Windows. An address of http goes over a connection of our own, whose answer is
// framed by os/http_framing.h as the Linux client frames it (WinHTTP, under wine at least, takes a
// body cut short, an endless chunk size or a head of any size as they come); https goes through
// WinHTTP, which keeps the encryption. WinHTTP hands the body over as the server sent it, so its
// content coding is undone here with zlib, as on Linux (os/http_body.h), and the cap applies to the
// inflated bytes. Redirects are
// followed here rather than by WinHTTP, so that every address on the way is checked to be http or
// https and the address of the last one is known. The whole fetch runs on a thread of its own, which
// the caller waits for until the deadline and no longer: neither WinHTTP's time-outs nor a name lookup
// are bound to end by then (a head that comes one byte a second keeps WinHTTP waiting). Linux has its
// own file; this one is compiled out there.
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
#include "os/http_framing.h"
#include "os/windows_text.h"
#include "runtime/page_props.h"

namespace vexlor::os {

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kTimeoutMs = static_cast<DWORD>(kFetchTimeoutSeconds * 1000);
// The bytes of a head that WinHTTP may hold (its option; not in every header of the toolchain).
#ifndef WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE
#define WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE 91
#endif
// Bytes asked of the connection per read.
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

// Milliseconds left until the deadline, at least 1 (0 would mean "no time-out" to WinHTTP).
DWORD ms_left(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<DWORD>(std::clamp<long long>(left, 1, kTimeoutMs));
}

// A status that sends the client on to the address in the Location header.
bool is_redirect(DWORD status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Where an address leads: its host, port and what is asked of it (the path and the query, the
// fragment left out), and whether it is https.
struct Target {
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring path;
    bool secure = false;
};

Result<Target, std::string> target_of(const std::string& url) {
    const std::wstring address = win::widen(url);
    // Only the web: an address of any other scheme is refused, also when a redirect leads there.
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(address.c_str(), static_cast<DWORD>(address.size()), 0, &parts)) return last_error();
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
        return err(win::error_text(ERROR_WINHTTP_UNRECOGNIZED_SCHEME));
    Target t;
    t.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    t.port = parts.nPort;
    t.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    t.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    t.path = t.path.substr(0, t.path.find(L'#'));
    if (t.path.empty()) t.path = L"/";
    t.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    if (t.host.empty()) return err(win::error_text(ERROR_WINHTTP_INVALID_URL));
    return t;
}

// The head of one answer: its status and the headers a fetch reads.
struct Head {
    DWORD status = 0;
    std::optional<std::string> type, encoding, location;
};

// ---- http, over a connection of our own

Err<std::string> socket_error() { return err(win::error_text(static_cast<unsigned long>(WSAGetLastError()))); }
Err<std::string> malformed() { return err(win::error_text(ERROR_WINHTTP_INVALID_SERVER_RESPONSE)); }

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

// The request line and headers: the path with the bytes a request line cannot carry written as %XX.
std::string plain_request(const Target& t) {
    std::string out = "GET ";
    for (unsigned char c : win::narrow(t.path)) {
        if (c > 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            continue;
        }
        out += '%';
        out += "0123456789ABCDEF"[c >> 4];
        out += "0123456789ABCDEF"[c & 15];
    }
    out += " HTTP/1.1\r\nHost: " + win::narrow(t.host);
    if (t.port != INTERNET_DEFAULT_HTTP_PORT) {
        out += ':';
        out += std::to_string(t.port);
    }
    out += "\r\nUser-Agent: ";
    out += kUserAgent;
    out += "\r\nAccept: */*\r\nAccept-Encoding: gzip\r\nConnection: close\r\n\r\n";
    return out;
}

// One connection: what came of it so far, and where its head ends.
struct Connection {
    Socket socket;
    std::string received;
    size_t head_end = 0;
    vxh_head head{};
};

// Reads what the connection gives next onto the end of `into`: the count, 0 at its end, -1 on failure.
int receive(SOCKET s, std::string& into) {
    char piece[kReadBytes];
    int got = recv(s, piece, static_cast<int>(sizeof piece), 0);
    if (got > 0) into.append(piece, static_cast<size_t>(got));
    return got;
}

std::optional<std::string> text_of(const unsigned char* value, size_t length) {
    if (value == nullptr) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(value), length);
}

// Connects, sends the request and reads the head of the final answer (interim answers passed over).
Result<Head, std::string> open_plain(Connection& c, const Target& t) {
    if (!winsock_ready()) return socket_error();
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    ADDRINFOW* found = nullptr;
    const std::wstring service = std::to_wstring(t.port);
    if (int e = GetAddrInfoW(t.host.c_str(), service.c_str(), &hints, &found); e != 0 || found == nullptr)
        return err(win::error_text(static_cast<unsigned long>(e ? e : WSAHOST_NOT_FOUND)));
    int last = 0;
    for (ADDRINFOW* a = found; a != nullptr && !c.socket.valid(); a = a->ai_next) {
        Socket s(socket(a->ai_family, a->ai_socktype, a->ai_protocol));
        if (!s.valid()) {
            last = WSAGetLastError();
            continue;
        }
        if (connect(s.get(), a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0) c.socket = std::move(s);
        else last = WSAGetLastError();
    }
    FreeAddrInfoW(found);
    if (!c.socket.valid()) return err(win::error_text(static_cast<unsigned long>(last)));
    const std::string request = plain_request(t);
    for (size_t sent = 0; sent < request.size();) {
        int n = send(c.socket.get(), request.data() + sent, static_cast<int>(request.size() - sent), 0);
        if (n <= 0) return socket_error();
        sent += static_cast<size_t>(n);
    }
    for (;;) {
        int state;
        while ((state = vxh_find_head(reinterpret_cast<const unsigned char*>(c.received.data()), c.received.size(),
                                      &c.head_end)) == VXH_MORE) {
            int got = receive(c.socket.get(), c.received);
            if (got < 0) return socket_error();
            if (got == 0) return malformed();  // the connection ended before the head did
        }
        if (state == VXH_BROKEN) return malformed();
        if (vxh_read_head(reinterpret_cast<const unsigned char*>(c.received.data()), c.head_end, &c.head) != VXH_DONE)
            return malformed();
        if (!vxh_interim(&c.head)) break;
        c.received.erase(0, c.head_end);  // an interim answer: the final one follows it
    }
    Head head;
    head.status = static_cast<DWORD>(c.head.status);
    head.type = text_of(c.head.type, c.head.type_length);
    head.encoding = text_of(c.head.encoding, c.head.encoding_length);
    head.location = text_of(c.head.location, c.head.location_length);
    return head;
}

// ---- https, through WinHTTP

// One GET of one address, up to the response's head: the connection and the request, open.
struct Exchange {
    InternetHandle connection{nullptr};
    InternetHandle request{nullptr};
};

Result<Head, std::string> open_secure(Exchange& exchange, HINTERNET session, const Target& t,
                                      Clock::time_point deadline) {
    exchange.connection = InternetHandle(WinHttpConnect(session, t.host.c_str(), t.port, 0));
    if (!exchange.connection) return last_error();
    exchange.request = InternetHandle(WinHttpOpenRequest(exchange.connection.get(), L"GET", t.path.c_str(), nullptr,
                                                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                         WINHTTP_FLAG_SECURE));
    HINTERNET request = exchange.request.get();
    if (request == nullptr) return last_error();
    const int left = static_cast<int>(ms_left(deadline));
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
    Head head;
    DWORD status_bytes = sizeof head.status;
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                             &head.status, &status_bytes, WINHTTP_NO_HEADER_INDEX))
        return last_error();
    auto narrowed = [&](DWORD which) -> std::optional<std::string> {
        std::optional<std::wstring> value = header(request, which);
        if (!value) return std::nullopt;
        return win::narrow(*value);
    };
    head.type = narrowed(WINHTTP_QUERY_CONTENT_TYPE);
    head.encoding = narrowed(WINHTTP_QUERY_CONTENT_ENCODING);
    head.location = narrowed(WINHTTP_QUERY_LOCATION);
    return head;
}

// The body, up to the cap: whole as its framing says, or an error.
HostStatus plain_body(Connection& c, FetchBody& decoder) {
    vxh_body framing;
    vxh_body_start(&framing, &c.head);
    std::string piece = c.received.substr(c.head_end);
    for (;;) {
        vxh_u64 taken = 0;
        const int state =
            vxh_body_take(&framing, reinterpret_cast<unsigned char*>(piece.data()), piece.size(), &taken);
        if (state == VXH_BROKEN) return malformed();
        if (!decoder.add(piece.data(), static_cast<size_t>(taken))) return err(std::string(kBrokenCodingText));
        if (state == VXH_DONE || decoder.full()) return std::monostate{};
        piece.clear();
        const int got = receive(c.socket.get(), piece);
        if (got < 0) return socket_error();
        if (got == 0) {
            if (vxh_body_end(&framing) != VXH_DONE) return malformed();  // the connection ended too soon
            return std::monostate{};
        }
    }
}

// The body, read until its end, the cap or the deadline for the whole exchange. Only what has arrived
// is asked for: a read of more may wait for all of it, however slowly it comes. A body shorter than
// its Content-Length says is refused, and one that is longer is cut there.
HostStatus secure_body(HINTERNET request, FetchBody& decoder, Clock::time_point deadline) {
    vxh_i64 declared = -1;
    if (!header(request, WINHTTP_QUERY_TRANSFER_ENCODING)) {
        if (std::optional<std::wstring> length = header(request, WINHTTP_QUERY_CONTENT_LENGTH)) {
            const std::string text = win::narrow(*length);
            declared = vxh_content_length(reinterpret_cast<const unsigned char*>(text.data()), text.size());
            if (declared == -2) return malformed();
        }
    }
    uint64_t read = 0;
    char buffer[kReadBytes];
    while (!decoder.full() && (declared < 0 || read < static_cast<uint64_t>(declared))) {
        if (Clock::now() >= deadline) return err(win::error_text(ERROR_WINHTTP_TIMEOUT));
        DWORD wait = ms_left(deadline);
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
    if (!decoder.full() && declared >= 0 && read < static_cast<uint64_t>(declared)) return malformed();
    return std::monostate{};
}

int coding_of(const std::optional<std::string>& encoding) {
    if (!encoding) return VXH_IDENTITY;
    return vxh_coding(reinterpret_cast<const unsigned char*>(encoding->data()), encoding->size());
}

// The whole fetch, redirects and all, on the thread that runs it.
Result<FetchResponse, std::string> fetch(const std::string& url, Clock::time_point deadline) {
    InternetHandle session(nullptr);  // opened for the first https address
    std::string address = url;
    for (long redirects = 0;; ++redirects) {
        Result<Target, std::string> target = target_of(address);
        if (!target.ok()) return err(std::move(target).error());
        Connection plain;
        Exchange secure;
        Result<Head, std::string> head = err(std::string());
        if (target->secure) {
            if (!session) {
                // No proxy, whatever the system or the environment says.
                const std::wstring agent = win::widen(kUserAgent);
                session = InternetHandle(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                                     WINHTTP_NO_PROXY_BYPASS, 0));
                if (!session) return last_error();
            }
            head = open_secure(secure, session.get(), *target, deadline);
        } else {
            head = open_plain(plain, *target);
        }
        if (!head.ok()) return err(std::move(head).error());
        if (is_redirect(head->status) && head->location) {
            if (redirects == kMaxRedirects) return err(win::error_text(ERROR_WINHTTP_REDIRECT_FAILED));
            address = resolve_url(address, *head->location);
            continue;
        }
        FetchResponse response;
        response.status = static_cast<uint16_t>(std::min<DWORD>(head->status, 65535));
        if (head->type) response.content_type = *head->type;
        response.final_url = address;
        const int coding = coding_of(head->encoding);
        if (coding == VXH_UNKNOWN_CODING) return err(std::string(kUnknownCodingText));
        FetchBody decoder(&kZlib, coding);
        HostStatus body = target->secure ? secure_body(secure.request.get(), decoder, deadline) : plain_body(plain, decoder);
        if (!body.ok()) return err(std::move(body).error());
        if (!decoder.whole()) return err(std::string(kCutCodingText));
        response.body = decoder.take();
        return response;
    }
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
