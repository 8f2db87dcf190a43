/*
 * Builds bytecode programs by hand and runs them through run_program, with a console host that
 * writes into a string stream and reads from an empty one. Each test checks what the program
 * printed and how the run ended. The function helper gives every instruction a span whose line is
 * its position plus one, so a failure's "at N" names the N-th instruction. say() calls the Say
 * builtin into the shared scratch register. Ran::end turns the outcome into one comparable string.
 * The tests cover arithmetic and joining, failures with their spans, globals, the frame limit,
 * calls, stop requests, counting, walks, indexing, counted loops, malformed bytecode and
 * return_from_call.
 */
#include "vm/vm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <thread>

#include "os/console.h"
#include "vm_test_support.h"

namespace vexlor {
namespace {

using namespace test;
using namespace bc;

// Where say() puts the nothing that Say gives back; every function built here has it.
constexpr uint32_t kScratch = 15;

// Instruction i of a function built here carries the span line i + 1, so a failure names its instruction.
FunctionProto function(std::string name, uint32_t registers, std::vector<Instr> code, uint32_t params = 0) {
    FunctionProto fn;
    // The register count is raised to at least kScratch + 1, so every say() has a register to
    // write into even when the caller asks for fewer.
    registers = std::max(registers, kScratch + 1);
    fn.name = std::move(name);
    fn.code = std::move(code);
    for (size_t i = 0; i < fn.code.size(); ++i) fn.spans.push_back(Span{i + 1, 1, 2});
    fn.register_count = registers;
    fn.param_count = params;
    return fn;
}

Program program(std::vector<Constant> constants, std::vector<FunctionProto> functions,
                std::vector<std::string> globals = {}) {
    Program p;
    p.constants = std::move(constants);
    p.functions = std::move(functions);
    p.globals = std::move(globals);
    return p;
}

// The nothing that Say returns lands in kScratch, so printing never overwrites a register the test
// program is still using.
Instr say(uint32_t start, uint32_t count = 1) { return CallBuiltin{kScratch, Builtin::Say, start, count}; }

struct Ran {
    RunOutcome outcome;
    std::string output;

    // "finished", "stopped" or "E0309 [x] at 3".
    std::string end() const {
        switch (outcome.kind) {
            case RunOutcome::Kind::Finished: return "finished";
            case RunOutcome::Kind::Stopped: return "stopped";
            case RunOutcome::Kind::Failed: break;
        }
        // Only a Failed outcome reaches this point, and the code relies on it carrying an error.
        const RunError& e = *outcome.error;
        // The RunError's message, arguments and hint are rewrapped as a BuiltinError, so shown()
        // formats them exactly as in the other tests. The line of the span is then appended.
        return shown(BuiltinError{e.message, e.args, e.hint}) + " at " + std::to_string(e.span.line);
    }
};

// Each run gets a fresh output stream and empty input. Unless a test passes its own, the stop flag
// is a new one that nobody sets.
Ran run(const Program& p, Lang lang = Lang::En, StopFlag stop = make_stop_flag()) {
    std::ostringstream out;
    std::istringstream in;
    ConsoleHost host(out, in);
    RunContext context{std::nullopt, host, stop, lang};
    RunOutcome outcome = run_program(p, context);
    return Ran{std::move(outcome), out.str()};
}

// main: r0 <- constant 0; `op` on r0 into r1; say r1.
Program one_value_program(Constant value, Instr op) {
    // The instruction under test is the second one, so a failure it raises reads "at 2".
    return program({std::move(value)}, {function("main", 3, {LoadConst{0, 0}, std::move(op), say(1), Return{}})});
}

TEST(Machine, AnEmptyProgramFinishes) {
    Ran r = run(program({}, {function("main", 1, {Return{}})}));
    EXPECT_EQ(r.end(), "finished");
    EXPECT_EQ(r.output, "");
}

TEST(Machine, ComputesJoinsAndPrints) {
    // say 2 + 3, "x=" + 1.5 * 2, [1, "a"], {k: 1, k: 2}
    Program p = program(
        {int64_t{2}, int64_t{3}, std::string("x="), 1.5, std::string("a"), std::string("k")},
        {function("main", 8,
                  {LoadConst{0, 0}, LoadConst{1, 1}, Binary{BinOp::Add, 2, 0, 1}, say(2),
                   LoadConst{3, 3}, Binary{BinOp::Mul, 4, 3, 0}, LoadConst{5, 2}, Binary{BinOp::Add, 6, 5, 4},
                   say(6), LoadConst{4, 4}, MakeList{5, 2, 3}, say(5), LoadConst{0, 5}, LoadConst{1, 0},
                   LoadConst{2, 5}, LoadConst{3, 1}, MakeTable{7, 0, 2}, say(7), Concat{6, 0, 4}, say(6),
                   Return{}})});
    // Traced: 2 + 3 prints 5, and "x=" joined with 1.5 * 2 prints x=3. MakeList reads r2..r4,
    // which hold 5, 1.5 and "a". MakeTable pairs r0..r3 as ("k", 2) and ("k", 3), and the later
    // value wins. Concat joins r0..r3 as text, giving "k2k3".
    Ran r = run(p);
    EXPECT_EQ(r.end(), "finished");
    EXPECT_EQ(r.output, "5\nx=3\n[5, 1.5, a]\n{k: 3}\nk2k3\n");
}

// With a count of zero, register 4000 is never read even though main has only 2 (raised to 16)
// registers. Say with no arguments prints a bare newline.
TEST(Machine, RunsOfNoRegistersMayStartOutsideTheWindow) {
    Program p = program({}, {function("main", 2, {MakeList{0, 4000, 0}, say(0), Concat{1, 4000, 0},
                                                  MakeTable{1, 4000, 0}, say(1),
                                                  CallBuiltin{1, Builtin::Say, 4000, 0}, Return{}})});
    Ran r = run(p);
    EXPECT_EQ(r.end(), "finished");
    EXPECT_EQ(r.output, "[]\n{}\n\n");
}

TEST(Machine, AFailureCarriesTheSpanOfItsInstruction) {
    Program p = program({int64_t{7}, int64_t{0}},
                        {function("main", 3, {LoadConst{0, 0}, LoadConst{1, 1}, say(0), Binary{BinOp::Div, 2, 0, 1},
                                              say(2), Return{}})});
    // The division by zero is the fourth instruction, so it fails "at 4". The 7 printed before it
    // stays in the output.
    Ran r = run(p);
    EXPECT_EQ(r.end(), "E0301 [] at 4");
    EXPECT_EQ(r.output, "7\n");
}

TEST(Machine, AGlobalReadBeforeItIsSetFails) {
    Program p = program({int64_t{1}},
                        {function("main", 1, {LoadConst{0, 0}, StoreGlobal{0, 0}, LoadGlobal{0, 0}, say(0),
                                              LoadGlobal{0, 1}, Return{}})},
                        {"a", "score"});
    // Global 1 ("score") is only read, never stored, so reading it fails with E0309 naming the
    // global at instruction 5.
    Ran r = run(p);
    EXPECT_EQ(r.end(), "E0309 [score] at 5");
    EXPECT_EQ(r.output, "1\n");
}

// main calls f(n); f(n): if n > 0 then f(n - 1).
Program countdown(int64_t n) {
    // In the uses here, Call's fields are the destination register, the function's index, the
    // first argument register and the argument count.
    FunctionProto main = function("main", 2, {LoadConst{0, 0}, Call{1, 1, 0, 1}, Return{}});
    // f compares n > 0 and jumps to its Return at index 6 when false. Otherwise it computes n - 1
    // into r3 and calls itself with that one argument.
    FunctionProto f = function("f", 4,
                               {LoadConst{1, 1}, Binary{BinOp::Gt, 2, 0, 1}, JumpIfNot{2, 6}, LoadConst{3, 2},
                                Binary{BinOp::Sub, 3, 0, 3}, Call{1, 1, 3, 1}, Return{}},
                               1);
    return program({n, int64_t{0}, int64_t{1}}, {main, f});
}

TEST(Machine, RecursionReachesTheFrameLimitAndNoFurther) {
    // 99,999 calls of f under main are 100,000 frames.
    EXPECT_EQ(run(countdown(99'998)).end(), "finished");
    // countdown(n) makes n + 1 calls of f, for n down to 0. Together with main, 99,998 needs
    // 100,000 frames and finishes. 99,999 needs one more frame, so its deepest Call, the sixth
    // instruction of f, fails with E0315.
    EXPECT_EQ(run(countdown(99'999)).end(), "E0315 [] at 6");
}

TEST(Machine, CallsPassArgumentsByPositionAndReturnResults) {
    // g(a, b) returns [a, b]; called with one argument and with three.
    FunctionProto g = function("g", 3, {MakeList{2, 0, 2}, Return{2}}, 2);
    // Jumps to its end, past its Return: returns nothing.
    FunctionProto h = function("h", 1, {LoadConst{0, 0}, Jump{3}, Return{0}});
    FunctionProto main = function("main", 5,
                                  {LoadConst{0, 0}, LoadConst{1, 1}, LoadConst{2, 2}, Call{3, 1, 0, 1}, say(3),
                                   Call{3, 1, 0, 3}, say(3), Call{4, 2, 0, 0}, say(4), Return{}});
    // g has two parameters. Called with one argument, the missing b is nothing. Called with three,
    // the extra one is dropped. h jumps to index 3, equal to its code size, which ends the
    // function without an error and yields nothing.
    Ran r = run(program({int64_t{1}, int64_t{2}, int64_t{3}}, {main, g, h}));
    EXPECT_EQ(r.end(), "finished");
    EXPECT_EQ(r.output, "[1, nothing]\n[1, 2]\nnothing\n");
}

TEST(Machine, ARunStopsBeforeTheStepThatFindsTheFlagSet) {
    // k instructions, then a Say, then a tight loop. The flag is read before step 1024, so the Say
    // (step k + 1) runs for k = 1022 and not for k = 1023; the loop never runs unbounded.
    for (size_t k : {size_t{1022}, size_t{1023}}) {
        std::vector<Instr> code(k, LoadNone{0});
        code.push_back(say(0));
        code.push_back(Binary{BinOp::Add, 0, 1, 1});
        // This jumps back to the Binary, so the code after the Say is an endless loop that only
        // the stop flag can end.
        code.push_back(Jump{static_cast<uint32_t>(k + 1)});
        code.push_back(Return{});
        StopFlag stop = make_stop_flag();
        // The flag is already set before the run begins, so only the counting of steps before the
        // first check decides whether the Say runs.
        stop->store(true);
        Ran r = run(program({}, {function("main", 2, std::move(code))}), Lang::En, stop);
        EXPECT_EQ(r.end(), "stopped");
        EXPECT_EQ(r.output, k == 1022 ? "nothing\n" : "") << k;
    }
}

// Sets the run's stop flag from the host, the way another thread would, once the program has printed.
class StoppingHost : public ConsoleHost {
public:
    StoppingHost(std::ostream& out, std::istream& in, StopFlag stop) : ConsoleHost(out, in), stop_(std::move(stop)) {}
    void write_output(std::string_view text) override {
        ConsoleHost::write_output(text);
        // The flag is set after the text has been written, so the output that triggered the stop
        // is kept.
        stop_->store(true);
    }

private:
    StopFlag stop_;
};

TEST(Machine, AStopRequestEndsATightInfiniteLoop) {
    // Set from another thread while the loop runs: the run ends at its next check.
    Program loop = program({int64_t{1}}, {function("main", 2, {LoadConst{1, 0}, Binary{BinOp::Add, 0, 1, 1},
                                                               Jump{1}, Return{}})});
    StopFlag stop = make_stop_flag();
    // The thread may set the flag before or after the loop starts. Either way, the run has to end
    // with "stopped".
    std::thread stopper([&] { stop->store(true); });
    Ran r = run(loop, Lang::En, stop);
    stopper.join();
    EXPECT_EQ(r.end(), "stopped");

    // A Say inside the loop: the run ends right after the Say that saw the flag set.
    Program says = program({int64_t{1}}, {function("main", 2, {LoadConst{0, 0}, say(0), Jump{1}, Return{}})});
    StopFlag flag = make_stop_flag();
    std::ostringstream out;
    std::istringstream in;
    StoppingHost host(out, in, flag);
    // The loop is a Say followed by a jump back to it. A single "1\n" shows that the run checks
    // the flag right after the first Say.
    RunOutcome outcome = run_program(says, RunContext{std::nullopt, host, flag, Lang::En});
    EXPECT_EQ(outcome.kind, RunOutcome::Kind::Stopped);
    EXPECT_EQ(out.str(), "1\n");
}

TEST(Machine, RepeatCounts) {
    struct Row {
        Constant value;
        std::string expected;
    };
    const Row rows[] = {
        {int64_t{0}, "0\n"},
        {int64_t{-3}, "0\n"},
        {2.9, "2\n"},
        {-2.5, "0\n"},
        {std::string("3"), "3\n"},
        {std::string("2.5"), "2\n"},
        {1e300, "9223372036854775807\n"},
        {std::nan(""), "0\n"},
        {std::string("abc"), "E0313 [\"abc\"] at 2"},
    };
    for (const Row& row : rows) {
        // ToCount clamps negatives to 0, truncates floats and reads numeric texts. It saturates
        // 1e300 to INT64_MAX and turns NaN into 0. A text that is no number fails at instruction
        // 2.
        Ran r = run(one_value_program(row.value, ToCount{1, 0}));
        EXPECT_EQ(r.outcome.kind == RunOutcome::Kind::Failed ? r.end() : r.output, row.expected);
    }
    // True counts as 1.
    EXPECT_EQ(run(program({}, {function("main", 2, {LoadBool{0, true}, ToCount{1, 0}, say(1), Return{}})})).output,
              "1\n");
    Ran ja = run(one_value_program(std::string("abc"), ToCount{1, 0}), Lang::Ja);
    // In Japanese, the failing text is quoted with 「」.
    EXPECT_EQ(ja.end(), "E0313 [「abc」] at 2");
}

// main: r0 <- the value; walk it, printing each item; then print r0.
Program walk(std::vector<Instr> make_value, std::vector<Constant> constants, std::vector<Instr> body = {}) {
    std::vector<Instr> code = std::move(make_value);
    code.push_back(IterStart{1, 0});
    auto loop = static_cast<uint32_t>(code.size());
    code.push_back(IterNext{1, 2, 0});
    // The body runs before each item is printed, so it can change the walked value mid-walk.
    for (Instr& i : body) code.push_back(i);
    code.push_back(say(2));
    code.push_back(Jump{loop});
    // IterNext's end target is set after the fact to the index just past the Jump. When the walk
    // is exhausted, control reaches the final say(0).
    std::get<IterNext>(code[loop]).end = static_cast<uint32_t>(code.size());
    code.push_back(say(0));
    code.push_back(Return{});
    return program(std::move(constants), {function("main", 3, std::move(code))});
}

TEST(Machine, WalksCountsTextsListsAndTables) {
    struct Row {
        Program p;
        std::string expected;
    };
    // A count n walks 1..n. A negative integer or a float fails at IterStart, instruction 2. Texts
    // walk by character, including multibyte ones. A table walks its keys: the pairs are ("z", 1)
    // and (1, 1), so the walk prints z, then 1.
    const Row rows[] = {
        {walk({LoadConst{0, 0}}, {int64_t{3}}), "1\n2\n3\n3\n"},
        {walk({LoadConst{0, 0}}, {int64_t{0}}), "0\n"},
        {walk({LoadConst{0, 0}}, {int64_t{-1}}), "E0314 [a number] at 2"},
        {walk({LoadConst{0, 0}}, {3.0}), "E0314 [a number] at 2"},
        {walk({LoadNone{0}}, {}), "E0314 [nothing] at 2"},
        {walk({LoadConst{0, 0}}, {std::string("aあ😀")}), "a\nあ\n😀\naあ😀\n"},
        {walk({LoadConst{1, 0}, LoadConst{2, 1}, MakeList{0, 1, 2}}, {int64_t{1}, std::string("b")}),
         "1\nb\n[1, b]\n"},
        {walk({LoadConst{1, 1}, LoadConst{2, 0}, LoadConst{4, 0}, LoadConst{3, 0}, MakeTable{0, 1, 2}},
              {int64_t{1}, std::string("z")}),
         "z\n1\n{z: 1, 1: 1}\n"},
        // Appending to the walked list does not lengthen the walk.
        {walk({LoadConst{1, 0}, LoadConst{2, 0}, MakeList{0, 1, 2}}, {int64_t{7}}, {AddTo{0, 0, 2, BinOp::Add}}),
         "7\n7\n[7, 7, 7, 7]\n"},
    };
    for (const Row& row : rows) {
        Ran r = run(row.p);
        EXPECT_EQ(r.outcome.kind == RunOutcome::Kind::Failed ? r.end() : r.output, row.expected);
    }
}

TEST(Machine, AWalkOverAHugeCountNeedsNoMemoryPerItem) {
    // Walks 2^62 numbers lazily; the body stops after the third.
    Program p = program({int64_t{1} << 62, int64_t{3}},
                        {function("main", 4, {LoadConst{0, 0}, IterStart{1, 0}, IterNext{1, 2, 7}, say(2),
                                              LoadConst{3, 1}, Binary{BinOp::Lt, 3, 2, 3}, JumpIf{3, 2}, Return{}})});
    Ran r = run(p);
    EXPECT_EQ(r.end(), "finished");
    EXPECT_EQ(r.output, "1\n2\n3\n");
}

// main: r0 <- [10, 20, 30]; r1 <- constant 3; `ops`; say r0.
Ran on_list(std::vector<Instr> ops, Constant index, Lang lang = Lang::En) {
    // Registers 3..5 hold 10, 20 and 30, r0 the list and r1 the index constant. The five setup
    // instructions put the first operation at instruction 6. Constant 4 is the key "name" used by
    // SetProp.
    std::vector<Instr> code = {LoadConst{3, 0}, LoadConst{4, 1}, LoadConst{5, 2}, MakeList{0, 3, 3}, LoadConst{1, 3}};
    for (Instr& i : ops) code.push_back(i);
    code.push_back(say(0));
    code.push_back(Return{});
    return run(program({int64_t{10}, int64_t{20}, int64_t{30}, std::move(index), std::string("name")},
                       {function("main", 6, std::move(code))}),
               lang);
}

TEST(Machine, ReadsAndWritesByPosition) {
    struct Row {
        std::vector<Instr> ops;
        Constant index;
        std::string expected;
    };
    // Writing at length + 1 appends, but only an integer 4 appends; a whole float 4.0 and position
    // 5 fail with E0302. The later rows index the index itself, a number or a text. A number
    // cannot be indexed. A text cannot be written by position, and the index it is read with must
    // fit the rules.
    const Row rows[] = {
        {{GetIndex{2, 0, 1}, say(2)}, int64_t{2}, "20\n[10, 20, 30]\n"},
        {{GetIndex{2, 0, 1}}, int64_t{4}, "E0302 [4, 3] at 6"},
        {{GetIndex{2, 0, 1}}, 1.5, "E0303 [1.5] at 6"},
        {{SetIndex{0, 1, 1}}, int64_t{4}, "[10, 20, 30, 4]\n"},
        {{SetIndex{0, 1, 1}}, int64_t{1}, "[1, 20, 30]\n"},
        {{SetIndex{0, 1, 1}}, int64_t{5}, "E0302 [5, 3] at 6"},
        {{SetIndex{0, 1, 1}}, 4.0, "E0302 [4, 3] at 6"},
        {{SetIndex{0, 1, 1}}, std::string("2"), "[10, 2, 30]\n"},
        {{GetIndex{2, 1, 1}}, int64_t{2}, "E0311 [a number] at 6"},
        {{SetIndex{1, 1, 0}}, std::string("abc"), "E0311 [text] at 6"},
        {{GetIndex{2, 1, 0}}, std::string("abc"), "E0303 [a list] at 6"},
        {{GetIndex{2, 1, 1}}, std::string("abc"), "E0303 [\"abc\"] at 6"},
        {{SetProp{0, 4, 1}}, int64_t{1},
         "E0322 [name, a list] hint: Only tables can hold named values. at 6"},
    };
    for (const Row& row : rows) {
        Ran r = on_list(row.ops, row.index);
        EXPECT_EQ(r.outcome.kind == RunOutcome::Kind::Failed ? r.end() : r.output, row.expected);
    }
    Ran ja = on_list({SetProp{0, 4, 1}}, int64_t{1}, Lang::Ja);
    EXPECT_EQ(ja.end(), "E0322 [name, リスト] hint: 中身に名前をつけて入れられるのは 表 だけです。 at 6");
}

// Positions count characters: "aあ😀" has 3, so position 3 is the emoji and position 4 fails at
// instruction 9.
TEST(Machine, TextsAreReadByCharacter) {
    // say "aあ😀"[2], "aあ😀"[3], "aあ😀"[4]
    Program p = program({std::string("aあ😀"), int64_t{2}, int64_t{3}, int64_t{4}},
                        {function("main", 3, {LoadConst{0, 0}, LoadConst{1, 1}, GetIndex{2, 0, 1}, say(2),
                                              LoadConst{1, 2}, GetIndex{2, 0, 1}, say(2), LoadConst{1, 3},
                                              GetIndex{2, 0, 1}, Return{}})});
    Ran r = run(p);
    EXPECT_EQ(r.output, "あ\n😀\n");
    EXPECT_EQ(r.end(), "E0302 [4, 3] at 9");
}

TEST(Machine, TablesAreReadAndWrittenByKeyText) {
    // t = {}; t[1] = "a"; t.name = 2; say t, t["1"], t.name; say t.missing
    Program p = program({int64_t{1}, std::string("a"), std::string("name"), std::string("1"), std::string("missing"),
                         int64_t{2}},
                        {function("main", 4,
                                  {MakeTable{0, 0, 0}, LoadConst{1, 0}, LoadConst{2, 1}, SetIndex{0, 1, 2},
                                   LoadConst{2, 5}, SetProp{0, 2, 2}, say(0), LoadConst{1, 3}, GetIndex{3, 0, 1},
                                   say(3), GetProp{3, 0, 2}, say(3), GetProp{3, 0, 4}, Return{}})});
    // Keys are stored as text, so t[1] and t["1"] name the same field. A missing field fails with
    // E0310, and its hint lists the existing keys in order.
    Ran r = run(p);
    EXPECT_EQ(r.output, "{1: a, name: 2}\na\n2\n");
    EXPECT_EQ(r.end(), "E0310 [a table, missing] hint: It has: 1, name at 13");
}

// main: r0 <- from, r1 <- to; a counted loop that prints its variable. Apart, a Move stands between
// the step and the jump back, so that the machine cannot run them as one.
Program counted(Constant from, Constant to, bool apart = false) {
    // ForStep writes the step into r2 and ForCheck writes the test into r3. JumpIfNot leaves for
    // the Return, at index 8, or at 9 when the Move is inserted. The final Jump goes back to
    // ForCheck at index 3.
    std::vector<Instr> code = {LoadConst{0, 0}, LoadConst{1, 1}, ForStep{2, 0, 1}, ForCheck{3, 0, 1, 2},
                               JumpIfNot{3, apart ? 9u : 8u}, say(0), Binary{BinOp::Add, 0, 0, 2}};
    if (apart) code.push_back(Move{3, 3});
    code.push_back(Jump{3});
    code.push_back(Return{});
    return program({std::move(from), std::move(to)}, {function("main", 4, std::move(code))});
}

TEST(Machine, CountedLoopsCountUpOrDown) {
    struct Row {
        Constant from, to;
        std::string expected;
    };
    // The direction follows from from and to, so 5 to 1 counts down. Numeric text is accepted. A
    // non-number bound fails at ForStep, instruction 3, naming from before to. A NaN bound runs no
    // pass.
    const Row rows[] = {
        {int64_t{1}, int64_t{3}, "1\n2\n3\n"},
        {int64_t{5}, int64_t{1}, "5\n4\n3\n2\n1\n"},
        {int64_t{2}, int64_t{2}, "2\n"},
        {std::string("1"), int64_t{3}, "1\n2\n3\n"},
        {0.5, int64_t{2}, "0.5\n1.5\n"},
        {int64_t{1}, std::string("x"), "E0308 [\"x\"] at 3"},
        {std::string("y"), std::string("x"), "E0308 [\"y\"] at 3"},
        {int64_t{1}, std::nan(""), ""},
    };
    for (const Row& row : rows) {
        Ran r = run(counted(row.from, row.to));
        EXPECT_EQ(r.outcome.kind == RunOutcome::Kind::Failed ? r.end() : r.output, row.expected);
    }
}

TEST(Machine, ACountedLoopEndsWhereItsStepCanNoLongerMoveTheVariable) {
    // The pass after which adding the step would overflow the integers, or leave a number past 2^53
    // as it was, is the last one.
    constexpr int64_t max = INT64_MAX;
    constexpr int64_t min = INT64_MIN;
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        Constant from, to;
        std::string expected;
    };
    // 9007199254740992 is 2^53. Counting up stops there, because 2^53 + 1 is not a double.
    // Counting down from 2^53 + 2, the step lands on 2^53 rather than 2^53 + 1. Adding 1 leaves
    // 1e300 and ∞ unchanged, so each runs one pass. INT64_MAX cannot be stepped without overflow,
    // so it also runs once.
    const Row rows[] = {
        {max - 2, max, "9223372036854775805\n9223372036854775806\n9223372036854775807\n"},
        {max, 9.3e18, "9223372036854775807\n"},
        {min + 2, -1e19, "-9223372036854775806\n-9223372036854775807\n-9223372036854775808\n"},
        {9007199254740990.0, 9007199254740994.0, "9007199254740990\n9007199254740991\n9007199254740992\n"},
        {9007199254740994.0, 9007199254740990.0,
         "9007199254740994\n9007199254740992\n9007199254740991\n9007199254740990\n"},
        {1e300, 1e301, "1e300\n"},
        {inf, inf, "\u221e\n"},
        {int64_t{1}, int64_t{3}, "1\n2\n3\n"},
    };
    // Each row runs both with the step directly before the jump back and with a Move separating
    // them.
    for (bool apart : {false, true}) {
        for (const Row& row : rows) {
            Ran r = run(counted(row.from, row.to, apart));
            EXPECT_EQ(r.output + r.end(), row.expected + "finished") << row.expected << (apart ? " apart" : "");
        }
    }
}

TEST(Machine, BrokenBytecodeIsAnInternalFailure) {
    // A jump past the code's end, and a program with no functions at all, raise InternalFailure
    // instead of producing a run outcome.
    Program p = program({}, {function("main", 1, {Jump{9}, Return{}})});
    EXPECT_THROW(run(p), InternalFailure);
    EXPECT_THROW(run(Program{}), InternalFailure);
}

TEST(ReturnFromCall, StoresIntoTheCallersRegisterAndCutsTheWindow) {
    std::vector<CallFrame> frames = {CallFrame{0, 3, 0, 0}, CallFrame{1, 0, 2, 1}};
    std::vector<Value> registers = {integer(0), integer(1), integer(2), integer(3)};
    // Returning from the inner frame writes 9 into register 1, cuts the registers to 2 and returns
    // false. Returning from the last frame returns true and leaves no frames.
    EXPECT_FALSE(return_from_call(frames, registers, integer(9)));
    ASSERT_EQ(registers.size(), 2u);
    EXPECT_EQ(shown(registers[1]), "int 9");
    EXPECT_TRUE(return_from_call(frames, registers, integer(5)));
    EXPECT_TRUE(frames.empty());
}

}  // namespace
}  // namespace vexlor
