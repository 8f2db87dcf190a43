// A source position: line and columns counted in code points from 1; col_end is one past the last character.
#pragma once

#include <cstdint>

namespace vexlor {

struct Span {
    uint64_t line = 0;
    uint64_t col_start = 0;
    uint64_t col_end = 0;

    friend bool operator==(const Span&, const Span&) = default;
};

}  // namespace vexlor
