/*
 * Works out, for one function, which registers may hold a counted object on entry to each
 * instruction and at its returns. object_flow splits the code into basic blocks and runs a
 * worklist over them: each block's entry set is walked forward through step, which asks
 * may_make_object about every written destination. The result is merged into the successors' entry
 * sets until no set grows. A second pass over the reached blocks collects what each return and the
 * fall-off end leave. before later rebuilds any one instruction's set from its block's entry,
 * keeping a cursor so that questions asked in order cost one step each.
 */
#include "x64/objects.h"

#include <algorithm>

namespace vexlor::native {

// A string constant is the only constant that gives an object, and an index out of range gives
// false. Any unlisted kind that writes a destination counts as possibly making one.
bool may_make_object(const Operands& o, const RegisterSet& objects, const Program& program) {
    switch (o.kind) {
        case Kind::LoadConst:
            return o.index < program.constants.size() && std::holds_alternative<std::string>(program.constants[o.index]);
        case Kind::LoadNone:
        case Kind::LoadBool:
        case Kind::Unary:
        case Kind::ToCount:
        case Kind::ForStep:
        case Kind::ForCheck: return false;
        case Kind::Move: return objects.has(o.a);
        case Kind::Binary:
        case Kind::AddTo: {
            const auto op = static_cast<BinOp>(o.sub);
            // Example: Binary Add of registers 2 and 3, where only 3 may hold an object, may make
            // one; Sub of the same registers falls to the default case instead.
            return (op == BinOp::Add || op == BinOp::Mul) && (objects.has(o.a) || objects.has(o.b));
        }
        // Every builtin call except Say counts as possibly giving an object.
        case Kind::CallBuiltin: return static_cast<Builtin>(o.sub) != Builtin::Say;
        default: return writes_dst(o.kind);
    }
}

namespace {

// The registers after one instruction, given those before it.
void step(RegisterSet& objects, const Operands& o, const Program& program) {
    // The bit is cleared as well as set, so a register overwritten by an integer stops counting as
    // an object from here on.
    if (writes_dst(o.kind)) objects.set(o.dst, may_make_object(o, objects, program));
}

// Where control can go after instruction i (the function's end is `count`): up to two places.
struct Successors {
    uint32_t to[2] = {0, 0};
    int n = 0;
};

Successors successors(const Operands& o, uint32_t i, uint32_t count) {
    Successors s;
    // Targets past the end are clamped to count, the end block, so a jump beyond the code lands
    // where falling off the end does.
    auto add = [&](uint32_t target) { s.to[s.n++] = std::min(target, count); };
    switch (o.kind) {
        case Kind::Return: break;
        case Kind::Jump: add(o.index); break;
        case Kind::JumpIf:
        case Kind::JumpIfNot:
        case Kind::IterNext:
            add(o.index);
            add(i + 1);
            break;
        default: add(i + 1); break;
    }
    return s;
}

bool ends_block(Kind kind) {
    return kind == Kind::Return || kind == Kind::Jump || kind == Kind::JumpIf || kind == Kind::JumpIfNot ||
           kind == Kind::IterNext;
}

}  // namespace

ObjectFlow object_flow(const FunctionProto& f, const Program& program) {
    // Sized to cover the parameters even if they outnumber the registers, since each parameter
    // gets a bit on entry.
    const uint32_t n = std::max(f.param_count, f.register_count);
    const auto count = static_cast<uint32_t>(f.code.size());
    ObjectFlow flow;
    flow.function_ = &f;
    flow.program_ = &program;

    // Basic blocks: a block starts at the entry, at every jump target and after every jump or return.
    // The function's end (`count`) is a block of its own with no instructions.
    std::vector<bool> leader(count + 1, false);
    leader[0] = true;
    leader[count] = true;
    for (uint32_t i = 0; i < count; ++i) {
        const Operands o = operands_of(f.code[i]);
        if (!ends_block(o.kind)) continue;
        leader[i + 1] = true;
        if (o.kind != Kind::Return) leader[std::min(o.index, count)] = true;
    }
    flow.block_of_.resize(count + 1);
    for (uint32_t i = 0; i <= count; ++i) {
        if (leader[i]) flow.block_start_.push_back(i);
        // leader[0] is always set, so the first push happens at i = 0 and size() - 1 never wraps.
        flow.block_of_[i] = static_cast<uint32_t>(flow.block_start_.size() - 1);
    }
    const auto blocks = static_cast<uint32_t>(flow.block_start_.size());
    // Example: 4096 blocks of 32768 registers is exactly 2^27 bits and is still analysed; one
    // block more and every register is taken as an object everywhere.
    if (uint64_t{blocks} * n > kMaxFlowBits) {
        flow.everything_ = true;
        flow.current_ = RegisterSet(n);
        for (uint32_t r = 0; r < n; ++r) flow.current_.set(r, true);
        flow.at_return = flow.current_;
        return flow;
    }

    flow.entry_.assign(blocks, RegisterSet(n));
    flow.reached_.assign(blocks, false);
    for (uint32_t r = 0; r < f.param_count; ++r) flow.entry_[0].set(r, true);
    flow.reached_[0] = true;
    std::vector<uint32_t> work = {0};
    std::vector<bool> queued(blocks, false);
    queued[0] = true;
    RegisterSet state(n);
    flow.at_return = RegisterSet(n);
    auto flow_to = [&](uint32_t target, const RegisterSet& objects) {
        const uint32_t b = flow.block_of_[target];
        const bool grew = flow.entry_[b].merge(objects);
        // A block is queued on its first arrival even when the merge added nothing, so a block
        // reached with an empty set is still walked once.
        if ((grew || !flow.reached_[b]) && !queued[b]) {
            work.push_back(b);
            queued[b] = true;
        }
        flow.reached_[b] = true;
    };
    while (!work.empty()) {
        const uint32_t b = work.back();
        work.pop_back();
        queued[b] = false;
        const uint32_t last = b + 1 < blocks ? flow.block_start_[b + 1] : count;
        state = flow.entry_[b];
        for (uint32_t i = flow.block_start_[b]; i < last; ++i) {
            const Operands o = operands_of(f.code[i]);
            step(state, o, program);
            // Only the block's last instruction passes the state on. A block that ends without a
            // jump, because the next instruction is a target, falls through to i + 1.
            if (i + 1 < last) continue;
            const Successors next = successors(o, i, count);
            for (int k = 0; k < next.n; ++k) flow_to(next.to[k], state);
        }
    }
    // What every reachable return (and falling off the end) leaves in the registers.
    for (uint32_t b = 0; b < blocks; ++b) {
        if (!flow.reached_[b]) continue;
        const uint32_t last = b + 1 < blocks ? flow.block_start_[b + 1] : count;
        // The end block holds no instructions, so what reaches it is what falling off the end
        // leaves.
        if (flow.block_start_[b] == count) {
            flow.at_return.merge(flow.entry_[b]);
            continue;
        }
        state = flow.entry_[b];
        for (uint32_t i = flow.block_start_[b]; i < last; ++i) {
            const Operands o = operands_of(f.code[i]);
            // A return's registers are taken before its own step, since those are what it hands
            // back.
            if (o.kind == Kind::Return) flow.at_return.merge(state);
            step(state, o, program);
        }
    }
    flow.current_ = RegisterSet(n);
    return flow;
}

const RegisterSet& ObjectFlow::before(uint32_t i) const {
    if (everything_) return current_;
    const uint32_t b = block_of_.at(i);
    // Reloads when nothing has been walked yet, when i lies before the cursor, or when i is in
    // another block. Example: after before(7) in a block starting at 5, before(9) steps only
    // instructions 7 and 8.
    if (cursor_ == UINT32_MAX || cursor_ > i || block_of_[cursor_] != b) {
        current_ = entry_[b];
        cursor_ = block_start_[b];
    }
    if (!reached_[b]) return current_;  // nothing flows into unreachable code: its entry stays empty
    for (; cursor_ < i; ++cursor_) step(current_, operands_of(function_->code[cursor_]), *program_);
    return current_;
}

}  // namespace vexlor::native
