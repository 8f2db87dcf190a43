// The source text of the runtime library written in the language (runtime/lib.vx), as the build
// carries it.
#pragma once

#include <cstdint>
#include <span>

namespace vexlor::native {

std::span<const uint8_t> runtime_library_source();

}  // namespace vexlor::native
