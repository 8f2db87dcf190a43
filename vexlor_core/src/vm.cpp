#include "vm.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "compile/validate.h"
#include "lexer/words.h"
#include "messages/catalogue.h"
#include "runtime/builtins_dispatch.h"
#include "runtime/ops.h"
#include "runtime/page.h"
#include "runtime/props.h"
#include "utf8.h"
#include "value/compare.h"
#include "value/display.h"
#include "value/numbers.h"

namespace vexlor {

bool return_from_call(std::vector<CallFrame>& frames, std::vector<Value>& registers, Value result) {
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

Value constant_value(const Constant& c) {
    switch (c.index()) {
        case 0: return Value::integer(std::get<0>(c));
        case 1: return Value::number(std::get<1>(c));
        default: return text_value_from_str(std::get<2>(c));
    }
}

// The repeat count of a value: whole, never negative, saturating; none when it is no number.
std::optional<int64_t> repeat_count(const Value& v) {
    std::optional<Value> n = to_number_value(v);
    if (!n) return std::nullopt;
    if (n->kind() == ValueKind::Int) return std::max<int64_t>(n->as_int(), 0);
    double x = std::floor(n->as_float());
    if (std::isnan(x) || x <= 0) return 0;
    return saturating_trunc(x);
}

// The next item of a for-each walk, or none when it is used up.
std::optional<Value> loop_next(LoopState& loop) {
    switch (loop.source) {
        case LoopState::Source::Items:
            if (loop.next >= loop.items.size()) return std::nullopt;
            return loop.items[loop.next++];
        case LoopState::Source::Count:
            if (static_cast<int64_t>(loop.next) >= loop.count_to) return std::nullopt;
            ++loop.next;
            return Value::integer(static_cast<int64_t>(loop.next));
        case LoopState::Source::Chars: {
            std::string_view text = loop.text.text();
            if (loop.next_byte >= text.size()) return std::nullopt;
            size_t start = loop.next_byte;
            utf8_next(text, loop.next_byte);
            return text_value_from_str(text.substr(start, loop.next_byte - start));
        }
    }
    return std::nullopt;
}

class Machine {
public:
    Machine(const Program& program, const RunContext& context) : program_(program), context_(context) {}

    RunOutcome run();

private:
    // The outcome of one instruction that did not simply go on.
    struct Stop {
        RunOutcome outcome;
    };

    Value& reg(uint32_t r) { return base_[r]; }
    // Points base_ at the current frame's window; after every change of frames or register file.
    void rebase() {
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
        return frame.pc >= 1 && frame.pc - 1 < fn.spans.size() ? fn.spans[frame.pc - 1] : Span{};
    }
    Lang lang() const { return context_.lang; }

    RunOutcome fail_here(BuiltinError e) const { return RunOutcome::failed(run_error_at(std::move(e), current_span())); }

    // Stores a Done value, or says how the run ends.
    std::optional<RunOutcome> finish(BuiltinOutcome outcome, uint32_t dst) {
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
    constants_.reserve(program_.constants.size());
    for (const Constant& c : program_.constants) constants_.push_back(constant_value(c));
    globals_.resize(program_.globals.size());
    registers_.resize(program_.functions[0].register_count);
    frames_.push_back(CallFrame{0, 0, 0, 0});
    rebase();

    uint32_t steps = 0;
    for (;;) {
        ++steps;
        if (steps % STOP_CHECK_INTERVAL == 0 && stop_requested(context_.stop_flag)) return RunOutcome::stopped();

        uint32_t pc = frame_->pc;
        if (pc >= code_size_) {
            if (return_from_call(frames_, registers_, Value())) return RunOutcome::finished();
            rebase();
            continue;
        }
        frame_->pc = pc + 1;
        if (std::optional<RunOutcome> end = step(code_[pc])) [[unlikely]] return std::move(*end);
    }
}

std::optional<RunOutcome> Machine::step(const Instr& instr) {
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
            Table table = table_new();
            for (uint32_t p = 0; p < i.count; ++p) {
                std::string key = value_to_text(reg(i.start + 2 * p), lang());
                table_insert(table, key, reg(i.start + 2 * p + 1));
            }
            reg(i.dst) = table_value(std::move(table));
            return std::nullopt;
        }
        case 13: {
            const auto& i = std::get<bc::Concat>(instr);
            std::string text;
            for (uint32_t p = 0; p < i.count; ++p) text += value_to_text(reg(i.start + p), lang());
            reg(i.dst) = text_value_from_string(std::move(text));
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
            std::optional<RunOutcome> end = finish(call_builtin(context_, i.builtin, args), i.dst);
            if (end) return end;
            if (stop_requested(context_.stop_flag)) return RunOutcome::stopped();
            return std::nullopt;
        }
        case 20: {
            const auto& i = std::get<bc::Return>(instr);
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
            std::optional<int64_t> n = repeat_count(reg(i.src));
            if (!n) return fail_here(builtin_error(msg::E0313, {describe_value(reg(i.src), lang())}));
            reg(i.dst) = Value::integer(*n);
            return std::nullopt;
        }
        case 24: return for_step(std::get<bc::ForStep>(instr));
        case 25:
            for_check(std::get<bc::ForCheck>(instr));
            return std::nullopt;
        case 26: {
            const auto& i = std::get<bc::AddTo>(instr);
            const Value& t = reg(i.target);
            const Value& v = reg(i.value);
            if (t.kind() == ValueKind::Int && v.kind() == ValueKind::Int &&
                int_binary_fast(i.op, t.as_int(), v.as_int(), reg(i.dst))) {
                return std::nullopt;
            }
            return finish(add_to(reg(i.target), reg(i.value), i.op, lang()), i.dst);
        }
    }
    throw InternalFailure("internal failure: unknown instruction");
}

std::optional<RunOutcome> Machine::get_prop(const bc::GetProp& i) {
    const auto* name_ptr = std::get_if<std::string>(&program_.constants[i.name]);
    if (!name_ptr) return std::nullopt;
    const std::string& name = *name_ptr;
    const Value& obj = reg(i.obj);
    if (builtin_by_name(name) == Builtin::ListFiles) {
        // "{folder} の ファイル一覧" lists a folder, which needs the host: unless the name means
        // something of the value itself, it is a builtin call.
        bool own_name = false;
        if (obj.kind() == ValueKind::Table) {
            auto table = read_table(obj);
            own_name = table_get(*table, name) != nullptr;
        } else if (obj.kind() == ValueKind::Page) {
            own_name = page_prop_by_name(name) != kNoProp;
        } else if (obj.kind() == ValueKind::Date) {
            own_name = date_part_by_name(name) != kNoProp;
        }
        if (!own_name) {
            const Value args[] = {obj};
            return finish(call_builtin(context_, Builtin::ListFiles, args), i.dst);
        }
    }
    return finish(get_property(obj, name, lang()), i.dst);
}

std::optional<RunOutcome> Machine::set_prop(const bc::SetProp& i) {
    const auto* name_ptr = std::get_if<std::string>(&program_.constants[i.name]);
    if (!name_ptr) return std::nullopt;
    Value value = reg(i.src);
    const Value& obj = reg(i.obj);
    if (obj.kind() != ValueKind::Table) {
        return fail_here(builtin_error_hint(msg::E0322, *name_ptr, std::string(kind_name(obj, lang())),
                                            pick_lang_text(lang(), "中身に名前をつけて入れられるのは 表 だけです。",
                                                           "Only tables can hold named values.")));
    }
    auto table = write_table(obj);
    table_insert(*table, *name_ptr, std::move(value));
    return std::nullopt;
}

std::optional<RunOutcome> Machine::get_index(const bc::GetIndex& i) {
    const Value& obj = reg(i.obj);
    const Value& index = reg(i.index);
    switch (obj.kind()) {
        case ValueKind::Text: {
            std::string_view text = obj.text();
            Result<size_t, BuiltinError> pos = list_index(index, utf8_length(text), lang());
            if (!pos) return fail_here(std::move(pos).error());
            size_t at = 0;
            for (size_t n = 0; n < *pos; ++n) utf8_next(text, at);
            size_t start = at;
            utf8_next(text, at);
            reg(i.dst) = text_value_from_str(text.substr(start, at - start));
            return std::nullopt;
        }
        case ValueKind::List: {
            Value item;
            {
                auto items = read_list(obj);
                Result<size_t, BuiltinError> pos = list_index(index, items->size(), lang());
                if (!pos) return fail_here(std::move(pos).error());
                item = (*items)[*pos];
            }
            reg(i.dst) = std::move(item);
            return std::nullopt;
        }
        case ValueKind::Table:
        case ValueKind::Page:
            return finish(get_property(obj, key_text(index, lang()), lang()), i.dst);
        default:
            return fail_here(builtin_error(msg::E0311, {std::string(kind_name(obj, lang()))}));
    }
}

std::optional<RunOutcome> Machine::set_index(const bc::SetIndex& i) {
    Value value = reg(i.src);
    const Value& obj = reg(i.obj);
    const Value& index = reg(i.index);
    switch (obj.kind()) {
        case ValueKind::List: {
            std::optional<Value> n = to_number_value(index);
            Value old;
            {
                auto items = write_list(obj);
                size_t length = items->size();
                if (n && n->kind() == ValueKind::Int && n->as_int() >= 1 &&
                    static_cast<uint64_t>(n->as_int()) == uint64_t{length} + 1) {
                    items->push_back(std::move(value));
                    return std::nullopt;
                }
                Result<size_t, BuiltinError> pos = list_index(index, length, lang());
                if (!pos) return fail_here(std::move(pos).error());
                old = std::exchange((*items)[*pos], std::move(value));
            }
            return std::nullopt;  // the replaced item is released after the list is free again
        }
        case ValueKind::Table: {
            std::string key = key_text(index, lang());
            auto table = write_table(obj);
            table_insert(*table, key, std::move(value));
            return std::nullopt;
        }
        default:
            return fail_here(builtin_error(msg::E0311, {std::string(kind_name(obj, lang()))}));
    }
}

std::optional<RunOutcome> Machine::call(const bc::Call& i) {
    if (frames_.size() >= MAX_CALL_DEPTH) return fail_here(builtin_error(msg::E0315));
    const FunctionProto& callee = program_.functions[i.func];
    size_t caller_base = frames_.back().base;
    size_t base = registers_.size();
    registers_.resize(base + std::max<uint32_t>(callee.register_count, 1));
    uint32_t n = std::min(callee.param_count, i.count);
    for (uint32_t p = 0; p < n; ++p) registers_[base + p] = registers_[caller_base + i.start + p];
    frames_.push_back(CallFrame{i.func, 0, base, i.dst});
    rebase();
    return std::nullopt;
}

std::optional<RunOutcome> Machine::iter_start(const bc::IterStart& i) {
    const Value& src = reg(i.src);
    Value loop;
    switch (src.kind()) {
        case ValueKind::Int:
            if (src.as_int() >= 0) {
                loop = loop_value({});
                loop.loop().source = LoopState::Source::Count;
                loop.loop().count_to = src.as_int();
            }
            break;
        case ValueKind::Text:
            loop = loop_value({});
            loop.loop().source = LoopState::Source::Chars;
            loop.loop().text = src;
            break;
        case ValueKind::List: {
            std::vector<Value> items;
            {
                auto list = read_list(src);
                items.assign(list->begin(), list->end());
            }
            loop = loop_value(std::move(items));
            break;
        }
        case ValueKind::Table: {
            std::vector<Value> keys;
            {
                auto table = read_table(src);
                keys.reserve(table->keys.size());
                for (const std::string& key : table->keys) keys.push_back(text_value_from_str(key));
            }
            loop = loop_value(std::move(keys));
            break;
        }
        default:
            break;
    }
    if (loop.kind() != ValueKind::Loop) {
        return fail_here(builtin_error(msg::E0314, {std::string(kind_name(src, lang()))}));
    }
    reg(i.dst) = std::move(loop);
    return std::nullopt;
}

std::optional<RunOutcome> Machine::for_step(const bc::ForStep& i) {
    std::optional<double> from = value_as_number(reg(i.from));
    std::optional<double> to = value_as_number(reg(i.to));
    if (!from || !to) {
        const Value& bad = from ? reg(i.to) : reg(i.from);
        return fail_here(builtin_error(msg::E0308, {describe_value(bad, lang())}));
    }
    if (std::optional<Value> n = to_number_value(reg(i.from))) reg(i.from) = std::move(*n);
    reg(i.dst) = Value::integer(*to >= *from ? 1 : -1);
    return std::nullopt;
}

void Machine::for_check(const bc::ForCheck& i) {
    const Value& var = reg(i.var);
    const Value& to = reg(i.to);
    const Value& step = reg(i.step);
    if (var.kind() == ValueKind::Int && to.kind() == ValueKind::Int && step.kind() == ValueKind::Int) {
        // The same comparison as below, of the same numbers.
        double v = static_cast<double>(var.as_int());
        double t = static_cast<double>(to.as_int());
        reg(i.dst) = Value::boolean(step.as_int() <= 0 ? v >= t : v <= t);
        return;
    }
    double v = value_as_number(reg(i.var)).value_or(0);
    double t = value_as_number(reg(i.to)).value_or(0);
    std::optional<double> s = value_as_number(reg(i.step));
    bool go_on = (s && *s <= 0) ? v >= t : v <= t;
    reg(i.dst) = Value::boolean(go_on);
}

}  // namespace

RunOutcome run_program(const Program& program, const RunContext& context) {
    auto valid = validate_program(program);
    if (!valid) {
        throw InternalFailure("internal failure: the compiled program is broken: " +
                              describe_fault(program, valid.error()));
    }
    Machine machine(program, context);
    return machine.run();
}

}  // namespace vexlor
