// Integers at the edges, written as a program writes them, with the values the program gets: the
// operands of the tests that hold the fast paths of operators to the general operations.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "value/value.h"

namespace vexlor::test {

struct NumberOperand {
    std::string source;
    Value value;
};

// The ends of the integers and one past them, both sides of 2^53 (where floats stop counting every
// integer), small ones, and one whose square just overflows.
inline std::vector<NumberOperand> boundary_integers() {
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t k2p53 = int64_t{1} << 53;
    std::vector<NumberOperand> out;
    for (int64_t n : {kMin, kMin + 1, -k2p53 - 1, int64_t{-7}, int64_t{-1}, int64_t{0}, int64_t{1}, int64_t{2},
                      int64_t{3037000500}, k2p53 - 1, k2p53 + 1, kMax}) {
        // The smallest integer has no literal of its own: it is made by subtracting.
        std::string s = n == kMin ? "(-9223372036854775807 - 1)" : n < 0 ? "(" + std::to_string(n) + ")" : std::to_string(n);
        out.push_back({s, Value::integer(n)});
    }
    return out;
}

}  // namespace vexlor::test
