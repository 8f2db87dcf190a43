// The machine's own form of a function's code, made once per run from the Program.
//
// Every instruction keeps its slot, so instruction indices, jump targets and spans mean the same
// in both forms; one more slot at the end stands for "past the last instruction" (an implicit
// Return of nothing). A slot may start a fused run of instructions: its handler then performs all
// the effects of the instructions it covers, in order, while the covered slots after it still hold
// their own plain handlers, so a jump into the middle of a run works as before.
#pragma once

#include <cstdint>
#include <vector>

#include "compile/bytecode.h"

namespace vexlor::vm {

// Handlers. The first 27 are the instruction kinds in tag order (checked in decode.cpp); then the end of a function, the
// no-op, and the fused runs (named by the instructions they cover). The list is kept as one macro so
// that the machine's table of handler addresses follows the same order.
#define VEXLOR_VM_OPS(X)                                                                              \
    X(LoadConst) X(LoadNone) X(LoadBool) X(Move) X(LoadGlobal) X(StoreGlobal) X(Unary) X(Binary)       \
    X(Jump) X(JumpIf) X(JumpIfNot) X(MakeList) X(MakeTable) X(Concat) X(GetProp) X(SetProp)            \
    X(GetIndex) X(SetIndex) X(Call) X(CallBuiltin) X(Return) X(IterStart) X(IterNext) X(ToCount)       \
    X(ForStep) X(ForCheck) X(AddTo)                                                                    \
    /* past the last instruction: an implicit Return of nothing */                                     \
    X(End)                                                                                             \
    /* a property instruction whose name is no text: no effect */                                      \
    X(Nop)                                                                                             \
    /* fused runs of consecutive slots */                                                              \
    X(LoadConstBinary) X(LoadConstBinaryJumpIfNot) X(BinaryJumpIfNot) X(BinaryReturn)                  \
    X(ForCheckJumpIfNot) X(MoveMove) X(MoveAddToMove) X(AddToMove)                                     \
    /* `x += y op constant`: LoadConst, Binary, AddTo Add, Move */                                     \
    X(LoadConstBinaryAddToMove)                                                                        \
    /* fused across a jump: the Jump's target slot (and the one after it) are the later parts */       \
    /* ForLoop: Binary Add, Jump -> ForCheck, JumpIfNot on the ForCheck's register: a counted loop */  \
    /* JumpIterNextMove: Jump -> IterNext, Move: the next item of a for-each loop and its copy */       \
    X(ForLoop) X(JumpIterNext) X(JumpIterNextMove)                                                     \
    /* the forms with an operator, once per frequent operator: Binary_Add, LoadConstBinary_Lt, ... */ \
    VEXLOR_VM_WITH_OPERATORS(X, Binary) VEXLOR_VM_WITH_OPERATORS(X, LoadConstBinary)                   \
    VEXLOR_VM_WITH_OPERATORS(X, LoadConstBinaryJumpIfNot) VEXLOR_VM_WITH_OPERATORS(X, BinaryJumpIfNot) \
    VEXLOR_VM_WITH_OPERATORS(X, BinaryReturn) VEXLOR_VM_WITH_OPERATORS(X, AddTo)                       \
    VEXLOR_VM_WITH_OPERATORS(X, MoveAddToMove) VEXLOR_VM_WITH_OPERATORS(X, AddToMove)                   \
    VEXLOR_VM_WITH_OPERATORS(X, LoadConstBinaryAddToMove)

// The operators whose integer case a handler of its own runs, in the order of their handlers.
#define VEXLOR_VM_WITH_OPERATORS(X, form)                                                             \
    X(form##_Add) X(form##_Sub) X(form##_Mul) X(form##_Mod) X(form##_Lt) X(form##_Le) X(form##_Gt)     \
    X(form##_Ge) X(form##_Eq) X(form##_Ne)

enum class Op : uint8_t {
#define VEXLOR_VM_OP_NAME(name) name,
    VEXLOR_VM_OPS(VEXLOR_VM_OP_NAME)
#undef VEXLOR_VM_OP_NAME
};
#define VEXLOR_VM_OP_ONE(name) +1
inline constexpr unsigned kOpCount = 0 VEXLOR_VM_OPS(VEXLOR_VM_OP_ONE);
#undef VEXLOR_VM_OP_ONE

// One slot. The operands are always those of the slot's own instruction, so a fused handler reads
// its later parts from the slots that follow: the operator, builtin or flag byte in `sub` (Return:
// whether it has a source), the other operands in a, b, c, d in field order (compile/instructions.h).
// A register operand is the register's byte offset in the window (index × the size of a Value);
// a run of no registers has start 0.
struct Slot {
    // Where the machine finds the handler of `op` when it dispatches by address; set by the machine.
    const void* target = nullptr;
    Op op;           // the handler run when execution reaches this slot
    Op plain;        // the handler of this slot's instruction alone
    uint8_t sub;     // operator, builtin or flag byte
    uint8_t steps;   // instructions that `op` performs (1 for a plain handler)
    uint32_t a, b, c, d;
};

// The slots of one function: one per instruction, then the End slot. `fuse` false gives every slot
// its plain handler (no fused runs, no handlers of one operator).
std::vector<Slot> decode_function(const Program& program, const FunctionProto& fn, bool fuse = true);

}  // namespace vexlor::vm
