#include "vm/decode.h"

#include <climits>
#include <cstdint>

#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "value.h"

namespace vexlor::vm {

namespace {

Slot make(Op op, uint8_t sub = 0, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
    return Slot{nullptr, op, op, sub, 1, a, b, c, d};
}

// Register operands become byte offsets into the window, so that the machine reaches a register
// with one addressing step. A window that large could never be allocated anyway.
uint32_t r(uint32_t index) {
    if (index >= UINT32_MAX / sizeof(Value)) throw InternalFailure("internal failure: too many registers");
    return static_cast<uint32_t>(index * sizeof(Value));
}
// The first register of a run; a run of no registers may name any start, which is never used.
uint32_t run_start(uint32_t start, uint32_t count) { return count == 0 ? 0 : r(start); }

bool is_text_constant(const Program& program, uint32_t k) {
    return k < program.constants.size() && std::holds_alternative<std::string>(program.constants[k]);
}

Slot plain_slot(const Program& program, const Instr& instr) {
    return std::visit(
        [&](const auto& i) -> Slot {
            using T = std::decay_t<decltype(i)>;
            if constexpr (std::is_same_v<T, bc::LoadConst>) return make(Op::LoadConst, 0, r(i.dst), i.k);
            else if constexpr (std::is_same_v<T, bc::LoadNone>) return make(Op::LoadNone, 0, r(i.dst));
            else if constexpr (std::is_same_v<T, bc::LoadBool>) return make(Op::LoadBool, i.value ? 1 : 0, r(i.dst));
            else if constexpr (std::is_same_v<T, bc::Move>) return make(Op::Move, 0, r(i.dst), r(i.src));
            else if constexpr (std::is_same_v<T, bc::LoadGlobal>) return make(Op::LoadGlobal, 0, r(i.dst), i.g);
            else if constexpr (std::is_same_v<T, bc::StoreGlobal>) return make(Op::StoreGlobal, 0, i.g, r(i.src));
            else if constexpr (std::is_same_v<T, bc::Unary>)
                return make(Op::Unary, static_cast<uint8_t>(i.op), r(i.dst), r(i.src));
            else if constexpr (std::is_same_v<T, bc::Binary>)
                return make(Op::Binary, static_cast<uint8_t>(i.op), r(i.dst), r(i.a), r(i.b));
            else if constexpr (std::is_same_v<T, bc::Jump>) return make(Op::Jump, 0, i.target);
            else if constexpr (std::is_same_v<T, bc::JumpIf>) return make(Op::JumpIf, 0, r(i.cond), i.target);
            else if constexpr (std::is_same_v<T, bc::JumpIfNot>) return make(Op::JumpIfNot, 0, r(i.cond), i.target);
            else if constexpr (std::is_same_v<T, bc::MakeList>) return make(Op::MakeList, 0, r(i.dst), run_start(i.start, i.count), i.count);
            else if constexpr (std::is_same_v<T, bc::MakeTable>) return make(Op::MakeTable, 0, r(i.dst), run_start(i.start, i.count), i.count);
            else if constexpr (std::is_same_v<T, bc::Concat>) return make(Op::Concat, 0, r(i.dst), run_start(i.start, i.count), i.count);
            else if constexpr (std::is_same_v<T, bc::GetProp>)
                return make(is_text_constant(program, i.name) ? Op::GetProp : Op::Nop, 0, r(i.dst), r(i.obj), i.name);
            else if constexpr (std::is_same_v<T, bc::SetProp>)
                return make(is_text_constant(program, i.name) ? Op::SetProp : Op::Nop, 0, r(i.obj), i.name, r(i.src));
            else if constexpr (std::is_same_v<T, bc::GetIndex>) return make(Op::GetIndex, 0, r(i.dst), r(i.obj), r(i.index));
            else if constexpr (std::is_same_v<T, bc::SetIndex>) return make(Op::SetIndex, 0, r(i.obj), r(i.index), r(i.src));
            else if constexpr (std::is_same_v<T, bc::Call>) return make(Op::Call, 0, r(i.dst), i.func, run_start(i.start, i.count), i.count);
            else if constexpr (std::is_same_v<T, bc::CallBuiltin>)
                return make(Op::CallBuiltin, static_cast<uint8_t>(i.builtin), r(i.dst), run_start(i.start, i.count), i.count);
            else if constexpr (std::is_same_v<T, bc::Return>)
                return make(Op::Return, i.src ? 1 : 0, r(i.src.value_or(0)));
            else if constexpr (std::is_same_v<T, bc::IterStart>) return make(Op::IterStart, 0, r(i.dst), r(i.src));
            else if constexpr (std::is_same_v<T, bc::IterNext>) return make(Op::IterNext, 0, r(i.iter), r(i.dst), i.end);
            else if constexpr (std::is_same_v<T, bc::ToCount>) return make(Op::ToCount, 0, r(i.dst), r(i.src));
            else if constexpr (std::is_same_v<T, bc::ForStep>) return make(Op::ForStep, 0, r(i.dst), r(i.from), r(i.to));
            else if constexpr (std::is_same_v<T, bc::ForCheck>)
                return make(Op::ForCheck, 0, r(i.dst), r(i.var), r(i.to), r(i.step));
            else if constexpr (std::is_same_v<T, bc::AddTo>)
                return make(Op::AddTo, static_cast<uint8_t>(i.op), r(i.dst), r(i.target), r(i.value));
            else static_assert(sizeof(T) == 0, "every instruction kind has a slot");
        },
        instr);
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
