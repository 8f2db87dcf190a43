#include "value/power.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace vexlor {
namespace {

std::string hex_float(double x) {
    std::ostringstream s;
    s << std::hexfloat << x;
    return s.str();
}

// The float nearest to the exact power, ties to even, where the mathematics library is one unit off.
TEST(Power, IsTheNearestFloat) {
    struct Row {
        double x, y, want;
    };
    const Row rows[] = {
        {10, 23, 1e23},
        {10, 100, 1e100},
        {10, 308, 1e308},
        {10, -5, 1e-5},
        {3, 61, 1.271734748256486e29},
        {-430.7446, 6, 6387325520747057.0},
        {1.1, 200, 189905276.4604649},
        {0.1, 3, 0.0010000000000000002},
        {2, 0.5, 1.4142135623730951},
        {61520369089, 1.5, 15259081706251936.0},  // 248033^3: halfway between two floats, to the even one
        {248033, 3, 15259081706251936.0},
        {94906267, 2, 9007199515875288.0},  // 94906267^2 has 54 bits: halfway, to the even one
        {9, 1.5, 27},
        {0x1p-1074, 0.5, 0x1p-537},
        {0.5, 1074, 0x1p-1074},
        {0.5, 1075, 0},  // exactly half the smallest float: to the even neighbour, zero
        {2, 1024, std::numeric_limits<double>::infinity()},
        {1.0000000000000002, 4503599627370496, 2.718281828459045},  // (1 + 2^-52)^(2^52): e
    };
    for (const Row& r : rows) {
        EXPECT_EQ(std::bit_cast<uint64_t>(correctly_rounded_pow(r.x, r.y)), std::bit_cast<uint64_t>(r.want))
            << r.x << " ^ " << r.y << " gave " << hex_float(correctly_rounded_pow(r.x, r.y)) << ", not "
            << hex_float(r.want);
    }
}

// The special values are the C library's.
TEST(Power, SpecialValuesAreTheLibrarys) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const double values[] = {0.0, -0.0, inf, -inf, nan, 1.0, -1.0, 2.0, -2.0, 0.5, -0.5, 3.0, -3.0, 0.3, -7.5, 1e300};
    for (double x : values) {
        for (double y : values) {
            double want = std::pow(x, y), got = correctly_rounded_pow(x, y);
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got)) << x << " ^ " << y;
            } else if (want == 0 || std::isinf(want) || want == 1 || want == -1) {
                EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want)) << x << " ^ " << y;
            }
        }
    }
}

// Thousands of powers against the exact values that tools/gen_pow_cases.py worked out with fractions and
// with arbitrary precision: whole and fractional exponents, results halfway between two floats, below
// the normal range and beyond the largest float.
TEST(Power, MatchesTheExactValuesOfTheGeneratedTable) {
    std::ifstream in(VEXLOR_TEST_DATA "/pow_cases.txt");
    ASSERT_TRUE(in) << "pow_cases.txt is missing";
    std::string line;
    int cases = 0, wrong = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string xs, ys, rs;
        fields >> xs >> ys >> rs;
        double x = std::bit_cast<double>(std::stoull(xs, nullptr, 16));
        double y = std::bit_cast<double>(std::stoull(ys, nullptr, 16));
        double got = correctly_rounded_pow(x, y);
        ++cases;
        bool ok = rs == "nan" ? std::isnan(got) : std::bit_cast<uint64_t>(got) == std::stoull(rs, nullptr, 16);
        if (!ok && ++wrong <= 20) {
            ADD_FAILURE() << hex_float(x) << " ^ " << hex_float(y) << " gave " << hex_float(got) << ", not " << rs;
        }
    }
    EXPECT_GT(cases, 5000);
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace vexlor
