// The machine's decoded form: fused runs of instructions must behave exactly like the instructions
// they cover (jumps into their middle, errors in their later parts, the stop flag's exact step), and
// register windows reused from call to call must look fresh to every callee.
#include "vm/vm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "check/check.h"
#include "compile/compiler.h"
#include "compile/entry_reads.h"
#include "compile/instructions.h"
#include "os/console.h"
#include "parser/program.h"
#include "program_run.h"
#include "vm/decode.h"
#include "vm_test_support.h"

namespace vexlor {
namespace {

using namespace test;
using namespace bc;

constexpr uint32_t kScratch = 15;

// Instruction i carries the span line i + 1, so a failure names its instruction.
FunctionProto function(std::string name, uint32_t registers, std::vector<Instr> code, uint32_t params = 0) {
    FunctionProto fn;
    fn.name = std::move(name);
    fn.code = std::move(code);
    for (size_t i = 0; i < fn.code.size(); ++i) fn.spans.push_back(Span{i + 1, 1, 2});
    fn.register_count = std::max(registers, kScratch + 1);
    fn.param_count = params;
    return fn;
}

Program program(std::vector<Constant> constants, std::vector<FunctionProto> functions) {
    Program p;
    p.constants = std::move(constants);
    p.functions = std::move(functions);
    return p;
}

Instr say(uint32_t start) { return CallBuiltin{kScratch, Builtin::Say, start, 1}; }

struct Ran {
    std::string end;  // "finished", "stopped" or "E0308 [...] at 3"
    std::string output;
};

Ran run(const Program& p, StopFlag stop = make_stop_flag()) {
    std::ostringstream out;
    std::istringstream in;
    ConsoleHost host(out, in);
    RunOutcome outcome = run_program(p, RunContext{std::nullopt, host, stop, Lang::En});
    std::string end = outcome.kind == RunOutcome::Kind::Finished  ? "finished"
                      : outcome.kind == RunOutcome::Kind::Stopped ? "stopped"
                                                                  : "";
    if (outcome.error) {
        const RunError& e = *outcome.error;
        end = shown(BuiltinError{e.message, e.args, e.hint}) + " at " + std::to_string(e.span.line);
    }
    return Ran{end, out.str()};
}

uint32_t at(size_t i) { return static_cast<uint32_t>(i); }

TEST(Decode, FusesTheCountedLoopAndKeepsTheCoveredSlotsPlain) {
    // for i from 1 to 3: say i
    Program p = program({int64_t{1}, int64_t{3}},
                        {function("main", 4, {LoadConst{0, 0}, LoadConst{1, 1}, ForStep{2, 0, 1}, ForCheck{3, 0, 1, 2},
                                              JumpIfNot{3, 8}, say(0), Binary{BinOp::Add, 0, 0, 2}, Jump{3},
                                              Return{}})});
    std::vector<vm::Slot> slots = vm::decode_function(p, p.functions[0]);
    ASSERT_EQ(slots.size(), 10u);
    EXPECT_EQ(slots[3].op, vm::Op::ForCheckJumpIfNot);
    EXPECT_EQ(slots[3].steps, 2);
    EXPECT_EQ(slots[4].op, vm::Op::JumpIfNot);
    EXPECT_EQ(slots[6].op, vm::Op::ForLoop);
    EXPECT_EQ(slots[6].steps, 4);
    EXPECT_EQ(slots[7].op, vm::Op::Jump);
    EXPECT_EQ(slots[9].op, vm::Op::End);
    for (const vm::Slot& s : vm::decode_function(p, p.functions[0], false)) EXPECT_EQ(s.op, s.plain);
    EXPECT_EQ(run(p).output, "1\n2\n3\n");
}

TEST(Decode, FusesXPlusEqualsYOpConstantIntoOneSlot) {
    // total += i % 7: LoadConst, Binary Mod, AddTo Add, Move; an AddTo of another operator is not fused.
    Program p = program({int64_t{7}},
                        {function("main", 5, {LoadConst{2, 0}, Binary{BinOp::Mod, 3, 1, 2}, AddTo{4, 0, 3, BinOp::Add},
                                              Move{0, 4}, LoadConst{2, 0}, Binary{BinOp::Mod, 3, 1, 2},
                                              AddTo{4, 0, 3, BinOp::Sub}, Move{0, 4}, Return{}})});
    std::vector<vm::Slot> slots = vm::decode_function(p, p.functions[0]);
    EXPECT_EQ(slots[0].op, vm::Op::LoadConstBinaryAddToMove_Mod);
    EXPECT_EQ(slots[0].steps, 4);
    EXPECT_EQ(slots[1].op, vm::Op::Binary_Mod);
    EXPECT_EQ(slots[4].op, vm::Op::LoadConstBinary_Mod);
}

// The slots of the parts of the run that starts at slot i (a Jump's part is followed by its target).
std::vector<size_t> parts_of(const std::vector<vm::Slot>& slots, size_t i) {
    std::vector<size_t> parts{i};
    for (size_t k = 1; k < slots[i].steps; ++k) {
        const vm::Slot& before = slots[parts.back()];
        parts.push_back(before.plain == vm::Op::Jump ? before.a : parts.back() + 1);
    }
    return parts;
}

std::optional<size_t> target_of(const Instr& instr) {
    std::optional<size_t> target;
    visit_operands(instr, [&](const Operand& o, OperandValue v) {
        if (o.role == Role::Target) target = v.number;
    });
    return target;
}

// The slots at which execution can enter a handler, found by following every way out of each run
// from the function's first slot.
std::vector<bool> entered_slots(const FunctionProto& fn, const std::vector<vm::Slot>& slots) {
    size_t n = fn.code.size();
    std::vector<bool> entered(n + 1, false);
    std::vector<size_t> todo{0};
    while (!todo.empty()) {
        size_t i = todo.back();
        todo.pop_back();
        if (i > n || entered[i]) continue;
        entered[i] = true;
        if (i == n) continue;
        std::vector<size_t> parts = parts_of(slots, i);
        for (size_t k = 0; k < parts.size(); ++k) {
            size_t at = parts[k];
            bool last = k + 1 == parts.size();
            std::optional<size_t> target = target_of(fn.code[at]);
            switch (instr_kind(fn.code[at]).flow) {
                case Flow::Next:
                    if (last) todo.push_back(at + 1);
                    break;
                case Flow::Branch:
                    todo.push_back(*target);
                    if (last) todo.push_back(at + 1);
                    break;
                case Flow::Goto:
                    if (last) todo.push_back(*target);
                    break;
                case Flow::Leave: break;
            }
        }
    }
    return entered;
}

Program compiled(const std::string& source) {
    ProgramParse parsed = parse_program(source);
    EXPECT_TRUE(parsed.diagnostics.empty()) << source;
    NameTable names = build_name_table(parsed.statements);
    return compile_program(parsed.statements, names);
}

TEST(Decode, EveryAppendToATextRunsInPlaceInEveryLoopShape) {
    // Each program appends to x three times in a loop. Every Add that writes a new value back to
    // where it read one (a text being built) must be performed, wherever execution can reach it, by
    // a run that may append in place, or be a Binary whose result goes straight back to its first
    // operand (which the machine appends in place itself). A run that swallowed the start of the
    // in-place run as one of its later parts would copy the whole text on every turn.
    const std::pair<const char*, const char*> loops[] = {
        {"repeat", "repeat 3\n@end\n"},
        {"for", "for k from 1 to 3\n@end\n"},
        {"while", "k = 0\nwhile k < 3\n@  k = k + 1\nend\n"},
        {"for each", "for each c in \"abc\"\n@end\n"},
        {"for each over a list", "for each c in [1, 2, 3]\n@end\n"},
    };
    const char* appends[] = {
        "x = x + \"a\"", "x += \"a\"", "add \"a\" to x", "x = x + y", "x += y", "add y to x",
        "z = 1\n  x = x + \"a\"", "z = y\n  add y to x",
    };
    for (bool in_command : {false, true}) {
        for (const auto& [shape, loop] : loops) {
            for (const char* append : appends) {
                std::string body = std::string("  ") + append + "\n";
                std::string code = "x = \"\"\ny = \"a\"\n" + std::string(loop);
                code.replace(code.find('@'), 1, body);
                std::string source = in_command ? "to build()\n" + code + "return x\nend\nsay build()\n"
                                                : code + "say x\n";
                std::string what = std::string(in_command ? "in a command, " : "top level, ") + shape + ": " + append;
                Program p = compiled(source);
                const FunctionProto& fn = p.functions[in_command ? 1 : 0];
                std::vector<vm::Slot> slots = vm::decode_function(p, fn);
                std::vector<bool> entered = entered_slots(fn, slots);
                for (size_t j = 0; j < fn.code.size(); ++j) {
                    const auto* binary = std::get_if<Binary>(&fn.code[j]);
                    const auto* add_to = std::get_if<AddTo>(&fn.code[j]);
                    bool adds_here = (binary && binary->op == BinOp::Add) || (add_to && add_to->op == BinOp::Add);
                    if (!adds_here || (binary && binary->dst == binary->a)) continue;
                    for (size_t i = 0; i < fn.code.size(); ++i) {
                        std::vector<size_t> parts = parts_of(slots, i);
                        if (!entered[i] || std::find(parts.begin(), parts.end(), j) == parts.end()) continue;
                        EXPECT_TRUE(slots[i].flags & vm::kAppendInPlace)
                            << what << ": the Add at " << j << " is reached through slot " << i;
                    }
                }
                EXPECT_EQ(test::run_source(source.c_str(), Lang::En).output, "aaa\n") << what;
            }
        }
    }
}

TEST(Decode, EveryItemAndFieldAccessRunsInLineInEveryLoopShape) {
    // Each program reads and writes a list item and a table field 1,000 times in a loop. Whatever
    // fused run performs each access, only an access's first turn may take the general path (where
    // a field instruction finds, and then remembers, the position of its name); a run that took it
    // on every turn, or forgot the position, would show here as a count in the thousands.
    const std::string turns = "1000";
    std::string letters(1000, 'a');
    std::string items = "[1";
    for (int k = 1; k < 1000; ++k) items += ", 1";
    items += "]";
    const std::pair<const char*, std::string> loops[] = {
        {"repeat", "repeat " + turns + "\n@end\n"},
        {"for", "for k from 1 to " + turns + "\n@end\n"},
        {"while", "k = 0\nwhile k < " + turns + "\n@  k = k + 1\nend\n"},
        {"for each", "for each c in \"" + letters + "\"\n@end\n"},
        {"for each over a list", "for each c in " + items + "\n@end\n"},
    };
    // The field read and written sits after another key, so its position is not the first guess.
    const char* accesses[] = {
        "v = x[i]", "x[i] = v", "x[i] = x[i] + 1", "v = x[2]", "x[3] = v",
        "v = t.name", "t.name = v", "t.name = t.name + 1", "v = x[i] + t.name",
        "t.name = x[i]\n  x[i] = t.name",
    };
    for (bool in_command : {false, true}) {
        for (const auto& [shape, loop] : loops) {
            for (const char* access : accesses) {
                std::string code = "x = [5, 6, 7]\nt = {first: 0, name: 1}\ni = 2\nv = 4\n" + loop;
                code.replace(code.find('@'), 1, std::string("  ") + access + "\n");
                std::string source = in_command ? "to work()\n" + code + "  say x\n  say t.name\nend\nwork()\n"
                                                : code + "say x\nsay t.name\n";
                std::string what = std::string(in_command ? "in a command, " : "top level, ") + shape + ": " + access;
                uint64_t before = general_item_accesses();
                test::SourceRun ran = test::run_source(source.c_str(), Lang::En);
                uint64_t general = general_item_accesses() - before;
                EXPECT_FALSE(ran.outcome.error.has_value()) << what;
                // Two more for the lines that say the results.
                EXPECT_LE(general, 4u) << what << ": " << general << " accesses went the general way";
            }
        }
    }
}

TEST(Dispatch, FusedRunsBehaveLikeTheirInstructions) {
    struct Row {
        const char* what;
        Program p;
        std::string expected;  // output, then the end
    };
    const Row rows[] = {
        // Slot 2 jumps to the Binary of the pair at 3-4: the LoadConst before it does not run there.
        {"jump into the middle of LoadConst + Binary",
         program({int64_t{1}, int64_t{100}},
                 {function("main", 3, {LoadConst{1, 0}, LoadConst{0, 1}, Jump{4}, LoadConst{1, 1},
                                       Binary{BinOp::Add, 2, 0, 1}, say(2), Return{}})}),
         "101\nfinished"},
        {"jump into the middle of Move + AddTo + Move",
         program({int64_t{2}, int64_t{5}},
                 {function("main", 4, {LoadConst{0, 0}, LoadConst{1, 1}, Jump{4}, Move{0, 1},
                                       AddTo{2, 0, 1, BinOp::Mul}, Move{3, 2}, say(3), say(0), Return{}})}),
         "10\n2\nfinished"},
        {"jump into the middle of a counted loop's step",
         // Slot 3 jumps straight to the Jump of the Binary + Jump pair: the step is not added first.
         program({int64_t{1}, int64_t{2}},
                 {function("main", 4, {LoadConst{0, 0}, LoadConst{1, 1}, LoadConst{2, 0}, Jump{8},
                                       ForCheck{3, 0, 1, 2}, JumpIfNot{3, 10}, say(0), Binary{BinOp::Add, 0, 0, 2},
                                       Jump{4}, Return{}, Return{}})}),
         "1\n2\nfinished"},
        {"every register a fused run writes is written",
         program({int64_t{7}, int64_t{3}},
                 {function("main", 4, {LoadConst{0, 0}, LoadConst{1, 1}, Binary{BinOp::Lt, 2, 0, 1},
                                       JumpIfNot{2, 4}, say(1), say(2), LoadConst{3, 1},
                                       Binary{BinOp::Mod, 2, 0, 3}, say(3), say(2), Return{}})}),
         "3\nno\n3\n1\nfinished"},
        {"an error in the second part names the second instruction",
         program({int64_t{1}, std::string("x")},
                 {function("main", 3, {LoadConst{0, 0}, say(0), LoadConst{1, 1}, Binary{BinOp::Sub, 2, 0, 1},
                                       say(2), Return{}})}),
         "1\nE0308 [\"x\"] at 4"},
        {"an error in the compare of LoadConst + Binary + JumpIfNot",
         program({std::string("a"), int64_t{2}},
                 {function("main", 3, {LoadConst{0, 0}, LoadConst{1, 1}, Binary{BinOp::Lt, 2, 0, 1},
                                       JumpIfNot{2, 5}, say(0), Return{}})}),
         "E0321 [\"a\", 2] at 3"},
        {"an error in the AddTo of Move + AddTo + Move",
         program({int64_t{1}},
                 {function("main", 4, {LoadConst{0, 0}, LoadNone{1}, Move{2, 0}, AddTo{3, 2, 1, BinOp::Sub},
                                       Move{0, 3}, Return{}})}),
         "E0308 [nothing] at 4"},
        {"an error in the step of a counted loop",
         program({int64_t{1}, int64_t{3}},
                 {function("main", 5, {LoadConst{0, 0}, LoadConst{1, 1}, ForStep{2, 0, 1}, ForCheck{3, 0, 1, 2},
                                       JumpIfNot{3, 9}, say(0), LoadNone{2}, Binary{BinOp::Add, 0, 0, 2},
                                       Jump{3}, Return{}})}),
         "1\nE0308 [nothing] at 8"},
        {"a text added to itself through one register, twice",
         // x = "ab"; twice: t = x, d = t + t, x = d. The second time x is a text that x, t and d hold:
         // t is what is added as well as what x was read into, so it cannot let go of it.
         program({std::string("ab")},
                 {function("main", 3, {LoadConst{0, 0}, Move{1, 0}, Binary{BinOp::Add, 2, 1, 1}, Move{0, 2},
                                       Move{1, 0}, Binary{BinOp::Add, 2, 1, 1}, Move{0, 2}, say(0), Return{}})}),
         "abababab\nfinished"},
        {"LoadConst + Binary + AddTo + Move, whole and entered at its AddTo",
         // total = 10; total += 9 % 7, then slot 8 jumps to the AddTo with t = 10 set before it.
         program({int64_t{10}, int64_t{9}, int64_t{7}},
                 {function("main", 5, {LoadConst{0, 0}, LoadConst{1, 1}, LoadConst{2, 2}, Binary{BinOp::Mod, 3, 1, 2},
                                       AddTo{4, 0, 3, BinOp::Add}, Move{0, 4}, say(0), LoadConst{3, 0}, Jump{11},
                                       LoadConst{2, 2}, Binary{BinOp::Mod, 3, 1, 2}, AddTo{4, 0, 3, BinOp::Add},
                                       Move{0, 4}, say(0), say(3), Return{}})}),
         "12\n22\n10\nfinished"},
        {"an error in the Binary of LoadConst + Binary + AddTo + Move",
         program({int64_t{1}, std::string("x")},
                 {function("main", 5, {LoadConst{1, 0}, LoadConst{0, 0}, LoadConst{2, 1}, Binary{BinOp::Sub, 3, 1, 2},
                                       AddTo{4, 0, 3, BinOp::Add}, Move{0, 4}, say(0), Return{}})}),
         "E0308 [\"x\"] at 4"},
        {"an error in the AddTo of LoadConst + Binary + AddTo + Move",
         program({int64_t{1}},
                 {function("main", 5, {LoadConst{1, 0}, LoadBool{0, true}, LoadConst{2, 0}, Binary{BinOp::Sub, 3, 1, 2},
                                       AddTo{4, 0, 3, BinOp::Add}, Move{0, 4}, say(0), Return{}})}),
         "E0308 [yes] at 5"},
        {"a fused Binary + Return gives its result",
         program({int64_t{20}, int64_t{22}},
                 {function("main", 2, {LoadConst{0, 0}, LoadConst{1, 1}, Call{0, 1, 0, 2}, say(0), Return{}}),
                  function("sum", 3, {Binary{BinOp::Add, 2, 0, 1}, Return{2}}, 2)}),
         "42\nfinished"},
    };
    for (const Row& row : rows) {
        Ran r = run(row.p);
        EXPECT_EQ(r.output + r.end, row.expected) << row.what;
    }
}

TEST(EntryReads, FindsTheRegistersSomePathReadsBeforeWritingThem) {
    struct Row {
        const char* what;
        std::vector<Instr> code;
        std::vector<uint32_t> expected;
    };
    const Row rows[] = {
        {"written first", {LoadConst{0, 0}, Return{0}}, {}},
        {"read first", {Return{0}}, {0}},
        {"a copy reads its source", {Move{1, 0}, Return{1}}, {0}},
        {"an operator reads before it writes", {Binary{BinOp::Add, 0, 0, 1}, Return{0}}, {0, 1}},
        {"a jump may skip the write", {JumpIfNot{0, 2}, LoadConst{1, 0}, Return{1}}, {0, 1}},
        {"a walk's item is written only while items remain",
         {IterStart{1, 0}, IterNext{1, 2, 3}, Jump{1}, Return{2}}, {0, 2}},
        {"a counted loop's variable is read first", {ForStep{2, 0, 1}, Return{0}}, {0, 1}},
        {"a run of registers is read", {MakeList{3, 0, 2}, Return{3}}, {0, 1}},
        {"nothing after a jump to the end", {Jump{2}, Return{5}}, {}},
        {"a loop reads what its next turn writes",
         {LoadConst{0, 0}, JumpIfNot{0, 5}, Move{2, 1}, LoadConst{1, 0}, Jump{1}, Return{}}, {1}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(registers_read_before_written(function("f", 6, row.code)), row.expected) << row.what;
    }
}

// main calls f(n) `times` times in a row; f(n): if n > 0 then f(n - 1); each call's result is said.
Program recursion(int64_t n, int times) {
    std::vector<Instr> code = {LoadConst{0, 0}};
    for (int i = 0; i < times; ++i) {
        code.push_back(Call{1, 1, 0, 1});
        code.push_back(say(1));
    }
    code.push_back(Return{});
    FunctionProto f = function("f", 5,
                               {LoadConst{1, 1}, Binary{BinOp::Gt, 2, 0, 1}, JumpIfNot{2, 7}, LoadConst{3, 2},
                                Binary{BinOp::Sub, 3, 0, 3}, Call{4, 1, 3, 1}, Return{4}, Return{0}},
                               1);
    return program({n, int64_t{0}, int64_t{1}}, {function("main", 2, std::move(code)), f});
}

TEST(Dispatch, DeepRecursionComesBackAndRunsAgain) {
    Ran deep = run(recursion(99'998, 3));
    EXPECT_EQ(deep.end, "finished");
    EXPECT_EQ(deep.output, "0\n0\n0\n");
    EXPECT_EQ(run(recursion(99'999, 1)).end, "E0315 [] at 6");
    EXPECT_EQ(run(recursion(3, 1)).output, "0\n");
}

TEST(Dispatch, ACalleeSeesNothingInRegistersItNeverWrote) {
    // fill() leaves a number, a text and a list in its window; peek() says its registers 0-2 without
    // writing them, and gets an argument in register 0 only when one is passed.
    FunctionProto fill = function("fill", 16,
                                  {LoadConst{0, 0}, LoadConst{1, 1}, MakeList{2, 0, 2}, LoadConst{15, 0},
                                   Return{0}});
    FunctionProto peek = function("peek", 16, {say(0), say(1), say(2), Return{}}, 1);
    FunctionProto main = function("main", 3,
                                  {Call{0, 1, 0, 0}, Call{1, 2, 0, 0}, Call{1, 1, 0, 0}, Call{1, 2, 0, 1},
                                   Return{}});
    Ran r = run(program({int64_t{5}, std::string("left")}, {main, fill, peek}));
    EXPECT_EQ(r.end, "finished");
    EXPECT_EQ(r.output, "nothing\nnothing\nnothing\n5\nnothing\nnothing\n");
}

TEST(Dispatch, ACalleeSeesNothingWhereOnlySomePathsWrite) {
    // maybe(flag) sets register 1 only when flag is yes, then says it; fill() leaves 5 there first.
    FunctionProto fill = function("fill", 16, {LoadConst{1, 0}, LoadConst{2, 0}, Return{}});
    FunctionProto maybe = function("maybe", 16, {JumpIfNot{0, 2}, LoadConst{1, 1}, say(1), Return{}}, 1);
    FunctionProto main = function("main", 3,
                                  {LoadBool{0, true}, LoadBool{1, false}, Call{2, 1, 0, 0}, Call{2, 2, 0, 1},
                                   Call{2, 1, 0, 0}, Call{2, 2, 1, 1}, Return{}});
    Ran r = run(program({int64_t{5}, std::string("set")}, {main, fill, maybe}));
    EXPECT_EQ(r.end, "finished");
    EXPECT_EQ(r.output, "set\nnothing\n");
}

TEST(Dispatch, ACallPassesTheArgumentsItHasAndNothingForTheRest) {
    // two(a, b) says both; fill() first leaves a list and a text where a and b live. Each row calls
    // two with another number of arguments from registers 0-2 of main (7, 8, 9).
    struct Case {
        uint32_t count;
        std::string output;
    };
    const Case cases[] = {{0, "nothing\nnothing\n"}, {1, "7\nnothing\n"}, {2, "7\n8\n"}, {3, "7\n8\n"}};
    for (const Case& c : cases) {
        FunctionProto fill = function("fill", 16, {LoadConst{0, 3}, MakeList{0, 0, 1}, LoadConst{1, 3}, Return{}});
        FunctionProto two = function("two", 16, {say(0), say(1), Return{}}, 2);
        FunctionProto main = function("main", 4,
                                      {LoadConst{0, 0}, LoadConst{1, 1}, LoadConst{2, 2}, Call{3, 1, 0, 0},
                                       Call{3, 2, 0, c.count}, Return{}});
        Ran r = run(program({int64_t{7}, int64_t{8}, int64_t{9}, std::string("left")}, {main, fill, two}));
        EXPECT_EQ(r.end, "finished") << c.count;
        EXPECT_EQ(r.output, c.output) << c.count;
    }
}

TEST(Dispatch, ACountedLoopPastTwoToThe53ComparesLikeTheGeneralRule) {
    // From 2^53 + 1 to 2^53: as numbers the two are equal, so the loop runs once, fused or not.
    constexpr int64_t big = int64_t{1} << 53;
    std::vector<Instr> code = {LoadConst{0, 0}, LoadConst{1, 1}, ForStep{2, 0, 1}, ForCheck{3, 0, 1, 2},
                               JumpIfNot{3, 8}, say(0), Binary{BinOp::Add, 0, 0, 2}, Jump{3}, Return{}};
    Ran r = run(program({big + 1, big}, {function("main", 4, std::move(code))}));
    EXPECT_EQ(r.end, "finished");
    EXPECT_EQ(r.output, "9007199254740993\n");
}

TEST(Dispatch, AReturningFrameReleasesEverySharedValueItsRegistersHold) {
    // f(a) leaves shared values in its registers through each kind of instruction that can make one:
    // its parameter, a text constant, a joining Add, a repeating Mul, a list, a Move and a call's
    // result. A later call reuses the window; the sanitizer build checks that nothing leaks or is
    // overwritten unreleased. peek() then finds nothing in registers it never wrote.
    FunctionProto text = function("text", 16, {LoadConst{0, 0}, Return{0}});
    FunctionProto f = function("f", 16,
                               {LoadConst{1, 0}, Binary{BinOp::Add, 2, 0, 1}, LoadConst{3, 1},
                                Binary{BinOp::Mul, 4, 1, 3}, MakeList{5, 0, 2}, Move{6, 2}, Call{7, 1, 0, 0},
                                Binary{BinOp::Lt, 8, 3, 3}, Return{}},
                               1);
    FunctionProto peek = function("peek", 16, {say(2), say(4), say(7), Return{}});
    FunctionProto main = function("main", 3,
                                  {LoadConst{0, 0}, Call{1, 2, 0, 1}, Call{1, 2, 0, 1}, Call{1, 3, 0, 0}, say(0),
                                   Return{}});
    Ran r = run(program({std::string("ab"), int64_t{2}}, {main, text, f, peek}));
    EXPECT_EQ(r.end, "finished");
    EXPECT_EQ(r.output, "nothing\nnothing\nnothing\nab\n");
}

TEST(Dispatch, WindowsKeepTheirValuesWhenTheRegisterFileGrows) {
    // f(s, n) with a large window: deep calls move the register file while callers hold texts in it.
    FunctionProto f = function("f", 300,
                               {LoadConst{2, 1}, Binary{BinOp::Gt, 3, 1, 2}, JumpIfNot{3, 8}, LoadConst{4, 2},
                                Binary{BinOp::Sub, 5, 1, 4}, Move{4, 0}, Call{6, 1, 4, 2}, Binary{BinOp::Add, 0, 0, 6},
                                Return{0}},
                               2);
    FunctionProto main = function("main", 3, {LoadConst{0, 0}, LoadConst{1, 3}, Call{2, 1, 0, 2}, say(2), Return{}});
    Ran r = run(program({std::string("ab"), int64_t{0}, int64_t{1}, int64_t{40}}, {main, f}));
    EXPECT_EQ(r.end, "finished");
    std::string expected;
    for (int i = 0; i < 41; ++i) expected += "ab";
    EXPECT_EQ(r.output, expected + "\n");
}

// `skip` LoadNones, then a fused LoadConst + Binary + JumpIfNot that falls through to a Say.
Program straight(size_t skip) {
    std::vector<Instr> code(skip, LoadNone{0});
    uint32_t say_at = at(code.size() + 3);
    code.insert(code.end(), {LoadConst{1, 0}, Binary{BinOp::Add, 2, 1, 1}, JumpIfNot{2, say_at + 1}, say(2), Return{}});
    return program({int64_t{1}}, {function("main", 3, std::move(code))});
}

// `skip` LoadNones, then a counted loop of `turns` empty turns, then a Say:
//   LoadConst, LoadConst, ForStep, L: ForCheck, JumpIfNot, Binary Add, Jump L, Say
Program counted(size_t skip, int64_t turns) {
    std::vector<Instr> code(skip, LoadNone{3});
    uint32_t loop = at(code.size() + 3);
    code.insert(code.end(), {LoadConst{0, 0}, LoadConst{1, 1}, ForStep{2, 0, 1}, ForCheck{3, 0, 1, 2},
                             JumpIfNot{3, loop + 4}, Binary{BinOp::Add, 0, 0, 2}, Jump{loop}, say(0), Return{}});
    return program({int64_t{1}, turns}, {function("main", 4, std::move(code))});
}

// `skip` LoadNones, then a walk over the numbers 1 .. `items` whose body only copies the item, then a
// Say of the last item:
//   LoadConst, IterStart, L: IterNext (end E), Move, Jump L, E: Say
Program walk_then_say(size_t skip, int64_t items) {
    std::vector<Instr> code(skip, LoadNone{3});
    uint32_t loop = at(code.size() + 2);
    code.insert(code.end(), {LoadConst{0, 0}, IterStart{1, 0}, IterNext{1, 2, loop + 3}, Move{3, 2}, Jump{loop},
                             say(3), Return{}});
    return program({items}, {function("main", 4, std::move(code))});
}

TEST(Dispatch, AStopFlagSetBeforeTheRunStopsAtExactlyTheCheckedStep) {
    // The flag is read before step STOP_CHECK_INTERVAL: the Say runs exactly when its step comes
    // before that one, wherever the checked step falls inside a fused run.
    for (size_t skip = 1012; skip <= 1024; ++skip) {
        StopFlag stop = make_stop_flag();
        stop->store(true);
        Ran r = run(straight(skip), stop);
        size_t say_step = skip + 4;
        EXPECT_EQ(r.output, say_step < STOP_CHECK_INTERVAL ? "2\n" : "") << skip;
        EXPECT_EQ(r.end, "stopped") << skip;
    }
    // 250 turns of 4 steps, each turn one fused slot across the jump back.
    for (size_t skip = 8; skip <= 20; ++skip) {
        StopFlag stop = make_stop_flag();
        stop->store(true);
        Ran r = run(counted(skip, 250), stop);
        size_t say_step = skip + 3 + 4 * 250 + 2 + 1;
        EXPECT_EQ(r.output, say_step < STOP_CHECK_INTERVAL ? "251\n" : "") << skip;
        EXPECT_EQ(r.end, "stopped") << skip;
    }
    // 300 turns of 3 steps; the last IterNext ends the walk after 2 of the fused slot's 3 steps.
    for (size_t skip = 110; skip <= 125; ++skip) {
        StopFlag stop = make_stop_flag();
        stop->store(true);
        Ran r = run(walk_then_say(skip, 300), stop);
        size_t say_step = skip + 2 + 3 * 300 + 2;
        EXPECT_EQ(r.output, say_step < STOP_CHECK_INTERVAL ? "300\n" : "") << skip;
        EXPECT_EQ(r.end, "stopped") << skip;
    }
}

TEST(Dispatch, AStopFromAnotherThreadEndsAnEndlessCountedLoop) {
    // The same counted loop without its Say: only fused slots run.
    Program p = program({int64_t{1}, int64_t{1} << 62},
                        {function("main", 4, {LoadConst{0, 0}, LoadConst{1, 1}, ForStep{2, 0, 1}, ForCheck{3, 0, 1, 2},
                                              JumpIfNot{3, 7}, Binary{BinOp::Add, 0, 0, 2}, Jump{3}, Return{}})});
    StopFlag stop = make_stop_flag();
    std::thread stopper([stop] { stop->store(true); });
    Ran r = run(p, stop);
    stopper.join();
    EXPECT_EQ(r.end, "stopped");
}

}  // namespace
}  // namespace vexlor
