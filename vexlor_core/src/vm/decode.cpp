#include "vm/decode.h"

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "compile/entry_reads.h"
#include "compile/instructions.h"
#include "value/value.h"

namespace vexlor::vm {

namespace {

// ---- The handlers' list agrees with the instruction kinds.

constexpr std::string_view kOpNames[] = {
#define VEXLOR_VM_OP_TEXT(name) #name,
    VEXLOR_VM_OPS(VEXLOR_VM_OP_TEXT)
#undef VEXLOR_VM_OP_TEXT
};

constexpr bool kinds_come_first() {
    for (size_t tag = 0; tag < kInstrKindCount; ++tag) {
        if (kOpNames[tag] != kInstrKinds[tag].name) return false;
    }
    return true;
}
static_assert(kinds_come_first(), "the first handlers are the instruction kinds in tag order");
static_assert(kOpCount <= 256, "a handler is named by one byte");

// A slot holds one byte operand (or a Return's presence flag) in `sub` and at most four others.
constexpr bool kinds_fit_a_slot() {
    for (const InstrKind& kind : kInstrKinds) {
        int bytes = 0;
        int words = 0;
        for (const Operand& o : kind.operands) {
            bool byte = o.role == Role::BinOperator || o.role == Role::UnaryOperator || o.role == Role::Builtin ||
                        o.role == Role::Flag || o.optional;
            (byte ? bytes : words) += 1;
            if (o.optional) words += 1;  // the register itself, when present
        }
        if (bytes > 1 || words > 4) return false;
    }
    return true;
}
static_assert(kinds_fit_a_slot());

// ---- Plain slots.

Slot make(Op op) { return Slot{nullptr, op, op, 0, 1, 0, 0, 0, 0}; }

// Register operands become byte offsets into the window, so that the machine reaches a register
// with one addressing step. A window that large could never be allocated anyway.
uint32_t r(uint32_t index) {
    if (index >= UINT32_MAX / sizeof(Value)) throw InternalFailure("internal failure: too many registers");
    return static_cast<uint32_t>(index * sizeof(Value));
}

bool is_text_constant(const Program& program, uint32_t k) {
    return k < program.constants.size() && std::holds_alternative<std::string>(program.constants[k]);
}

// The handler of a kind alone is the kind's own (the first handlers are the kinds in tag order).
Slot plain_slot(const Program& program, const Instr& instr) {
    Slot s = make(static_cast<Op>(instr_tag(instr)));
    std::array<uint32_t, 4> words{};
    size_t n = 0;
    visit_operands(instr, [&](const Operand& o, OperandValue v) {
        switch (o.role) {
            case Role::Register:
                if (o.optional) s.sub = v.present ? 1 : 0;
                words[n++] = v.present ? r(v.number) : 0;
                break;
            case Role::RunCount:
                // A run of no registers may name any start, which is never used.
                words[n - 1] = v.number == 0 ? 0 : r(words[n - 1]);
                words[n++] = v.number;
                break;
            case Role::BinOperator:
            case Role::UnaryOperator:
            case Role::Builtin:
            case Role::Flag:
                s.sub = static_cast<uint8_t>(v.number);
                break;
            case Role::TextConstant:
                if (!is_text_constant(program, v.number)) s.op = s.plain = Op::Nop;
                words[n++] = v.number;
                break;
            default: words[n++] = v.number; break;  // a run's start (made an offset with its count), an index
        }
    });
    s.a = words[0];
    s.b = words[1];
    s.c = words[2];
    s.d = words[3];
    return s;
}

// ---- Fused runs.

// What the decoder and the handlers rely on in each row.
constexpr bool fusions_well_formed() {
    for (const Fusion& f : kFusions) {
        if (f.steps < 2 || f.steps > kMaxParts) return false;
        // A run with handlers per operator has an operator to pick them by, reached without a jump,
        // so that it lies in the slot that many places after the first.
        if (f.handlers == Handlers::PerOperator) {
            if (f.operator_part < 0) return false;
            for (int k = 0; k < f.operator_part; ++k) {
                if (f.parts[k].kind == Op::Jump) return false;
            }
        }
        for (size_t k = 0; k < f.steps; ++k) {
            const Part& p = f.parts[k];
            if (p.kind == Op::End || static_cast<size_t>(p.kind) >= kInstrKindCount) return false;
            // Only the last part may leave the function or jump somewhere not followed.
            Flow flow = kInstrKinds[static_cast<size_t>(p.kind)].flow;
            if (k + 1 < f.steps && (flow == Flow::Leave || (flow == Flow::Goto && p.kind != Op::Jump))) return false;
            if (p.condition == Condition::Add && !has_operator(p.kind)) return false;
            // A test of the register that the part before writes as its first operand.
            if (p.condition == Condition::TestsPrevious) {
                if (k == 0 || (p.kind != Op::JumpIf && p.kind != Op::JumpIfNot)) return false;
                const InstrKind& before = kInstrKinds[static_cast<size_t>(f.parts[k - 1].kind)];
                if (before.operands.empty() || before.operands[0].access != Access::Write) return false;
            }
        }
    }
    return true;
}
static_assert(fusions_well_formed());

// The slots of the parts of a run of `steps` instructions from slot i: the slot after each part,
// or a Jump's target.
std::array<size_t, kMaxParts> part_slots(const std::vector<Slot>& s, size_t i, size_t steps, size_t n) {
    std::array<size_t, kMaxParts> at{};
    at[0] = i;
    for (size_t k = 1; k < steps; ++k) {
        size_t before = at[k - 1];
        at[k] = before >= n ? n : s[before].plain == Op::Jump ? size_t{s[before].a} : before + 1;
    }
    return at;
}

// Whether the run `f` starts at slot i of the n instructions `s`.
bool matches(const Fusion& f, const std::vector<Slot>& s, size_t i, size_t n) {
    std::array<size_t, kMaxParts> parts = part_slots(s, i, f.steps, n);
    for (size_t k = 0; k < f.steps; ++k) {
        size_t at = parts[k];
        if (at >= n || s[at].plain != f.parts[k].kind) return false;
        switch (f.parts[k].condition) {
            case Condition::Any: break;
            case Condition::Add:
                if (static_cast<BinOp>(s[at].sub) != BinOp::Add) return false;
                break;
            case Condition::TestsPrevious:
                // The part before is the slot before: only a Jump leads elsewhere, and it writes nothing.
                if (s[at].a != s[at - 1].a) return false;
                break;
        }
    }
    return true;
}

// For every handler: which slot's operator picks its handler of one operator (-1: it has none), and
// the handler of each operator.
struct OperatorHandlers {
    std::array<int, kOpCount> slot{};
    std::array<std::array<Op, kBinOpCount>, kOpCount> of{};
};

constexpr OperatorHandlers make_operator_handlers() {
    OperatorHandlers t;
    for (size_t op = 0; op < kOpCount; ++op) {
        t.slot[op] = -1;
        t.of[op].fill(static_cast<Op>(op));
    }
    t.slot[static_cast<size_t>(Op::Binary)] = 0;
    t.slot[static_cast<size_t>(Op::AddTo)] = 0;
    for (const Fusion& f : kFusions) {
        if (f.handlers == Handlers::PerOperator) t.slot[static_cast<size_t>(f.op)] = f.operator_part;
    }
#define VEXLOR_VM_ENTRY(C, form, op) \
    t.of[static_cast<size_t>(Op::form)][static_cast<size_t>(BinOp::op)] = Op::form##_##op;
#define VEXLOR_VM_FORM_ENTRIES(C, form) VEXLOR_VM_OPERATORS(VEXLOR_VM_ENTRY, C, form)
    VEXLOR_VM_OPERATOR_FORMS(VEXLOR_VM_FORM_ENTRIES, _)
#undef VEXLOR_VM_FORM_ENTRIES
#undef VEXLOR_VM_ENTRY
    return t;
}

constexpr OperatorHandlers kOperatorHandlers = make_operator_handlers();

// Every form with handlers per operator has its operator part, and only those.
constexpr bool operator_handlers_consistent() {
    for (size_t op = 0; op < kOpCount; ++op) {
        bool per_operator = false;
        for (size_t b = 0; b < kBinOpCount; ++b) {
            per_operator = per_operator || kOperatorHandlers.of[op][b] != static_cast<Op>(op);
        }
        if (per_operator != (kOperatorHandlers.slot[op] >= 0)) return false;
    }
    return true;
}
static_assert(operator_handlers_consistent());

// ---- Runs that may append in place.

constexpr const Fusion* fusion_of(Op op) {
    for (const Fusion& f : kFusions) {
        if (f.op == op) return &f;
    }
    return nullptr;
}

// Each form reads x, perhaps reads y, adds, and writes back to where it read x from.
constexpr bool in_place_forms_well_formed() {
    for (const InPlaceForm& form : kInPlaceForms) {
        const Fusion* f = fusion_of(form.op);
        if (!f || f->handlers != Handlers::PerOperator || form.add != f->steps - 2) return false;
        Op load = f->parts[0].kind;
        Op store = f->parts[f->steps - 1].kind;
        if (!((load == Op::Move && store == Op::Move) || (load == Op::LoadGlobal && store == Op::StoreGlobal))) return false;
        if (!has_operator(f->parts[form.add].kind) || f->operator_part != form.add) return false;
        if (f->steps == 4 && f->parts[1].kind != Op::LoadConst && f->parts[1].kind != Op::LoadGlobal) return false;
        if (f->steps != 3 && f->steps != 4) return false;
    }
    return true;
}
static_assert(in_place_forms_well_formed());

uint32_t register_of(uint32_t offset) { return static_cast<uint32_t>(offset / sizeof(Value)); }

// Whether the run of `form` at slot i may append in place: it adds, its parts fit together as the
// form says (decode.h), and neither temporary is read after it before being written again.
bool may_append_in_place(const FunctionProto& fn, const std::vector<Slot>& s, size_t i, const InPlaceForm& form) {
    const Fusion& f = *fusion_of(form.op);
    const Slot& load = s[i];
    const Slot& add = s[i + form.add];
    const Slot& store = s[i + f.steps - 1];
    if (static_cast<BinOp>(add.sub) != BinOp::Add) return false;
    uint32_t t = load.a;  // registers as offsets, as in the slots
    uint32_t d = add.a;
    bool registers = load.plain == Op::Move;
    // x: the register or the global read first and written last.
    if (store.a != load.b || store.b != d) return false;
    if (add.b != t || add.c == t || t == d) return false;
    if (registers && (t == load.b || d == load.b)) return false;
    if (f.steps == 4) {
        uint32_t w = s[i + 1].a;  // where y is read to
        if (w != add.c || w == d || (registers && w == load.b)) return false;
    }
    size_t after = i + f.steps;
    return register_unread_from(fn, after, register_of(t)) && register_unread_from(fn, after, register_of(d));
}

// Whether a run of `steps` instructions from slot i covers a slot in `keep` after its first part.
bool swallows(const std::vector<Slot>& slots, size_t i, size_t steps, const std::vector<bool>& keep) {
    std::array<size_t, kMaxParts> parts = part_slots(slots, i, steps, keep.size() - 1);
    for (size_t k = 1; k < steps; ++k) {
        if (keep[parts[k]]) return true;
    }
    return false;
}

// Gives slot i the first run of kFusions that starts there and swallows no slot in `keep` (none:
// its plain handler), and marks it when that run may append in place.
void choose_run(const FunctionProto& fn, std::vector<Slot>& slots, size_t i, const std::vector<bool>& keep) {
    size_t n = fn.code.size();
    Slot& slot = slots[i];
    slot.op = slot.plain;
    slot.steps = 1;
    slot.flags &= kAppendSite;
    for (const Fusion& f : kFusions) {
        if (!matches(f, slots, i, n) || swallows(slots, i, f.steps, keep)) continue;
        slot.op = f.op;
        slot.steps = f.steps;
        for (const InPlaceForm& form : kInPlaceForms) {
            if (form.op == f.op && may_append_in_place(fn, slots, i, form)) slot.flags |= kAppendInPlace;
        }
        return;
    }
}

}  // namespace

std::vector<Slot> decode_function(const Program& program, const FunctionProto& fn, bool fuse,
                                  std::vector<AppendSite>* appends) {
    size_t n = fn.code.size();
    std::vector<Slot> slots;
    slots.reserve(n + 1);
    for (const Instr& instr : fn.code) slots.push_back(plain_slot(program, instr));
    slots.push_back(make(Op::End));
    std::vector<AppendSite> own;
    std::vector<AppendSite>& sites = appends ? *appends : own;
    for (AppendSite& site : append_sites(program, fn)) {
        Slot& slot = slots[site.add];
        slot.flags = kAppendSite;
        slot.d = static_cast<uint32_t>(sites.size());
        sites.push_back(std::move(site));
    }
    if (!fuse) return slots;
    // Each slot takes the first run that fits there. A slot whose run appends in place has a faster
    // form than any run that would swallow it as a later part: such a run would perform it by the
    // general path on every turn (a text built by appends would be copied whole each time). So the
    // runs that would swallow one are passed over for a shorter one (or the plain handler), and
    // execution reaches that slot as the start of its own run.
    std::vector<bool> keep(n + 1, false);
    for (size_t i = 0; i < n; ++i) {
        choose_run(fn, slots, i, keep);
        keep[i] = (slots[i].flags & kAppendInPlace) != 0;
    }
    for (size_t i = 0; i < n; ++i) {
        if (swallows(slots, i, slots[i].steps, keep)) choose_run(fn, slots, i, keep);
    }
    for (size_t i = 0; i < n; ++i) {
        auto op = static_cast<size_t>(slots[i].op);
        int part = kOperatorHandlers.slot[op];
        if (part < 0) continue;
        uint8_t code = slots[i + static_cast<size_t>(part)].sub;
        if (code < kBinOpCount) slots[i].op = kOperatorHandlers.of[op][code];
    }
    return slots;
}

}  // namespace vexlor::vm
