// The runtime's number texts, compiled for this machine, against the core's display and noise rounding:
// a table of the edge cases, then many random floats of every magnitude.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "runtime/ops.h"
#include "value/display.h"

extern "C" {
#include "numfmt.h"
}

namespace {

std::string native_text(double x) {
    char buf[VX_NUMBER_TEXT_MAX];
    return std::string(buf, vx_format_number(x, buf));
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(NumberTexts, EdgeCases) {
    struct Case {
        double x;
        const char* text;
    };
    const double max = std::numeric_limits<double>::max();
    const Case cases[] = {
        {1.0 / 3, "0.3333333333"},
        {2.0 / 3, "0.6666666667"},
        {9223372036854775808.0, "9.223372036854776e18"},
        {1e16, "1e16"},
        {1152921504606846976.0, "1.152921504606847e18"},
        {max, "1.7976931348623157e308"},
        {0.1 + 0.2, "0.3"},
        {-0.0, "0"},
        {std::nan(""), "NaN"},
        {std::numeric_limits<double>::infinity(), "\u221E"},
        {-std::numeric_limits<double>::infinity(), "-\u221E"},
        {2.5, "2.5"},
        {-1e-11, "0"},
        {0.00000000005, ""},  // near one half of the last place: the float's exact value decides
        {9999999999999998.0, "9999999999999998"},
        {-1234.5, "-1234.5"},
        {5e-324, "0"},
        {4.9406564584124654e-10, "0.0000000005"},
        {123456789012345.678, "123456789012345.671875"},  // the float's exact digits, not the source's
    };
    // An empty text: the core's display alone decides.
    for (const Case& c : cases) {
        EXPECT_EQ(native_text(c.x), vexlor::format_number(c.x)) << c.x;
        if (*c.text) {
            EXPECT_EQ(native_text(c.x), c.text) << c.x;
        }
    }
    char buf[VX_NUMBER_TEXT_MAX];
    for (int64_t n : {int64_t{0}, int64_t{-1}, int64_t{42}, INT64_MIN, INT64_MAX})
        EXPECT_EQ(std::string(buf, vx_format_integer(static_cast<long long>(n), buf)), vexlor::format_integer(n));
}

TEST(NumberTexts, RandomFloatsMatchTheCore) {
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 200000; ++i) {
        double x;
        switch (i % 4) {
            case 0: {  // any bit pattern
                uint64_t bits = random();
                std::memcpy(&x, &bits, 8);
                break;
            }
            case 1: x = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 140) - 70); break;
            case 2: x = static_cast<double>(static_cast<int64_t>(random() % 2000001) - 1000000) / 1000.0; break;
            default: x = static_cast<double>(static_cast<int64_t>(random())) / static_cast<double>(1 + random() % 99991); break;
        }
        ASSERT_EQ(native_text(x), vexlor::format_number(x)) << std::hexfloat << x;
        ASSERT_TRUE(same_bits(vx_trim_float_noise(x), vexlor::trim_float_noise(x))) << std::hexfloat << x;
    }
}

TEST(NumberTexts, NoiseRounding) {
    EXPECT_EQ(vx_trim_float_noise(0.1 + 0.2), 0.3);
    EXPECT_EQ(vx_trim_float_noise(1e15), 1e15);  // from 1e15 on, unchanged
    EXPECT_TRUE(same_bits(vx_trim_float_noise(-1e-12), -0.0));
    EXPECT_TRUE(std::isnan(vx_trim_float_noise(std::nan(""))));
    EXPECT_EQ(vx_trim_float_noise(2.00000000004), 2.0);
}

}  // namespace
