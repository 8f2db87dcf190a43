// The runtime's JSON number texts, compiled for this machine, against the core's JSON writer: the edge
// cases, then many floats of every magnitude, powers of two and subnormal ones among them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "value/json.h"

extern "C" {
#include "shortest.h"
}

namespace {

// The string takes exactly the count vx_format_json_number returns, so the buffer needs no
// terminating zero.
std::string native_json(double x) {
    char buf[VX_SHORTEST_TEXT_MAX];
    return std::string(buf, vx_format_json_number(x, buf));
}

TEST(JsonNumberTexts, EdgeCases) {
    struct Case {
        double x;
        const char* text;
    };
    const Case cases[] = {
        {3.14159265358979, "3.14159265358979"},
        {2.0, "2.0"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {1e-11, "1e-11"},
        {0.00001, "0.00001"},
        {-1.5e-7, "-1.5e-7"},
        {1e16, "1e16"},
        {9999999999999998.0, "9999999999999998.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e23, "1e23"},
        {5e-324, "5e-324"},
        {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
        {9007199254740992.0, "9007199254740992.0"},
        {0x1p-1022, "2.2250738585072014e-308"},
        {0x1p60, "1.152921504606847e18"},
    };
    // Each case is checked twice, against the written text and against the core's json_float_text,
    // so a change on either side shows here.
    for (const Case& c : cases) {
        // The hex form prints a failing value's exact bits, which a rounded decimal print could
        // hide.
        EXPECT_EQ(native_json(c.x), c.text) << std::hexfloat << c.x;
        EXPECT_EQ(native_json(c.x), vexlor::json_float_text(c.x)) << std::hexfloat << c.x;
    }
}

TEST(JsonNumberTexts, RandomFloatsMatchTheCore) {
    // A fixed seed gives the same 300000 values on every run; i % 4 cycles through the four
    // shapes.
    std::mt19937_64 random(20240533);
    for (int i = 0; i < 300000; ++i) {
        double x;
        switch (i % 4) {
            case 0: {  // any finite bit pattern
                uint64_t bits = random();
                // An exponent field of 0x7FF means infinity or NaN; flipping bit 62, its top bit,
                // turns it into 0x3FF, a finite value.
                if (((bits >> 52) & 0x7FF) == 0x7FF) bits ^= uint64_t{1} << 62;
                std::memcpy(&x, &bits, 8);
                break;
            }
            // 2098 exponents from -1074 to 1023: ldexp(1.0, -1074) is the smallest subnormal,
            // 2^1023 the largest power of two.
            case 1: x = std::ldexp(1.0, static_cast<int>(random() % 2098) - 1074); break;  // powers of two
            case 2: x = static_cast<double>(static_cast<int64_t>(random() % 2000001) - 1000000) / 1000.0; break;
            // A 53-bit integer scaled down as far as 2^-1127 falls below 2^-1074 and rounds to a
            // subnormal or zero.
            default: x = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 2090) - 1127); break;
        }
        // ASSERT stops at the first mismatch rather than reporting thousands.
        ASSERT_EQ(native_json(x), vexlor::json_float_text(x)) << std::hexfloat << x;
    }
}

}  // namespace
