// Which registers of a function's window a call must set to nothing, and which registers an
// instruction leaves without a reader.
//
// A call gives the callee a window whose registers read as nothing until written. Most registers
// of a function are written before any instruction reads them, on every path from its first
// instruction; a call need not clear those. This finds the others: the registers that some path
// from the entry may read before it writes them.
#pragma once

#include <cstdint>
#include <vector>

#include "compile/bytecode.h"

namespace vexlor::vm {

// The registers that some path from the function's first instruction may read before writing
// them, in increasing order. When the function is too large to analyse cheaply, every register.
std::vector<uint32_t> registers_read_before_written(const FunctionProto& fn);

// Whether no path from instruction `from` on (the function's end included) reads register r before
// writing it, so that what r holds there can never be seen. Follows at most kUnreadSearchLimit
// instructions; when the paths go further, answers no.
inline constexpr size_t kUnreadSearchLimit = 256;
bool register_unread_from(const FunctionProto& fn, size_t from, uint32_t r);

}  // namespace vexlor::vm
