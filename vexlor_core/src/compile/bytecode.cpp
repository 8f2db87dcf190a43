#include "compile/bytecode.h"

#include <array>
#include <type_traits>

#include "value/uint_text.h"

namespace vexlor {

namespace {

constexpr std::array<std::string_view, kBinOpCount> kBinOpNames = {
    "Add", "Sub", "Mul", "Div", "Mod", "Pow", "Eq", "Ne", "Lt", "Gt", "Le", "Ge", "Contains"};

constexpr std::array<std::string_view, kUnaryOpCount> kUnaryOpNames = {"Neg", "Not", "Truthy"};

// Indexed by the Instr variant index.
constexpr std::array<std::string_view, kInstrKindCount> kInstrNames = {
    "LoadConst", "LoadNone",  "LoadBool",  "Move",     "LoadGlobal", "StoreGlobal", "Unary",
    "Binary",    "Jump",      "JumpIf",    "JumpIfNot", "MakeList",  "MakeTable",   "Concat",
    "GetProp",   "SetProp",   "GetIndex",  "SetIndex", "Call",       "CallBuiltin", "Return",
    "IterStart", "IterNext",  "ToCount",   "ForStep",  "ForCheck",   "AddTo"};

static_assert(std::variant_size_v<Instr> == kInstrKindCount);

// Writes "Name { a: 1, b: 2 }" one field at a time.
class DebugWriter {
public:
    explicit DebugWriter(std::string_view name) : out_(name) { out_ += " {"; }

    DebugWriter& field(std::string_view name, std::string_view value) {
        out_ += first_ ? " " : ", ";
        first_ = false;
        out_ += name;
        out_ += ": ";
        out_ += value;
        return *this;
    }
    DebugWriter& field(std::string_view name, uint32_t value) { return field(name, uint_to_string(value)); }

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
    return name.empty() ? uint_to_string(static_cast<uint8_t>(builtin)) : std::string(name);
}

std::string_view instr_name(const Instr& instr) { return kInstrNames[instr.index()]; }

std::string fmt_instr(const Instr& instr) {
    DebugWriter w(instr_name(instr));
    std::visit(
        [&w](const auto& i) {
            using T = std::decay_t<decltype(i)>;
            if constexpr (std::is_same_v<T, bc::LoadConst>) {
                w.field("dst", i.dst).field("k", i.k);
            } else if constexpr (std::is_same_v<T, bc::LoadNone>) {
                w.field("dst", i.dst);
            } else if constexpr (std::is_same_v<T, bc::LoadBool>) {
                w.field("dst", i.dst).field("value", i.value ? "true" : "false");
            } else if constexpr (std::is_same_v<T, bc::Move>) {
                w.field("dst", i.dst).field("src", i.src);
            } else if constexpr (std::is_same_v<T, bc::LoadGlobal>) {
                w.field("dst", i.dst).field("g", i.g);
            } else if constexpr (std::is_same_v<T, bc::StoreGlobal>) {
                w.field("g", i.g).field("src", i.src);
            } else if constexpr (std::is_same_v<T, bc::Unary>) {
                w.field("op", unary_op_name(i.op)).field("dst", i.dst).field("src", i.src);
            } else if constexpr (std::is_same_v<T, bc::Binary>) {
                w.field("op", binop_name(i.op)).field("dst", i.dst).field("a", i.a).field("b", i.b);
            } else if constexpr (std::is_same_v<T, bc::Jump>) {
                w.field("target", i.target);
            } else if constexpr (std::is_same_v<T, bc::JumpIf> || std::is_same_v<T, bc::JumpIfNot>) {
                w.field("cond", i.cond).field("target", i.target);
            } else if constexpr (std::is_same_v<T, bc::MakeList> || std::is_same_v<T, bc::MakeTable> ||
                                 std::is_same_v<T, bc::Concat>) {
                w.field("dst", i.dst).field("start", i.start).field("count", i.count);
            } else if constexpr (std::is_same_v<T, bc::GetProp>) {
                w.field("dst", i.dst).field("obj", i.obj).field("name", i.name);
            } else if constexpr (std::is_same_v<T, bc::SetProp>) {
                w.field("obj", i.obj).field("name", i.name).field("src", i.src);
            } else if constexpr (std::is_same_v<T, bc::GetIndex>) {
                w.field("dst", i.dst).field("obj", i.obj).field("index", i.index);
            } else if constexpr (std::is_same_v<T, bc::SetIndex>) {
                w.field("obj", i.obj).field("index", i.index).field("src", i.src);
            } else if constexpr (std::is_same_v<T, bc::Call>) {
                w.field("dst", i.dst).field("func", i.func).field("start", i.start).field("count", i.count);
            } else if constexpr (std::is_same_v<T, bc::CallBuiltin>) {
                w.field("dst", i.dst)
                    .field("builtin", builtin_variant_name(i.builtin))
                    .field("start", i.start)
                    .field("count", i.count);
            } else if constexpr (std::is_same_v<T, bc::Return>) {
                w.field("src", i.src ? "Some(" + uint_to_string(*i.src) + ")" : std::string("None"));
            } else if constexpr (std::is_same_v<T, bc::IterStart> || std::is_same_v<T, bc::ToCount>) {
                w.field("dst", i.dst).field("src", i.src);
            } else if constexpr (std::is_same_v<T, bc::IterNext>) {
                w.field("iter", i.iter).field("dst", i.dst).field("end", i.end);
            } else if constexpr (std::is_same_v<T, bc::ForStep>) {
                w.field("dst", i.dst).field("from", i.from).field("to", i.to);
            } else if constexpr (std::is_same_v<T, bc::ForCheck>) {
                w.field("dst", i.dst).field("var", i.var).field("to", i.to).field("step", i.step);
            } else if constexpr (std::is_same_v<T, bc::AddTo>) {
                w.field("dst", i.dst).field("target", i.target).field("value", i.value).field("op", binop_name(i.op));
            } else {
                static_assert(sizeof(T) == 0, "every instruction kind has a Debug text");
            }
        },
        instr);
    return std::move(w).finish();
}

}  // namespace vexlor
