// The sums that add to a text where the text is: `x = x + ...` and `x += ...` whatever is added (a
// constant, a variable, an expression of any kind), alone or as the first terms of a longer sum
// (`x = x + a + b`), in a command (x a register) or at the top level (x a global).
//
// The compiler reads x into a temporary L (or the Add reads x's register itself), works out what is
// added, adds, and writes the sum back to x: straight, or through one more register (a Move or a
// StoreGlobal right after the Add), or through the further Adds of a longer sum. When, at the Add, L
// and x hold the same text and nothing else holds it, the sum replaces x anyway: what is added can
// go onto the end of that very text, and L let go. The machine and the native code check this when
// the Add runs; this finds the Adds where it may hold, and makes sure of what must be true of the code
// around them for it to be sound:
// - from the first Add of the sum to the instruction that writes x, nothing reads x (a read would see
//   the sum before its time) or writes it, nothing jumps or is jumped to, and at the top level nothing
//   calls a command (which may read the global);
// - L is read by nothing after its Add, and the Add's result by nothing after the instruction that
//   writes x (or after the next Add of the sum, which takes it as its L).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "compile/bytecode.h"
#include "compile/entry_reads.h"

namespace vexlor {

struct AppendSite {
    size_t add = 0;          // the Add: a Binary or an AddTo whose operator is Add
    bool global = false;     // x is a global (else a register of the function)
    uint32_t x = 0;          // x's register or global
    uint32_t left = 0;       // L, the Add's first operand (x's register itself when left_is_x)
    uint32_t right = 0;      // what is added
    uint32_t result = 0;     // the Add's destination (x's register itself when the sum goes straight there)
    bool left_is_x = false;  // the Add reads x's register itself
    bool stores = false;     // the next instruction writes the result to x (a Move or a StoreGlobal)
    // Registers that may hold a shared value and that no path from the Add reads before writing them:
    // what they hold can never be seen again, so they may let go of x's text (a copy an earlier
    // instruction left behind, such as the operand of `length of x`) to leave x its only holder.
    std::vector<uint32_t> idle;
};

// At most this many registers are listed as idle at one place.
inline constexpr size_t kMaxIdleRegisters = 64;

// The Adds of the function that may add to x's text in place, in the order of the code.
std::vector<AppendSite> append_sites(const Program& program, const FunctionProto& fn);

// The idle registers (as AppendSite::idle) at any instruction of one function.
class IdleRegisters {
public:
    IdleRegisters(const Program& program, const FunctionProto& fn);
    // Those at instruction `at`, leaving out the registers in `except`.
    std::vector<uint32_t> at(size_t at, std::initializer_list<uint32_t> except) const;
    const RegisterLiveness& liveness() const { return live_; }

private:
    RegisterLiveness live_;
    std::vector<uint32_t> may_share_;  // the registers some instruction may write a shared value to
};

}  // namespace vexlor
