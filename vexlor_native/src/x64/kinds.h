// What kinds of value each register of a function can hold at each instruction, worked out over the
// whole program: a user's command gets what its calls pass it and gives what its returns give, a global
// holds what is stored into it. Where a register can only hold integers (or integers and numbers, or
// yes/no), the lowering needs no check of its kind, no retain or release, and no routine for the cases
// that cannot arise.
#pragma once

#include <cstdint>
#include <vector>

#include "compile/bytecode.h"

namespace vexlor::native {

// A set of value kinds, one bit per slot tag (tag 0, a global never assigned, included).
using Kinds = uint16_t;
constexpr Kinds kind_bit(uint64_t tag) { return static_cast<Kinds>(1u << tag); }
inline constexpr Kinds kEmptyKind = 1u << 0;
inline constexpr Kinds kNothingKind = 1u << 1;
inline constexpr Kinds kBoolKind = 1u << 2;
inline constexpr Kinds kIntKind = 1u << 3;
inline constexpr Kinds kNumberKind = 1u << 4;
inline constexpr Kinds kTextKind = 1u << 5;
inline constexpr Kinds kListKind = 1u << 6;
inline constexpr Kinds kLoopKind = 1u << 7;
inline constexpr Kinds kTableKind = 1u << 8;
inline constexpr Kinds kDateKind = 1u << 9;
inline constexpr Kinds kPageKind = 1u << 10;
inline constexpr Kinds kObjectKinds = 0x7E0;  // tags 5 to 10: counted objects
inline constexpr Kinds kAnyKind = 0x7FF;
inline constexpr Kinds kArithmeticKinds = kIntKind | kNumberKind;

// What the whole program tells of each user's command and each global.
struct ProgramKinds {
    std::vector<std::vector<Kinds>> params;  // per function, per parameter
    std::vector<Kinds> returns;              // per function
    std::vector<Kinds> globals;              // per global: what a read of it can give
    // Per function: the fewest arguments any call passes it (0 for the top-level code and the runtime
    // library's functions, which the runtime calls as it pleases).
    std::vector<uint32_t> least_arguments;
};

// The least solution over the program: the top-level code (function 0) is called with no arguments;
// a user's command with what its call sites pass (nothing for a missing argument); every function of
// the runtime library (which the runtime's routines call by name) with anything.
// A global read gives what any store into it gives. `user_functions` counts the program's own functions,
// which come first.
ProgramKinds program_kinds(const Program& program, uint32_t user_functions);

struct FunctionKinds {
    bool known = false;               // false: the function is too large, every register may be anything
    std::vector<Kinds> before;        // per instruction and the end, per register ((instructions + 1) × registers)
    uint32_t registers = 0;
    Kinds at(uint32_t instruction, uint32_t r) const {
        return known && r < registers ? before[size_t{instruction} * registers + r] : kAnyKind;
    }
};

// Instructions times registers beyond which a function's kinds are not worked out.
inline constexpr uint64_t kMaxKindEntries = uint64_t{1} << 22;

// The kinds of every register of function `index` on entry to each of its instructions and to its end
// (0 where no path reaches).
FunctionKinds function_kinds(const Program& program, const ProgramKinds& whole, uint32_t index);

}  // namespace vexlor::native
