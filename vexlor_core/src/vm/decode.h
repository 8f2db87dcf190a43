// The machine's own form of a function's code, made once per run from the Program.
//
// Every instruction keeps its slot, so instruction indices, jump targets and spans mean the same
// in both forms; one more slot at the end stands for "past the last instruction" (an implicit
// Return of nothing). A slot may start a fused run of instructions: its handler then performs all
// the effects of the instructions it covers, in order, while the covered slots after it still hold
// their own plain handlers, so a jump into the middle of a run works as before.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "compile/appends.h"
#include "compile/bytecode.h"

namespace vexlor::vm {

// Adding or changing an instruction, and what must change with it:
// - A new kind: its record in bytecode.h, its row in compile/instructions.h and its name in
//   VEXLOR_VM_OPS below, each at its tag's place; its plain handler, a VX_CASE in the machine's
//   execute() (vm.cpp); in the native compiler, its Kind (operands.h), its lowering (lower() in
//   x64/codegen.cpp), the kinds of value it writes (x64/kinds.cpp, whose default case keeps a
//   register's kinds, so no compiler tells of a kind left out there) and its runtime routine, if any.
//   Validation, the register analyses and the operand readers take its row.
// - A kind whose effect changes: its plain handler; every fused run below with a part of that kind,
//   whose handle_<run> member (vm.cpp) does the part's work through the machine's helpers (move,
//   load_const, operate, ...); the native lowering, with the patterns of x64/codegen.cpp that match
//   the kind beside others (a compare and its branch, a sum that appends in place); the runtime
//   routine behind it.
// - A new fused run: its row below (before any shorter run that starts alike), its handle_<name>
//   member, and a row of kInPlaceForms when it may append in place.
// What catches a miss: the build (records, rows and names checked against each other in
// instructions.h, decode.cpp and operands.h; a missing handler; -Wswitch where lower() lacks a kind);
// vm_dispatch_test (fused runs at their edges); the golden programs run by the machine, by its build
// that runs every instruction by its plain handler and by its switch build (programs/run/,
// run-no-fusion/, run-switch-dispatch/: a fused handler that differs from its parts fails there); for
// the native lowering, the golden programs built natively and run under wine beside `vexlor run`
// (native/differential/), native_fast_paths_test (every operator on boundary numbers in every form),
// native_kinds_test and random/three_ways.

// The fused runs, in the order the decoder tries them at a slot: the first that matches wins, so a
// longer run comes before a shorter one that starts alike. One row per run:
//   F(C, name, handlers, parts)
// C is passed through to F unchanged. `handlers`: One, or PerOperator (one handler for any operator,
// and one for each of VEXLOR_VM_OPERATORS; the operator is that of the run's first Binary or AddTo
// part whose operator is not fixed). `parts`: P(kind, condition) for each instruction covered, in
// order; the part after a Jump is the Jump's target, every other part the slot after the part
// before it. Conditions: Any; Add (its operator is Add); TestsPrevious (it tests the register that
// the part before it writes). The machine's handler of a run is its member handle_<name>.
#define VEXLOR_VM_FUSIONS(F, P, C)                                                                    \
    /* a counted loop's step, its jump back, its test and its exit */                                  \
    F(C, ForLoop, One, P(Binary, Add) P(Jump, Any) P(ForCheck, Any) P(JumpIfNot, TestsPrevious))       \
    /* a for-each loop's jump back, its next item and the item's copy */                               \
    F(C, JumpIterNextMove, One, P(Jump, Any) P(IterNext, Any) P(Move, Any))                            \
    F(C, JumpIterNext, One, P(Jump, Any) P(IterNext, Any))                                             \
    F(C, LoadConstBinaryJumpIfNot, PerOperator, P(LoadConst, Any) P(Binary, Any) P(JumpIfNot, Any))    \
    F(C, MoveAddToMove, PerOperator, P(Move, Any) P(AddTo, Any) P(Move, Any))                          \
    /* `x += constant` */                                                                              \
    F(C, MoveLoadConstAddToMove, PerOperator, P(Move, Any) P(LoadConst, Any) P(AddTo, Any) P(Move, Any)) \
    /* `x += y op constant` */                                                                         \
    F(C, LoadConstBinaryAddToMove, PerOperator,                                                        \
      P(LoadConst, Any) P(Binary, Any) P(AddTo, Add) P(Move, Any))                                     \
    F(C, LoadConstBinary, PerOperator, P(LoadConst, Any) P(Binary, Any))                               \
    F(C, BinaryJumpIfNot, PerOperator, P(Binary, Any) P(JumpIfNot, Any))                               \
    F(C, BinaryReturn, PerOperator, P(Binary, Any) P(Return, Any))                                     \
    F(C, ForCheckJumpIfNot, One, P(ForCheck, Any) P(JumpIfNot, TestsPrevious))                         \
    F(C, MoveMove, One, P(Move, Any) P(Move, Any))                                                     \
    F(C, AddToMove, PerOperator, P(AddTo, Any) P(Move, Any))                                           \
    /* top-level code, whose variables are globals: `g = g op constant`, reads and writes of globals */ \
    F(C, LoadGlobalLoadConstBinaryStoreGlobal, PerOperator,                                            \
      P(LoadGlobal, Any) P(LoadConst, Any) P(Binary, Any) P(StoreGlobal, Any))                         \
    F(C, LoadGlobalLoadConstAddToStoreGlobal, PerOperator,                                             \
      P(LoadGlobal, Any) P(LoadConst, Any) P(AddTo, Any) P(StoreGlobal, Any))                          \
    F(C, LoadGlobalLoadGlobalBinaryStoreGlobal, PerOperator,                                           \
      P(LoadGlobal, Any) P(LoadGlobal, Any) P(Binary, Any) P(StoreGlobal, Any))                        \
    F(C, LoadGlobalLoadGlobalAddToStoreGlobal, PerOperator,                                            \
      P(LoadGlobal, Any) P(LoadGlobal, Any) P(AddTo, Any) P(StoreGlobal, Any))                         \
    F(C, LoadGlobalLoadConstBinary, PerOperator, P(LoadGlobal, Any) P(LoadConst, Any) P(Binary, Any))  \
    F(C, LoadGlobalBinary, PerOperator, P(LoadGlobal, Any) P(Binary, Any))                             \
    F(C, BinaryStoreGlobal, PerOperator, P(Binary, Any) P(StoreGlobal, Any))                           \
    F(C, AddToStoreGlobal, PerOperator, P(AddTo, Any) P(StoreGlobal, Any))                             \
    /* `x[i]` and `x.name` with x (and i) globals */                                                   \
    F(C, LoadGlobalLoadGlobalGetIndex, One, P(LoadGlobal, Any) P(LoadGlobal, Any) P(GetIndex, Any))    \
    F(C, LoadGlobalGetIndex, One, P(LoadGlobal, Any) P(GetIndex, Any))                                 \
    F(C, LoadGlobalGetProp, One, P(LoadGlobal, Any) P(GetProp, Any))                                   \
    F(C, LoadGlobalLoadGlobal, One, P(LoadGlobal, Any) P(LoadGlobal, Any))                             \
    F(C, StoreGlobalLoadGlobal, One, P(StoreGlobal, Any) P(LoadGlobal, Any))                           \
    F(C, LoadConstLoadConst, One, P(LoadConst, Any) P(LoadConst, Any))

// The operators whose integer case has handlers of their own: Y(C, form, operator) for each.
#define VEXLOR_VM_OPERATORS(Y, C, form)                                                               \
    Y(C, form, Add) Y(C, form, Sub) Y(C, form, Mul) Y(C, form, Mod) Y(C, form, Lt) Y(C, form, Le)      \
    Y(C, form, Gt) Y(C, form, Ge) Y(C, form, Eq) Y(C, form, Ne)

// The forms with a handler per operator: Z(C, form) for each instruction with an operator and for
// each fused run with PerOperator handlers.
#define VEXLOR_VM_OPERATOR_FORMS(Z, C)                                                                \
    Z(C, Binary) Z(C, AddTo) VEXLOR_VM_FUSIONS(VEXLOR_VM_FORM_IF_PER_OPERATOR, VEXLOR_VM_NO_PART, (Z, C))
#define VEXLOR_VM_FORM_IF_PER_OPERATOR(ZC, name, handlers, parts) VEXLOR_VM_FORM_IF_##handlers(ZC, name)
#define VEXLOR_VM_FORM_IF_One(ZC, name)
#define VEXLOR_VM_FORM_IF_PerOperator(ZC, name) VEXLOR_VM_APPLY_FORM(VEXLOR_VM_UNPAREN ZC, name)
#define VEXLOR_VM_UNPAREN(...) __VA_ARGS__
#define VEXLOR_VM_APPLY_FORM(...) VEXLOR_VM_APPLY_FORM_(__VA_ARGS__)
#define VEXLOR_VM_APPLY_FORM_(Z, C, name) Z(C, name)
#define VEXLOR_VM_NO_PART(kind, condition)

// Handlers: the instruction kinds in tag order (compile/instructions.h, checked in decode.cpp),
// the end of a function, the no-op, the fused runs, then the handlers of one operator
// (Binary_Add, LoadConstBinary_Lt, ...).
#define VEXLOR_VM_OPS(X)                                                                              \
    X(LoadConst) X(LoadNone) X(LoadBool) X(Move) X(LoadGlobal) X(StoreGlobal) X(Unary) X(Binary)       \
    X(Jump) X(JumpIf) X(JumpIfNot) X(MakeList) X(MakeTable) X(Concat) X(GetProp) X(SetProp)            \
    X(GetIndex) X(SetIndex) X(Call) X(CallBuiltin) X(Return) X(IterStart) X(IterNext) X(ToCount)       \
    X(ForStep) X(ForCheck) X(AddTo)                                                                    \
    /* past the last instruction: an implicit Return of nothing */                                     \
    X(End)                                                                                             \
    /* a property instruction whose name is no text (never in a validated program): no effect */       \
    X(Nop)                                                                                             \
    VEXLOR_VM_FUSIONS(VEXLOR_VM_FUSION_OP, VEXLOR_VM_NO_PART, X)                                       \
    VEXLOR_VM_OPERATOR_FORMS(VEXLOR_VM_FORM_OPS, X)
#define VEXLOR_VM_FUSION_OP(X, name, handlers, parts) X(name)
#define VEXLOR_VM_FORM_OPS(X, form) VEXLOR_VM_OPERATORS(VEXLOR_VM_FORM_OP, X, form)
#define VEXLOR_VM_FORM_OP(X, form, op) X(form##_##op)

enum class Op : uint8_t {
#define VEXLOR_VM_OP_NAME(name) name,
    VEXLOR_VM_OPS(VEXLOR_VM_OP_NAME)
#undef VEXLOR_VM_OP_NAME
};
#define VEXLOR_VM_OP_ONE(name) +1
inline constexpr unsigned kOpCount = 0 VEXLOR_VM_OPS(VEXLOR_VM_OP_ONE);
#undef VEXLOR_VM_OP_ONE

// The fused runs as data (VEXLOR_VM_FUSIONS), read by the decoder and the machine.
enum class Condition : uint8_t { Any, Add, TestsPrevious };
enum class Handlers : uint8_t { One, PerOperator };

struct Part {
    Op kind = Op::End;  // End: no part
    Condition condition = Condition::Any;
};

inline constexpr size_t kMaxParts = 4;

struct Fusion {
    Op op;
    Handlers handlers;
    uint8_t steps;  // the parts, each one instruction
    std::array<Part, kMaxParts> parts;
    int operator_part;  // PerOperator: the part whose operator picks the handler; else -1
};

constexpr bool has_operator(Op kind) { return kind == Op::Binary || kind == Op::AddTo; }

constexpr Fusion fusion(Op op, Handlers handlers, std::initializer_list<Part> parts) {
    Fusion f{op, handlers, static_cast<uint8_t>(parts.size()), {}, -1};
    size_t k = 0;
    for (const Part& p : parts) {
        if (handlers == Handlers::PerOperator && f.operator_part < 0 && has_operator(p.kind) &&
            p.condition == Condition::Any) {
            f.operator_part = static_cast<int>(k);
        }
        f.parts[k++] = p;
    }
    return f;
}

constexpr Fusion kFusions[] = {
#define VEXLOR_VM_PART(kind, condition) Part{Op::kind, Condition::condition},
#define VEXLOR_VM_FUSION(C, name, handlers, parts) fusion(Op::name, Handlers::handlers, {parts}),
    VEXLOR_VM_FUSIONS(VEXLOR_VM_FUSION, VEXLOR_VM_PART, _)
#undef VEXLOR_VM_FUSION
#undef VEXLOR_VM_PART
};

// The fused runs that may add to a text in place: `x = x + y`, `x += y` and `add y to x`, where the
// run reads x (a register or a global) into a temporary (part 0), reads y into a register (part 1,
// when there are four parts), adds into a second temporary (the `add` part) and writes that back to
// x (the last part). When x holds a text that nothing else holds, nothing else can see the text
// change, so the handler appends y's text to it where it is; the decoder marks such slots
// (kAppendInPlace) once it has seen that neither temporary is read again before being written.
// No run covers a marked slot as one of its later parts, so execution always enters it as the start
// of its own run. (The later parts that read or write a list item or a table field need no such
// care: every run that covers one performs it through the same in-line path as its plain handler.)
inline constexpr uint8_t kAppendInPlace = 1;
struct InPlaceForm {
    Op op;
    uint8_t add;  // the part that adds
};
inline constexpr InPlaceForm kInPlaceForms[] = {
    {Op::MoveAddToMove, 1},
    {Op::MoveLoadConstAddToMove, 2},
    {Op::LoadGlobalLoadConstBinaryStoreGlobal, 2},
    {Op::LoadGlobalLoadConstAddToStoreGlobal, 2},
    {Op::LoadGlobalLoadGlobalBinaryStoreGlobal, 2},
    {Op::LoadGlobalLoadGlobalAddToStoreGlobal, 2},
};

// Whether the handler `op` ends by running the plain Return of its last part.
constexpr bool ends_in_return(Op op) {
    for (const Fusion& f : kFusions) {
        if (f.op == op) return f.parts[f.steps - 1].kind == Op::Return;
    }
    return false;
}

// Every Add of a sum that may add to a text in place (compile/appends.h), whatever run covers it, is
// marked kAppendSite and keeps in `d` the index of its AppendSite: when the Add reaches its general
// path (a text is no number), it first tries to append there (see the machine's append_at_site).
inline constexpr uint8_t kAppendSite = 2;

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
    uint32_t a, b, c;
    // GetProp and SetProp, which have no fourth operand, keep here the position in a table's keys at
    // which their name was found last time: a guess, checked before it is used.
    mutable uint32_t d;
    uint8_t flags = 0;  // kAppendInPlace, kAppendSite
};

// The slots of one function: one per instruction, then the End slot. `fuse` false gives every slot
// its plain handler (no fused runs, no handlers of one operator). The sites that may append in place
// are added to `appends`, and their slots keep their index there (see kAppendSite); without
// `appends` the indices are those of a list of this function's alone.
std::vector<Slot> decode_function(const Program& program, const FunctionProto& fn, bool fuse = true,
                                  std::vector<AppendSite>* appends = nullptr);

}  // namespace vexlor::vm
