// One fetch as the hosts on Linux and on Windows make it: the addresses on the way (redirects are
// followed here, one at a time, so that each address is checked to be http or https, and the address
// of the last answer is known), the requests made of them and the answers read, all by the rules that
// the executables' own runtime shares (os/http_framing.h). What a host brings is the connection: it
// connects, sends and receives, and the answer is read from what it receives.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host.h"
#include "os/http_body.h"
#include "os/http_framing.h"
#include "result.h"

namespace vexlor::os {

using FetchClock = std::chrono::steady_clock;

// Milliseconds left until the deadline: at least 1, at most the whole time a fetch may take.
long ms_left(FetchClock::time_point deadline);

// The head of one answer: what a fetch reads of it.
struct AnswerHead {
    unsigned status = 0;
    std::optional<std::string> type, location;
    int coding = VXH_IDENTITY;  // vxh_coding
};

// One request and the answer to it.
class Exchange {
public:
    virtual ~Exchange() = default;
    // Sends the request for the target and reads the head of the final answer.
    virtual Result<AnswerHead, std::string> open(const vxh_address& target) = 0;
    // Reads the body until its end, or until `body` is full: an error when the body does not come whole.
    virtual HostStatus read_body(FetchBody& body) = 0;
};

// An exchange over a connection of bytes, whose answer is read by os/http_framing.h.
class FramedExchange : public Exchange {
public:
    explicit FramedExchange(FetchClock::time_point deadline) : deadline_(deadline) {}
    Result<AnswerHead, std::string> open(const vxh_address& target) final;
    HostStatus read_body(FetchBody& body) final;

protected:
    // Connects to the target's host and port (with TLS for https), by the deadline.
    virtual HostStatus connect(const vxh_address& target) = 0;
    // Sends all the bytes, by the deadline.
    virtual HostStatus send_all(const unsigned char* data, size_t size) = 0;
    // Reads what the connection gives next, at most `room` bytes: the count, 0 at its end, -1 when it
    // failed or the deadline has passed.
    virtual long long receive(unsigned char* into, size_t room) = 0;

    const FetchClock::time_point deadline_;

private:
    static vxh_i64 receive_for_reader(void* self, unsigned char* into, vxh_u64 room);

    std::vector<unsigned char> buffer_;
    vxh_reader reader_{};
};

// Makes the exchange for one target, or says why none can be had.
using ExchangeMaker = std::function<Result<std::unique_ptr<Exchange>, std::string>(const vxh_address& target)>;
// The zlib functions, for a body in a content coding; asked for only when one comes.
using ZlibGetter = std::function<Result<const vxz_zlib*, std::string>()>;

// The whole fetch of the address, redirects and all, every exchange made by `make`.
Result<FetchResponse, std::string> fetch_through(const std::string& url, const ExchangeMaker& make,
                                                 const ZlibGetter& zlib);

}  // namespace vexlor::os
