// Web requests on Windows, through WinHTTP. WinHTTP hands the body over as the server sent it, so a
// gzip (or deflate) body is inflated here with zlib, and the cap applies to the inflated bytes.
// Redirects are followed here rather than by WinHTTP, so that every address on the way is checked
// to be http or https and the address of the last one is known. Linux has its own file; this one is
// compiled out there.
#ifdef _WIN32

#include <windows.h>
#include <winhttp.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "host/http.h"
#include "host/windows_text.h"
#include "runtime/page_props.h"

namespace vexlor::native {

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kTimeoutMs = static_cast<DWORD>(kFetchTimeoutSeconds * 1000);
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

std::wstring lower_ascii(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

// Collects the body up to the cap, inflating it on the way when the server compressed it.
class BodyDecoder {
public:
    enum class Coding { Identity, Gzip, Deflate };

    explicit BodyDecoder(Coding coding) : coding_(coding) {}
    BodyDecoder(const BodyDecoder&) = delete;
    BodyDecoder& operator=(const BodyDecoder&) = delete;
    ~BodyDecoder() {
        if (started_) inflateEnd(&stream_);
    }

    // Takes the next piece of the body as it came over the wire; false when it does not inflate.
    bool add(const char* data, size_t size) {
        if (coding_ == Coding::Identity) {
            body_.append(data, std::min(size, kMaxFetchBodyBytes - body_.size()));
            return true;
        }
        return inflate_piece(reinterpret_cast<const Bytef*>(data), size);
    }

    bool full() const { return body_.size() >= kMaxFetchBodyBytes; }
    std::string take() { return std::move(body_); }

private:
    // gzip (and the x-gzip spelling) has its own header; deflate is sent as zlib data by most servers
    // and as bare deflate data by some, so zlib's header is tried first and bare data after.
    bool start(int window_bits) {
        if (started_) inflateEnd(&stream_);
        stream_ = z_stream{};
        started_ = inflateInit2(&stream_, window_bits) == Z_OK;
        return started_;
    }

    bool inflate_piece(const Bytef* data, size_t size) {
        if (!started_ && !start(coding_ == Coding::Gzip ? 16 + MAX_WBITS : MAX_WBITS)) return false;
        Bytef out[kReadBytes];
        // A piece is at most kReadBytes long, so it fits zlib's 32-bit count.
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = static_cast<uInt>(size);
        while (stream_.avail_in > 0 && !full()) {
            if (ended_) {
                // Another gzip member after the first (the format allows several in a row).
                if (coding_ != Coding::Gzip || inflateReset(&stream_) != Z_OK) return true;
                ended_ = false;
            }
            stream_.next_out = out;
            stream_.avail_out = sizeof out;
            int status = inflate(&stream_, Z_NO_FLUSH);
            if (status == Z_DATA_ERROR && coding_ == Coding::Deflate && !produced_any_ && !tried_raw_) {
                tried_raw_ = true;
                const Bytef* again = data;
                if (!start(-MAX_WBITS)) return false;
                return inflate_piece(again, size);
            }
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return false;
            size_t made = sizeof out - stream_.avail_out;
            produced_any_ = produced_any_ || made > 0;
            body_.append(reinterpret_cast<const char*>(out), std::min(made, kMaxFetchBodyBytes - body_.size()));
            if (status == Z_STREAM_END) ended_ = true;
            if (status == Z_BUF_ERROR) break;
        }
        return true;
    }

    Coding coding_;
    z_stream stream_{};
    bool started_ = false;
    bool ended_ = false;
    bool produced_any_ = false;
    bool tried_raw_ = false;
    std::string body_;
};

BodyDecoder::Coding coding_of(const std::optional<std::wstring>& encoding) {
    if (!encoding) return BodyDecoder::Coding::Identity;
    std::wstring name = lower_ascii(*encoding);
    if (name == L"gzip" || name == L"x-gzip") return BodyDecoder::Coding::Gzip;
    if (name == L"deflate") return BodyDecoder::Coding::Deflate;
    return BodyDecoder::Coding::Identity;
}

// Milliseconds left until the deadline, at least 1 (0 would mean "no time-out" to WinHTTP).
DWORD ms_left(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<DWORD>(std::clamp<long long>(left, 1, kTimeoutMs));
}

// A status that sends the client on to the address in the Location header.
bool is_redirect(DWORD status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One GET of one address, up to the response's head: the connection and the request, open.
struct Exchange {
    InternetHandle connection{nullptr};
    InternetHandle request{nullptr};
};

Result<Exchange, std::string> open_exchange(HINTERNET session, const std::string& url, Clock::time_point deadline) {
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
    std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
    target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (target.empty()) target = L"/";

    Exchange exchange;
    exchange.connection = InternetHandle(WinHttpConnect(session, host.c_str(), parts.nPort, 0));
    if (!exchange.connection) return last_error();
    DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    exchange.request = InternetHandle(WinHttpOpenRequest(exchange.connection.get(), L"GET", target.c_str(), nullptr,
                                                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    HINTERNET request = exchange.request.get();
    if (request == nullptr) return last_error();
    const int left = static_cast<int>(ms_left(deadline));
    WinHttpSetTimeouts(request, left, left, left, left);
    // Redirects are followed below, one at a time, so that each new address is checked.
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
    if (!WinHttpAddRequestHeaders(request, L"Accept-Encoding: gzip", static_cast<DWORD>(-1), WINHTTP_ADDREQ_FLAG_ADD))
        return last_error();
    if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
        return last_error();
    if (!WinHttpReceiveResponse(request, nullptr)) return last_error();
    return exchange;
}

}  // namespace

Result<FetchResponse, std::string> http_get(const std::string& url) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(kFetchTimeoutSeconds);
    // No proxy, whatever the system or the environment says.
    const std::wstring agent = win::widen(kUserAgent);
    InternetHandle session(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                       WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return last_error();

    std::string address = url;
    for (long redirects = 0;; ++redirects) {
        Result<Exchange, std::string> opened = open_exchange(session.get(), address, deadline);
        if (!opened.ok()) return err(std::move(opened).error());
        HINTERNET request = opened->request.get();
        DWORD status = 0;
        DWORD status_bytes = sizeof status;
        if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_bytes, WINHTTP_NO_HEADER_INDEX))
            return last_error();
        if (is_redirect(status)) {
            if (std::optional<std::wstring> location = header(request, WINHTTP_QUERY_LOCATION)) {
                if (redirects == kMaxRedirects) return err(win::error_text(ERROR_WINHTTP_REDIRECT_FAILED));
                address = resolve_url(address, win::narrow(*location));
                continue;
            }
        }

        FetchResponse response;
        response.status = static_cast<uint16_t>(std::min<DWORD>(status, 65535));
        if (std::optional<std::wstring> type = header(request, WINHTTP_QUERY_CONTENT_TYPE))
            response.content_type = win::narrow(*type);
        response.final_url = address;

        // The body, read until its end, the cap or the deadline for the whole exchange. Only what has
        // arrived is asked for: a read of more may wait for all of it, however slowly it comes.
        BodyDecoder decoder(coding_of(header(request, WINHTTP_QUERY_CONTENT_ENCODING)));
        char buffer[kReadBytes];
        while (!decoder.full()) {
            if (Clock::now() >= deadline) return err(win::error_text(ERROR_WINHTTP_TIMEOUT));
            DWORD wait = ms_left(deadline);
            WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_TIMEOUT, &wait, sizeof wait);
            DWORD available = 0;
            if (!WinHttpQueryDataAvailable(request, &available)) return last_error();
            if (available == 0) break;
            DWORD got = 0;
            if (!WinHttpReadData(request, buffer, std::min<DWORD>(available, sizeof buffer), &got)) return last_error();
            if (got == 0) break;
            if (!decoder.add(buffer, got)) return err(std::string("The body could not be decompressed"));
        }
        response.body = decoder.take();
        return response;
    }
}

Result<FetchResponse, std::string> http_get_trusting(const std::string&, const std::string&) {
    // WinHTTP trusts the system's certificate store only; the tests that bring their own certificate
    // run on Linux.
    return err(std::string("a certificate file of its own cannot be trusted on Windows"));
}

}  // namespace vexlor::native

#endif  // _WIN32
