// The instruction set described once. For each instruction kind, in tag order: where execution goes
// after it, what the register it writes may hold, and what each operand of its record (bytecode.h)
// names, in the order of the record's fields.
//
// Everything that reads operands by their meaning goes through this description rather than
// restating it: the compiler's jump patching, the Debug text, the validator, the machine's decoder
// and its register analyses; the native builder reads it to shift indices when it links bytecode,
// to scan a program before lowering it and to lower it. The description and the records are checked
// against each other when this header is compiled: one row per kind in tag order, every field of a
// record described, in field order, with a role that fits the field's type. What else must change
// with an instruction, and which tests tell when something was missed, is written at the machine's
// table of fused runs (vexlor_core/src/vm/decode.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "compile/bytecode.h"

namespace vexlor {

// What an operand names.
enum class Role : uint8_t {
    Register,       // a register of the function's window
    RunStart,       // the first register of a run; the operand right after it is the run's count
    RunCount,       // how many items the run holds, `width` registers each (start .. start+width*count-1)
    Constant,       // an index into Program::constants
    TextConstant,   // an index into Program::constants whose entry must be a text (a property name)
    Global,         // an index into Program::globals
    Function,       // an index into Program::functions
    Builtin,        // a Builtin byte
    Target,         // an instruction index of the same function; the code's length means its end
    BinOperator,    // a BinOp byte
    UnaryOperator,  // a UnaryOp byte
    Flag,           // a yes/no
};

// How an instruction uses a Register operand. The registers of a run are read, never written.
enum class Access : uint8_t {
    None,         // the operand is no register
    Read,
    Write,        // written on every way out of the instruction
    ReadWrite,    // read, then written (a counted loop's variable, made a number)
    WriteOnNext,  // written only on the way to the next instruction (a walk's item; at the end, nothing)
};

// Where execution goes after an instruction (unless it fails or the run stops).
enum class Flow : uint8_t {
    Next,    // the next instruction
    Branch,  // the next instruction or the Target operand
    Goto,    // the Target operand
    Leave,   // out of the function
};

// What a register written by the instruction may hold afterwards, as far as the code alone tells:
// whether it may be a shared value (a text, list, table, page or walk) that a return must release.
enum class Produces : uint8_t {
    None,        // the instruction writes no register
    Plain,       // never a shared value: nothing, a yes/no or a number
    Any,         // any value
    ByConstant,  // a shared value exactly when its Constant operand is a text (or out of range)
    ByOperator,  // depends on its BinOperator operand: the operators that may join texts or lists
};

struct Operand {
    std::string_view name;          // the record's field; the Debug text shows it under this name
    Role role = Role::Register;
    Access access = Access::None;   // Register only
    uint8_t width = 0;              // RunCount only: registers per item (MakeTable's key and value: 2)
    bool optional = false;          // Register only: may be absent (Return's source)

    friend constexpr bool operator==(const Operand&, const Operand&) = default;
};

// One instruction kind.
struct InstrKind {
    std::string_view name;  // "LoadConst"; its tag is its position in kInstrKinds
    Flow flow;
    Produces produces;
    std::span<const Operand> operands;  // in field order
};

// The table. One row per kind, in tag order:
//   X(kind, flow, produces, operands) with the operands as O(field, shape) in field order.
// Shapes: registers In (read), Out (written), InOut (read, then written), OutOnNext (written only on
// the way to the next instruction), MaybeIn (an optional register, read when present); a run
// RunStart then Count (one register per item) or PairCount (two: key, value); and Constant,
// TextConstant, Global, Function, BuiltinId, Target, BinOperator, UnaryOperator, Flag.
#define VEXLOR_INSTRUCTIONS(X, O)                                                                          \
    X(LoadConst,   Next,   ByConstant, O(dst, Out) O(k, Constant))                                          \
    X(LoadNone,    Next,   Plain,      O(dst, Out))                                                         \
    X(LoadBool,    Next,   Plain,      O(dst, Out) O(value, Flag))                                          \
    X(Move,        Next,   Any,        O(dst, Out) O(src, In))                                              \
    X(LoadGlobal,  Next,   Any,        O(dst, Out) O(g, Global))                                            \
    X(StoreGlobal, Next,   None,       O(g, Global) O(src, In))                                             \
    X(Unary,       Next,   Any,        O(op, UnaryOperator) O(dst, Out) O(src, In))                         \
    X(Binary,      Next,   ByOperator, O(op, BinOperator) O(dst, Out) O(a, In) O(b, In))                    \
    X(Jump,        Goto,   None,       O(target, Target))                                                   \
    X(JumpIf,      Branch, None,       O(cond, In) O(target, Target))                                       \
    X(JumpIfNot,   Branch, None,       O(cond, In) O(target, Target))                                       \
    X(MakeList,    Next,   Any,        O(dst, Out) O(start, RunStart) O(count, Count))                      \
    X(MakeTable,   Next,   Any,        O(dst, Out) O(start, RunStart) O(count, PairCount))                  \
    X(Concat,      Next,   Any,        O(dst, Out) O(start, RunStart) O(count, Count))                      \
    X(GetProp,     Next,   Any,        O(dst, Out) O(obj, In) O(name, TextConstant))                        \
    X(SetProp,     Next,   None,       O(obj, In) O(name, TextConstant) O(src, In))                         \
    X(GetIndex,    Next,   Any,        O(dst, Out) O(obj, In) O(index, In))                                 \
    X(SetIndex,    Next,   None,       O(obj, In) O(index, In) O(src, In))                                  \
    X(Call,        Next,   Any,        O(dst, Out) O(func, Function) O(start, RunStart) O(count, Count))    \
    X(CallBuiltin, Next,   Any,        O(dst, Out) O(builtin, BuiltinId) O(start, RunStart) O(count, Count)) \
    X(Return,      Leave,  None,       O(src, MaybeIn))                                                     \
    X(IterStart,   Next,   Any,        O(dst, Out) O(src, In))                                              \
    X(IterNext,    Branch, Any,        O(iter, In) O(dst, OutOnNext) O(end, Target))                        \
    X(ToCount,     Next,   Plain,      O(dst, Out) O(src, In))                                              \
    X(ForStep,     Next,   Plain,      O(dst, Out) O(from, InOut) O(to, In))                                \
    X(ForCheck,    Next,   Plain,      O(dst, Out) O(var, In) O(to, InOut) O(step, In))                     \
    X(AddTo,       Next,   Any,        O(dst, Out) O(target, In) O(value, In) O(op, BinOperator))

// What an operand holds, read as a number.
struct OperandValue {
    uint32_t number = 0;   // the register, index, count or target; a byte's code; a flag as 0 or 1
    bool present = true;   // false only for an absent optional register (number 0)
};

namespace instr_detail {

struct Shape {
    Role role;
    Access access = Access::None;
    uint8_t width = 0;
    bool optional = false;
};

namespace shapes {
inline constexpr Shape In{Role::Register, Access::Read};
inline constexpr Shape Out{Role::Register, Access::Write};
inline constexpr Shape InOut{Role::Register, Access::ReadWrite};
inline constexpr Shape OutOnNext{Role::Register, Access::WriteOnNext};
inline constexpr Shape MaybeIn{Role::Register, Access::Read, 0, true};
inline constexpr Shape RunStart{Role::RunStart};
inline constexpr Shape Count{Role::RunCount, Access::None, 1};
inline constexpr Shape PairCount{Role::RunCount, Access::None, 2};
inline constexpr Shape Constant{Role::Constant};
inline constexpr Shape TextConstant{Role::TextConstant};
inline constexpr Shape Global{Role::Global};
inline constexpr Shape Function{Role::Function};
inline constexpr Shape BuiltinId{Role::Builtin};
inline constexpr Shape Target{Role::Target};
inline constexpr Shape BinOperator{Role::BinOperator};
inline constexpr Shape UnaryOperator{Role::UnaryOperator};
inline constexpr Shape Flag{Role::Flag};
}  // namespace shapes

// One described field of a record.
template <class Record, class Field>
struct Member {
    Field Record::*field;
    Operand operand;
};

template <class Record, class Field>
consteval Member<Record, Field> member(Field Record::*field, std::string_view name, Shape shape) {
    return Member<Record, Field>{field, Operand{name, shape.role, shape.access, shape.width, shape.optional}};
}

// Description<bc::Kind>: the row of one kind.
template <class Record>
struct Description;

#define VEXLOR_INSTR_OPERAND(field, how) member(&R::field, #field, shapes::how),
#define VEXLOR_INSTR_ROW(kind, how_it_flows, what_it_produces, operands) \
    template <>                                                           \
    struct Description<bc::kind> {                                        \
        using R = bc::kind;                                               \
        static constexpr std::string_view name = #kind;                   \
        static constexpr Flow flow = Flow::how_it_flows;                  \
        static constexpr Produces produces = Produces::what_it_produces;  \
        static constexpr auto members = std::tuple{operands};             \
    };
VEXLOR_INSTRUCTIONS(VEXLOR_INSTR_ROW, VEXLOR_INSTR_OPERAND)
#undef VEXLOR_INSTR_ROW
#undef VEXLOR_INSTR_OPERAND

template <class Record>
inline constexpr auto kOperands = std::apply(
    [](const auto&... m) { return std::array<Operand, sizeof...(m)>{m.operand...}; }, Description<Record>::members);

template <size_t... I>
constexpr std::array<InstrKind, sizeof...(I)> make_kinds(std::index_sequence<I...>) {
    return {InstrKind{Description<std::variant_alternative_t<I, Instr>>::name,
                      Description<std::variant_alternative_t<I, Instr>>::flow,
                      Description<std::variant_alternative_t<I, Instr>>::produces,
                      std::span<const Operand>(kOperands<std::variant_alternative_t<I, Instr>>)}...};
}

constexpr OperandValue operand_value(uint32_t v) { return {v, true}; }
constexpr OperandValue operand_value(const std::optional<uint32_t>& v) { return {v.value_or(0), v.has_value()}; }
constexpr OperandValue operand_value(bool v) { return {v ? 1u : 0u, true}; }
template <class E>
    requires std::is_enum_v<E>
constexpr OperandValue operand_value(E v) {
    return {static_cast<uint32_t>(static_cast<std::underlying_type_t<E>>(v)), true};
}

template <class Field, class F>
constexpr void rewrite_one(const Operand& operand, Field& field, F& f) {
    if constexpr (std::is_same_v<Field, uint32_t>) {
        f(operand, field);
    } else if constexpr (std::is_same_v<Field, std::optional<uint32_t>>) {
        if (field) f(operand, *field);
    }
}

}  // namespace instr_detail

// Every kind, indexed by its tag.
inline constexpr std::array<InstrKind, kInstrKindCount> kInstrKinds =
    instr_detail::make_kinds(std::make_index_sequence<kInstrKindCount>{});

constexpr const InstrKind& instr_kind(const Instr& instr) { return kInstrKinds[instr.index()]; }

// Calls f(const Operand&, OperandValue) for each operand of `instr`, in field order.
template <class F>
constexpr void visit_operands(const Instr& instr, F&& f) {
    std::visit(
        [&](const auto& record) {
            using R = std::decay_t<decltype(record)>;
            std::apply([&](const auto&... m) { (f(m.operand, instr_detail::operand_value(record.*m.field)), ...); },
                       instr_detail::Description<R>::members);
        },
        instr);
}

// Calls f(const Operand&, uint32_t&) for each operand of `instr` that holds a 32-bit number, in field
// order, so that f may change it (a jump's target, an index shifted when bytecode is linked). The
// byte operands (operators, builtins, flags) and an absent optional register are passed over.
template <class F>
constexpr void rewrite_operands(Instr& instr, F&& f) {
    std::visit(
        [&](auto& record) {
            using R = std::decay_t<decltype(record)>;
            std::apply([&](const auto&... m) { (instr_detail::rewrite_one(m.operand, record.*m.field, f), ...); },
                       instr_detail::Description<R>::members);
        },
        instr);
}

// Whether an operand with this access writes its register (on some way out of the instruction).
constexpr bool writes_register(Access access) {
    return access == Access::Write || access == Access::ReadWrite || access == Access::WriteOnNext;
}

// ---- The description agrees with the records.

namespace instr_detail {

// The addresses of a record's fields in declaration order. Binding exactly N names fails to
// compile when the record has another number of fields.
template <size_t N, class Record>
constexpr std::array<const void*, N> field_addresses(Record& r) {
    static_assert(N >= 1 && N <= 4, "an instruction has one to four operands");
    if constexpr (N == 1) {
        auto& [a] = r;
        return {&a};
    } else if constexpr (N == 2) {
        auto& [a, b] = r;
        return {&a, &b};
    } else if constexpr (N == 3) {
        auto& [a, b, c] = r;
        return {&a, &b, &c};
    } else {
        auto& [a, b, c, d] = r;
        return {&a, &b, &c, &d};
    }
}

template <class Field>
constexpr bool fits(const Operand& o) {
    switch (o.role) {
        case Role::Register:
            return o.optional ? std::is_same_v<Field, std::optional<uint32_t>> : std::is_same_v<Field, uint32_t>;
        case Role::Builtin: return std::is_same_v<Field, vexlor::Builtin>;
        case Role::BinOperator: return std::is_same_v<Field, BinOp>;
        case Role::UnaryOperator: return std::is_same_v<Field, UnaryOp>;
        case Role::Flag: return std::is_same_v<Field, bool>;
        default: return std::is_same_v<Field, uint32_t>;
    }
}

// Every field described, in field order, with a role that fits its type.
template <class Record>
constexpr bool fields_described() {
    Record r{};
    return std::apply(
        [&](const auto&... m) {
            constexpr size_t n = sizeof...(m);
            std::array<const void*, n> fields = field_addresses<n>(r);
            size_t i = 0;
            return ((static_cast<const void*>(&(r.*m.field)) == fields[i++] &&
                     fits<std::remove_cvref_t<decltype(r.*m.field)>>(m.operand)) &&
                    ...);
        },
        Description<Record>::members);
}

template <size_t... I>
constexpr bool all_fields_described(std::index_sequence<I...>) {
    return (fields_described<std::variant_alternative_t<I, Instr>>() && ...);
}

// The rows in the order the table lists them, which must be the tag order.
#define VEXLOR_INSTR_NAME(kind, how_it_flows, what_it_produces, operands) #kind,
#define VEXLOR_INSTR_NO_OPERAND(field, how)
inline constexpr std::string_view kRowOrder[] = {VEXLOR_INSTRUCTIONS(VEXLOR_INSTR_NAME, VEXLOR_INSTR_NO_OPERAND)};
#undef VEXLOR_INSTR_NAME
#undef VEXLOR_INSTR_NO_OPERAND

constexpr bool rows_in_tag_order() {
    if (std::size(kRowOrder) != kInstrKindCount) return false;
    for (size_t i = 0; i < kInstrKindCount; ++i) {
        if (kRowOrder[i] != kInstrKinds[i].name) return false;
    }
    return true;
}

// What the users of the description rely on beyond the records' fields.
constexpr bool kinds_consistent() {
    for (const InstrKind& kind : kInstrKinds) {
        int targets = 0;
        bool writes = false;
        bool constant = false;
        bool binop = false;
        for (size_t i = 0; i < kind.operands.size(); ++i) {
            const Operand& o = kind.operands[i];
            // Registers, and only they, have an access; only a run's count has a width.
            if ((o.role == Role::Register) != (o.access != Access::None)) return false;
            if ((o.role == Role::RunCount) != (o.width > 0)) return false;
            if (o.optional && o.role != Role::Register) return false;
            // A run is its start, then its count.
            if (o.role == Role::RunStart &&
                (i + 1 == kind.operands.size() || kind.operands[i + 1].role != Role::RunCount)) {
                return false;
            }
            if (o.role == Role::RunCount && (i == 0 || kind.operands[i - 1].role != Role::RunStart)) return false;
            targets += o.role == Role::Target;
            writes = writes || writes_register(o.access);
            constant = constant || o.role == Role::Constant;
            binop = binop || o.role == Role::BinOperator;
        }
        // At most one target, present exactly when execution may go there.
        if (targets > 1) return false;
        if ((targets == 1) != (kind.flow == Flow::Branch || kind.flow == Flow::Goto)) return false;
        if ((kind.produces == Produces::None) == writes) return false;
        if (kind.produces == Produces::ByConstant && !constant) return false;
        if (kind.produces == Produces::ByOperator && !binop) return false;
    }
    return true;
}

static_assert(std::variant_size_v<Instr> == kInstrKindCount);
static_assert(rows_in_tag_order(), "the table lists the kinds in the order of the Instr variant");
static_assert(all_fields_described(std::make_index_sequence<kInstrKindCount>{}),
              "every field of every record is described, in field order, with a role that fits its type");
static_assert(kinds_consistent(), "runs, targets, accesses and what a kind produces agree");

}  // namespace instr_detail

}  // namespace vexlor
