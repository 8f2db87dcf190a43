/*
 * Bytes from the wire go to the decoder, which hands its output back through put to fill body_ up
 * to the cap.
 */
#include "os/http_body.h"

#include <algorithm>

namespace vexlor::os {

FetchBody::FetchBody(const vxz_zlib* zlib, int coding) : coded_(std::make_unique<vxz_body>()) {
    vxz_start(coded_.get(), zlib, coding);
}

FetchBody::~FetchBody() { vxz_free(coded_.get()); }

int FetchBody::put(void* sink, const unsigned char* bytes, vxh_u64 n) {
    auto* self = static_cast<FetchBody*>(sink);
    // Bytes past the cap are dropped without an error, and room never wraps because body_ never
    // grows past the cap.
    const size_t room = kMaxFetchBodyBytes - self->body_.size();
    self->body_.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(std::min<vxh_u64>(n, room)));
    return !self->full();
}

bool FetchBody::add(const char* data, size_t size) {
    return vxz_add(coded_.get(), reinterpret_cast<const unsigned char*>(data), size, put, this) != VXH_BROKEN;
}

}  // namespace vexlor::os
