/*
 * Checks the builtins that act through the host (Say, Ask, AskNumber, Wait, Clear, Random, Today
 * and Now), along with changing a value by an amount and Remove, by calling call_builtin with a
 * RunContext whose host is scripted. Each case builds a fresh Fixture so that answers, clock,
 * random number and stop flag start from known values. It then compares the outcome as test::shown
 * writes it (a value, an error code with its arguments, or "stopped") and what the host recorded.
 * The last test uses the console host and the process environment to check how the offset variable
 * is read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "builtins.h"
#include "host.h"
#include "os/console.h"
#include "os/os.h"
#include "runtime/builtins_dispatch.h"
#include "runtime/builtins_effects.h"
#include "value/display.h"
#include "vm/vm.h"
#include "vm_test_support.h"

using namespace vexlor;
using namespace vexlor::test;

namespace {

// A host with scripted answers, a fixed clock and a fixed random number; it records what it shows.
class ScriptedHost : public Host {
public:
    std::string output;
    int clears = 0;
    // Answers are handed out front first; when none are left read_input gives nullopt, which the
    // tests expect to end the run as "stopped".
    std::deque<std::optional<std::string>> answers;
    // Every prompt is recorded, even one that gets no answer, so an empty list shows read_input
    // was never called.
    std::vector<std::string> prompts;
    std::vector<double> sleeps;
    int64_t clock_ms = 0;
    int32_t offset = 0;
    uint64_t random = 0;
    StopFlag stop_after_sleep;  // set when a sleep ends, as a stop request during it would

    void write_output(std::string_view text) override { output += text; }
    void clear_output() override { ++clears; }
    std::optional<std::string> read_input(std::string_view prompt) override {
        prompts.emplace_back(prompt);
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    // Records the seconds without waiting and ignores the flag passed in; stop_after_sleep, when
    // set, is raised instead.
    void sleep_seconds(double seconds, const StopFlag&) override {
        sleeps.push_back(seconds);
        if (stop_after_sleep) stop_after_sleep->store(true);
    }
    Result<std::string, std::string> read_file(const std::string&) override { return err(std::string("no")); }
    HostStatus write_file(const std::string&, std::string_view, bool) override { return err(std::string("no")); }
    bool file_exists(const std::string&) override { return false; }
    Result<std::vector<std::string>, std::string> list_dir(const std::string&) override { return err(std::string("no")); }
    HostStatus delete_path(const std::string&) override { return err(std::string("no")); }
    HostStatus make_dir(const std::string&) override { return err(std::string("no")); }
    Result<FetchResponse, std::string> http_get(const std::string&) override { return err(std::string("no")); }
    HostStatus open_external(const std::string&) override { return err(std::string("no")); }
    int64_t now_ms() override { return clock_ms; }
    int32_t tz_offset_minutes() override { return offset; }
    uint64_t random_u64() override { return random; }
    HostStatus copy_file(const std::string&, const std::string&) override { return err(std::string("no")); }
    HostStatus move_file(const std::string&, const std::string&) override { return err(std::string("no")); }
    bool is_dir(const std::string&) override { return false; }
};

// host is declared before cx so that it is fully built when cx is constructed from it; each test
// makes its own Fixture so no state carries over.
struct Fixture {
    ScriptedHost host;
    RunContext cx{std::nullopt, host, make_stop_flag(), Lang::En};
    BuiltinOutcome call(Builtin b, std::vector<Value> args) { return call_builtin(cx, b, args); }
};

}  // namespace

// Say gives nothing and writes its arguments joined by single blanks and a newline, with yes and
// nothing worded in the run's language; no arguments still give an empty line.
TEST(EffectBuiltins, SayJoinsWithOneBlankInTheRunsLanguage) {
    struct Case {
        Lang lang;
        std::vector<Value> args;
        const char* line;
    };
    const Case cases[] = {
        {Lang::Ja, {integer(1), text("a"), yes()}, "1 a はい\n"},
        {Lang::En, {integer(1), text("a"), yes()}, "1 a yes\n"},
        {Lang::En, {}, "\n"},
        {Lang::En, {Value()}, "nothing\n"},
        {Lang::Ja, {Value()}, "なし\n"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.cx.lang = c.lang;
        EXPECT_EQ(shown(f.call(Builtin::Say, c.args)), "nothing nothing");
        EXPECT_EQ(f.host.output, c.line);
    }
}

TEST(EffectBuiltins, AskAndAskNumber) {
    Fixture f;
    f.host.answers = {std::string("hello")};
    EXPECT_EQ(shown(f.call(Builtin::Ask, {Value()})), "text hello");
    EXPECT_EQ(f.host.prompts, std::vector<std::string>{""});

    // A bad answer, then a good one: the retry sentence once, the same prompt twice.
    for (Lang lang : {Lang::En, Lang::Ja}) {
        Fixture g;
        g.cx.lang = lang;
        g.host.answers = {std::string("abc"), std::string("12")};
        // After "abc" AskNumber writes the retry sentence once in the run's language, asks again
        // with the same prompt, and converts "12".
        EXPECT_EQ(shown(g.call(Builtin::AskNumber, {text("How many?")})), "int 12");
        EXPECT_EQ(g.host.output, lang == Lang::En ? "Please type a number (for example 42).\n"
                                                  : "数を入れてください（例：42）。\n");
        EXPECT_EQ(g.host.prompts, (std::vector<std::string>{"How many?", "How many?"}));
    }
    Fixture h;
    h.host.answers = {std::string("３.５")};
    EXPECT_EQ(shown(h.call(Builtin::AskNumber, {})), "num 3.5");

    // No answer will come: the run stops, without an error.
    Fixture s;
    EXPECT_EQ(shown(s.call(Builtin::Ask, {text("?")})), "stopped");
    Fixture t;
    // One unusable answer, then none: the retry sentence is written and the outcome is still
    // "stopped", not an error.
    t.host.answers = {std::string("x")};
    EXPECT_EQ(shown(t.call(Builtin::AskNumber, {})), "stopped");
    // A stop request before the question: nothing is asked.
    Fixture u;
    u.host.answers = {std::string("1")};
    u.cx.stop_flag->store(true);
    EXPECT_EQ(shown(u.call(Builtin::Ask, {})), "stopped");
    EXPECT_TRUE(u.host.prompts.empty());
}

TEST(EffectBuiltins, WaitAndClear) {
    Fixture f;
    EXPECT_EQ(shown(f.call(Builtin::Wait, {num(0.5)})), "nothing nothing");
    EXPECT_EQ(shown(f.call(Builtin::Wait, {text("2")})), "nothing nothing");
    EXPECT_EQ(f.host.sleeps, (std::vector<double>{0.5, 2.0}));
    EXPECT_EQ(shown(f.call(Builtin::Wait, {text("abc")})), "E0308 [\"abc\"]");
    EXPECT_EQ(shown(f.call(Builtin::Wait, {})), "E0308 [nothing]");
    // Every later sleep raises the run's stop flag, as a stop request during the wait would; Wait
    // then reports "stopped".
    f.host.stop_after_sleep = f.cx.stop_flag;
    EXPECT_EQ(shown(f.call(Builtin::Wait, {integer(10)})), "stopped");
    EXPECT_EQ(shown(f.call(Builtin::Clear, {})), "nothing nothing");
    EXPECT_EQ(f.host.clears, 1);
}

TEST(EffectBuiltins, RandomRangesAndBounds) {
    struct Case {
        std::vector<Value> args;
        uint64_t r;
        const char* expected;
    };
    // Results follow lo + r mod (hi - lo + 1): for 1 to 6, r = 5 gives 6 and r = 6 wraps to 1; for
    // -2 to 2, r = 4 gives -2 + 4 = 2. Text bounds are converted first. Reversed bounds give E0320
    // with the bounds, and 1.5 to 1.7 is reported as [2, 1], the low bound rounded up and the high
    // one down before the check. Bounds of ±1e300 are clamped to the int64 range, so r = 5 gives
    // 5.
    const Case cases[] = {
        {{integer(1), integer(6)}, 0, "int 1"},
        {{integer(1), integer(6)}, 5, "int 6"},
        {{integer(1), integer(6)}, 6, "int 1"},
        {{integer(3), integer(3)}, 12345, "int 3"},
        {{integer(-2), integer(2)}, 4, "int 2"},
        {{text("1"), text("2")}, 1, "int 2"},
        {{integer(6), integer(1)}, 0, "E0320 [6, 1]"},
        {{num(1.5), num(1.7)}, 0, "E0320 [2, 1]"},
        {{text("a"), integer(1)}, 0, "E0308 [\"a\"]"},
        {{integer(1)}, 0, "E0308 [nothing]"},
        {{num(std::nan("")), integer(0)}, 7, "int 0"},
        {{num(-1e300), num(1e300)}, 5, "int 5"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.host.random = c.r;
        EXPECT_EQ(shown(f.call(Builtin::Random, c.args)), c.expected) << c.r;
    }
}

TEST(EffectBuiltins, RandomOverEveryIntegerTakesNoRemainderByZero) {
    const int64_t lo = std::numeric_limits<int64_t>::min(), hi = std::numeric_limits<int64_t>::max();
    // For the whole int64 range the count of values, 2^64, wraps to 0 in uint64, so a plain
    // remainder would divide by zero; instead r is read as a signed integer: 0 gives 0, all ones
    // -1, the top bit alone min.
    EXPECT_EQ(random_in_range(lo, hi, 0), 0);
    EXPECT_EQ(random_in_range(lo, hi, 0xFFFFFFFFFFFFFFFFu), -1);
    EXPECT_EQ(random_in_range(lo, hi, 0x8000000000000000u), lo);
    // Smaller spans keep lo + r mod span: a span of one absorbs any r; hi - 1 to hi with r = 3
    // gives 3 mod 2 = 1, that is hi, without overflow; lo to lo + 9 with r = 13 gives lo + 3.
    EXPECT_EQ(random_in_range(lo, lo, 99), lo);
    EXPECT_EQ(random_in_range(hi - 1, hi, 3), hi);
    EXPECT_EQ(random_in_range(lo, lo + 9, 13), lo + 3);
    Fixture f;
    f.host.random = 0xFFFFFFFFFFFFFFFFu;
    EXPECT_EQ(shown(f.call(Builtin::Random, {num(-1e300), num(1e300)})), "int -1");
}

TEST(EffectBuiltins, ChangingByAnAmount) {
    struct Case {
        Builtin builtin;
        std::vector<Value> args;
        const char* expected;
    };
    // The amount comes first and the target second. A missing or nothing amount counts as 1.
    // Subtract takes the amount from the target (10 - 2 = 8), and Add puts the amount after the
    // target, so "b" added to "a" gives "ab". Increasing text appends the amount's text ("x1"),
    // while decreasing text is E0308.
    const Case cases[] = {
        {Builtin::Increase, {integer(5)}, "int 6"},
        {Builtin::Increase, {integer(5), integer(3)}, "int 8"},
        {Builtin::Decrease, {integer(5), Value()}, "int 4"},
        {Builtin::Decrease, {integer(5), num(0.5)}, "num 4.5"},
        {Builtin::Subtract, {integer(2), integer(10)}, "int 8"},
        {Builtin::Add, {integer(2), integer(10)}, "int 12"},
        {Builtin::Add, {text("b"), text("a")}, "text ab"},
        {Builtin::Increase, {text("x")}, "text x1"},
        {Builtin::Decrease, {text("x")}, "E0308 [\"x\"]"},
    };
    for (const Case& c : cases) {
        Fixture f;
        EXPECT_EQ(shown(f.call(c.builtin, c.args)), c.expected) << builtin_debug_name(c.builtin);
    }
    // Adding to a list appends in place, as one item.
    Fixture f;
    Value l = list({integer(1)});
    EXPECT_EQ(shown(f.call(Builtin::Add, {list({integer(2)}), l})), "list [1, [2]]");
    EXPECT_EQ(shown(l), "list [1, [2]]");
}

TEST(EffectBuiltins, RemoveFromListsAndTables) {
    Fixture f;
    Value l = list({integer(10), integer(20), integer(30)});
    // Positions count from 1, so item 2 is 20; item 4 of the now two-item list gives E0302 with
    // the position and the length.
    EXPECT_EQ(shown(f.call(Builtin::Remove, {integer(2), l})), "int 20");
    EXPECT_EQ(shown(l), "list [10, 30]");
    EXPECT_EQ(shown(f.call(Builtin::Remove, {integer(4), l})), "E0302 [4, 2]");
    // Not a position: the hint shows this command's own form, not reading by position.
    EXPECT_EQ(shown(f.call(Builtin::Remove, {text("a"), l})),
              "E0303 [\"a\"] hint: For example: \"remove item 2 from list\".");
    EXPECT_EQ(shown(f.call(Builtin::Remove, {Value::number(1.5), l})),
              "E0303 [1.5] hint: For example: \"remove item 2 from list\".");
    EXPECT_EQ(shown(l), "list [10, 30]");

    Value t = table({{"a", integer(1)}, {"b", integer(2)}, {"c", integer(3)}});
    // alias shares t's storage, so the removal is seen through it, with the remaining keys in
    // their old order.
    Value alias = t;
    EXPECT_EQ(shown(f.call(Builtin::Remove, {text("b"), t})), "int 2");
    EXPECT_EQ(value_to_text(alias, Lang::En), value_to_text(table({{"a", integer(1)}, {"c", integer(3)}}), Lang::En));
    EXPECT_EQ(shown(f.call(Builtin::Keys, {alias})), "list [a, c]");
    // A missing key gives nothing, not an error.
    EXPECT_EQ(shown(f.call(Builtin::Remove, {text("zz"), t})), "nothing nothing");
    EXPECT_EQ(shown(f.call(Builtin::Keys, {t})), "list [a, c]");
    // A key made from a number: the integer 2 is the key "2".
    Value n = table({{"1", text("x")}, {"2", text("y")}, {"3", text("z")}});
    EXPECT_EQ(shown(f.call(Builtin::Remove, {integer(2), n})), "text y");
    EXPECT_EQ(shown(f.call(Builtin::Keys, {n})), "list [1, 3]");
    // The table keeps working as a table: new keys go to the end, old ones are found.
    EXPECT_EQ(shown(f.call(Builtin::Remove, {text("1"), n})), "text x");
    EXPECT_EQ(shown(f.call(Builtin::Values, {n})), "list [z]");

    EXPECT_EQ(shown(f.call(Builtin::Remove, {integer(1), text("abc")})),
              "E0317 [remove, a list, text, " + std::string(builtin_info(Builtin::Remove).example_en) + "]");
    EXPECT_EQ(shown(f.call(Builtin::Remove, {integer(1)})),
              "E0317 [remove, a list, nothing, " + std::string(builtin_info(Builtin::Remove).example_en) + "]");
}

TEST(EffectBuiltins, TodayAndNowCarryTheClockAndTheOffset) {
    Fixture f;
    f.host.clock_ms = 1'709'647'629'000;  // 2024-03-05 14:07:09 UTC
    // 540 minutes is nine hours, so 14:07:09 UTC shows as 23:07:09; epoch_ms keeps the host clock
    // and only the offset changes the shown time.
    f.host.offset = 540;
    BuiltinOutcome today = f.call(Builtin::Today, {});
    BuiltinOutcome now = f.call(Builtin::Now, {});
    ASSERT_TRUE(today.is_done() && now.is_done());
    DateValue d = today.value().as_date();
    EXPECT_EQ(d.epoch_ms, 1'709'647'629'000);
    EXPECT_EQ(d.offset_minutes, 540);
    EXPECT_TRUE(d.date_only);
    EXPECT_FALSE(now.value().as_date().date_only);
    EXPECT_EQ(value_to_text(today.value(), Lang::En), "2024-03-05");
    EXPECT_EQ(value_to_text(now.value(), Lang::En), "2024-03-05 23:07:09");
    // -300 minutes moves the shown time five hours back, to 09:07:09.
    f.host.offset = -300;
    EXPECT_EQ(value_to_text(f.call(Builtin::Now, {}).value(), Lang::En), "2024-03-05 09:07:09");
}

TEST(EffectBuiltins, OtherBuiltinsGoToTheValueBuiltins) {
    Fixture f;
    EXPECT_EQ(shown(f.call(Builtin::Length, {text("abc")})), "int 3");
    EXPECT_EQ(shown(f.call(Builtin::Sum, {list({yes(), text("2"), integer(3)})})), "int 6");
    // An id with no row gives nothing rather than an error.
    EXPECT_EQ(shown(f.call(static_cast<Builtin>(200), {})), "nothing nothing");
}

TEST(EffectBuiltins, TodayAndNowReadTheOffsetVariableThroughTheConsoleHost) {
    std::ostringstream out;
    std::istringstream in;
    ConsoleHost host(out, in);
    RunContext cx{std::nullopt, host, make_stop_flag(), Lang::En};
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    struct Case {
        const char* variable;  // nullptr: unset
        int32_t offset;
    };
    // Only a whole number of minutes, optionally signed and between blanks, is used; "+09:00",
    // "5.5", an empty value and no variable all give 0.
    const Case cases[] = {{"540", 540}, {" -300 ", -300}, {"+0", 0}, {"+09:00", 0}, {"5.5", 0}, {"", 0}, {nullptr, 0}};
    for (const Case& c : cases) {
        if (c.variable) ::setenv("VEXLOR_TZ_OFFSET", c.variable, 1);
        else ::unsetenv("VEXLOR_TZ_OFFSET");
        for (Builtin b : {Builtin::Today, Builtin::Now}) {
            // epoch_ms must fall between two readings of os::now_ms taken around the call, so the
            // console host reads the real clock.
            int64_t before = os::now_ms();
            BuiltinOutcome out_date = call_builtin(cx, b, std::vector<Value>{});
            int64_t after = os::now_ms();
            ASSERT_TRUE(out_date.is_done());
            DateValue d = out_date.value().as_date();
            EXPECT_EQ(d.offset_minutes, c.offset) << (c.variable ? c.variable : "(unset)");
            EXPECT_EQ(d.date_only, b == Builtin::Today);
            EXPECT_GE(d.epoch_ms, before);
            EXPECT_LE(d.epoch_ms, after);
        }
    }
    ::unsetenv("VEXLOR_TZ_OFFSET");
    ::unsetenv("TZ");
    ::tzset();
}
