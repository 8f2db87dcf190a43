// The operators' fast paths against the general path: every answer a fast path gives must be the
// general path's answer, bit for bit, over the values where arithmetic goes wrong first. And the
// arithmetic ten-decimal rounding against its text form, on millions of values.
//
// VEXLOR_TRIM_VALUES=N sets how many random values the rounding sweep compares (default 3,000,000).
#include "runtime/ops.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "compile/bytecode.h"
#include "vm_test_support.h"

namespace vexlor {
namespace {

using namespace test;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t k2p53 = int64_t{1} << 53;

// The kind and the exact payload, so that 0.0 and -0.0, or 3 and 3.0, never pass for each other.
std::string exact(const Value& v) {
    switch (v.kind()) {
        case ValueKind::Int: return "int " + std::to_string(v.as_int());
        case ValueKind::Float: return "float bits " + std::to_string(std::bit_cast<uint64_t>(v.as_float()));
        case ValueKind::Bool: return v.as_bool() ? "yes" : "no";
        default: return shown(v);
    }
}

std::string exact(const BuiltinOutcome& o) { return o.is_done() ? exact(o.value()) : shown(o); }

const std::vector<int64_t>& boundary_integers() {
    static const std::vector<int64_t> v = {kMin, kMin + 1, -k2p53 - 1, -k2p53, -1000, -7, -2, -1, 0, 1, 2, 3, 7,
                                           1000, 3037000499, 3037000500, k2p53 - 1, k2p53, k2p53 + 1, kMax - 1, kMax};
    return v;
}

const std::vector<double>& boundary_floats() {
    static const std::vector<double> v = {0.0, -0.0, kNaN, kInf, -kInf, 0.1, 0.2, 0.5, -0.5, 1.5, 2.5, -7.5, 1e-10,
                                          5e-11, 1.0 / 2048, 0x1p19, -0x1p19, 1e15, 9e15, 9007199254740991.0,
                                          9007199254740993.0, 1.7e308, -1.7e308, 1e-300, 4.9e-324,
                                          std::numeric_limits<double>::max(), 3.0, -3.0, 1e16};
    return v;
}

const BinOp kOperators[] = {BinOp::Add, BinOp::Sub, BinOp::Mul, BinOp::Div, BinOp::Mod, BinOp::Pow, BinOp::Eq,
                            BinOp::Ne,  BinOp::Lt,  BinOp::Gt,  BinOp::Le,  BinOp::Ge,  BinOp::Contains};

TEST(IntegerFastPath, AgreesWithTheGeneralPathOnEveryBoundaryPair) {
    size_t taken = 0;
    for (BinOp op : kOperators) {
        for (int64_t l : boundary_integers()) {
            for (int64_t c : boundary_integers()) {
                Value out = text("untouched");
                if (!int_binary_fast(op, l, c, out)) continue;
                ++taken;
                EXPECT_EQ(exact(out), exact(binary_op(op, integer(l), integer(c), Lang::En)))
                    << binop_name(op) << " " << l << ", " << c;
            }
        }
    }
    EXPECT_GT(taken, 0u);
}

TEST(FloatFastPath, AgreesWithTheGeneralPathOnEveryBoundaryPair) {
    // Every pair of a number with a number or an integer, both ways round.
    std::vector<std::pair<Value, double>> operands;
    for (double x : boundary_floats()) operands.emplace_back(num(x), x);
    for (int64_t n : boundary_integers()) operands.emplace_back(integer(n), static_cast<double>(n));
    size_t taken = 0;
    for (BinOp op : kOperators) {
        for (const auto& [a, x] : operands) {
            for (const auto& [b, y] : operands) {
                if (a.kind() == ValueKind::Int && b.kind() == ValueKind::Int) continue;
                Value out = text("untouched");
                if (!float_binary_fast(op, x, y, out)) continue;
                ++taken;
                EXPECT_EQ(exact(out), exact(binary_op(op, a, b, Lang::En)))
                    << binop_name(op) << " " << shown(a) << ", " << shown(b);
            }
        }
    }
    EXPECT_GT(taken, 0u);
}

// ---- The ten-decimal rounding.

bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// The arithmetic form, and the operators' result made of it, against the text form.
bool agrees(double x) {
    if (!same_bits(trim_float_noise(x), trim_float_noise_by_text(x))) return false;
    Value out = text("untouched");
    set_trimmed_number(out, x);
    return exact(out) == exact(number_value(trim_float_noise_by_text(x)));
}

TEST(TrimFloatNoise, EqualsTheTextFormOnChosenValues) {
    std::vector<double> values = {0.0, -0.0, kNaN, -kNaN, kInf, -kInf, 0.1 + 0.2, 1.0 / 3, -1.0 / 3, 2.0 / 3,
                                  0.00048828125, 0.00146484375, -0.00244140625,  // exact ties, to even
                                  5e-11, 4.9999999999999995e-11, 1.5e-10, 1e-10, 9.5e-11, 4.9e-324, 2.2250738585072014e-308,
                                  1e-300, 0x1p19, -0x1p19, std::nextafter(0x1p19, 0.0), std::nextafter(0x1p19, 1e300),
                                  900719.9254740991, 900719.9254740993, 1e15, std::nextafter(1e15, 0.0), -1e15,
                                  9007199254740991.0, 9007199254740993.0, 123456.00000000005, 0.30000000000000004,
                                  std::numeric_limits<double>::max(), std::numeric_limits<double>::min()};
    for (double k = 1; k < 2048; k += 2) values.push_back(k / 2048);  // every tie below 1
    for (double x : values) {
        EXPECT_TRUE(agrees(x)) << x << ": " << trim_float_noise(x) << " against " << trim_float_noise_by_text(x);
    }
}

// One of the sweep's kinds of value, from a random source.
double sweep_value(std::mt19937_64& rng, unsigned kind) {
    std::uniform_int_distribution<uint64_t> bits;
    double sign = (rng() & 1) ? -1.0 : 1.0;
    switch (kind) {
        case 0: {  // any mantissa, any exponent from far below 10^-10 to beyond 10^15
            int e = std::uniform_int_distribution<int>(-60, 52)(rng);
            double m = 1.0 + static_cast<double>(bits(rng) >> 12) * 0x1p-52;
            return sign * std::ldexp(m, e);
        }
        case 1: {  // near a multiple of 10^-10: a decimal a program wrote, off by a few units in the last place
            int64_t k = static_cast<int64_t>(bits(rng) % 5'242'880'000'000'000ull);  // below 2^19 × 10^10
            k >>= std::uniform_int_distribution<int>(0, 52)(rng);
            double x = static_cast<double>(k) / 1e10;
            int steps = std::uniform_int_distribution<int>(-3, 3)(rng);
            for (; steps > 0; --steps) x = std::nextafter(x, kInf);
            for (; steps < 0; ++steps) x = std::nextafter(x, -kInf);
            return sign * x;
        }
        case 2: {  // an exact tie (an odd multiple of 2^-11 below 2^19) or its neighbours
            double x = static_cast<double>((bits(rng) % (uint64_t{1} << 30)) | 1) * 0x1p-11;
            uint64_t r = rng() % 3;
            if (r == 1) x = std::nextafter(x, kInf);
            if (r == 2) x = std::nextafter(x, -kInf);
            return sign * x;
        }
        case 3: {  // the result of decimal arithmetic, the values programs actually round
            double a = static_cast<double>(static_cast<int64_t>(bits(rng) % 2'000'000) - 1'000'000) / 1000;
            double b = static_cast<double>(static_cast<int64_t>(bits(rng) % 2'000'000) - 1'000'000) / 10000;
            switch (rng() % 4) {
                case 0: return a + b;
                case 1: return a - b;
                case 2: return a * b;
                default: return b == 0 ? a : a / b;
            }
        }
        default:  // any bit pattern at all
            return std::bit_cast<double>(bits(rng));
    }
}

TEST(TrimFloatNoise, EqualsTheTextFormOnMillionsOfValues) {
    uint64_t count = 3'000'000;
    if (const char* env = std::getenv("VEXLOR_TRIM_VALUES")) count = std::strtoull(env, nullptr, 10);
    unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<uint64_t> mismatches(threads, 0);
    std::vector<double> first_bad(threads, 0);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            std::mt19937_64 rng(0x5eed0000 + t);
            for (uint64_t i = t; i < count; i += threads) {
                double x = sweep_value(rng, static_cast<unsigned>(i % 5));
                if (!agrees(x)) {
                    if (mismatches[t]++ == 0) first_bad[t] = x;
                }
            }
        });
    }
    for (std::thread& w : workers) w.join();
    for (unsigned t = 0; t < threads; ++t) {
        EXPECT_EQ(mismatches[t], 0u) << "first at " << first_bad[t] << " (bits "
                                     << std::bit_cast<uint64_t>(first_bad[t]) << ")";
    }
}

}  // namespace
}  // namespace vexlor
