#include "vm/decode.h"

#include <climits>
#include <cstdint>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "compile/instructions.h"
#include "value.h"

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

// The fused run that starts at slot i, or none (the slot keeps its plain handler). Longer runs are
// tried first. Only the slot's own handler changes; the slots it covers keep theirs.
struct Fusion {
    Op op;
    uint8_t steps;
};

std::optional<Fusion> fusion_at(const std::vector<Slot>& s, size_t i, size_t n) {
    auto at = [&](size_t j, Op op) { return j < n && s[j].plain == op; };
    Op first = s[i].plain;
    if (first == Op::Binary && static_cast<BinOp>(s[i].sub) == BinOp::Add && at(i + 1, Op::Jump)) {
        size_t t = s[i + 1].a;
        if (at(t, Op::ForCheck) && at(t + 1, Op::JumpIfNot) && s[t + 1].a == s[t].a) return Fusion{Op::ForLoop, 4};
    }
    if (first == Op::Jump && at(s[i].a, Op::IterNext)) {
        if (at(s[i].a + size_t{1}, Op::Move)) return Fusion{Op::JumpIterNextMove, 3};
        return Fusion{Op::JumpIterNext, 2};
    }
    if (first == Op::LoadConst && at(i + 1, Op::Binary) && at(i + 2, Op::JumpIfNot))
        return Fusion{Op::LoadConstBinaryJumpIfNot, 3};
    if (first == Op::Move && at(i + 1, Op::AddTo) && at(i + 2, Op::Move)) return Fusion{Op::MoveAddToMove, 3};
    if (first == Op::LoadConst && at(i + 1, Op::Binary) && at(i + 2, Op::AddTo) &&
        static_cast<BinOp>(s[i + 2].sub) == BinOp::Add && at(i + 3, Op::Move))
        return Fusion{Op::LoadConstBinaryAddToMove, 4};
    if (first == Op::LoadConst && at(i + 1, Op::Binary)) return Fusion{Op::LoadConstBinary, 2};
    if (first == Op::Binary && at(i + 1, Op::JumpIfNot)) return Fusion{Op::BinaryJumpIfNot, 2};
    if (first == Op::Binary && at(i + 1, Op::Return)) return Fusion{Op::BinaryReturn, 2};
    if (first == Op::ForCheck && at(i + 1, Op::JumpIfNot) && s[i + 1].a == s[i].a)
        return Fusion{Op::ForCheckJumpIfNot, 2};
    if (first == Op::Move && at(i + 1, Op::Move)) return Fusion{Op::MoveMove, 2};
    if (first == Op::AddTo && at(i + 1, Op::Move)) return Fusion{Op::AddToMove, 2};
    return std::nullopt;
}

// The handler of `form` for one operator, or the form itself for an operator without handlers of
// its own. The order is that of VEXLOR_VM_WITH_OPERATORS.
Op with_operator(Op form, BinOp op) {
    int position = -1;
    switch (op) {
        case BinOp::Add: position = 0; break;
        case BinOp::Sub: position = 1; break;
        case BinOp::Mul: position = 2; break;
        case BinOp::Mod: position = 3; break;
        case BinOp::Lt: position = 4; break;
        case BinOp::Le: position = 5; break;
        case BinOp::Gt: position = 6; break;
        case BinOp::Ge: position = 7; break;
        case BinOp::Eq: position = 8; break;
        case BinOp::Ne: position = 9; break;
        default: return form;
    }
    Op first;
    switch (form) {
        case Op::Binary: first = Op::Binary_Add; break;
        case Op::LoadConstBinary: first = Op::LoadConstBinary_Add; break;
        case Op::LoadConstBinaryJumpIfNot: first = Op::LoadConstBinaryJumpIfNot_Add; break;
        case Op::BinaryJumpIfNot: first = Op::BinaryJumpIfNot_Add; break;
        case Op::BinaryReturn: first = Op::BinaryReturn_Add; break;
        case Op::AddTo: first = Op::AddTo_Add; break;
        case Op::MoveAddToMove: first = Op::MoveAddToMove_Add; break;
        case Op::AddToMove: first = Op::AddToMove_Add; break;
        case Op::LoadConstBinaryAddToMove: first = Op::LoadConstBinaryAddToMove_Add; break;
        default: return form;
    }
    return static_cast<Op>(static_cast<int>(first) + position);
}

// Which slot of a form holds its operator: the first, or the second after a LoadConst or a Move.
size_t operator_slot(Op form) {
    return form == Op::LoadConstBinary || form == Op::LoadConstBinaryJumpIfNot || form == Op::MoveAddToMove ||
                   form == Op::LoadConstBinaryAddToMove
               ? 1
               : 0;
}

}  // namespace

std::vector<Slot> decode_function(const Program& program, const FunctionProto& fn, bool fuse) {
    size_t n = fn.code.size();
    std::vector<Slot> slots;
    slots.reserve(n + 1);
    for (const Instr& instr : fn.code) slots.push_back(plain_slot(program, instr));
    slots.push_back(make(Op::End));
    if (!fuse) return slots;
    for (size_t i = 0; i < n; ++i) {
        if (std::optional<Fusion> f = fusion_at(slots, i, n)) {
            slots[i].op = f->op;
            slots[i].steps = f->steps;
        }
        slots[i].op = with_operator(slots[i].op, static_cast<BinOp>(slots[i + operator_slot(slots[i].op)].sub));
    }
    return slots;
}

}  // namespace vexlor::vm
