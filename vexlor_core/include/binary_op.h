// The two-operand operator of the bytecode's Binary and AddTo, beside the one-operand one
// (unary_op.h): the compiler writes it, the operators of the runtime carry it out.
// The codes are part of the bytecode: never reorder.
#pragma once

#include <cstdint>

namespace vexlor {

enum class BinOp : uint8_t { Add, Sub, Mul, Div, Mod, Pow, Eq, Ne, Lt, Gt, Le, Ge, Contains };
inline constexpr uint8_t kBinOpCount = 13;

}  // namespace vexlor
