/*
 * Runs a compiled program as a register machine. run_program validates the program, then run()
 * turns the constants into values once and loops: it fetches the instruction at the current
 * frame's pc, advances pc and hands the instruction to step. All frames share one register file.
 * Each frame sees a window that starts at its base, and calls grow the file at its end while
 * returns cut it back. Because a resize can move the buffer, rebase() must follow any change of
 * frames or registers_ before reg() is used again. A stop request is polled every
 * STOP_CHECK_INTERVAL steps and after each builtin call.
 */
#include "vm.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "compile/validate.h"
#include "messages/catalogue.h"
#include "runtime/access.h"
#include "runtime/builtins_dispatch.h"
#include "runtime/loops.h"
#include "runtime/ops.h"
#include "value/compare.h"
#include "value/numbers.h"

namespace vexlor {

// Returns true when the outermost frame ended, meaning the run is over and the result is dropped.
// Otherwise the callee's window is cut off and the result goes to the caller's dst register,
// counted from the caller's base. Callers must rebase() afterwards.
bool return_from_call(std::vector<CallFrame>& frames, std::vector<Value>& registers, Value result) {
    // A copy, because pop_back destroys the frame.
    CallFrame ended = frames.back();
    frames.pop_back();
    if (frames.empty()) return true;
    registers.resize(ended.base);
    registers[frames.back().base + ended.dst] = std::move(result);
    return false;
}

std::vector<Value> clone_values(std::span<const Value> registers) {
    return std::vector<Value>(registers.begin(), registers.end());
}

namespace {

// Variant index 0 is an integer and 1 is a number. Any other index is read as text.
Value constant_value(const Constant& c) {
    switch (c.index()) {
        case 0: return Value::integer(std::get<0>(c));
        case 1: return Value::number(std::get<1>(c));
        default: return text_value_from_str(std::get<2>(c));
    }
}

// The repeat count of a value: whole, never negative, saturating; none when it is no number.
std::optional<int64_t> repeat_count(const Value& v) {
    // Examples: Int -5 gives 0, 3.7 floors to 3, -2.5 floors to -3 and gives 0, and NaN gives 0.
    std::optional<Value> n = to_number_value(v);
    if (!n) return std::nullopt;
    if (n->kind() == ValueKind::Int) return std::max<int64_t>(n->as_int(), 0);
    double x = std::floor(n->as_float());
    if (std::isnan(x) || x <= 0) return 0;
    return saturating_trunc(x);
}

// Holds the state of one run. Globals are nullopt until first stored, and every frame indexes the
// single registers_ vector through its base.
class Machine {
public:
    Machine(const Program& program, const RunContext& context) : program_(program), context_(context) {}

    RunOutcome run();

private:
    // The outcome of one instruction that did not simply go on.
    struct Stop {
        RunOutcome outcome;
    };

    // r counts from the current frame's base, so the same r names different registers in different
    // frames.
    Value& reg(uint32_t r) { return base_[r]; }
    // Points base_ at the current frame's window; after every change of frames or register file.
    void rebase() {
        // frame_ points into frames_, which push_back can move, so frame_ is refreshed here as
        // well.
        frame_ = &frames_.back();
        base_ = registers_.data() + frame_->base;
        const FunctionProto& fn = program_.functions[frame_->function_index];
        code_ = fn.code.data();
        code_size_ = fn.code.size();
    }
    // The place of the instruction being run: the one before the current frame's next one. Looked up
    // only when an error needs it, never on the way of a step.
    Span current_span() const {
        const CallFrame& frame = frames_.back();
        const FunctionProto& fn = program_.functions[frame.function_index];
        // pc was advanced before the step, so pc - 1 is the running instruction. A pc of 0 or a
        // missing span gives an empty Span.
        return frame.pc >= 1 && frame.pc - 1 < fn.spans.size() ? fn.spans[frame.pc - 1] : Span{};
    }
    Lang lang() const { return context_.lang; }

    // The span comes from frames_.back(), so this must run before a frame is pushed or popped, or
    // the error would point into the wrong function.
    RunOutcome fail_here(BuiltinError e) const { return RunOutcome::failed(run_error_at(std::move(e), current_span())); }

    // Stores a Done value, or says how the run ends.
    std::optional<RunOutcome> finish(BuiltinOutcome outcome, uint32_t dst) {
        // dst counts from the current frame's base.
        if (outcome.is_done()) {
            reg(dst) = std::move(outcome).value();
            return std::nullopt;
        }
        if (outcome.is_stopped()) return RunOutcome::stopped();
        return fail_here(std::move(outcome).error());
    }

    [[gnu::always_inline]] inline std::optional<RunOutcome> step(const Instr& instr);
    std::optional<RunOutcome> get_prop(const bc::GetProp& i);
    std::optional<RunOutcome> set_prop(const bc::SetProp& i);
    std::optional<RunOutcome> get_index(const bc::GetIndex& i);
    std::optional<RunOutcome> set_index(const bc::SetIndex& i);
    std::optional<RunOutcome> call(const bc::Call& i);
    std::optional<RunOutcome> iter_start(const bc::IterStart& i);
    std::optional<RunOutcome> for_step(const bc::ForStep& i);
    void for_check(const bc::ForCheck& i);

    const Program& program_;
    const RunContext& context_;
    std::vector<Value> constants_;
    // An empty entry means the global was never stored, and LoadGlobal fails with E0309 on it.
    std::vector<std::optional<Value>> globals_;
    std::vector<Value> registers_;
    std::vector<CallFrame> frames_;
    // The current frame, its window and its code; kept by rebase().
    CallFrame* frame_ = nullptr;
    Value* base_ = nullptr;
    const Instr* code_ = nullptr;
    size_t code_size_ = 0;
};

RunOutcome Machine::run() {
    // Constants are built once, so LoadConst copies an existing Value instead of making new text
    // each time.
    constants_.reserve(program_.constants.size());
    for (const Constant& c : program_.constants) constants_.push_back(constant_value(c));
    globals_.resize(program_.globals.size());
    registers_.resize(program_.functions[0].register_count);
    // Function 0 starts at pc 0 with base 0.
    frames_.push_back(CallFrame{0, 0, 0, 0});
    rebase();

    uint32_t steps = 0;
    for (;;) {
        ++steps;
        // The flag is read only once per interval, which keeps it off the path of most steps.
        if (steps % STOP_CHECK_INTERVAL == 0 && stop_requested(context_.stop_flag)) return RunOutcome::stopped();

        uint32_t pc = frame_->pc;
        // Running off the end of the code acts as a return of the none value. In the outermost
        // frame it finishes the run.
        if (pc >= code_size_) {
            if (return_from_call(frames_, registers_, Value())) return RunOutcome::finished();
            rebase();
            continue;
        }
        // pc is advanced first, so a jump in step simply overwrites it and current_span finds the
        // running instruction at pc - 1.
        frame_->pc = pc + 1;
        if (std::optional<RunOutcome> end = step(code_[pc])) [[unlikely]] return std::move(*end);
    }
}

std::optional<RunOutcome> Machine::step(const Instr& instr) {
    // The cases follow the order of Instr's alternatives. An index without a case reaches the
    // throw below.
    switch (instr.index()) {
        case 0: {
            const auto& i = std::get<bc::LoadConst>(instr);
            reg(i.dst) = constants_[i.k];
            return std::nullopt;
        }
        case 1:
            reg(std::get<bc::LoadNone>(instr).dst) = Value();
            return std::nullopt;
        case 2: {
            const auto& i = std::get<bc::LoadBool>(instr);
            reg(i.dst) = Value::boolean(i.value);
            return std::nullopt;
        }
        case 3: {
            const auto& i = std::get<bc::Move>(instr);
            reg(i.dst) = reg(i.src);
            return std::nullopt;
        }
        case 4: {
            const auto& i = std::get<bc::LoadGlobal>(instr);
            const std::optional<Value>& g = globals_[i.g];
            // The error names the global that was read before any store.
            if (!g) return fail_here(builtin_error(msg::E0309, {program_.globals[i.g]}));
            reg(i.dst) = *g;
            return std::nullopt;
        }
        case 5: {
            const auto& i = std::get<bc::StoreGlobal>(instr);
            globals_[i.g] = reg(i.src);
            return std::nullopt;
        }
        case 6: {
            const auto& i = std::get<bc::Unary>(instr);
            return finish(unary_op(i.op, reg(i.src), lang()), i.dst);
        }
        case 7: {
            const auto& i = std::get<bc::Binary>(instr);
            const Value& a = reg(i.a);
            const Value& b = reg(i.b);
            // When int_binary_fast declines, the general binary_op handles the pair.
            if (a.kind() == ValueKind::Int && b.kind() == ValueKind::Int &&
                int_binary_fast(i.op, a.as_int(), b.as_int(), reg(i.dst))) {
                return std::nullopt;
            }
            return finish(binary_op(i.op, reg(i.a), reg(i.b), lang()), i.dst);
        }
        case 8:
            frame_->pc = std::get<bc::Jump>(instr).target;
            return std::nullopt;
        case 9: {
            const auto& i = std::get<bc::JumpIf>(instr);
            if (value_is_truthy(reg(i.cond))) frame_->pc = i.target;
            return std::nullopt;
        }
        case 10: {
            const auto& i = std::get<bc::JumpIfNot>(instr);
            if (!value_is_truthy(reg(i.cond))) frame_->pc = i.target;
            return std::nullopt;
        }
        case 11: {
            const auto& i = std::get<bc::MakeList>(instr);
            // A run of no registers may start anywhere, even past the window: never index it.
            std::vector<Value> items;
            if (i.count > 0) items = clone_values(std::span<const Value>(&reg(i.start), i.count));
            reg(i.dst) = list_value(std::move(items));
            return std::nullopt;
        }
        case 12: {
            const auto& i = std::get<bc::MakeTable>(instr);
            std::span<const Value> pairs;
            // count is the number of key/value pairs, so 2 * count registers are read. count 3
            // reads start to start + 5. Widening to size_t keeps the product from wrapping.
            if (i.count > 0) pairs = std::span<const Value>(&reg(i.start), 2 * size_t{i.count});
            reg(i.dst) = make_table_of(pairs, lang());
            return std::nullopt;
        }
        case 13: {
            const auto& i = std::get<bc::Concat>(instr);
            std::span<const Value> parts;
            if (i.count > 0) parts = std::span<const Value>(&reg(i.start), i.count);
            reg(i.dst) = concat_of(parts, lang());
            return std::nullopt;
        }
        case 14: return get_prop(std::get<bc::GetProp>(instr));
        case 15: return set_prop(std::get<bc::SetProp>(instr));
        case 16: return get_index(std::get<bc::GetIndex>(instr));
        case 17: return set_index(std::get<bc::SetIndex>(instr));
        case 18: return call(std::get<bc::Call>(instr));
        case 19: {
            const auto& i = std::get<bc::CallBuiltin>(instr);
            // A builtin never reaches the register file, so it reads its arguments where they are.
            std::span<const Value> args;
            if (i.count > 0) args = std::span<const Value>(&reg(i.start), i.count);
            // The flag is checked right after the builtin, so a stop asked for during it is seen
            // without waiting for the next interval.
            std::optional<RunOutcome> end = finish(call_builtin(context_, i.builtin, args), i.dst);
            if (end) return end;
            if (stop_requested(context_.stop_flag)) return RunOutcome::stopped();
            return std::nullopt;
        }
        case 20: {
            const auto& i = std::get<bc::Return>(instr);
            // A Return with no source register yields the none value.
            Value result = i.src ? reg(*i.src) : Value();
            if (return_from_call(frames_, registers_, std::move(result))) return RunOutcome::finished();
            rebase();
            return std::nullopt;
        }
        case 21: return iter_start(std::get<bc::IterStart>(instr));
        case 22: {
            const auto& i = std::get<bc::IterNext>(instr);
            const Value& it = reg(i.iter);
            std::optional<Value> item;
            // A value that is not a loop state counts as used up, and the loop jumps to its end.
            if (it.kind() == ValueKind::Loop) item = loop_next(it.loop());
            if (!item) {
                frame_->pc = i.end;
                return std::nullopt;
            }
            reg(i.dst) = std::move(*item);
            return std::nullopt;
        }
        case 23: {
            const auto& i = std::get<bc::ToCount>(instr);
            // Anything that is not a number fails with E0313, which describes the value.
            std::optional<int64_t> n = repeat_count(reg(i.src));
            if (!n) return fail_here(builtin_error(msg::E0313, {describe_value(reg(i.src), lang())}));
            reg(i.dst) = Value::integer(*n);
            return std::nullopt;
        }
        case 24: return for_step(std::get<bc::ForStep>(instr));
        case 25:
            // for_check never fails.
            for_check(std::get<bc::ForCheck>(instr));
            return std::nullopt;
        case 26: {
            const auto& i = std::get<bc::AddTo>(instr);
            const Value& t = reg(i.target);
            const Value& v = reg(i.value);
            // Same fast path as Binary, with target as the left operand.
            if (t.kind() == ValueKind::Int && v.kind() == ValueKind::Int &&
                int_binary_fast(i.op, t.as_int(), v.as_int(), reg(i.dst))) {
                return std::nullopt;
            }
            return finish(add_to(reg(i.target), reg(i.value), i.op, lang()), i.dst);
        }
    }
    // Reached only for an index with no case above.
    throw InternalFailure("internal failure: unknown instruction");
}

std::optional<RunOutcome> Machine::get_prop(const bc::GetProp& i) {
    const auto* name = std::get_if<std::string>(&program_.constants[i.name]);
    // A name constant that is not text leaves the instruction with no effect, and dst is
    // unchanged.
    if (!name) return std::nullopt;
    return finish(get_prop_of(context_, reg(i.obj), *name, lang()), i.dst);
}

std::optional<RunOutcome> Machine::set_prop(const bc::SetProp& i) {
    const auto* name = std::get_if<std::string>(&program_.constants[i.name]);
    if (!name) return std::nullopt;
    // set_prop_of returns an error only on failure.
    if (auto e = set_prop_of(reg(i.obj), *name, reg(i.src), lang())) return fail_here(std::move(*e));
    return std::nullopt;
}

std::optional<RunOutcome> Machine::get_index(const bc::GetIndex& i) {
    return finish(get_index_of(reg(i.obj), reg(i.index), lang()), i.dst);
}

std::optional<RunOutcome> Machine::set_index(const bc::SetIndex& i) {
    if (auto e = set_index_of(reg(i.obj), reg(i.index), reg(i.src), lang())) return fail_here(std::move(*e));
    return std::nullopt;
}

std::optional<RunOutcome> Machine::call(const bc::Call& i) {
    // The depth check comes before any change, so the failure leaves frames and registers as they
    // were and reports the call's own span.
    if (frames_.size() >= MAX_CALL_DEPTH) return fail_here(builtin_error(msg::E0315));
    const FunctionProto& callee = program_.functions[i.func];
    size_t caller_base = frames_.back().base;
    // The callee's window is appended after every register in use.
    size_t base = registers_.size();
    registers_.resize(base + std::max<uint32_t>(callee.register_count, 1));
    // Extra arguments are dropped. Parameters with no argument keep the none value that resize
    // gave them.
    uint32_t n = std::min(callee.param_count, i.count);
    // Indexed through registers_ rather than reg(), because the resize may have moved the buffer
    // and base_ is stale until rebase().
    for (uint32_t p = 0; p < n; ++p) registers_[base + p] = registers_[caller_base + i.start + p];
    // dst is kept so that return_from_call can place the result in the caller's window.
    frames_.push_back(CallFrame{i.func, 0, base, i.dst});
    rebase();
    return std::nullopt;
}

std::optional<RunOutcome> Machine::iter_start(const bc::IterStart& i) {
    return finish(loop_start(reg(i.src), lang()), i.dst);
}

std::optional<RunOutcome> Machine::for_step(const bc::ForStep& i) {
    std::optional<double> from = value_as_number(reg(i.from));
    std::optional<double> to = value_as_number(reg(i.to));
    if (!from || !to) {
        // When both bounds are bad, the from value is the one reported.
        const Value& bad = from ? reg(i.to) : reg(i.from);
        return fail_here(builtin_error(msg::E0308, {describe_value(bad, lang())}));
    }
    // from is replaced by its number form, so the loop variable starts as a number.
    if (std::optional<Value> n = to_number_value(reg(i.from))) reg(i.from) = std::move(*n);
    // The direction is 1 when counting up and -1 otherwise. From 5 to 1 gives -1.
    reg(i.dst) = Value::integer(*to >= *from ? 1 : -1);
    return std::nullopt;
}

// A step of zero or less counts down and goes on while var >= to. Otherwise it goes on while var
// <= to. var 3, to 1, step -1 gives true.
void Machine::for_check(const bc::ForCheck& i) {
    const Value& var = reg(i.var);
    const Value& to = reg(i.to);
    const Value& step = reg(i.step);
    // When all three are Int, the slow path's conversions are skipped.
    if (var.kind() == ValueKind::Int && to.kind() == ValueKind::Int && step.kind() == ValueKind::Int) {
        // The same comparison as below, of the same numbers.
        double v = static_cast<double>(var.as_int());
        double t = static_cast<double>(to.as_int());
        reg(i.dst) = Value::boolean(step.as_int() <= 0 ? v >= t : v <= t);
        return;
    }
    // A var or to that is not a number counts as 0. A step that is not a number counts as upward.
    double v = value_as_number(reg(i.var)).value_or(0);
    double t = value_as_number(reg(i.to)).value_or(0);
    std::optional<double> s = value_as_number(reg(i.step));
    bool go_on = (s && *s <= 0) ? v >= t : v <= t;
    reg(i.dst) = Value::boolean(go_on);
}

}  // namespace

RunOutcome run_program(const Program& program, const RunContext& context) {
    // Only a program that validate_program accepts is run. A broken one throws InternalFailure
    // with a description of the fault instead of returning an outcome.
    auto valid = validate_program(program);
    if (!valid) {
        throw InternalFailure("internal failure: the compiled program is broken: " +
                              describe_fault(program, valid.error()));
    }
    Machine machine(program, context);
    return machine.run();
}

}  // namespace vexlor
