/*
 * Walks every function of the compiled program and each of its instructions, flattens the
 * instruction into Operands, and asks never_native whether the native generator would refuse it. A
 * function whose frame is too large gives one finding and is not scanned further. Each finding
 * carries both languages' texts; unsupported_text words only the first and counts the rest.
 */
#include "prescan.h"

#include <optional>

#include "lang.h"
#include "operands.h"
#include "x64/codegen.h"

namespace vexlor::native {

namespace {

// The builtins that never_native reports when they are called, or named as a property.
bool compiles_to_other_instructions(Builtin id) {
    return id == Builtin::Add || id == Builtin::Increase || id == Builtin::Decrease || id == Builtin::Subtract;
}

// Falls back to the builtin's variant name when the language has no phrase for it.
std::string builtin_phrase(Builtin id, Lang lang) {
    std::string_view phrase = lang == Lang::En ? builtin_phrase_en(id) : builtin_phrase_ja(id);
    if (!phrase.empty()) return std::string(phrase);
    return builtin_variant_name(id);
}

// What a finding says, in both languages.
struct Why {
    std::string ja, en;
};

// Cuts the debug text at the first space, brace or parenthesis. A text with none of these stays
// whole, because find_first_of gives npos and substr then takes everything.
std::string instruction_name(const Instr& instr) {
    std::string text = fmt_instr(instr);
    return text.substr(0, text.find_first_of(" {("));
}

// Gives the empty view when the index is past the constants or the constant is not a string.
std::string_view property_name(const Program& program, uint32_t k) {
    if (k >= program.constants.size()) return {};
    const std::string* s = std::get_if<std::string>(&program.constants[k]);
    return s ? std::string_view(*s) : std::string_view();
}

Why the_builtin(Builtin id) {
    return {"組み込み命令「" + builtin_phrase(id, Lang::Ja) + "」", "the builtin \"" + builtin_phrase(id, Lang::En) + "\""};
}

// A builtin called by the instruction, or named by it as a property, that the predicate picks: the
// finding's description.
std::optional<Why> builtin_finding(const Operands& o, const Program& program, bool (*picks)(Builtin)) {
    // A call is checked by its sub operand. A GetProp is checked by looking its property-name
    // constant up as a builtin name, so naming one of these builtins as a property is caught too.
    if (o.kind == Kind::CallBuiltin && picks(static_cast<Builtin>(o.sub))) return the_builtin(static_cast<Builtin>(o.sub));
    if (o.kind == Kind::GetProp) {
        const std::string_view name = property_name(program, o.index);
        const Builtin id = builtin_by_name(name);
        if (id != kNoBuiltin && picks(id)) {
            const Why builtin = the_builtin(id);
            return Why{std::string("「の ").append(name).append("」（").append(builtin.ja).append("）"),
                       std::string("\"").append(name).append("\" as a property (").append(builtin.en).append(")")};
        }
    }
    return std::nullopt;
}

// What the native code generator can never make of this instruction.
std::optional<Why> never_native(const Operands& o, const Program& program) {
    switch (o.kind) {
        case Kind::Call:
            // A Call's index must name one of the program's functions; any other call passes.
            if (o.index >= program.functions.size()) return Why{"ないやることを呼ぶ", "a call of a command that does not exist"};
            return std::nullopt;
        case Kind::CallBuiltin: {
            if (auto other = builtin_finding(o, program, compiles_to_other_instructions)) return other;
            const auto id = static_cast<Builtin>(o.sub);
            // count is the length of the argument-register run. A run shorter than
            // builtin_min_args is reported, so a call is never generated without a required
            // argument.
            if (o.count < builtin_min_args(id)) {
                const Why builtin = the_builtin(id);
                return Why{builtin.ja + "（わたすものが足りない形）", builtin.en + " given fewer values than it needs"};
            }
            return std::nullopt;
        }
        case Kind::GetProp: return builtin_finding(o, program, compiles_to_other_instructions);
        default: return std::nullopt;
    }
}

}  // namespace

uint32_t builtin_min_args(Builtin id) {
    // An id past the table is treated as needing one argument.
    if (static_cast<size_t>(id) >= kBuiltinCount) return 1;
    // The compiler passes every argument up to the last one given; a program is checked to give each
    // required one.
    const BuiltinDef& row = builtin_info(id);
    uint32_t fewest = 0;
    // The last required parameter sets the minimum even when an earlier one is optional: required
    // flags false, true, false give 2.
    for (uint32_t i = 0; i < row.params.size(); ++i)
        if (row.params[i].required) fewest = i + 1;
    return fewest;
}

std::vector<UnsupportedInstr> prescan(const Program& program) {
    std::vector<UnsupportedInstr> findings;
    for (uint32_t fi = 0; fi < program.functions.size(); ++fi) {
        const FunctionProto& f = program.functions[fi];
        // The larger of the parameter and register counts is checked against the frame limit. The
        // finding takes the first span's line (0 with no spans) and instruction index 0.
        if (std::max(f.param_count, f.register_count) > kMaxFrameRegisters) {
            findings.push_back(UnsupportedInstr{f.name, "", "変数が多すぎる やること", "a command with too many variables",
                                                f.spans.empty() ? 0 : f.spans[0].line, fi, 0});
            continue;
        }
        for (uint32_t ii = 0; ii < f.code.size(); ++ii) {
            const Operands o = operands_of(f.code[ii]);
            std::optional<Why> why = never_native(o, program);
            if (!why) continue;
            // The line is 0 for an instruction past the span list.
            findings.push_back(UnsupportedInstr{f.name, instruction_name(f.code[ii]), std::move(why->ja), std::move(why->en),
                                                ii < f.spans.size() ? f.spans[ii].line : 0, fi, ii});
        }
    }
    return findings;
}

std::string unsupported_text(const std::vector<UnsupportedInstr>& findings, Lang lang) {
    if (findings.empty()) return {};
    const UnsupportedInstr& first = findings.front();
    const std::string line = std::to_string(first.line);
    std::string text = lang == Lang::En
                           ? "line " + line + ": " + first.description_en + " (" + first.instruction +
                                 ") - this cannot be made into an exe yet."
                           : line + " 行目：" + first.description + "（" + first.instruction +
                                 "）― この命令はまだ exe にできません。";
    // Three findings give the first one's text followed by " (and 2 more)" or "（ほか 2 個）".
    if (findings.size() > 1) {
        const std::string more = std::to_string(findings.size() - 1);
        text = lang == Lang::En ? text + " (and " + more + " more)" : text + "（ほか " + more + " 個）";
    }
    return text;
}

}  // namespace vexlor::native
