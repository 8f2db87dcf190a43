#include "vm/vm.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <type_traits>
#include <utility>

#include "compile/entry_reads.h"
#include "compile/instructions.h"
#include "compile/validate.h"
#include "messages/catalogue.h"
#include "runtime/access.h"
#include "runtime/builtins_dispatch.h"
#include "runtime/loops.h"
#include "runtime/ops.h"
#include "value/compare.h"
#include "value/numbers.h"
#include "vm/decode.h"

// The handlers are inlined into the machine's loop, which is what makes them fast. Builds that check
// rather than run fast (with sanitizers, which optimise little or not at all, and the test variants of
// the machine) leave inlining to the compiler: forced at -O0 with sanitizers, it makes one function so
// large that compiling it takes minutes and gigabytes.
#ifdef VEXLOR_VM_NO_FORCED_INLINE
#define VX_INLINE
#else
#define VX_INLINE [[gnu::always_inline]]
#endif

namespace vexlor {

bool return_from_call(std::vector<CallFrame>& frames, std::vector<Value>& registers, Value result) {
    CallFrame ended = frames.back();
    frames.pop_back();
    if (frames.empty()) return true;
    registers.resize(ended.base);
    registers[frames.back().base + ended.dst] = std::move(result);
    return false;
}

std::vector<Value> clone_values(std::span<const Value> registers) {
    return std::vector<Value>(registers.begin(), registers.end());
}

namespace {

// See general_item_accesses (vm/vm.h).
thread_local uint64_t general_item_accesses_ = 0;

Value constant_value(const Constant& c) {
    switch (c.index()) {
        case 0: return Value::integer(std::get<0>(c));
        case 1: return Value::number(std::get<1>(c));
        default: return text_value_from_str(std::get<2>(c));
    }
}

// The repeat count of a value: whole, never negative, saturating; none when it is no number.
std::optional<int64_t> repeat_count(const Value& v) {
    std::optional<Value> n = to_number_value(v);
    if (!n) return std::nullopt;
    if (n->kind() == ValueKind::Int) return std::max<int64_t>(n->as_int(), 0);
    double x = std::floor(n->as_float());
    if (std::isnan(x) || x <= 0) return 0;
    return saturating_trunc(x);
}

using vm::Op;
using vm::Slot;

// A register operand of a slot is the register's byte offset in its window.
VX_INLINE inline Value& reg_at(Value* window, uint32_t offset) {
    return *reinterpret_cast<Value*>(reinterpret_cast<char*>(window) + offset);
}
#define RG(offset) reg_at(R, (offset))

// The walk of a value the caller has seen to be a loop state, without a second look at its kind.
VX_INLINE inline LoopState& walk_of(const Value& v) { return *static_cast<LoopState*>(v.block()); }

// Integers and numbers, the operands of the operators' fast paths, and their values as doubles.
VX_INLINE inline bool is_number(const Value& v) {
    return v.kind() == ValueKind::Int || v.kind() == ValueKind::Float;
}
VX_INLINE inline double number_of(const Value& v) {
    return v.kind() == ValueKind::Int ? static_cast<double>(v.as_int()) : v.as_float();
}

// Yes/no decides most branches; every other kind asks the general rule.
VX_INLINE inline bool truthy(const Value& v) {
    return v.kind() == ValueKind::Bool ? v.as_bool() : value_is_truthy(v);
}

// GCC would merge the handlers' identical dispatch tails into a few shared jumps, which then
// predict the next handler badly; each handler keeps its own.
#if defined(__GNUC__) && !defined(__clang__)
#define VEXLOR_VM_KEEP_DISPATCHES [[gnu::optimize("no-crossjumping")]]
#else
#define VEXLOR_VM_KEEP_DISPATCHES
#endif

// A build with VEXLOR_VM_NO_FUSION runs every instruction by its plain handler: the golden programs
// run through such a build too, so that every fused run is checked against the instructions it covers.
#ifdef VEXLOR_VM_NO_FUSION
constexpr bool kFuse = false;
#else
constexpr bool kFuse = true;
#endif

// Registers the file starts with; it grows by doubling when a call needs more.
constexpr size_t kInitialRegisters = 256;
// Frames the call stack has room for before it first grows.
constexpr size_t kInitialFrames = 64;

// One active function. `resume` is where the function goes on when the call it made returns.
struct Callee;
struct Frame {
    const Slot* code = nullptr;
    const Slot* resume = nullptr;
    size_t base = 0;
    const Callee* callee = nullptr;
    uint32_t dst = 0;
};

struct Callee {
    const Slot* code = nullptr;
    uint32_t function = 0;
    uint32_t window = 1;  // registers a call appends, at least 1
    uint32_t params = 0;
    // The registers past the parameters that the callee may read before writing them: a call sets
    // them to nothing, and the parameters it passes no argument to. Every other register is written
    // before it is read.
    std::vector<uint32_t> read_first;
    // The registers (as byte offsets) that may hold a shared value when the callee returns: those
    // some instruction may write one to, and the parameters. The others only ever hold plain values.
    std::vector<uint32_t> may_share;
};

std::vector<uint32_t> registers_that_may_share(const Program& program, const FunctionProto& fn) {
    uint32_t window = std::max<uint32_t>(fn.register_count, 1);
    std::vector<bool> shared(window, false);
    for (uint32_t p = 0; p < fn.param_count && p < window; ++p) shared[p] = true;
    for (const Instr& instr : fn.code) {
        if (!may_write_shared(program, instr)) continue;
        visit_operands(instr, [&](const Operand& o, OperandValue v) {
            if (o.role == Role::Register && writes_register(o.access) && v.number < window) shared[v.number] = true;
        });
    }
    std::vector<uint32_t> offsets;
    for (uint32_t r = 0; r < window; ++r) {
        if (!shared[r]) continue;
        // A window that large could never be allocated anyway.
        if (r >= UINT32_MAX / sizeof(Value)) throw InternalFailure("internal failure: too many registers");
        offsets.push_back(static_cast<uint32_t>(r * sizeof(Value)));
    }
    return offsets;
}

// The operator of a handler: read from its slot, or the one the handler is made for.
struct AnyOperator {
    VX_INLINE static BinOp of(const Slot& s) { return static_cast<BinOp>(s.sub); }
};
template <BinOp kOp>
struct Fixed {
    static constexpr BinOp of(const Slot&) { return kOp; }
};

class Machine {
public:
    Machine(const Program& program, const RunContext& context) : program_(program), context_(context) {}

    RunOutcome run();

private:
    VEXLOR_VM_KEEP_DISPATCHES RunOutcome execute();
    Lang lang() const { return context_.lang; }
    // The place of the instruction in slot `at` of the current function; only for errors.
    Span span_of(const Slot* at) const;
    // Makes the register file hold at least `need` registers; gives the current window's new place.
    [[gnu::noinline]] Value* grow(size_t need);

    // How the run ends after a handler gave false at slot `at`. Out of line: its by-value arguments
    // would otherwise cost the dispatch loop its frame-pointer register.
    [[gnu::noinline]] RunOutcome outcome_of_failure(const Slot* at) {
        if (!pending_) return RunOutcome::stopped();
        return RunOutcome::failed(run_error_at(std::move(*pending_), span_of(at)));
    }
    // Where execution goes on after a call or a return: the slot and the window.
    struct Place {
        const Slot* ip;
        Value* R;
    };
    // Pushes the frame of the Call in slot `s` (the depth is checked by the caller).
    [[gnu::noinline]] Place enter(const Slot& s, Value* R);
    // Ends the current frame, which is not main's, with the value of register `result` (or nothing),
    // and goes back to its caller.
    [[gnu::noinline]] Place leave(Value* R, Value* result);

    // The general paths of the handlers. Each gives false when the run ends there, with the reason
    // in pending_ (none: the run was stopped).
    bool finish(BuiltinOutcome outcome, Value& dst);
    bool fail(BuiltinError e) {
        pending_ = std::move(e);
        return false;
    }
    [[gnu::noinline]] static void copy_shared(Value& dst, const Value& src) {
        if (dst.kind() == src.kind() && dst.block() == src.block()) return;
        dst = src;
    }
    [[gnu::noinline]] bool binary_slow(const Slot& s, Value* R);
    // The Add in slot `s` of a sum that may add to a text in place (compile/appends.h): when L and x hold
    // the same text and nothing else does (or nothing else once registers that are never read again
    // let go of it), what is added goes onto x's text where it is, L lets go of it, and the result
    // register gets x's text (so that writing it to x changes nothing). False, with nothing changed,
    // when the sum is to be made the general way.
    bool append_at_site(const Slot& s, Value* R);
    // Registers that are never read again before they are written (`idle`) let go of block b, until
    // only `holders` references to it are left: a copy of x that an earlier instruction left behind
    // (the operand of `length of x`) no longer keeps x's text from growing where it is.
    static bool let_go(const std::vector<uint32_t>& idle, SharedBlock* b, size_t holders, Value* R);
    [[gnu::noinline]] bool add_to_slow(const Slot& s, Value* R);
    // Whether a counted loop goes on, also stored in the ForCheck's register. Integers compare as the
    // numbers they are, like the general path.
    VX_INLINE bool for_check(const Slot& s, Value* R) {
        const Value& v = RG(s.b);
        const Value& t = RG(s.c);
        const Value& step = RG(s.d);
        if (v.kind() == ValueKind::Int && t.kind() == ValueKind::Int && step.kind() == ValueKind::Int) [[likely]] {
            // The general path compares the numbers as doubles. Turning an integer into a double never
            // changes their order, only makes unequal ones equal, so the integer comparison agrees
            // whenever it says go on; only the loop's last test needs the doubles.
            int64_t x = v.as_int();
            int64_t y = t.as_int();
            bool go_on = step.as_int() <= 0 ? (x >= y || static_cast<double>(x) >= static_cast<double>(y))
                                            : (x <= y || static_cast<double>(x) <= static_cast<double>(y));
            RG(s.a).set_boolean(go_on);
            int64_t next = 0;
            if (go_on && __builtin_add_overflow(x, step.as_int(), &next)) [[unlikely]] end_after_this_pass(s, R);
            return go_on;
        }
        return for_check_slow(s, R);
    }
    [[gnu::noinline]] bool for_check_slow(const Slot& s, Value* R);
    // A pass after which adding the step would overflow the integers or leave the number as it was
    // (past 2^53) is the loop's last: its end becomes NaN, which no number reaches, so the next check
    // ends the loop instead of going on for ever with a variable that no longer moves.
    [[gnu::noinline]] static void end_after_this_pass(const Slot& s, Value* R) {
        RG(s.c) = Value::number(std::numeric_limits<double>::quiet_NaN());
    }
    [[gnu::noinline]] bool for_step(const Slot& s, Value* R);
    [[gnu::noinline]] bool to_count(const Slot& s, Value* R);
    [[gnu::noinline]] bool simple_slow(const Slot& s, Value* R);

    // ---- The handlers of the forms with an operator and of the fused runs (vm/decode.h lists them).
    // Each performs its parts, the instructions in slots s[0], s[1], ... from `ip` on, in order, and
    // moves `ip` to where execution goes on. When a part fails, the handler leaves `ip` on it and
    // gives false. `left` counts the steps before the next look at the stop flag, for a run that
    // ends before its last part. Each part below gives true unless it failed.

    // The Binary (kAddTo: the AddTo) in slot `s` with the operator that O gives: the integer case
    // here, every other case in binary_slow (add_to_slow). (GCC keeps the integer case in line only
    // when told with __builtin_expect; [[likely]] on the condition does not do it.)
    template <class O, bool kAddTo = false>
    VX_INLINE bool operate(const Slot*& ip, const Slot& s, Value* R) {
        const Value& x = RG(s.b);
        const Value& y = RG(s.c);
        if (__builtin_expect(x.kind() == ValueKind::Int && y.kind() == ValueKind::Int, 1)) {
            if (__builtin_expect(int_binary_fast(O::of(s), x.as_int(), y.as_int(), RG(s.a)), 1)) return true;
        } else if (is_number(x) && is_number(y) &&
                   float_binary_fast(O::of(s), number_of(x), number_of(y), RG(s.a))) {
            return true;
        }
        if (kAddTo ? add_to_slow(s, R) : binary_slow(s, R)) return true;
        ip = &s;
        return false;
    }
    VX_INLINE bool load_global(const Slot*& ip, const Slot& s, Value* R) {
        if (global_set_[s.b]) [[likely]] {
            RG(s.a) = globals_[s.b];
            return true;
        }
        ip = &s;
        return unset_global(s);
    }
    [[gnu::noinline]] bool unset_global(const Slot& s) {
        return fail(builtin_error(msg::E0309, {program_.globals[s.b]}));
    }
    VX_INLINE bool store_global(const Slot& s, Value* R) {
        globals_[s.a] = RG(s.b);
        global_set_[s.a] = 1;
        return true;
    }
    // ---- Tables and lists read and written where they stand, when nothing is borrowing them for
    // changing (reading) or at all (changing), as the general paths would find. A table's value is
    // found at the position the slot remembers when the key there is the name; the general path
    // finds it otherwise, and the slot remembers where.
    VX_INLINE static TableBlock* table_of(const Value& v) {
        return v.kind() == ValueKind::Table ? static_cast<TableBlock*>(v.block()) : nullptr;
    }
    VX_INLINE static bool key_at(const Table& t, uint32_t position, std::string_view name) {
        const KeyLayout* layout = t.layout.get();
        if (!layout || position >= layout->size()) return false;
        // Field names are short: comparing them here costs less than a call to compare memory.
        const std::string& key = layout->keys()[position];
        if (key.size() != name.size()) return false;
        for (size_t i = 0; i < name.size(); ++i) {
            if (key[i] != name[i]) return false;
        }
        return true;
    }
    VX_INLINE bool get_prop(const Slot& s, Value* R) {
        TableBlock* t = table_of(RG(s.b));
        if (t && t->borrow.state >= 0 && key_at(t->table, s.d, constants_[s.c].text())) [[likely]] {
            RG(s.a) = t->table.slots()[s.d];
            return true;
        }
        return simple_slow(s, R);
    }
    VX_INLINE bool set_prop(const Slot& s, Value* R) {
        TableBlock* t = table_of(RG(s.a));
        if (t && t->borrow.state == 0 && key_at(t->table, s.d, constants_[s.b].text())) [[likely]] {
            t->table.slots()[s.d] = RG(s.c);
            return true;
        }
        return simple_slow(s, R);
    }
    // Where the table in register `obj` (if it is one) holds the name, for the slot's next turn.
    void remember_key(const Slot& s, Value* R, uint32_t obj, std::string_view name) {
        if (TableBlock* t = table_of(RG(obj))) {
            if (const Value* v = table_get(t->table, name)) s.d = static_cast<uint32_t>(v - t->table.slots().data());
        }
    }
    VX_INLINE static ListBlock* list_of(const Value& v) {
        return v.kind() == ValueKind::List ? static_cast<ListBlock*>(v.block()) : nullptr;
    }
    // The item an integer index names (counted from 1), or null.
    VX_INLINE static Value* item_at(ListBlock* list, const Value& index) {
        if (!list || index.kind() != ValueKind::Int) return nullptr;
        uint64_t p = static_cast<uint64_t>(index.as_int()) - 1;
        return p < list->items.size() ? &list->items[p] : nullptr;
    }
    VX_INLINE bool get_index(const Slot& s, Value* R) {
        ListBlock* list = list_of(RG(s.b));
        Value* item = item_at(list, RG(s.c));
        if (item && list->borrow.state >= 0) [[likely]] {
            RG(s.a) = *item;
            return true;
        }
        return simple_slow(s, R);
    }
    // A list that walks read in place goes the general way, which hands them their copy first.
    VX_INLINE bool set_index(const Slot& s, Value* R) {
        ListBlock* list = list_of(RG(s.a));
        Value* item = item_at(list, RG(s.b));
        if (item && list->borrow.state == 0 && !list->walks) [[likely]] {
            *item = RG(s.c);
            return true;
        }
        return simple_slow(s, R);
    }
    VX_INLINE bool load_const(const Slot& s, Value* R) {
        RG(s.a) = constants_[s.b];
        return true;
    }
    // A register that already holds the very block it is given keeps it: the copy and the release
    // would cancel out.
    VX_INLINE static bool move(const Slot& s, Value* R) {
        Value& d = RG(s.a);
        const Value& v = RG(s.b);
        if (d.is_shared() || v.is_shared()) [[unlikely]] {
            copy_shared(d, v);
        } else {
            d = v;
        }
        return true;
    }
    // Where the IterNext in slot `s` goes: the slot after it while the walk goes on, else its end.
    VX_INLINE const Slot* iter_next(const Slot* s, Value* R) {
        const Value& it = RG(s->a);
        if (it.kind() == ValueKind::Loop && loop_next_into(walk_of(it), RG(s->b))) return s + 1;
        return code_ + s->c;
    }
    // Where the JumpIfNot in slot `s` goes.
    VX_INLINE const Slot* jump_if_not(const Slot* s, Value* R) {
        return truthy(RG(s->a)) ? s + 1 : code_ + s->b;
    }
    // Where the ForCheck in slot `s` and the JumpIfNot after it, which tests the ForCheck's register,
    // go: the test is the ForCheck's own result.
    VX_INLINE const Slot* for_check_jump_if_not(const Slot* s, Value* R) {
        return for_check(*s, R) ? s + 2 : code_ + s[1].b;
    }
    VX_INLINE static bool go(const Slot*& ip, const Slot* to) {
        ip = to;
        return true;
    }

    template <class O>
    VX_INLINE bool handle_Binary(const Slot*& ip, Value* R, uint32_t&) {
        const Slot* s = ip;
        return operate<O>(ip, s[0], R) && go(ip, s + 1);
    }
    template <class O>
    VX_INLINE bool handle_AddTo(const Slot*& ip, Value* R, uint32_t&) {
        const Slot* s = ip;
        return operate<O, true>(ip, s[0], R) && go(ip, s + 1);
    }
    template <class O>
    VX_INLINE bool handle_LoadConstBinary(const Slot*& ip, Value* R, uint32_t&) {
        const Slot* s = ip;
        return load_const(s[0], R) && operate<O>(ip, s[1], R) && go(ip, s + 2);
    }
    template <class O>
    VX_INLINE bool handle_LoadConstBinaryJumpIfNot(const Slot*& ip, Value* R, uint32_t&) {
        const Slot* s = ip;
        return load_const(s[0], R) && operate<O>(ip, s[1], R) && go(ip, jump_if_not(s + 2, R));
    }
    template <class O>
    VX_INLINE bool handle_BinaryJumpIfNot(const Slot*& ip, Value* R, uint32_t&) {
        const Slot* s = ip;
        return operate<O>(ip, s[0], R) && go(ip, jump_if_not(s + 1, R));
    }
    // Leaves `ip` on the Return, which the machine runs next.
    template <class O>
    VX_INLINE bool handle_BinaryReturn(const Slot*& ip, Value* R, uint32_t& left) {
        return handle_Binary<O>(ip, R, left);
    }
    // ---- The runs that may append in place (vm/decode.h, kAppendInPlace). When x is a text that
    // nothing else holds, y's text goes onto its end and neither temporary is written (nothing reads
    // them). Otherwise the parts run as they are and then the temporaries are cleared, so that the
    // sum is held by x alone and the next turn can append in place.
    template <class O>
    static bool may_append(const Slot& first) {
        if constexpr (std::is_same_v<O, AnyOperator>) {
            return first.flags & vm::kAppendInPlace;  // set only where the operator is Add
        } else {
            return O::of(first) == BinOp::Add && (first.flags & vm::kAppendInPlace);
        }
    }
    VX_INLINE static bool forget(Value* R, uint32_t t, uint32_t d) {
        RG(t) = Value();
        RG(d) = Value();
        return true;
    }
    template <class O>
    VX_INLINE bool handle_MoveAddToMove(const Slot*& ip, Value* R, uint32_t&) {
        const Slot* s = ip;
        if (may_append<O>(s[0])) [[unlikely]] {
            if (append_in_place(RG(s[0].b), RG(s[1].c), lang())) return go(ip, s + 3);
            return move(s[0], R) && operate<O, true>(ip, s[1], R) && move(s[2], R) && forget(R, s[0].a, s[1].a) &&
                   go(ip, s + 3);
        }
        return move(s[0], R) && operate<O, true>(ip, s[1], R) && move(s[2], R) && go(ip, s + 3);
    }
    template <class O>
    VX_INLINE bool handle_MoveLoadConstAddToMove(const Slot*& ip, Value* R, uint32_t&) {
        const Slot* s = ip;
        if (may_append<O>(s[0])) [[unlikely]] {
            // The constant's register is neither x nor the first temporary: it may be written first.
            load_const(s[1], R);
            if (append_in_place(RG(s[0].b), RG(s[1].a), lang())) return go(ip, s + 4);
            return move(s[0], R) && operate<O, true>(ip, s[2], R) && move(s[3], R) && forget(R, s[0].a, s[2].a) &&
                   go(ip, s + 4);
        }
        return move(s[0], R) && load_const(s[1], R) && operate<O, true>(ip, s[2], R) && move(s[3], R) &&
               go(ip, s + 4);
    }
    // `g = g op y` and `g += y` with g a global and y a constant (kConst) or another global.
    template <class O, bool kAddTo, bool kConst>
    VX_INLINE bool global_update(const Slot*& ip, Value* R) {
        const Slot* s = ip;
        auto middle = [&] { return kConst ? load_const(s[1], R) : load_global(ip, s[1], R); };
        if (may_append<O>(s[0]) && global_set_[s[0].b]) [[unlikely]] {
            // x is set, so the first part cannot fail; y's register is neither temporary.
            if (!middle()) return false;
            if (append_in_place(globals_[s[0].b], RG(s[1].a), lang())) return go(ip, s + 4);
            return load_global(ip, s[0], R) && operate<O, kAddTo>(ip, s[2], R) && store_global(s[3], R) &&
                   forget(R, s[0].a, s[2].a) && go(ip, s + 4);
        }
        return load_global(ip, s[0], R) && middle() && operate<O, kAddTo>(ip, s[2], R) && store_global(s[3], R) &&
               go(ip, s + 4);
    }
    template <class O>
    VX_INLINE bool handle_LoadGlobalLoadConstAddToStoreGlobal(const Slot*& ip, Value* R, uint32_t&) {
        return global_update<O, true, true>(ip, R);
    }
    template <class O>
    VX_INLINE bool handle_LoadGlobalLoadGlobalBinaryStoreGlobal(const Slot*& ip, Value* R, uint32_t&) {
        return global_update<O, false, false>(ip, R);
    }
    template <class O>
    VX_INLINE bool handle_LoadGlobalLoadGlobalAddToStoreGlobal(const Slot*& ip, Value* R, uint32_t&) {
        return global_update<O, true, false>(ip, R);
    }
    template <class O>
    VX_INLINE bool handle_AddToMove(const Slot*& ip, Value* R, uint32_t&) {
        const Slot* s = ip;
        return operate<O, true>(ip, s[0], R) && move(s[1], R) && go(ip, s + 2);
    }
    template <class O>
    VX_INLINE bool handle_LoadConstBinaryAddToMove(const Slot*& ip, Value* R, uint32_t&) {
        const Slot* s = ip;
        return load_const(s[0], R) && operate<O>(ip, s[1], R) && operate<Fixed<BinOp::Add>, true>(ip, s[2], R) &&
               move(s[3], R) && go(ip, s + 4);
    }
    // The Jump's target holds the ForCheck.
    VX_INLINE bool handle_ForLoop(const Slot*& ip, Value* R, uint32_t&) {
        const Slot* s = ip;
        return operate<Fixed<BinOp::Add>>(ip, s[0], R) && go(ip, for_check_jump_if_not(code_ + s[1].a, R));
    }
    // Three steps when the walk goes on, two when it has ended and the Move does not run.
    VX_INLINE bool handle_JumpIterNextMove(const Slot*& ip, Value* R, uint32_t& left) {
        const Slot* walk = code_ + ip->a;
        const Value& it = RG(walk->a);
        if (it.kind() == ValueKind::Loop && loop_next_into(walk_of(it), RG(walk->b))) {
            return move(walk[1], R) && go(ip, walk + 2);
        }
        ++left;
        return go(ip, code_ + walk->c);
    }
    VX_INLINE bool handle_JumpIterNext(const Slot*& ip, Value* R, uint32_t&) {
        return go(ip, iter_next(code_ + ip->a, R));
    }
    VX_INLINE bool handle_ForCheckJumpIfNot(const Slot*& ip, Value* R, uint32_t&) {
        return go(ip, for_check_jump_if_not(ip, R));
    }
    VX_INLINE bool handle_MoveMove(const Slot*& ip, Value* R, uint32_t&) {
        const Slot* s = ip;
        return move(s[0], R) && move(s[1], R) && go(ip, s + 2);
    }

    template <class O>
    VX_INLINE bool handle_LoadGlobalLoadConstBinaryStoreGlobal(const Slot*& ip, Value* R, uint32_t&) {
        return global_update<O, false, true>(ip, R);
    }
    template <class O>
    VX_INLINE bool handle_LoadGlobalLoadConstBinary(const Slot*& ip, Value* R, uint32_t&) {
        const Slot* s = ip;
        return load_global(ip, s[0], R) && load_const(s[1], R) && operate<O>(ip, s[2], R) && go(ip, s + 3);
    }
    template <class O>
    VX_INLINE bool handle_LoadGlobalBinary(const Slot*& ip, Value* R, uint32_t&) {
        const Slot* s = ip;
        return load_global(ip, s[0], R) && operate<O>(ip, s[1], R) && go(ip, s + 2);
    }
    template <class O>
    VX_INLINE bool handle_BinaryStoreGlobal(const Slot*& ip, Value* R, uint32_t&) {
        const Slot* s = ip;
        return operate<O>(ip, s[0], R) && store_global(s[1], R) && go(ip, s + 2);
    }
    template <class O>
    VX_INLINE bool handle_AddToStoreGlobal(const Slot*& ip, Value* R, uint32_t&) {
        const Slot* s = ip;
        return operate<O, true>(ip, s[0], R) && store_global(s[1], R) && go(ip, s + 2);
    }
    VX_INLINE bool handle_LoadGlobalLoadGlobalGetIndex(const Slot*& ip, Value* R, uint32_t&) {
        const Slot* s = ip;
        return load_global(ip, s[0], R) && load_global(ip, s[1], R) && part(ip, s[2], get_index(s[2], R)) &&
               go(ip, s + 3);
    }
    VX_INLINE bool handle_LoadGlobalGetIndex(const Slot*& ip, Value* R, uint32_t&) {
        const Slot* s = ip;
        return load_global(ip, s[0], R) && part(ip, s[1], get_index(s[1], R)) && go(ip, s + 2);
    }
    VX_INLINE bool handle_LoadGlobalGetProp(const Slot*& ip, Value* R, uint32_t&) {
        const Slot* s = ip;
        return load_global(ip, s[0], R) && part(ip, s[1], get_prop(s[1], R)) && go(ip, s + 2);
    }
    // The outcome of a part that may fail: a failure leaves `ip` on it.
    VX_INLINE static bool part(const Slot*& ip, const Slot& s, bool ok) {
        if (!ok) [[unlikely]] ip = &s;
        return ok;
    }
    VX_INLINE bool handle_LoadGlobalLoadGlobal(const Slot*& ip, Value* R, uint32_t&) {
        const Slot* s = ip;
        return load_global(ip, s[0], R) && load_global(ip, s[1], R) && go(ip, s + 2);
    }
    VX_INLINE bool handle_StoreGlobalLoadGlobal(const Slot*& ip, Value* R, uint32_t&) {
        const Slot* s = ip;
        return store_global(s[0], R) && load_global(ip, s[1], R) && go(ip, s + 2);
    }
    VX_INLINE bool handle_LoadConstLoadConst(const Slot*& ip, Value* R, uint32_t&) {
        const Slot* s = ip;
        return load_const(s[0], R) && load_const(s[1], R) && go(ip, s + 2);
    }

    const Program& program_;
    const RunContext& context_;
    std::vector<Value> constants_;
    // The globals and whether each has been set: a global read before it is set fails.
    std::vector<Value> globals_;
    std::vector<uint8_t> global_set_;
    std::vector<std::vector<Slot>> code_by_function_;
    // The places that may append to a text in place, of every function (vm/decode.h).
    std::vector<AppendSite> appends_;
    bool targets_set_ = false;
    const Slot* code_ = nullptr;  // the current function's slots
    std::vector<Callee> callees_;          // per function
    // The register file. Its size is its room; the registers in use are those below top_. No
    // register at top_ or above holds a shared value: a return releases those of its window that
    // may hold one. A call sets the registers its callee may read before writing them; the others
    // may still hold plain values of an earlier call, which nothing reads.
    std::vector<Value> registers_;
    size_t top_ = 0;
    // The call stack. Its size is its room, grown by doubling up to MAX_CALL_DEPTH, so a call finds
    // both the need to grow and the depth limit with one comparison. The active frames run from its
    // start up to fp_, the current one.
    std::vector<Frame> frames_;
    Frame* fp_ = nullptr;
    Frame* frames_end_ = nullptr;
    // Makes room for one more frame; false when the stack already holds MAX_CALL_DEPTH frames.
    [[gnu::noinline]] bool grow_frames();
    std::optional<BuiltinError> pending_;
};

RunOutcome Machine::run() {
    constants_.reserve(program_.constants.size());
    for (const Constant& c : program_.constants) constants_.push_back(constant_value(c));
    globals_.resize(program_.globals.size());
    global_set_.resize(program_.globals.size(), 0);
    code_by_function_.reserve(program_.functions.size());
    for (const FunctionProto& fn : program_.functions) {
        code_by_function_.push_back(vm::decode_function(program_, fn, kFuse, &appends_));
    }
    callees_.reserve(program_.functions.size());
    for (size_t f = 0; f < program_.functions.size(); ++f) {
        const FunctionProto& fn = program_.functions[f];
        std::vector<uint32_t> read_first = registers_read_before_written(fn);
        std::erase_if(read_first, [&](uint32_t r) { return r < fn.param_count; });
        callees_.push_back(Callee{code_by_function_[f].data(), static_cast<uint32_t>(f),
                                  std::max<uint32_t>(fn.register_count, 1), fn.param_count, std::move(read_first),
                                  registers_that_may_share(program_, fn)});
    }
    const Callee& main = callees_[0];
    registers_.resize(std::max<size_t>(main.window, kInitialRegisters));
    top_ = main.window;
    frames_.resize(std::min(kInitialFrames, MAX_CALL_DEPTH));
    frames_[0] = Frame{main.code, nullptr, 0, &main, 0};
    fp_ = frames_.data();
    frames_end_ = frames_.data() + frames_.size();
    return execute();
}

Span Machine::span_of(const Slot* at) const {
    const Frame& frame = *fp_;
    const FunctionProto& fn = program_.functions[frame.callee->function];
    size_t index = static_cast<size_t>(at - frame.code);
    return index < fn.spans.size() ? fn.spans[index] : Span{};
}

bool Machine::grow_frames() {
    if (frames_.size() >= MAX_CALL_DEPTH) return false;
    size_t current = static_cast<size_t>(fp_ - frames_.data());
    frames_.resize(std::min(frames_.size() * 2, MAX_CALL_DEPTH));
    fp_ = frames_.data() + current;
    frames_end_ = frames_.data() + frames_.size();
    return true;
}

Value* Machine::grow(size_t need) {
    registers_.resize(std::max(need, registers_.size() * 2));
    return registers_.data() + fp_->base;
}

Machine::Place Machine::enter(const Slot& s, Value* R) {
    const Callee& callee = callees_[s.b];
    size_t base = top_;
    size_t end = base + callee.window;
    if (end > registers_.size()) [[unlikely]] R = grow(end);
    Value* window = registers_.data() + base;
    // The registers of the new window hold no block, so they are overwritten without a release.
    uint32_t n = std::min(callee.params, s.d);
    const Value* args = &RG(s.c);
    for (uint32_t p = 0; p < n; ++p) new (&window[p]) Value(args[p]);
    for (uint32_t p = n; p < callee.params; ++p) new (&window[p]) Value();
    for (uint32_t r : callee.read_first) new (&window[r]) Value();
    Frame* frame = fp_;
    frame[0].resume = &s + 1;
    frame[1] = Frame{callee.code, nullptr, base, &callee, s.a};
    fp_ = frame + 1;
    top_ = end;
    code_ = callee.code;
    return Place{callee.code, window};
}

Machine::Place Machine::leave(Value* R, Value* result) {
    // The window is dropped right after, so the result may take the register's value.
    Value value = result ? std::move(*result) : Value();
    const Frame* frame = fp_;
    const Frame& ended = frame[0];
    for (uint32_t offset : ended.callee->may_share) {
        Value& r = RG(offset);
        if (r.is_shared()) r = Value();
    }
#ifndef NDEBUG
    for (Value *r = R, *end = R + ended.callee->window; r != end; ++r) {
        if (r->is_shared()) throw InternalFailure("internal failure: a register thought plain holds a shared value");
    }
#endif
    top_ = ended.base;
    uint32_t dst = ended.dst;
    fp_ = fp_ - 1;
    const Frame& caller = frame[-1];
    R = registers_.data() + caller.base;
    RG(dst) = std::move(value);
    code_ = caller.code;
    return Place{caller.resume, R};
}

bool Machine::finish(BuiltinOutcome outcome, Value& dst) {
    if (outcome.is_done()) {
        dst = std::move(outcome).value();
        return true;
    }
    if (outcome.is_stopped()) {
        pending_.reset();
        return false;
    }
    return fail(std::move(outcome).error());
}

bool Machine::let_go(const std::vector<uint32_t>& idle, SharedBlock* b, size_t holders, Value* R) {
    for (uint32_t r : idle) {
        if (b->refs <= holders) break;
        Value& v = R[r];
        if (v.block() == b) v = Value();
    }
    return b->refs == holders;
}

bool Machine::append_at_site(const Slot& s, Value* R) {
    const AppendSite& site = appends_[s.d];
    Value& left = RG(s.b);
    Value* x = site.global ? (global_set_[site.x] ? &globals_[site.x] : nullptr) : &R[site.x];
    SharedBlock* b = left.kind() == ValueKind::Text ? left.block() : nullptr;
    // L also what is added (x + x through one register): L cannot let go of it.
    if (!x || !b || x->block() != b || (&left == &RG(s.c) && !site.left_is_x)) return false;
    const size_t holders = site.left_is_x ? 1 : 2;
    if (b->refs != holders) {
        // The result register most often holds x's text still, from the sum's last turn.
        Value& result = RG(s.a);
        if (&result != x && &result != &left && &result != &RG(s.c) && result.block() == b) result = Value();
        if (b->refs != holders && !let_go(site.idle, b, holders, R)) return false;
    }
    if (!site.left_is_x) left = Value();
    append_in_place(*x, RG(s.c), lang());  // x is a text that nothing else holds
    Value& result = RG(s.a);
    if (&result != x) result = *x;
    return true;
}

bool Machine::binary_slow(const Slot& s, Value* R) {
    if ((s.flags & vm::kAppendSite) && append_at_site(s, R)) return true;
    // `x = x + y` with x a text that nothing else holds: the sum replaces x anyway, so it is made
    // where x is.
    if (s.a == s.b && static_cast<BinOp>(s.sub) == BinOp::Add && append_in_place(RG(s.a), RG(s.c), lang())) {
        return true;
    }
    return finish(binary_op(static_cast<BinOp>(s.sub), RG(s.b), RG(s.c), lang()), RG(s.a));
}

bool Machine::add_to_slow(const Slot& s, Value* R) {
    if ((s.flags & vm::kAppendSite) && append_at_site(s, R)) return true;
    const Value& target = RG(s.b);
    // Appending to a list that nobody is reading: the same effects as add_to, without an outcome.
    if (static_cast<BinOp>(s.sub) == BinOp::Add && target.kind() == ValueKind::List) {
        auto* list = static_cast<ListBlock*>(target.block());
        if (list->borrow.state == 0) {
            list_append(target, RG(s.c));  // hands the walks reading the list their copy first
            copy_shared(RG(s.a), target);
            return true;
        }
    }
    return finish(add_to(target, RG(s.c), static_cast<BinOp>(s.sub), lang()), RG(s.a));
}

bool Machine::for_check_slow(const Slot& s, Value* R) {
    double v = value_as_number(RG(s.b)).value_or(0);
    double t = value_as_number(RG(s.c)).value_or(0);
    std::optional<double> step = value_as_number(RG(s.d));
    bool go_on = (step && *step <= 0) ? v >= t : v <= t;
    RG(s.a) = Value::boolean(go_on);
    if (go_on && step) {
        // The step is added the way Binary Add adds: exactly for two integers, else as floats.
        const Value& var = RG(s.b);
        const Value& by = RG(s.d);
        int64_t next = 0;
        bool last = var.kind() == ValueKind::Int && by.kind() == ValueKind::Int
                        ? __builtin_add_overflow(var.as_int(), by.as_int(), &next)
                        : v + *step == v;
        if (last) end_after_this_pass(s, R);
    }
    return go_on;
}

bool Machine::for_step(const Slot& s, Value* R) {
    std::optional<double> from = value_as_number(RG(s.b));
    std::optional<double> to = value_as_number(RG(s.c));
    if (!from || !to) {
        const Value& bad = from ? RG(s.c) : RG(s.b);
        return fail(builtin_error(msg::E0308, {describe_value(bad, lang())}));
    }
    if (std::optional<Value> n = to_number_value(RG(s.b))) RG(s.b) = std::move(*n);
    RG(s.a) = Value::integer(*to >= *from ? 1 : -1);
    return true;
}

bool Machine::to_count(const Slot& s, Value* R) {
    std::optional<int64_t> n = repeat_count(RG(s.b));
    if (!n) return fail(builtin_error(msg::E0313, {describe_value(RG(s.b), lang())}));
    RG(s.a) = Value::integer(*n);
    return true;
}

// The instructions that touch neither the call stack nor the place of the next instruction, and
// whose work outweighs a call: everything that builds, reads or changes a shared value.
bool Machine::simple_slow(const Slot& s, Value* R) {
    switch (s.plain) {
        case Op::Unary: return finish(unary_op(static_cast<UnaryOp>(s.sub), RG(s.b), lang()), RG(s.a));
        case Op::MakeList: {
            // A run of no registers may start anywhere, even past the window: never index it.
            std::vector<Value> items;
            if (s.c > 0) items.assign(&RG(s.b), &RG(s.b) + s.c);
            RG(s.a) = list_value(std::move(items));
            return true;
        }
        case Op::MakeTable: {
            std::span<const Value> pairs;
            if (s.c > 0) pairs = std::span<const Value>(&RG(s.b), 2 * size_t{s.c});
            RG(s.a) = make_table_of(pairs, lang());
            return true;
        }
        case Op::Concat: {
            std::span<const Value> parts;
            if (s.c > 0) parts = std::span<const Value>(&RG(s.b), s.c);
            RG(s.a) = concat_of(parts, lang());
            return true;
        }
        case Op::GetProp: {
            ++general_item_accesses_;
            std::string_view name = constants_[s.c].text();
            if (!finish(get_prop_of(context_, RG(s.b), name, lang()), RG(s.a))) return false;
            remember_key(s, R, s.b, name);
            return true;
        }
        case Op::SetProp: {
            ++general_item_accesses_;
            std::string_view name = constants_[s.b].text();
            if (auto e = set_prop_of(RG(s.a), name, RG(s.c), lang())) return fail(std::move(*e));
            remember_key(s, R, s.a, name);
            return true;
        }
        case Op::GetIndex:
            ++general_item_accesses_;
            return finish(get_index_of(RG(s.b), RG(s.c), lang()), RG(s.a));
        case Op::SetIndex:
            ++general_item_accesses_;
            if (auto e = set_index_of(RG(s.a), RG(s.b), RG(s.c), lang())) return fail(std::move(*e));
            return true;
        case Op::CallBuiltin: {
            // A builtin never reaches the register file, so it reads its arguments where they are.
            std::span<const Value> args;
            if (s.c > 0) args = std::span<const Value>(&RG(s.b), s.c);
            if (!finish(call_builtin(context_, static_cast<Builtin>(s.sub), args), RG(s.a))) return false;
            if (stop_requested(context_.stop_flag)) {
                pending_.reset();
                return false;
            }
            return true;
        }
        case Op::IterStart: return finish(loop_start(RG(s.b), lang()), RG(s.a));
        case Op::ToCount: return to_count(s, R);
        case Op::ForStep: return for_step(s, R);
        default: break;
    }
    throw InternalFailure("internal failure: unknown instruction");
}

// The dispatch loop. The next slot, the current window and the steps left before the next look at
// the stop flag live in locals; the frames keep only what a return needs.
//
// Steps: the flag is read before every step whose number is a multiple of STOP_CHECK_INTERVAL.
// `left` counts the steps up to and including that one. A slot whose handler performs more steps
// than remain before it runs its plain handler alone instead, so the flag is read before exactly
// the step that the plain machine would read it before.
RunOutcome Machine::execute() {
    code_ = fp_->code;
    const Slot* ip = code_;
    Value* R = registers_.data();
    uint32_t left = STOP_CHECK_INTERVAL;

// Compilers without labels as values go through one switch instead; so does a build with
// VEXLOR_VM_SWITCH_DISPATCH, through which the golden programs run too, to keep that path working.
#if defined(__GNUC__) && !defined(VEXLOR_VM_SWITCH_DISPATCH)
    // Each handler jumps straight to the next one through this table (labels as values).
    static const void* const handlers[vm::kOpCount] = {
#define VX_ADDRESS(name) &&op_##name,
        VEXLOR_VM_OPS(VX_ADDRESS)
#undef VX_ADDRESS
    };
    if (!targets_set_) {
        for (std::vector<Slot>& fn : code_by_function_) {
            for (Slot& slot : fn) slot.target = handlers[static_cast<unsigned>(slot.op)];
        }
        targets_set_ = true;
    }
#define VX_CASE(name) op_##name:
#define VX_DISPATCH()                                                                                  \
    do {                                                                                               \
        if (ip->steps >= left) goto boundary;                                                          \
        left -= ip->steps;                                                                             \
        goto* ip->target;                                                                              \
    } while (0)
#define VX_RUN_PLAIN() goto* handlers[static_cast<unsigned>(ip->plain)]
    VX_DISPATCH();
#else
    Op op;
#define VX_CASE(name) case Op::name:
#define VX_DISPATCH() goto dispatch
#define VX_RUN_PLAIN()                                                                                 \
    do {                                                                                               \
        op = ip->plain;                                                                                \
        goto run_op;                                                                                   \
    } while (0)
dispatch:
    if (ip->steps >= left) goto boundary;
    left -= ip->steps;
    op = ip->op;
run_op:
    switch (op) {
#endif

    VX_CASE(LoadConst) {
        RG(ip->a) = constants_[ip->b];
        ++ip;
        VX_DISPATCH();
    }
    VX_CASE(LoadNone) {
        RG(ip->a) = Value();
        ++ip;
        VX_DISPATCH();
    }
    VX_CASE(LoadBool) {
        RG(ip->a).set_boolean(ip->sub != 0);
        ++ip;
        VX_DISPATCH();
    }
    VX_CASE(Move) {
        move(*ip, R);
        ++ip;
        VX_DISPATCH();
    }
    VX_CASE(Jump) {
        ip = code_ + ip->a;
        VX_DISPATCH();
    }
    VX_CASE(JumpIf) {
        ip = truthy(RG(ip->a)) ? code_ + ip->b : ip + 1;
        VX_DISPATCH();
    }
    VX_CASE(JumpIfNot) {
        ip = jump_if_not(ip, R);
        VX_DISPATCH();
    }
    VX_CASE(LoadGlobal) {
        if (!load_global(ip, *ip, R)) goto failed;
        ++ip;
        VX_DISPATCH();
    }
    VX_CASE(StoreGlobal) {
        store_global(*ip, R);
        ++ip;
        VX_DISPATCH();
    }
    VX_CASE(GetProp) {
        if (!get_prop(*ip, R)) goto failed;
        ++ip;
        VX_DISPATCH();
    }
    VX_CASE(SetProp) {
        if (!set_prop(*ip, R)) goto failed;
        ++ip;
        VX_DISPATCH();
    }
    VX_CASE(GetIndex) {
        if (!get_index(*ip, R)) goto failed;
        ++ip;
        VX_DISPATCH();
    }
    VX_CASE(SetIndex) {
        if (!set_index(*ip, R)) goto failed;
        ++ip;
        VX_DISPATCH();
    }
    // The instructions with no fast path of their own share the general one.
    VX_CASE(Unary)
    VX_CASE(MakeList)
    VX_CASE(MakeTable)
    VX_CASE(Concat)
    VX_CASE(CallBuiltin)
    VX_CASE(IterStart)
    VX_CASE(ToCount)
    VX_CASE(ForStep) {
        if (!simple_slow(*ip, R)) {
            goto failed;
        }
        ++ip;
        VX_DISPATCH();
    }
    VX_CASE(Call) {
        if (fp_ + 1 == frames_end_ && !grow_frames()) [[unlikely]] {
            pending_ = builtin_error(msg::E0315);
            goto failed;
        }
        Place callee = enter(*ip, R);
        ip = callee.ip;
        R = callee.R;
        VX_DISPATCH();
    }
    VX_CASE(Return)
    return_here: {
        if (fp_ == frames_.data()) return RunOutcome::finished();
        Place caller = leave(R, ip->sub ? &RG(ip->a) : nullptr);
        ip = caller.ip;
        R = caller.R;
        VX_DISPATCH();
    }
    VX_CASE(End) {
        if (fp_ == frames_.data()) return RunOutcome::finished();
        Place caller = leave(R, nullptr);
        ip = caller.ip;
        R = caller.R;
        VX_DISPATCH();
    }
    VX_CASE(IterNext) {
        ip = iter_next(ip, R);
        VX_DISPATCH();
    }
    VX_CASE(ForCheck) {
        for_check(*ip, R);
        ++ip;
        VX_DISPATCH();
    }
    VX_CASE(Nop) {
        ++ip;
        VX_DISPATCH();
    }
// The handlers of the forms with an operator and of the fused runs: each runs its handle_ member,
// then dispatches, or returns after a run whose last part is a Return.
#define VX_HANDLER(label, form, handle)                                                                \
    VX_CASE(label) {                                                                                   \
        if (!handle(ip, R, left)) goto failed;                                                         \
        if constexpr (vm::ends_in_return(Op::form)) {                                                  \
            goto return_here;                                                                          \
        } else {                                                                                       \
            VX_DISPATCH();                                                                             \
        }                                                                                              \
    }
#define VX_FORM_HANDLER(C, form, op) VX_HANDLER(form##_##op, form, handle_##form<Fixed<BinOp::op>>)
#define VX_FORM_HANDLERS(C, form)                                                                      \
    VX_HANDLER(form, form, handle_##form<AnyOperator>) VEXLOR_VM_OPERATORS(VX_FORM_HANDLER, C, form)
#define VX_FUSION_HANDLER(C, name, handlers, parts) VX_FUSION_HANDLER_##handlers(name)
#define VX_FUSION_HANDLER_One(name) VX_HANDLER(name, name, handle_##name)
#define VX_FUSION_HANDLER_PerOperator(name)  // among the forms with an operator
    VEXLOR_VM_OPERATOR_FORMS(VX_FORM_HANDLERS, _)
    VEXLOR_VM_FUSIONS(VX_FUSION_HANDLER, VEXLOR_VM_NO_PART, _)

#if !defined(__GNUC__) || defined(VEXLOR_VM_SWITCH_DISPATCH)
    }
    throw InternalFailure("internal failure: unknown instruction");
#endif

boundary:
    if (--left == 0) {
        if (stop_requested(context_.stop_flag)) return RunOutcome::stopped();
        left = STOP_CHECK_INTERVAL;
    }
    VX_RUN_PLAIN();

failed:
    return outcome_of_failure(ip);

#undef VX_HANDLER
#undef VX_FORM_HANDLER
#undef VX_FORM_HANDLERS
#undef VX_FUSION_HANDLER
#undef VX_FUSION_HANDLER_One
#undef VX_FUSION_HANDLER_PerOperator
#undef VX_CASE
#undef VX_DISPATCH
#undef VX_RUN_PLAIN
}

}  // namespace

uint64_t general_item_accesses() { return general_item_accesses_; }

RunOutcome run_program(const Program& program, const RunContext& context) {
    auto valid = validate_program(program);
    if (!valid) {
        throw InternalFailure("internal failure: the compiled program is broken: " +
                              describe_fault(program, valid.error()));
    }
    Machine machine(program, context);
    return machine.run();
}

}  // namespace vexlor
