// The builtins that act on the run or the world outside it, apart from files and the web: printing,
// asking, waiting, clearing, random numbers, the clock, and changing a variable or a container.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "builtins.h"
#include "runtime/errors.h"
#include "value/value.h"

namespace vexlor {

struct RunContext;  // runtime/context.h

// The sentence printed after an answer to AskNumber that is no number, before asking again.
inline constexpr std::string_view kAskNumberRetryJa = "数を入れてください（例：42）。";
inline constexpr std::string_view kAskNumberRetryEn = "Please type a number (for example 42).";

// True for Say, Ask, AskNumber, Wait, Clear, Random, Add, Increase, Decrease, Subtract, Remove,
// Today and Now.
bool is_effect_builtin(Builtin builtin);
// Runs one of them; another id is a fault of the caller.
BuiltinOutcome effect_builtin(const RunContext& context, Builtin builtin, std::span<const Value> args);

// The integer that a random draw r gives in low..high (low <= high): low + (r mod the range's size).
// A range of all 2^64 integers has no size that fits; r itself, read as a signed integer, serves then.
int64_t random_in_range(int64_t low, int64_t high, uint64_t r);

}  // namespace vexlor
