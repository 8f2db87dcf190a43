// How the native builder reads an instruction: every kind's operands by their role, in one flat record,
// read through the instruction set's own description (compile/instructions.h). The pre-scan and the
// lowering read operands through it alone.
#pragma once

#include <cstdint>

#include "compile/bytecode.h"

namespace vexlor::native {

// The instruction kinds, in tag order.
enum class Kind : uint8_t {
    LoadConst, LoadNone, LoadBool, Move, LoadGlobal, StoreGlobal, Unary, Binary, Jump, JumpIf, JumpIfNot,
    MakeList, MakeTable, Concat, GetProp, SetProp, GetIndex, SetIndex, Call, CallBuiltin, Return,
    IterStart, IterNext, ToCount, ForStep, ForCheck, AddTo,
};
static_assert(static_cast<uint8_t>(Kind::AddTo) + 1 == kInstrKindCount);

// Roles:
// - dst: the register written (IterNext: the item's register, its second field);
// - a, b, c: the registers read (also those read and then written: ForStep's from, ForCheck's to), in
//   the kind's operand order (Move, Unary, IterStart, ToCount: a = src;
//   Binary: a, b; JumpIf/JumpIfNot: a = cond; GetProp: a = obj; SetProp: a = obj, b = src; GetIndex:
//   a = obj, b = index; SetIndex: a = obj, b = index, c = src; StoreGlobal: a = src; Return: a = src when
//   has_value; IterNext: a = iter; ForStep: a = from, b = to; ForCheck: a = var, b = to, c = step;
//   AddTo: a = target, b = value);
// - index: the constant (LoadConst), property-name constant (GetProp, SetProp), global (LoadGlobal,
//   StoreGlobal), function (Call) or instruction (Jump, JumpIf, JumpIfNot, IterNext's end);
// - start, count: a run of registers (MakeList, MakeTable: count key/value pairs, Concat, Call,
//   CallBuiltin);
// - sub: the operator (Unary, Binary, AddTo), the builtin (CallBuiltin) or the value (LoadBool).
struct Operands {
    Kind kind = Kind::LoadNone;
    uint8_t sub = 0;
    uint32_t dst = 0;
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;
    uint32_t index = 0;
    uint32_t start = 0;
    uint32_t count = 0;
    bool has_value = false;
};

Operands operands_of(const Instr& instr);

// Whether the kind writes `dst`.
bool writes_dst(Kind kind);

}  // namespace vexlor::native
