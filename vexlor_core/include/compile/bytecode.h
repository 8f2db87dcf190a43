// The compiled form of a program: a register machine with one constant pool, numbered globals and one
// prototype per function, each a flat list of instructions with absolute jump targets.
// The compiler makes a Program, the engine runs it, the native builder lowers it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "binary_op.h"
#include "builtins.h"
#include "span.h"
#include "unary_op.h"

namespace vexlor {

// Operator of Unary: UnaryOp, shared with the parse tree (unary_op.h).
inline constexpr uint8_t kUnaryOpCount = 3;

// The instruction kinds. Each is a plain record of its operands in operand order; the position of a
// kind in Instr below is its tag. Registers, constant, global and function indices, instruction
// indices and counts are unsigned 32-bit; `start`/`count` name the registers start .. start+count-1
// (MakeTable: 2 × count registers, key, value, key, value, ...). What each operand names, and how
// each kind reads and writes registers, is described once in compile/instructions.h.
namespace bc {

struct LoadConst {
    uint32_t dst = 0;
    uint32_t k = 0;
    friend bool operator==(const LoadConst&, const LoadConst&) = default;
};
struct LoadNone {
    uint32_t dst = 0;
    friend bool operator==(const LoadNone&, const LoadNone&) = default;
};
struct LoadBool {
    uint32_t dst = 0;
    bool value = false;
    friend bool operator==(const LoadBool&, const LoadBool&) = default;
};
struct Move {
    uint32_t dst = 0;
    uint32_t src = 0;
    friend bool operator==(const Move&, const Move&) = default;
};
struct LoadGlobal {
    uint32_t dst = 0;
    uint32_t g = 0;
    friend bool operator==(const LoadGlobal&, const LoadGlobal&) = default;
};
struct StoreGlobal {
    uint32_t g = 0;
    uint32_t src = 0;
    friend bool operator==(const StoreGlobal&, const StoreGlobal&) = default;
};
struct Unary {
    UnaryOp op = UnaryOp::Neg;
    uint32_t dst = 0;
    uint32_t src = 0;
    friend bool operator==(const Unary&, const Unary&) = default;
};
struct Binary {
    BinOp op = BinOp::Add;
    uint32_t dst = 0;
    uint32_t a = 0;
    uint32_t b = 0;
    friend bool operator==(const Binary&, const Binary&) = default;
};
struct Jump {
    uint32_t target = 0;
    friend bool operator==(const Jump&, const Jump&) = default;
};
struct JumpIf {
    uint32_t cond = 0;
    uint32_t target = 0;
    friend bool operator==(const JumpIf&, const JumpIf&) = default;
};
struct JumpIfNot {
    uint32_t cond = 0;
    uint32_t target = 0;
    friend bool operator==(const JumpIfNot&, const JumpIfNot&) = default;
};
struct MakeList {
    uint32_t dst = 0;
    uint32_t start = 0;
    uint32_t count = 0;
    friend bool operator==(const MakeList&, const MakeList&) = default;
};
struct MakeTable {
    uint32_t dst = 0;
    uint32_t start = 0;
    uint32_t count = 0;
    friend bool operator==(const MakeTable&, const MakeTable&) = default;
};
struct Concat {
    uint32_t dst = 0;
    uint32_t start = 0;
    uint32_t count = 0;
    friend bool operator==(const Concat&, const Concat&) = default;
};
struct GetProp {
    uint32_t dst = 0;
    uint32_t obj = 0;
    uint32_t name = 0;
    friend bool operator==(const GetProp&, const GetProp&) = default;
};
struct SetProp {
    uint32_t obj = 0;
    uint32_t name = 0;
    uint32_t src = 0;
    friend bool operator==(const SetProp&, const SetProp&) = default;
};
struct GetIndex {
    uint32_t dst = 0;
    uint32_t obj = 0;
    uint32_t index = 0;
    friend bool operator==(const GetIndex&, const GetIndex&) = default;
};
struct SetIndex {
    uint32_t obj = 0;
    uint32_t index = 0;
    uint32_t src = 0;
    friend bool operator==(const SetIndex&, const SetIndex&) = default;
};
struct Call {
    uint32_t dst = 0;
    uint32_t func = 0;
    uint32_t start = 0;
    uint32_t count = 0;
    friend bool operator==(const Call&, const Call&) = default;
};
struct CallBuiltin {
    uint32_t dst = 0;
    Builtin builtin = Builtin::Say;
    uint32_t start = 0;
    uint32_t count = 0;
    friend bool operator==(const CallBuiltin&, const CallBuiltin&) = default;
};
struct Return {
    std::optional<uint32_t> src;
    friend bool operator==(const Return&, const Return&) = default;
};
struct IterStart {
    uint32_t dst = 0;
    uint32_t src = 0;
    friend bool operator==(const IterStart&, const IterStart&) = default;
};
struct IterNext {
    uint32_t iter = 0;
    uint32_t dst = 0;
    uint32_t end = 0;
    friend bool operator==(const IterNext&, const IterNext&) = default;
};
struct ToCount {
    uint32_t dst = 0;
    uint32_t src = 0;
    friend bool operator==(const ToCount&, const ToCount&) = default;
};
struct ForStep {
    uint32_t dst = 0;
    uint32_t from = 0;
    uint32_t to = 0;
    friend bool operator==(const ForStep&, const ForStep&) = default;
};
// dst <- whether the counted loop goes on (var <= to counting up, var >= to counting down, as numbers).
// When it goes on and adding step to var would overflow the integers or leave the number unchanged,
// this pass is the last: `to` becomes NaN, so the next ForCheck says no.
struct ForCheck {
    uint32_t dst = 0;
    uint32_t var = 0;
    uint32_t to = 0;
    uint32_t step = 0;
    friend bool operator==(const ForCheck&, const ForCheck&) = default;
};
struct AddTo {
    uint32_t dst = 0;
    uint32_t target = 0;
    uint32_t value = 0;
    BinOp op = BinOp::Add;
    friend bool operator==(const AddTo&, const AddTo&) = default;
};

}  // namespace bc

// One instruction. The variant index is the instruction's tag (0 LoadConst ... 26 AddTo).
using Instr = std::variant<bc::LoadConst, bc::LoadNone, bc::LoadBool, bc::Move, bc::LoadGlobal,
                           bc::StoreGlobal, bc::Unary, bc::Binary, bc::Jump, bc::JumpIf, bc::JumpIfNot,
                           bc::MakeList, bc::MakeTable, bc::Concat, bc::GetProp, bc::SetProp,
                           bc::GetIndex, bc::SetIndex, bc::Call, bc::CallBuiltin, bc::Return,
                           bc::IterStart, bc::IterNext, bc::ToCount, bc::ForStep, bc::ForCheck,
                           bc::AddTo>;
inline constexpr uint8_t kInstrKindCount = 27;

inline uint8_t instr_tag(const Instr& instr) { return static_cast<uint8_t>(instr.index()); }

// One entry of the constant pool; the variant index is the kind: 0 Int, 1 Float, 2 Text.
using Constant = std::variant<int64_t, double, std::string>;

struct FunctionProto {
    std::string name;               // "main" for the top level, else the command's name
    std::vector<Instr> code;
    std::vector<Span> spans;        // one per instruction
    std::vector<std::string> params;  // named registers in register order: parameters, then locals
    uint32_t param_count = 0;       // declared parameters; a call copies at most this many arguments
    uint32_t register_count = 1;    // registers a call needs, at least 1

    friend bool operator==(const FunctionProto&, const FunctionProto&) = default;
};

struct Program {
    std::vector<FunctionProto> functions;  // [0] is "main"; [n] is the command numbered n
    std::vector<Constant> constants;
    std::vector<std::string> globals;

    // Compiling the same inputs twice gives equal programs (Float constants compare as numbers).
    friend bool operator==(const Program&, const Program&) = default;
};


// Debug texts. An out-of-range code gives its decimal number rather than a name.
std::string binop_name(BinOp op);
std::string unary_op_name(UnaryOp op);
// The builtin operand of CallBuiltin is the builtin's row number in the builtin table.
std::string builtin_variant_name(Builtin builtin);
// The kind's name alone ("LoadConst").
std::string_view instr_name(const Instr& instr);
// The whole Debug text: LoadConst { dst: 0, k: 3 }, Return { src: Some(2) }.
std::string fmt_instr(const Instr& instr);

}  // namespace vexlor
