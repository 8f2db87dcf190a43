// The message and source language.
#pragma once

#include <cstdint>

namespace vexlor {

enum class Lang : uint8_t { Ja = 0, En = 1 };

}  // namespace vexlor
