// The runtime's number texts, compiled for this machine, against the core's display, JSON writer and noise
// rounding: a table of the edge cases, then many random floats of every magnitude.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "runtime/ops.h"
#include "value/display.h"
#include "value/json.h"

extern "C" {
#include "numfmt.h"
}

namespace {

std::string native_text(double x) {
    char buf[VX_NUMBER_TEXT_MAX];
    return std::string(buf, vx_format_number(x, buf));
}

std::string native_json(double x) {
    char buf[VX_NUMBER_TEXT_MAX];
    return std::string(buf, vx_format_json_number(x, buf));
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The display text and the JSON text of a spread of floats, each as the core writes it: both come from
// the shortest digits that read back as the float, the display from 1e16 on, the JSON text always.
TEST(NumberTexts, DisplayAndJsonTextsMatchTheCore) {
    struct Case {
        double x;
        const char* display;
        const char* json;  // none for the floats a JSON text cannot hold
    };
    const double max = std::numeric_limits<double>::max();
    const double infinity = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {0.0, "0", "0.0"},
        {-0.0, "0", "-0.0"},
        {5e-324, "0", "5e-324"},
        {-5e-324, "0", "-5e-324"},
        {0x3p-1074, "0", "1.5e-323"},
        {1e-320, "0", "1e-320"},
        {2.2250738585072009e-308, "0", "2.225073858507201e-308"},  // the largest subnormal float
        {0x1p-1022, "0", "2.2250738585072014e-308"},
        {0x1p-1000, "0", "9.332636185032189e-302"},
        {1e-300, "0", "1e-300"},
        {1e-11, "0", "1e-11"},
        {-1e-11, "0", "-1e-11"},
        {0.00000000005, "0.0000000001", "5e-11"},  // near one half of the last place: the float's exact value decides
        {4.9406564584124654e-10, "0.0000000005", "4.940656458412466e-10"},
        {-1.5e-7, "-0.00000015", "-1.5e-7"},
        {1e-5 * 0.9999999999999999, "0.00001", "9.999999999999999e-6"},
        {0.00001, "0.00001", "0.00001"},
        {0.00009999999999999999, "0.0001", "0.00009999999999999999"},
        {0.1, "0.1", "0.1"},
        {0.1 + 0.2, "0.3", "0.30000000000000004"},
        {1.0 / 3, "0.3333333333", "0.3333333333333333"},
        {2.0 / 3, "0.6666666667", "0.6666666666666666"},
        {1.0, "1", "1.0"},
        {2.0, "2", "2.0"},
        {2.5, "2.5", "2.5"},
        {3.14159265358979, "3.1415926536", "3.14159265358979"},
        {10.0, "10", "10.0"},
        {-1234.5, "-1234.5", "-1234.5"},
        {123456789012345.678, "123456789012345.671875", "123456789012345.67"},  // the float's exact digits
        // Halfway between the two seventeen-digit texts: the one with the even last digit.
        {1125899906842624.25, "1125899906842624.25", "1125899906842624.2"},
        {1125899906842624.75, "1125899906842624.75", "1125899906842624.8"},
        {1e15, "1000000000000000", "1000000000000000.0"},
        {9007199254740992.0, "9007199254740992", "9007199254740992.0"},
        {9007199254740994.0, "9007199254740994", "9007199254740994.0"},
        {9999999999999998.0, "9999999999999998", "9999999999999998.0"},
        {1e16, "1e16", "1e16"},
        {1e17, "1e17", "1e17"},
        {123456789012345678.0, "1.2345678901234568e17", "1.2345678901234568e17"},
        // Powers of two: the float below lies half as far as the one above, and a text nearer to it
        // would read back as that float.
        {0x1p56, "7.205759403792794e16", "7.205759403792794e16"},
        {0x1p60, "1.152921504606847e18", "1.152921504606847e18"},
        {0x1p63, "9.223372036854776e18", "9.223372036854776e18"},
        {0x1p64, "1.8446744073709552e19", "1.8446744073709552e19"},
        {0x1p100, "1.2676506002282294e30", "1.2676506002282294e30"},
        {1e21, "1e21", "1e21"},
        {1e22, "1e22", "1e22"},
        {1e23, "1e23", "1e23"},  // its shortest digits are 9s that round up
        {3.14e100, "3.14e100", "3.14e100"},
        {1e300, "1e300", "1e300"},
        {-1e300, "-1e300", "-1e300"},
        {max, "1.7976931348623157e308", "1.7976931348623157e308"},
        {-max, "-1.7976931348623157e308", "-1.7976931348623157e308"},
        {std::nan(""), "NaN", nullptr},
        {infinity, "\u221E", nullptr},
        {-infinity, "-\u221E", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(native_text(c.x), c.display) << std::hexfloat << c.x;
        EXPECT_EQ(native_text(c.x), vexlor::format_number(c.x)) << std::hexfloat << c.x;
        if (c.json) {
            EXPECT_EQ(native_json(c.x), c.json) << std::hexfloat << c.x;
            EXPECT_EQ(native_json(c.x), vexlor::json_float_text(c.x)) << std::hexfloat << c.x;
        }
    }
}

TEST(NumberTexts, Integers) {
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

TEST(NumberTexts, JsonTextsOfRandomFloatsMatchTheCore) {
    std::mt19937_64 random(20240533);
    for (int i = 0; i < 300000; ++i) {
        double x;
        switch (i % 4) {
            case 0: {  // any finite bit pattern
                uint64_t bits = random();
                if (((bits >> 52) & 0x7FF) == 0x7FF) bits ^= uint64_t{1} << 62;
                std::memcpy(&x, &bits, 8);
                break;
            }
            case 1: x = std::ldexp(1.0, static_cast<int>(random() % 2098) - 1074); break;  // powers of two
            case 2: x = static_cast<double>(static_cast<int64_t>(random() % 2000001) - 1000000) / 1000.0; break;
            default: x = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 2090) - 1127); break;
        }
        ASSERT_EQ(native_json(x), vexlor::json_float_text(x)) << std::hexfloat << x;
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
