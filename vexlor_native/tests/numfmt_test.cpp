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

// Floats of the kinds arithmetic makes, by the million: sums, products and quotients of short decimals,
// values a hair from a ten-place half, around 2^19 where rounding stops changing anything, tiny and
// subnormal values, and any bit pattern. The rounding equals the core's bit for bit, and the core's
// equals writing ten places and reading them back.
TEST(NumberTexts, NoiseRoundingOfMillionsOfFloatsMatchesTheCore) {
    std::mt19937_64 random(91);
    auto decimal = [&] {
        const double digits = static_cast<double>(static_cast<int64_t>(random() % 2000001) - 1000000);
        return digits / std::pow(10.0, static_cast<double>(random() % 9));
    };
    for (int i = 0; i < 4000000; ++i) {
        double x = 0;
        switch (i % 8) {
            case 0: x = decimal() + decimal(); break;
            case 1: x = decimal() * decimal(); break;
            case 2: {
                const double d = decimal();
                x = decimal() / (d == 0 ? 3.0 : d);
                break;
            }
            case 3: {  // next to (k + 1/2) / 10^10, or exactly on it: an odd number of 2048ths
                const double half = (static_cast<double>(random() % 100000000000ull) + 0.5) / 1e10;
                x = std::nextafter(half, (random() & 1) ? 1e300 : -1e300);
                if (random() % 3 == 0) x = static_cast<double>((random() % (1u << 30)) | 1) / 2048;
                break;
            }
            case 4: x = std::nextafter(524288.0, 0.0) - static_cast<double>(random() % 1000) * 0x1p-33; break;
            case 5: x = std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 1100)); break;
            case 6: {
                const uint64_t bits = random();
                std::memcpy(&x, &bits, 8);
                break;
            }
            default: x = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 60) - 53); break;
        }
        if (random() & 1) x = -x;
        const double got = vx_trim_float_noise(x);
        ASSERT_TRUE(same_bits(got, vexlor::trim_float_noise(x))) << std::hexfloat << x;
        if (i % 16 == 0) {
            ASSERT_TRUE(same_bits(got, vexlor::trim_float_noise_by_text(x))) << std::hexfloat << x;
        }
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
