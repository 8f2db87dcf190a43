// Which registers of a function can hold a counted object (a value of tag 5 or above: a text, list, loop
// state, table, date or page) at each instruction. Where a register cannot, the instruction that writes
// it needs no retain or release around it, and a return needs no release of it: only integers, numbers,
// yes/no and nothing pass through it there.
#pragma once

#include <cstdint>
#include <vector>

#include "compile/bytecode.h"
#include "operands.h"

namespace vexlor::native {

// A set of registers, one bit each.
class RegisterSet {
public:
    RegisterSet() = default;
    explicit RegisterSet(uint32_t n) : words_((n + 63) / 64, 0), size_(n) {}
    bool has(uint32_t r) const { return r < size_ && (words_[r / 64] >> (r % 64)) & 1; }
    void set(uint32_t r, bool on) {
        if (r >= size_) return;
        if (on) words_[r / 64] |= uint64_t{1} << (r % 64);
        else words_[r / 64] &= ~(uint64_t{1} << (r % 64));
    }
    // Adds the other's registers; true when this set grew.
    bool merge(const RegisterSet& other) {
        bool grew = false;
        for (size_t i = 0; i < words_.size() && i < other.words_.size(); ++i) {
            uint64_t joined = words_[i] | other.words_[i];
            grew = grew || joined != words_[i];
            words_[i] = joined;
        }
        return grew;
    }
    uint32_t size() const { return size_; }

private:
    std::vector<uint64_t> words_;
    uint32_t size_ = 0;
};

// Whether the value an instruction writes to its destination can be a counted object, given which
// registers can hold one. Arithmetic other than + and × always gives a number (or fails); + and × give a
// text or a list only from a text or a list.
bool may_make_object(const Operands& o, const RegisterSet& objects, const Program& program);

// The least solution over the function's control flow: on entry only the parameters can hold an object
// (every other register starts as nothing); an instruction's destination can afterwards exactly when the
// instruction can make one; where paths meet, what any of them allows. The solution is kept per basic
// block (at its entry) and walked forward from there to the instruction asked about, so its memory grows
// with blocks times registers, not instructions times registers. A function with too many of both for
// the analysis (kMaxFlowBits) gets the answer "every register, everywhere", which is always safe.
class ObjectFlow {
public:
    // The registers that can hold an object on entry to instruction i (none where i cannot be reached).
    // Cheapest when the instructions are asked about in order, as the lowering does. The function and
    // the program the flow was made from must outlive it.
    const RegisterSet& before(uint32_t i) const;

    RegisterSet at_return;  // the registers that can hold one when the function returns

private:
    friend ObjectFlow object_flow(const FunctionProto& f, const Program& program);

    const FunctionProto* function_ = nullptr;
    const Program* program_ = nullptr;
    bool everything_ = false;              // too large: every register, everywhere
    std::vector<uint32_t> block_of_;       // per instruction, its block
    std::vector<uint32_t> block_start_;    // per block, its first instruction
    std::vector<RegisterSet> entry_;       // per block, the registers on entry
    std::vector<bool> reached_;            // per block
    // The walk: `current_` holds the registers on entry to instruction `cursor_`.
    mutable RegisterSet current_;
    mutable uint32_t cursor_ = UINT32_MAX;
};

ObjectFlow object_flow(const FunctionProto& f, const Program& program);

// Blocks times registers beyond which the analysis is not made (its memory grows with the product).
inline constexpr uint64_t kMaxFlowBits = uint64_t{1} << 27;

}  // namespace vexlor::native
