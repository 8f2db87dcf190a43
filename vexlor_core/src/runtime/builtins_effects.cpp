/*
 * Implements the builtins that touch the host or the run state: printing, asking, waiting,
 * clearing, random numbers, changing a value in place, and reading the clock. call_builtin uses
 * is_effect_builtin to choose effect_builtin. effect_builtin then hands each builtin to its
 * helper, and random_in_range maps one 64-bit draw onto an inclusive integer range.
 */
#include "runtime/builtins_effects.h"

#include <cmath>
#include <string>
#include <utility>

#include "messages/catalogue.h"
#include "runtime/builtins_args.h"
#include "runtime/context.h"
#include "runtime/ops.h"
#include "runtime/time.h"
#include "utf8.h"
#include "value/display.h"
#include "value/numbers.h"

namespace vexlor {

namespace {

BuiltinOutcome say(const RunContext& cx, std::span<const Value> args) {
    // The arguments are joined with single spaces. With no arguments, an empty line is printed.
    std::string line;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) line += ' ';
        line += value_to_text(args[i], cx.lang);
    }
    say_line(cx.host, line);
    return BuiltinOutcome::done_nothing();
}

BuiltinOutcome ask(const RunContext& cx, std::span<const Value> args, bool want_number) {
    std::string prompt;
    // A missing first argument, or one that is nothing, leaves the prompt empty.
    if (!args.empty() && args[0].kind() != ValueKind::Nothing) prompt = value_to_text(args[0], cx.lang);
    for (;;) {
        // The stop flag is checked before every read, so the retry loop ends once a stop is asked
        // for.
        if (stop_requested(cx.stop_flag)) return BuiltinOutcome::stopped();
        std::optional<std::string> line = cx.host.read_input(prompt);
        // When the host gives no line, the call ends as stopped.
        if (!line) return BuiltinOutcome::stopped();
        // The answer is sanitized as UTF-8 before it becomes a text or a number.
        std::string answer = utf8_sanitize(*line);
        if (!want_number) return BuiltinOutcome::done(text_value_from_string(std::move(answer)));
        if (std::optional<Value> n = text_to_number(answer)) return BuiltinOutcome::done(std::move(*n));
        // An answer that is not a number prints the retry message, and the loop asks again with
        // the same prompt.
        say_line(cx.host, cx.lang == Lang::Ja ? kAskNumberRetryJa : kAskNumberRetryEn);
    }
}

BuiltinOutcome wait(const RunContext& cx, std::span<const Value> args) {
    auto seconds = expect_number(arg_or_nothing(args, 0), cx.lang);
    if (!seconds.ok()) return BuiltinOutcome::failed(std::move(seconds).error());
    cx.host.sleep_seconds(seconds.value(), cx.stop_flag);
    // The sleep may end early on a stop. Checking afterwards makes an interrupted wait report a
    // stop, not a finish.
    if (stop_requested(cx.stop_flag)) return BuiltinOutcome::stopped();
    return BuiltinOutcome::done_nothing();
}

BuiltinOutcome random(const RunContext& cx, std::span<const Value> args) {
    auto a = expect_number(arg_or_nothing(args, 0), cx.lang);
    if (!a.ok()) return BuiltinOutcome::failed(std::move(a).error());
    auto b = expect_number(arg_or_nothing(args, 1), cx.lang);
    if (!b.ok()) return BuiltinOutcome::failed(std::move(b).error());
    // The lower bound is rounded up and the upper bound down, so only integers inside [a, b] can
    // come out. For 1.5 and 4.2 the range is 2 to 4. For 3.2 and 3.8, low is 4 and high is 3,
    // which gives E0320.
    int64_t low = saturating_trunc(std::ceil(a.value()));
    int64_t high = saturating_trunc(std::floor(b.value()));
    if (high < low) return BuiltinOutcome::failed(builtin_error(msg::E0320, {format_integer(low), format_integer(high)}));
    return BuiltinOutcome::done(Value::integer(random_in_range(low, high, cx.host.random_u64())));
}

BuiltinOutcome change_by(const RunContext& cx, Builtin builtin, std::span<const Value> args) {
    Value target, amount;
    if (builtin == Builtin::Add || builtin == Builtin::Subtract) {
        // "add {0} to {1}": the amount comes first.
        target = arg_or_nothing(args, 1);
        amount = arg_or_nothing(args, 0);
    } else {
        target = arg_or_nothing(args, 0);
        amount = arg_or_nothing(args, 1);
        // Increase and Decrease change by 1 when the amount is missing or nothing.
        if (amount.kind() == ValueKind::Nothing) amount = Value::integer(1);
    }
    // Add and Increase add; Subtract and Decrease subtract.
    BinOp op = builtin == Builtin::Add || builtin == Builtin::Increase ? BinOp::Add : BinOp::Sub;
    return add_to(target, amount, op, cx.lang);
}

BuiltinOutcome remove_from(const RunContext& cx, std::span<const Value> args) {
    Value item = arg_or_nothing(args, 0);
    Value container = arg_or_nothing(args, 1);
    if (container.kind() == ValueKind::List) {
        // The length is read under a short read borrow that has ended before list_index runs.
        size_t length = read_list(container)->size();
        auto position = list_index(item, length, cx.lang);
        if (!position.ok()) {
            BuiltinError error = std::move(position).error();
            // Not a position at all: most likely the item itself was meant, so the example is this
            // command's own form, not reading by position.
            if (error.message == msg::E0303) error.hint = remove_position_hint(cx.lang);
            return BuiltinOutcome::failed(std::move(error));
        }
        Value removed;
        {
            auto items = write_list(container);
            // The item is moved out before the erase, so it is released only after the write
            // borrow has ended and the value has been returned.
            removed = std::move((*items)[position.value()]);
            items->erase(items->begin() + static_cast<std::ptrdiff_t>(position.value()));
        }
        return BuiltinOutcome::done(std::move(removed));
    }
    if (container.kind() == ValueKind::Table) {
        // The key is made before the table is taken for changing: making it may read the table.
        std::string key = key_text(item, cx.lang);
        Value removed;
        {
            auto table = write_table(container);
            table_remove(*table, key, removed);
        }
        // The value is released (with whatever it holds) after the borrow has ended.
        return BuiltinOutcome::done(std::move(removed));
    }
    // Any container that is neither a list nor a table gives Remove's wrong-kind report, which
    // expects a list.
    return BuiltinOutcome::failed(wrong_kind_error(Builtin::Remove, "リスト", "a list", container.kind(), cx.lang));
}

BuiltinOutcome date_now(const RunContext& cx, bool date_only) {
    // Today and Now both take the host's clock in milliseconds and its time-zone offset in
    // minutes; only date_only differs.
    int64_t ms = cx.host.now_ms();
    int32_t offset = cx.host.tz_offset_minutes();
    return BuiltinOutcome::done(date_value(ms, offset, date_only));
}

}  // namespace

int64_t random_in_range(int64_t low, int64_t high, uint64_t r) {
    // The range size is computed in unsigned arithmetic. For low -3 and high 3 the size is 7; a
    // draw r = 10 gives 10 % 7 = 3, and -3 + 3 wraps back to 0.
    uint64_t size = static_cast<uint64_t>(high) - static_cast<uint64_t>(low) + 1;
    // With low at INT64_MIN and high at INT64_MAX, the size is 2^64, which wraps to 0.
    if (size == 0) return static_cast<int64_t>(r);  // every 64-bit integer: no remainder to take
    return static_cast<int64_t>(static_cast<uint64_t>(low) + r % size);
}

bool is_effect_builtin(Builtin builtin) {
    // Every builtin for which this returns true must have a case in effect_builtin, because its
    // default case throws.
    switch (builtin) {
        case Builtin::Say:
        case Builtin::Ask:
        case Builtin::AskNumber:
        case Builtin::Wait:
        case Builtin::Clear:
        case Builtin::Random:
        case Builtin::Add:
        case Builtin::Increase:
        case Builtin::Decrease:
        case Builtin::Subtract:
        case Builtin::Remove:
        case Builtin::Today:
        case Builtin::Now:
            return true;
        default:
            return false;
    }
}

BuiltinOutcome effect_builtin(const RunContext& cx, Builtin builtin, std::span<const Value> args) {
    switch (builtin) {
        case Builtin::Say: return say(cx, args);
        case Builtin::Ask: return ask(cx, args, false);
        case Builtin::AskNumber: return ask(cx, args, true);
        case Builtin::Wait: return wait(cx, args);
        case Builtin::Clear:
            cx.host.clear_output();
            return BuiltinOutcome::done_nothing();
        case Builtin::Random: return random(cx, args);
        case Builtin::Add:
        case Builtin::Increase:
        case Builtin::Decrease:
        case Builtin::Subtract: return change_by(cx, builtin, args);
        case Builtin::Remove: return remove_from(cx, args);
        case Builtin::Today: return date_now(cx, true);
        case Builtin::Now: return date_now(cx, false);
        default: throw InternalFailure("effect_builtin: not an effect builtin");
    }
}

}  // namespace vexlor
