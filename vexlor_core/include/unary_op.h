// The one-operand operator, one type for the parse tree and the bytecode so that the compiler passes
// it through unchanged. The codes are part of the bytecode: never reorder.
#pragma once

#include <cstdint>

namespace vexlor {

// The parser makes only Neg and Not; Truthy comes from the compiler's lowering of And and Or.
enum class UnaryOp : uint8_t {
    Neg = 0,
    Not = 1,
    Truthy = 2,
};

}  // namespace vexlor
