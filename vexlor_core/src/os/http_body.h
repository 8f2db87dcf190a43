// The body of an answer as a fetch keeps it, on Linux and on Windows alike: its content coding undone
// as it comes (os/http_inflate.h) and cut at kMaxFetchBodyBytes without an error.
#pragma once

#include <memory>
#include <string>

#include "host.h"
#include "os/http_inflate.h"

namespace vexlor::os {

class FetchBody {
public:
    // `coding` is VXH_IDENTITY, VXH_GZIP or VXH_DEFLATE (an answer in any other coding is refused
    // before its body is read); `zlib` may be null for VXH_IDENTITY.
    FetchBody(const vxz_zlib* zlib, int coding);
    ~FetchBody();
    FetchBody(const FetchBody&) = delete;
    FetchBody& operator=(const FetchBody&) = delete;

    // Takes the next bytes as they came over the wire; false when their coding is broken.
    bool add(const char* data, size_t size);
    // The cap is reached: the rest of the body is not wanted.
    bool full() const { return body_.size() >= kMaxFetchBodyBytes; }
    // At the end of the body: whether it came whole (not cut inside its compressed stream).
    bool whole() const { return vxz_finish(coded_.get()) == VXH_DONE; }
    std::string take() { return std::move(body_); }

private:
    static int put(void* sink, const unsigned char* bytes, vxh_u64 n);

    std::unique_ptr<vxz_body> coded_;
    std::string body_;
};

// What a fetch says of a body it refuses; Fetch shows none of them.
inline constexpr const char* kUnknownCodingText = "The answer came in a content coding that was not asked for";
inline constexpr const char* kBrokenCodingText = "The body could not be decompressed";
inline constexpr const char* kCutCodingText = "The body ended before its compressed stream did";

}  // namespace vexlor::os
