/*
 * Works out which kinds of value each register may hold before each instruction of the user's
 * functions, by a fixed point over the whole program. program_kinds starts the runtime library's
 * parameters and returns at any value and the user's at no kind. It then runs solve on each user
 * function against the current parameter, return and global kinds, widening them from calls,
 * returns and global stores until a round changes nothing. function_kinds runs solve once more
 * with that result to give one function's table. Kinds are bit sets joined by OR, so every step
 * only adds kinds.
 */
#include "x64/kinds.h"

#include <algorithm>
#include <variant>

#include "operands.h"

namespace vexlor::native {

namespace {

// A register's value is never a global's "never assigned": reading such a global fails.
constexpr Kinds kValueKinds = kAnyKind & ~kEmptyKind;
// Rounds of the whole-program solution after which every command, return and global is taken to hold
// anything (a safe answer). Each round that goes on adds a kind somewhere, so few rounds ever run.
constexpr int kMaxRounds = 64;

// An index outside the constant pool gives any value. Any constant that is neither an integer nor
// a double is taken as text.
Kinds constant_kinds(const Program& program, uint32_t k) {
    if (k >= program.constants.size()) return kValueKinds;
    const Constant& c = program.constants[k];
    if (std::holds_alternative<int64_t>(c)) return kIntKind;
    if (std::holds_alternative<double>(c)) return kNumberKind;
    return kTextKind;
}

// What an operator gives: + and × join texts (and + lists) besides their numbers; comparisons give
// yes/no; every other operator an integer or a number (or fails).
Kinds operator_kinds(BinOp op, Kinds a, Kinds b) {
    // Sub, Div, Mod and Pow ignore their operands' kinds, and every operator not listed falls to
    // yes/no. For example, Add with an integer and a text gives arithmetic kinds plus text, but it
    // gives the list kind only when both sides may be lists.
    switch (op) {
        case BinOp::Add: {
            Kinds r = kArithmeticKinds;
            if ((a | b) & kTextKind) r |= kTextKind;
            if ((a & kListKind) && (b & kListKind)) r |= kListKind;
            return r;
        }
        case BinOp::Mul: return kArithmeticKinds | (((a | b) & kTextKind) ? kTextKind : 0);
        case BinOp::Sub:
        case BinOp::Div:
        case BinOp::Mod:
        case BinOp::Pow: return kArithmeticKinds;
        default: return kBoolKind;
    }
}

// The runtime library's functions are called by the runtime's routines with anything; the user's own
// only by the program's calls.
bool externally_called(const Program&, uint32_t f, uint32_t user_functions) { return f >= user_functions; }

// The dataflow of one function: the kinds on entry to each instruction (and to its end, index count),
// or nothing when the function is too large.
struct Flow {
    // False when the table would pass kMaxKindEntries; before and reached then stay empty and
    // callers must treat every register as any value.
    bool known = false;
    // Registers per row: the larger of the parameter and register counts, matching the frame.
    uint32_t n = 0;
    // Row-major: count + 1 rows of n kinds each. The last row is the state on falling off the end.
    std::vector<Kinds> before;
    // Unreached rows stay all zero, so their kinds say nothing about the instruction.
    std::vector<bool> reached;
    // Has no bounds check; callers test r < n first.
    Kinds at(size_t i, uint32_t r) const { return before[i * n + r]; }
};

Flow solve(const Program& program, const ProgramKinds& whole, uint32_t index) {
    const FunctionProto& f = program.functions[index];
    Flow flow;
    flow.n = std::max(f.param_count, f.register_count);
    const uint32_t n = flow.n;
    const auto count = static_cast<uint32_t>(f.code.size());
    // For example, 999 instructions and 10 registers make 10000 entries. The max with 1 keeps a
    // function with no registers from always passing the test.
    if (uint64_t{count + 1} * std::max<uint32_t>(n, 1) > kMaxKindEntries) return flow;
    flow.known = true;
    flow.before.assign(size_t{count + 1} * n, 0);
    flow.reached.assign(count + 1, false);
    std::vector<Operands> ops;
    ops.reserve(count);
    for (const Instr& instr : f.code) ops.push_back(operands_of(instr));

    std::vector<Kinds> state(n);
    // Parameters take the whole-program kinds (any value if none are recorded); every other
    // register starts as the nothing kind, which is what an unwritten register reads as.
    for (uint32_t r = 0; r < n; ++r)
        state[r] = r < f.param_count ? (index < whole.params.size() && r < whole.params[index].size()
                                            ? whole.params[index][r]
                                            : kValueKinds)
                                     : kNothingKind;
    std::vector<uint32_t> work;
    std::vector<bool> queued(count + 1, false);
    // Joins a state into the target's row and queues the target if the row grew. A jump past the
    // end is clamped to the end row. The first arrival counts as growth even with an all-zero
    // state, so each reached instruction is processed at least once. Rows only gain bits, so the
    // worklist empties.
    auto flow_to = [&](uint32_t target, const std::vector<Kinds>& in) {
        target = std::min(target, count);
        Kinds* into = &flow.before[size_t{target} * n];
        bool grew = !flow.reached[target];
        for (uint32_t r = 0; r < n; ++r) {
            const Kinds joined = into[r] | in[r];
            grew = grew || joined != into[r];
            into[r] = joined;
        }
        flow.reached[target] = true;
        if (grew && !queued[target]) {
            work.push_back(target);
            queued[target] = true;
        }
    };
    flow_to(0, state);
    // Writes to registers past n are dropped, and reads of them give any value.
    auto set = [&](std::vector<Kinds>& s, uint32_t r, Kinds k) {
        if (r < n) s[r] = k;
    };
    auto get = [&](const std::vector<Kinds>& s, uint32_t r) { return r < n ? s[r] : kValueKinds; };
    while (!work.empty()) {
        const uint32_t i = work.back();
        work.pop_back();
        queued[i] = false;
        // The end row has no instruction to pass on from.
        if (i == count) continue;
        const Operands& o = ops[i];
        // Works on a copy so that the transfer below cannot alter the instruction's own entry row.
        state.assign(flow.before.begin() + size_t{i} * n, flow.before.begin() + size_t{i + 1} * n);
        switch (o.kind) {
            case Kind::LoadConst: set(state, o.dst, constant_kinds(program, o.index)); break;
            case Kind::LoadNone: set(state, o.dst, kNothingKind); break;
            case Kind::LoadBool: set(state, o.dst, kBoolKind); break;
            case Kind::Move: set(state, o.dst, get(state, o.a)); break;
            case Kind::LoadGlobal:
                set(state, o.dst, o.index < whole.globals.size() ? whole.globals[o.index] & kValueKinds : kValueKinds);
                break;
            case Kind::Unary:
                set(state, o.dst, static_cast<UnaryOp>(o.sub) == UnaryOp::Neg ? kArithmeticKinds : kBoolKind);
                break;
            case Kind::Binary:
                set(state, o.dst, operator_kinds(static_cast<BinOp>(o.sub), get(state, o.a), get(state, o.b)));
                break;
            case Kind::AddTo: {
                const auto op = static_cast<BinOp>(o.sub);
                const Kinds target = get(state, o.a);
                Kinds r = operator_kinds(op, target, get(state, o.b));
                // Adding to a list target keeps it a list even when the right side cannot be one,
                // which operator_kinds alone would not allow.
                if (op == BinOp::Add && (target & kListKind)) r |= kListKind;
                set(state, o.dst, r);
                break;
            }
            case Kind::MakeList: set(state, o.dst, kListKind); break;
            case Kind::MakeTable: set(state, o.dst, kTableKind); break;
            case Kind::Concat: set(state, o.dst, kTextKind); break;
            case Kind::Call:
                set(state, o.dst,
                    o.index < whole.returns.size() ? whole.returns[o.index] : kValueKinds);
                break;
            case Kind::CallBuiltin:
                set(state, o.dst, static_cast<Builtin>(o.sub) == Builtin::Say ? kNothingKind : kValueKinds);
                break;
            case Kind::IterStart: set(state, o.dst, kLoopKind); break;
            case Kind::ToCount: set(state, o.dst, kIntKind); break;
            // Any non-arithmetic kind in the start adds both arithmetic kinds. For example, a
            // start that may be text becomes integer or number.
            case Kind::ForStep: {
                // the start becomes the number it reads as
                const Kinds from = get(state, o.a);
                set(state, o.a, (from & kArithmeticKinds) | ((from & ~kArithmeticKinds) ? kArithmeticKinds : 0));
                set(state, o.dst, kIntKind);
                break;
            }
            case Kind::ForCheck:
                // on the pass after which the step no longer moves the variable, the limit becomes NaN
                set(state, o.b, get(state, o.b) | kNumberKind);
                set(state, o.dst, kBoolKind);
                break;
            case Kind::GetProp:
            case Kind::GetIndex: set(state, o.dst, kValueKinds); break;
            default: break;
        }
        // Successors use the state after the transfer; Return has none.
        switch (o.kind) {
            case Kind::Return: break;
            case Kind::Jump: flow_to(o.index, state); break;
            case Kind::JumpIf:
            case Kind::JumpIfNot:
                flow_to(o.index, state);
                flow_to(i + 1, state);
                break;
            case Kind::IterNext:
                // The exit target gets the state before the item is written; the next instruction
                // gets it with the item as any value.
                flow_to(o.index, state);  // at the end the item is not written
                set(state, o.dst, kValueKinds);
                flow_to(i + 1, state);
                break;
            default: flow_to(i + 1, state); break;
        }
    }
    return flow;
}

}  // namespace

// Library functions are externally called, so their parameters and returns are fixed at any value;
// only user functions are widened here.
ProgramKinds program_kinds(const Program& program, uint32_t user_functions) {
    const auto functions = static_cast<uint32_t>(program.functions.size());
    ProgramKinds whole;
    whole.params.resize(functions);
    whole.returns.assign(functions, 0);
    whole.globals.assign(program.globals.size(), 0);
    for (uint32_t f = 0; f < functions; ++f) {
        const bool outside = externally_called(program, f, user_functions);
        // User parameters start empty so that only call sites add kinds to them.
        whole.params[f].assign(program.functions[f].param_count, outside ? kValueKinds : 0);
        if (outside) whole.returns[f] = kValueKinds;
    }
    // What the runtime library stores into globals is not followed: anything.
    for (uint32_t f = user_functions; f < functions; ++f)
        for (const Instr& instr : program.functions[f].code) {
            const Operands o = operands_of(instr);
            if (o.kind == Kind::StoreGlobal && o.index < whole.globals.size()) whole.globals[o.index] = kValueKinds;
        }
    // The smallest argument count among the user's calls to each user function. A function that is
    // never called keeps 0, and calls to function 0 are skipped.
    whole.least_arguments.assign(functions, 0);
    {
        std::vector<bool> called(functions, false);
        for (uint32_t f = 0; f < user_functions && f < functions; ++f)
            for (const Instr& instr : program.functions[f].code) {
                const Operands o = operands_of(instr);
                if (o.kind != Kind::Call || o.index == 0 || externally_called(program, o.index, user_functions)) continue;
                uint32_t& least = whole.least_arguments[o.index];
                // For example, calls with 3 and then 2 arguments leave 2.
                least = called[o.index] ? std::min(least, o.count) : o.count;
                called[o.index] = true;
            }
    }
    // Fallback once the round limit is hit: every user parameter, user return and global becomes
    // any value. Library entries already are.
    auto all_any = [&] {
        for (uint32_t f = 0; f < user_functions && f < functions; ++f) {
            std::fill(whole.params[f].begin(), whole.params[f].end(), kValueKinds);
            whole.returns[f] = kValueKinds;
        }
        std::fill(whole.globals.begin(), whole.globals.end(), kValueKinds);
    };
    for (int round = 0;; ++round) {
        if (round == kMaxRounds) {
            all_any();
            break;
        }
        bool changed = false;
        auto widen = [&](Kinds& into, Kinds k) {
            if ((into | k) != into) {
                into |= k;
                changed = true;
            }
        };
        for (uint32_t fi = 0; fi < user_functions && fi < functions; ++fi) {
            const FunctionProto& f = program.functions[fi];
            const Flow flow = solve(program, whole, fi);
            const auto count = static_cast<uint32_t>(f.code.size());
            for (uint32_t i = 0; i < count; ++i) {
                // Unreached instructions add nothing. When the table is unknown, every instruction
                // counts and its registers read as any value.
                if (flow.known && !flow.reached[i]) continue;
                const Operands o = operands_of(f.code[i]);
                auto kinds = [&](uint32_t r) { return flow.known && r < flow.n ? flow.at(i, r) : kValueKinds; };
                if (o.kind == Kind::Call && o.index < user_functions && !externally_called(program, o.index, user_functions)) {
                    std::vector<Kinds>& params = whole.params[o.index];
                    // A parameter with no matching argument gains the nothing kind. For example, a
                    // 3-parameter function called with 2 arguments gets nothing in parameter 2.
                    for (uint32_t p = 0; p < params.size(); ++p) widen(params[p], p < o.count ? kinds(o.start + p) : kNothingKind);
                } else if (o.kind == Kind::Return && !externally_called(program, fi, user_functions)) {
                    widen(whole.returns[fi], o.has_value ? kinds(o.a) : kNothingKind);
                } else if (o.kind == Kind::StoreGlobal && o.index < whole.globals.size()) {
                    widen(whole.globals[o.index], kinds(o.a));
                }
            }
            // When the end is reachable, or not known to be unreachable, the function may return
            // nothing.
            if (!externally_called(program, fi, user_functions) && (!flow.known || flow.reached[count]))
                widen(whole.returns[fi], kNothingKind);  // falling off the end returns nothing
        }
        // A round that widened nothing is the fixed point.
        if (!changed) break;
    }
    return whole;
}

// registers is filled even when the table is unknown, so callers still know the frame width.
FunctionKinds function_kinds(const Program& program, const ProgramKinds& whole, uint32_t index) {
    Flow flow = solve(program, whole, index);
    FunctionKinds out;
    out.known = flow.known;
    out.registers = flow.n;
    if (!flow.known) return out;
    out.before = std::move(flow.before);
    return out;
}

}  // namespace vexlor::native
