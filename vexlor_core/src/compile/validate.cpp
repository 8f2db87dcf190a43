#include "compile/validate.h"

#include <type_traits>

#include "value/uint_text.h"

namespace vexlor {

namespace {

// Checks the operands of one instruction against its function and program. Each check returns
// false after recording the first problem it finds.
class InstrChecker {
public:
    InstrChecker(const Program& program, const FunctionProto& fn) : program_(program), fn_(fn) {}

    const std::string& problem() const { return problem_; }

    bool operator()(const bc::LoadConst& i) { return reg(i.dst, "dst") && constant(i.k); }
    bool operator()(const bc::LoadNone& i) { return reg(i.dst, "dst"); }
    bool operator()(const bc::LoadBool& i) { return reg(i.dst, "dst"); }
    bool operator()(const bc::Move& i) { return reg(i.dst, "dst") && reg(i.src, "src"); }
    bool operator()(const bc::LoadGlobal& i) { return reg(i.dst, "dst") && global(i.g); }
    bool operator()(const bc::StoreGlobal& i) { return global(i.g) && reg(i.src, "src"); }
    bool operator()(const bc::Unary& i) {
        return unary_op(i.op) && reg(i.dst, "dst") && reg(i.src, "src");
    }
    bool operator()(const bc::Binary& i) {
        return binop(i.op) && reg(i.dst, "dst") && reg(i.a, "a") && reg(i.b, "b");
    }
    bool operator()(const bc::Jump& i) { return target(i.target, "target"); }
    bool operator()(const bc::JumpIf& i) { return reg(i.cond, "cond") && target(i.target, "target"); }
    bool operator()(const bc::JumpIfNot& i) { return reg(i.cond, "cond") && target(i.target, "target"); }
    bool operator()(const bc::MakeList& i) { return reg(i.dst, "dst") && run(i.start, i.count, 1); }
    bool operator()(const bc::MakeTable& i) { return reg(i.dst, "dst") && run(i.start, i.count, 2); }
    bool operator()(const bc::Concat& i) { return reg(i.dst, "dst") && run(i.start, i.count, 1); }
    bool operator()(const bc::GetProp& i) {
        return reg(i.dst, "dst") && reg(i.obj, "obj") && text_constant(i.name);
    }
    bool operator()(const bc::SetProp& i) {
        return reg(i.obj, "obj") && text_constant(i.name) && reg(i.src, "src");
    }
    bool operator()(const bc::GetIndex& i) {
        return reg(i.dst, "dst") && reg(i.obj, "obj") && reg(i.index, "index");
    }
    bool operator()(const bc::SetIndex& i) {
        return reg(i.obj, "obj") && reg(i.index, "index") && reg(i.src, "src");
    }
    bool operator()(const bc::Call& i) { return reg(i.dst, "dst") && function(i.func) && run(i.start, i.count, 1); }
    bool operator()(const bc::CallBuiltin& i) {
        return reg(i.dst, "dst") && builtin(i.builtin) && run(i.start, i.count, 1);
    }
    bool operator()(const bc::Return& i) { return !i.src || reg(*i.src, "src"); }
    bool operator()(const bc::IterStart& i) { return reg(i.dst, "dst") && reg(i.src, "src"); }
    bool operator()(const bc::IterNext& i) {
        return reg(i.iter, "iter") && reg(i.dst, "dst") && target(i.end, "end");
    }
    bool operator()(const bc::ToCount& i) { return reg(i.dst, "dst") && reg(i.src, "src"); }
    bool operator()(const bc::ForStep& i) {
        return reg(i.dst, "dst") && reg(i.from, "from") && reg(i.to, "to");
    }
    bool operator()(const bc::ForCheck& i) {
        return reg(i.dst, "dst") && reg(i.var, "var") && reg(i.to, "to") && reg(i.step, "step");
    }
    bool operator()(const bc::AddTo& i) {
        return reg(i.dst, "dst") && reg(i.target, "target") && reg(i.value, "value") && binop(i.op);
    }

private:
    bool fail(std::string text) {
        problem_ = std::move(text);
        return false;
    }

    bool reg(uint32_t r, const char* field) {
        if (r < fn_.register_count) return true;
        return fail(std::string("register ") + field + " " + uint_to_string(r) + " is outside the window of " +
                    uint_to_string(fn_.register_count));
    }

    // start .. start + width*count - 1, computed in 64 bits so that no sum wraps.
    bool run(uint32_t start, uint32_t count, uint64_t width) {
        if (count == 0) return true;
        uint64_t end = uint64_t{start} + width * uint64_t{count};
        if (end <= fn_.register_count) return true;
        return fail("register run " + uint_to_string(start) + " + " + uint_to_string(width * uint64_t{count}) +
                    " is outside the window of " + uint_to_string(fn_.register_count));
    }

    bool target(uint32_t t, const char* field) {
        if (t <= fn_.code.size()) return true;
        return fail(std::string("jump ") + field + " " + uint_to_string(t) + " is past the end (" +
                    uint_to_string(fn_.code.size()) + ")");
    }

    bool constant(uint32_t k) {
        if (k < program_.constants.size()) return true;
        return fail("constant " + uint_to_string(k) + " does not exist (" + uint_to_string(program_.constants.size()) + ")");
    }

    bool text_constant(uint32_t k) {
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

    bool binop(BinOp op) {
        if (static_cast<uint8_t>(op) < kBinOpCount) return true;
        return fail("operator code " + uint_to_string(static_cast<uint8_t>(op)) + " is unknown");
    }

    bool unary_op(UnaryOp op) {
        if (static_cast<uint8_t>(op) < kUnaryOpCount) return true;
        return fail("unary operator code " + uint_to_string(static_cast<uint8_t>(op)) + " is unknown");
    }

    bool builtin(Builtin b) {
        if (static_cast<size_t>(b) < kBuiltinCount) return true;
        return fail("builtin " + uint_to_string(static_cast<uint8_t>(b)) + " is unknown");
    }

    const Program& program_;
    const FunctionProto& fn_;
    std::string problem_;
};

Err<BytecodeFault> fault(size_t function, std::optional<size_t> pc, std::string detail) {
    BytecodeFault f;
    f.function = static_cast<uint32_t>(function);
    if (pc) f.pc = static_cast<uint32_t>(*pc);
    f.detail = std::move(detail);
    return err(std::move(f));
}

}  // namespace

Result<std::monostate, BytecodeFault> validate_program(const Program& program) {
    if (program.functions.empty()) return fault(0, std::nullopt, "the program has no functions");
    if (program.functions.size() > UINT32_MAX) return fault(0, std::nullopt, "too many functions");

    for (size_t f = 0; f < program.functions.size(); ++f) {
        const FunctionProto& fn = program.functions[f];
        if (fn.code.empty()) return fault(f, std::nullopt, "the function has no instructions");
        // Instruction indices are 32-bit operands; a longer function could not be jumped through.
        if (fn.code.size() >= UINT32_MAX) return fault(f, std::nullopt, "the function is too long");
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
        if (!std::holds_alternative<bc::Return>(fn.code.back())) {
            return fault(f, fn.code.size() - 1, "the last instruction is not Return");
        }
        InstrChecker checker(program, fn);
        for (size_t pc = 0; pc < fn.code.size(); ++pc) {
            if (!std::visit(checker, fn.code[pc])) return fault(f, pc, checker.problem());
        }
    }
    return std::monostate{};
}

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
