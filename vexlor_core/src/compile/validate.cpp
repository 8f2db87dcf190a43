/*
 * Checks a compiled program before it runs and reports the first problem found as a BytecodeFault,
 * which holds a function index, an optional instruction index and a text. validate_program first
 * checks each function's shape: it has code, one span per instruction, a nonzero register window
 * large enough for its parameters, and a final Return. It then passes every instruction to an
 * InstrChecker made for that function. The checker walks the operands through visit_operands and
 * checks each one against the register window, the program's tables, or the operator and builtin
 * counts. describe_fault turns a fault back into one readable line.
 */
#include "compile/validate.h"

#include <string_view>

#include "compile/instructions.h"
#include "value/uint_text.h"

namespace vexlor {

namespace {

// Checks the operands of one instruction against its function and program, in field order. Each
// check returns false after recording the first problem it finds.
class InstrChecker {
public:
    InstrChecker(const Program& program, const FunctionProto& fn) : program_(program), fn_(fn) {}

    const std::string& problem() const { return problem_; }

    // The lambda stops checking after the first failure, because ok stays false. run_start carries
    // a RunStart operand's value over to the RunCount operand after it, so this relies on
    // visit_operands giving a RunStart before its count.
    bool check(const Instr& instr) {
        bool ok = true;
        uint32_t run_start = 0;
        visit_operands(instr, [&](const Operand& o, OperandValue v) {
            if (ok) ok = check(o, v, run_start);
        });
        return ok;
    }

private:
    bool fail(std::string text) {
        problem_ = std::move(text);
        return false;
    }

    bool check(const Operand& o, OperandValue v, uint32_t& run_start) {
        switch (o.role) {
            // A Register operand that is absent is accepted; only a present one is range-checked.
            case Role::Register: return !v.present || reg(v.number, o.name);
            case Role::RunStart: run_start = v.number; return true;  // checked with its count, next
            case Role::RunCount: return run(run_start, v.number, o.width);
            case Role::Constant: return constant(v.number);
            case Role::TextConstant: return text_constant(v.number);
            case Role::Global: return global(v.number);
            case Role::Function: return function(v.number);
            case Role::Builtin: return builtin(v.number);
            case Role::Target: return target(v.number, o.name);
            case Role::BinOperator: return binop(v.number);
            case Role::UnaryOperator: return unary_op(v.number);
            case Role::Flag: return true;
        }
        // Reached only when role holds a value outside the listed cases, since every case returns.
        return fail("an operand of an unknown role");
    }

    // Valid registers are 0 to register_count - 1; with a window of 4, register 4 fails.
    bool reg(uint32_t r, std::string_view field) {
        if (r < fn_.register_count) return true;
        return fail(std::string("register ") + std::string(field) + " " + uint_to_string(r) + " is outside the window of " +
                    uint_to_string(fn_.register_count));
    }

    // start .. start + width*count - 1, computed in 64 bits so that no sum wraps.
    bool run(uint32_t start, uint32_t count, uint64_t width) {
        // A run of zero registers is accepted whatever its start, even one past the window.
        if (count == 0) return true;
        uint64_t end = uint64_t{start} + width * uint64_t{count};
        // end is one past the last register, so it may equal the window: start 2, width 2, count 1
        // gives end 4, which a window of 4 allows.
        if (end <= fn_.register_count) return true;
        return fail("register run " + uint_to_string(start) + " + " + uint_to_string(width * uint64_t{count}) +
                    " is outside the window of " + uint_to_string(fn_.register_count));
    }

    bool target(uint32_t t, std::string_view field) {
        // A target may equal code.size(), one past the last instruction: with 10 instructions,
        // targets 0 to 10 pass.
        if (t <= fn_.code.size()) return true;
        return fail(std::string("jump ") + std::string(field) + " " + uint_to_string(t) + " is past the end (" +
                    uint_to_string(fn_.code.size()) + ")");
    }

    bool constant(uint32_t k) {
        if (k < program_.constants.size()) return true;
        return fail("constant " + uint_to_string(k) + " does not exist (" + uint_to_string(program_.constants.size()) + ")");
    }

    bool text_constant(uint32_t k) {
        // The range check comes first, so the index into constants is valid before its alternative
        // is read.
        if (!constant(k)) return false;
        if (std::holds_alternative<std::string>(program_.constants[k])) return true;
        return fail("constant " + uint_to_string(k) + " is not a text");
    }

    bool global(uint32_t g) {
        if (g < program_.globals.size()) return true;
        return fail("global " + uint_to_string(g) + " does not exist (" + uint_to_string(program_.globals.size()) + ")");
    }

    bool function(uint32_t f) {
        if (f < program_.functions.size()) return true;
        return fail("function " + uint_to_string(f) + " does not exist (" + uint_to_string(program_.functions.size()) + ")");
    }

    bool binop(uint32_t code) {
        if (code < kBinOpCount) return true;
        return fail("operator code " + uint_to_string(code) + " is unknown");
    }

    bool unary_op(uint32_t code) {
        if (code < kUnaryOpCount) return true;
        return fail("unary operator code " + uint_to_string(code) + " is unknown");
    }

    bool builtin(uint32_t code) {
        if (code < kBuiltinCount) return true;
        return fail("builtin " + uint_to_string(code) + " is unknown");
    }

    const Program& program_;
    const FunctionProto& fn_;
    std::string problem_;
};

// Both narrowing casts hold: validate_program refuses more than UINT32_MAX functions, and any pc
// is below a code size under UINT32_MAX.
Err<BytecodeFault> fault(size_t function, std::optional<size_t> pc, std::string detail) {
    BytecodeFault f;
    f.function = static_cast<uint32_t>(function);
    if (pc) f.pc = static_cast<uint32_t>(*pc);
    f.detail = std::move(detail);
    return err(std::move(f));
}

}  // namespace

Result<std::monostate, BytecodeFault> validate_program(const Program& program) {
    // Faults about the whole program use function 0 and no instruction.
    if (program.functions.empty()) return fault(0, std::nullopt, "the program has no functions");
    if (program.functions.size() > UINT32_MAX) return fault(0, std::nullopt, "too many functions");

    for (size_t f = 0; f < program.functions.size(); ++f) {
        const FunctionProto& fn = program.functions[f];
        if (fn.code.empty()) return fault(f, std::nullopt, "the function has no instructions");
        // Instruction indices are 32-bit operands; a longer function could not be jumped through.
        if (fn.code.size() >= UINT32_MAX) return fault(f, std::nullopt, "the function is too long");
        // Each instruction needs exactly one span.
        if (fn.spans.size() != fn.code.size()) {
            return fault(f, std::nullopt,
                         uint_to_string(fn.spans.size()) + " spans for " + uint_to_string(fn.code.size()) + " instructions");
        }
        if (fn.register_count == 0) return fault(f, std::nullopt, "register count 0");
        if (fn.params.size() > fn.register_count) {
            return fault(f, std::nullopt,
                         uint_to_string(fn.params.size()) + " named registers in a window of " +
                             uint_to_string(fn.register_count));
        }
        if (fn.param_count > fn.register_count) {
            return fault(f, std::nullopt,
                         uint_to_string(fn.param_count) + " parameters in a window of " + uint_to_string(fn.register_count));
        }
        // Checked before any operand, so this fault names the last instruction's index.
        if (!std::holds_alternative<bc::Return>(fn.code.back())) {
            return fault(f, fn.code.size() - 1, "the last instruction is not Return");
        }
        // A new checker is made for each function, since its register and jump bounds come from
        // that function. problem() is read only after check has returned false.
        InstrChecker checker(program, fn);
        for (size_t pc = 0; pc < fn.code.size(); ++pc) {
            if (!checker.check(fn.code[pc])) return fault(f, pc, checker.problem());
        }
    }
    return std::monostate{};
}

// The result reads like "function 2 (name), instruction 5 (text): detail". The name and the
// instruction text are added only when the indices are in range, so a fault that does not match
// this program still formats.
std::string describe_fault(const Program& program, const BytecodeFault& fault) {
    std::string out = "function " + uint_to_string(fault.function);
    const FunctionProto* fn =
        fault.function < program.functions.size() ? &program.functions[fault.function] : nullptr;
    if (fn) out += " (" + fn->name + ")";
    if (fault.pc) {
        out += ", instruction " + uint_to_string(*fault.pc);
        if (fn && *fault.pc < fn->code.size()) out += " (" + fmt_instr(fn->code[*fault.pc]) + ")";
    }
    out += ": " + fault.detail;
    return out;
}

}  // namespace vexlor
