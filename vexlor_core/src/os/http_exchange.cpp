/*
 * Runs a fetch across redirects. Each pass parses and checks the address, asks the maker for an
 * Exchange and opens it to read the answer head. A redirect status with a non-empty Location
 * restarts the loop at the resolved address. Otherwise the body is read through a FetchBody, with
 * the zlib functions loaded only for a coded body, and it is returned with the last address.
 * FramedExchange builds open and read_body on its subclass's connect, send_all and receive, and
 * open must come before read_body.
 */
#include "os/http_exchange.h"

#include <algorithm>

#include "os/http.h"
#include "runtime/page_props.h"

namespace vexlor::os {

namespace {

const unsigned char* bytes_of(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// A null pointer means the header was absent, which is kept apart from a header with an empty
// value.
std::optional<std::string> text_of(const unsigned char* value, vxh_u64 length) {
    if (value == nullptr) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(value), length);
}

// A status that sends the client on to the address in the Location header.
bool is_redirect(unsigned status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Maps the result of parsing an address to the text a fetch reports; any other kind gets the
// malformed text.
const char* address_problem(int kind) {
    switch (kind) {
        case VXH_NOT_WEB: return "Only addresses of the web (http and https) are fetched";
        case VXH_CREDENTIALS: return kFetchCredentialsRefused.data();
        default: return "The address is malformed";
    }
}

constexpr const char* kBrokenAnswer = "The server's answer could not be read";

}  // namespace

// duration_cast truncates, so 0.9 ms left counts as 0 and is raised to 1; the clamp runs in long
// long before the narrowing.
long ms_left(FetchClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - FetchClock::now()).count();
    return static_cast<long>(std::clamp<long long>(left, 1, kFetchTimeoutSeconds * 1000));
}

// The reader holds only an opaque pointer, and this calls back into the subclass's receive with
// it.
vxh_i64 FramedExchange::receive_for_reader(void* self, unsigned char* into, vxh_u64 room) {
    return static_cast<FramedExchange*>(self)->receive(into, static_cast<size_t>(room));
}

Result<AnswerHead, std::string> FramedExchange::open(const vxh_address& target) {
    if (HostStatus connected = connect(target); !connected.ok()) return err(std::move(connected).error());
    // Sized by vxh_request_size, then cut to the count that vxh_write_request returns.
    std::vector<unsigned char> request(static_cast<size_t>(vxh_request_size(&target)));
    request.resize(static_cast<size_t>(vxh_write_request(&target, request.data())));
    if (HostStatus sent = send_all(request.data(), request.size()); !sent.ok()) return err(std::move(sent).error());
    buffer_.resize(VXH_BUFFER);
    vxh_reader_start(&reader_, receive_for_reader, this, buffer_.data());
    if (vxh_read_answer_head(&reader_) != VXH_DONE) return err(std::string(kBrokenAnswer));
    AnswerHead head;
    head.status = static_cast<unsigned>(reader_.head.status);
    head.type = text_of(reader_.head.type, reader_.head.type_length);
    head.location = text_of(reader_.head.location, reader_.head.location_length);
    head.coding = reader_.head.coding;
    return head;
}

// Each chunk goes to the body, even the one that comes with the final state. The loop then stops
// at the end or once the cap is reached, leaving the rest unread.
HostStatus FramedExchange::read_body(FetchBody& body) {
    for (;;) {
        unsigned char* data = nullptr;
        vxh_u64 n = 0;
        const int state = vxh_read_body(&reader_, &data, &n);
        if (state == VXH_BROKEN) return err(std::string(kBrokenAnswer));
        if (!body.add(reinterpret_cast<const char*>(data), static_cast<size_t>(n)))
            return err(std::string(kBrokenCodingText));
        if (state == VXH_DONE || body.full()) return std::monostate{};
    }
}

Result<FetchResponse, std::string> fetch_through(const std::string& url, const ExchangeMaker& make,
                                                 const ZlibGetter& zlib) {
    // address follows each hop and becomes final_url, so the response names the place the page
    // came from.
    std::string address = url;
    for (long redirects = 0;; ++redirects) {
        vxh_address target;
        // A name and password are the program's own mistake only in the address it asked for; one in
        // the address a server redirected to is the server's.
        if (int kind = vxh_read_address(bytes_of(address), address.size(), &target); kind != VXH_ADDRESS_OK)
            return err(std::string(address_problem(kind == VXH_CREDENTIALS && redirects > 0 ? VXH_BAD_ADDRESS : kind)));
        Result<std::unique_ptr<Exchange>, std::string> made = make(target);
        if (!made) return err(std::move(made).error());
        Exchange& exchange = **made;
        Result<AnswerHead, std::string> head = exchange.open(target);
        if (!head) return err(std::move(head).error());
        // Read by our own reader, which refuses it, or by the system's (WinHTTP), which may not.
        if (!vxh_status_known(head->status)) return err(std::string(kBrokenAnswer));
        // An empty Location names no other address: the answer is the page, as one without any.
        if (is_redirect(head->status) && head->location && !head->location->empty()) {
            // redirects counts those already followed, so exactly kMaxRedirects are allowed and
            // the next one fails.
            if (redirects == kMaxRedirects) return err(std::string("The answers redirected too many times"));
            // The Location is resolved against the current address, and the next pass parses and
            // checks the result like the first.
            std::string next = resolve_url(address, *head->location);
            address = std::move(next);
            continue;
        }
        // Refused before any body byte is read.
        if (head->coding == VXH_UNKNOWN_CODING) return err(std::string(kUnknownCodingText));
        const vxz_zlib* functions = nullptr;
        if (head->coding != VXH_IDENTITY) {
            Result<const vxz_zlib*, std::string> loaded = zlib();
            if (!loaded) return err(std::move(loaded).error());
            functions = *loaded;
        }
        FetchBody body(functions, head->coding);
        if (HostStatus read = exchange.read_body(body); !read.ok()) return err(std::move(read).error());
        if (!body.whole()) return err(std::string(kCutCodingText));
        FetchResponse response;
        // A status above 65535 is held at 65535 rather than wrapped when narrowed to uint16_t.
        response.status = static_cast<uint16_t>(std::min(head->status, 65535u));
        if (head->type) response.content_type = *head->type;
        response.final_url = address;
        response.body = body.take();
        return response;
    }
}

}  // namespace vexlor::os
