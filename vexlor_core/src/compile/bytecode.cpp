/*
 * Renders bytecode operators, builtins and whole instructions as debug text. fmt_instr goes
 * through an instruction's operands with visit_operands and gives each one to DebugWriter as a
 * field, formatted by its role. Operator and builtin codes are shown by name, and a code without a
 * name falls back to its number.
 */
#include "compile/bytecode.h"

#include <array>

#include "compile/instructions.h"
#include "value/uint_text.h"

namespace vexlor {

namespace {

// Indexed by the operator's numeric code, so entry i names code i; a code past the end prints as
// its number.
constexpr std::array<std::string_view, kBinOpCount> kBinOpNames = {
    "Add", "Sub", "Mul", "Div", "Mod", "Pow", "Eq", "Ne", "Lt", "Gt", "Le", "Ge", "Contains"};

constexpr std::array<std::string_view, kUnaryOpCount> kUnaryOpNames = {"Neg", "Not", "Truthy"};

// Writes "Name { a: 1, b: 2 }" one field at a time.
class DebugWriter {
public:
    // The text starts as the name followed by " {"; a writer given no fields finishes as "Name {
    // }".
    explicit DebugWriter(std::string_view name) : out_(name) { out_ += " {"; }

    DebugWriter& field(std::string_view name, std::string_view value) {
        // The first field follows a space and later ones a comma, giving "a: 1, b: 2".
        out_ += first_ ? " " : ", ";
        first_ = false;
        out_ += name;
        out_ += ": ";
        out_ += value;
        return *this;
    }
    DebugWriter& field(std::string_view name, uint32_t value) { return field(name, uint_to_string(value)); }

    // Callable only on an rvalue, so the writer is used up when the text is taken out.
    std::string finish() && {
        out_ += " }";
        return std::move(out_);
    }

private:
    std::string out_;
    bool first_ = true;
};

template <typename T, typename Array>
std::string name_or_number(T code, const Array& names) {
    auto i = static_cast<size_t>(code);
    if (i < names.size()) return std::string(names[i]);
    return uint_to_string(i);
}

}  // namespace

std::string binop_name(BinOp op) { return name_or_number(static_cast<uint8_t>(op), kBinOpNames); }

std::string unary_op_name(UnaryOp op) { return name_or_number(static_cast<uint8_t>(op), kUnaryOpNames); }

std::string builtin_variant_name(Builtin builtin) {
    std::string_view name = builtin_debug_name(builtin);
    // A builtin with no debug name prints as its numeric code.
    return name.empty() ? uint_to_string(static_cast<uint8_t>(builtin)) : std::string(name);
}

std::string_view instr_name(const Instr& instr) { return instr_kind(instr).name; }

std::string fmt_instr(const Instr& instr) {
    DebugWriter w(instr_name(instr));
    visit_operands(instr, [&w](const Operand& o, OperandValue v) {
        switch (o.role) {
            case Role::BinOperator: w.field(o.name, binop_name(static_cast<BinOp>(v.number))); break;
            case Role::UnaryOperator: w.field(o.name, unary_op_name(static_cast<UnaryOp>(v.number))); break;
            case Role::Builtin: w.field(o.name, builtin_variant_name(static_cast<Builtin>(v.number))); break;
            // Flags print as true or false instead of 1 or 0.
            case Role::Flag: w.field(o.name, v.number != 0 ? "true" : "false"); break;
            default:
                // A required operand prints as its bare number; an optional one prints as Some(n),
                // or None when it is absent.
                if (!o.optional) {
                    w.field(o.name, v.number);
                } else {
                    w.field(o.name, v.present ? "Some(" + uint_to_string(v.number) + ")" : std::string("None"));
                }
                break;
        }
    });
    return std::move(w).finish();
}

}  // namespace vexlor
