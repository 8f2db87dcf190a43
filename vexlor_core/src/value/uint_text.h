// Decimal text of an unsigned count (lengths, sizes, positions) for messages and data.
#pragma once

#include <cstdint>
#include <string>

namespace vexlor {

std::string uint_to_string(uint64_t n);

}  // namespace vexlor
