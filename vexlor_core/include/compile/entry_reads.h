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

namespace vexlor {

// The registers that some path from the function's first instruction may read before writing
// them, in increasing order. When the function is too large to analyse cheaply, every register.
std::vector<uint32_t> registers_read_before_written(const FunctionProto& fn);

// Whether no path from instruction `from` on (the function's end included) reads register r before
// writing it, so that what r holds there can never be seen. Follows at most kUnreadSearchLimit
// instructions; when the paths go further, answers no.
inline constexpr size_t kUnreadSearchLimit = 256;
bool register_unread_from(const FunctionProto& fn, size_t from, uint32_t r);

// For every instruction of a function at once: the registers that some path from it on may read
// before writing them. A function too large to analyse cheaply has every register live everywhere.
class RegisterLiveness {
public:
    explicit RegisterLiveness(const FunctionProto& fn);
    // Whether some path from instruction i (the function's end included) may read r before writing it.
    bool live(size_t i, uint32_t r) const;

private:
    size_t words_ = 0;
    uint32_t registers_ = 0;
    bool known_ = false;
    std::vector<uint64_t> bits_;  // instruction i's registers at words_ * i
};

// Whether the instruction may leave a shared value (a text, list, table, page or walk) in a register
// it writes. Comparisons give yes/no, the arithmetic that never joins texts or lists gives numbers.
bool may_write_shared(const Program& program, const Instr& instr);

}  // namespace vexlor
