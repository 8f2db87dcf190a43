// Division of integers by constants as a multiplication: the multiplier and shift the lowering uses give
// the truncating quotient of every dividend, the ends of the integers and the multiples of the divisor
// and their neighbours included.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

#include "x64/codegen.h"

using namespace vexlor::native;

namespace {

// The instructions the lowering emits, step by step.
int64_t quotient(int64_t n, const DivisionMagic& m) {
    auto q = static_cast<int64_t>((static_cast<__int128>(m.multiplier) * n) >> 64);
    if (m.multiplier < 0) q += n;
    q >>= m.shift;
    return q + static_cast<int64_t>(static_cast<uint64_t>(q) >> 63);
}

TEST(DivisionByConstants, TheMultiplicationGivesTheTruncatingQuotient) {
    const int64_t min = std::numeric_limits<int64_t>::min(), max = std::numeric_limits<int64_t>::max();
    std::mt19937_64 random(17);
    for (int64_t d : {int64_t{2}, int64_t{3}, int64_t{5}, int64_t{6}, int64_t{7}, int64_t{10}, int64_t{641},
                      int64_t{1000}, int64_t{1024}, int64_t{1000003}, int64_t{6700417}, int64_t{2147483647}}) {
        const DivisionMagic m = division_magic(d);
        std::vector<int64_t> dividends = {min, min + 1, max, max - 1, -1, 0, 1, d, -d, d - 1, 1 - d};
        for (int k = 0; k < 20000; ++k) {
            const auto n = static_cast<int64_t>(random());
            dividends.push_back(n);
            dividends.push_back(n / d * d);  // a multiple and its neighbours
            dividends.push_back(n / d * d + 1);
            dividends.push_back(n / d * d - 1);
            dividends.push_back(static_cast<int64_t>(random() % 100000) - 50000);
        }
        for (int64_t n : dividends) ASSERT_EQ(quotient(n, m), n / d) << n << " / " << d;
    }
}

}  // namespace
