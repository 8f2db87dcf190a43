// Deeply nested programs for the tests of the nesting bounds, each shape with n levels.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vexlor::test {

inline std::string repeated(std::string_view piece, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += piece;
    return out;
}

// say (((…1…))) with n pairs of brackets.
inline std::string brackets(size_t n) { return "say " + repeated("(", n) + "1" + repeated(")", n) + "\n"; }
// say (1 + (1 + (…1…))): each bracket also adds an operator.
inline std::string sums(size_t n) { return "say " + repeated("(1 + ", n) + "1" + repeated(")", n) + "\n"; }
// say [[…[1]…]]
inline std::string lists(size_t n) { return "say " + repeated("[", n) + "1" + repeated("]", n) + "\n"; }
// say 1 + 1 + … + 1 with n terms: a tree n - 1 levels high.
inline std::string long_sum(size_t n) { return "say 1" + repeated(" + 1", n - 1) + "\n"; }
// n blocks inside one another, alternately repeat and if, around one say.
inline std::string blocks(size_t n) {
    std::string out = "x = 1\n";
    for (size_t i = 0; i < n; ++i) out += i % 2 ? "if x == 1\n" : "repeat 1\n";
    out += "say x\n";
    return out + repeated("end\n", n);
}
// The same in the Japanese form.
inline std::string blocks_ja(size_t n) {
    std::string out = "x = 1\n";
    for (size_t i = 0; i < n; ++i) out += i % 2 ? "もし x が 1 なら\n" : "1回くりかえす\n";
    out += "x を表示\n";
    return out + repeated("おわり\n", n);
}

}  // namespace vexlor::test
