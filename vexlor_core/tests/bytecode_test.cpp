/*
 * Tests the bytecode layer: how each instruction kind prints and is tagged, how operators,
 * builtins and constant kinds are numbered, the operand description that index rewriting goes
 * through, and the validator that checks a program before it runs. Most validation tests start
 * from repeat_program, a valid two-function program. Each test changes one instruction or field,
 * then compares the reported fault with the case: its function, its instruction index (empty for
 * faults of a whole function or program) and its detail text. The text printed by fmt_instr is the
 * common measure, so rewriting and fault descriptions are both checked through it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "compile/bytecode.h"
#include "compile/instructions.h"
#include "compile/validate.h"

namespace vexlor {
namespace {

// One row per instruction shape. tag is the position of its kind in the Instr variant order, so
// LoadConst is 0 and AddTo is 26. text is the exact debug form fmt_instr must produce.
struct DebugCase {
    Instr instr;
    uint8_t tag;
    const char* text;
};

TEST(Bytecode, DebugTextAndTagOfEveryKind) {
    // Some kinds have more than one form and appear twice: LoadBool true and false, Return with
    // and without a source, and two builtins, two unary and two binary operators. The last row
    // checks that the largest 32-bit register prints as an unsigned number.
    const DebugCase cases[] = {
        {bc::LoadConst{0, 3}, 0, "LoadConst { dst: 0, k: 3 }"},
        {bc::LoadNone{7}, 1, "LoadNone { dst: 7 }"},
        {bc::LoadBool{0, true}, 2, "LoadBool { dst: 0, value: true }"},
        {bc::LoadBool{4, false}, 2, "LoadBool { dst: 4, value: false }"},
        {bc::Move{1, 2}, 3, "Move { dst: 1, src: 2 }"},
        {bc::LoadGlobal{5, 6}, 4, "LoadGlobal { dst: 5, g: 6 }"},
        {bc::StoreGlobal{6, 5}, 5, "StoreGlobal { g: 6, src: 5 }"},
        {bc::Unary{UnaryOp::Not, 1, 1}, 6, "Unary { op: Not, dst: 1, src: 1 }"},
        {bc::Unary{UnaryOp::Truthy, 0, 9}, 6, "Unary { op: Truthy, dst: 0, src: 9 }"},
        {bc::Binary{BinOp::Lt, 4, 2, 0}, 7, "Binary { op: Lt, dst: 4, a: 2, b: 0 }"},
        {bc::Binary{BinOp::Contains, 1, 2, 3}, 7, "Binary { op: Contains, dst: 1, a: 2, b: 3 }"},
        {bc::Jump{4}, 8, "Jump { target: 4 }"},
        {bc::JumpIf{3, 10}, 9, "JumpIf { cond: 3, target: 10 }"},
        {bc::JumpIfNot{4, 8}, 10, "JumpIfNot { cond: 4, target: 8 }"},
        {bc::MakeList{0, 1, 3}, 11, "MakeList { dst: 0, start: 1, count: 3 }"},
        {bc::MakeTable{0, 1, 2}, 12, "MakeTable { dst: 0, start: 1, count: 2 }"},
        {bc::Concat{2, 3, 4}, 13, "Concat { dst: 2, start: 3, count: 4 }"},
        {bc::GetProp{1, 2, 3}, 14, "GetProp { dst: 1, obj: 2, name: 3 }"},
        {bc::SetProp{1, 2, 3}, 15, "SetProp { obj: 1, name: 2, src: 3 }"},
        {bc::GetIndex{1, 2, 3}, 16, "GetIndex { dst: 1, obj: 2, index: 3 }"},
        {bc::SetIndex{1, 2, 3}, 17, "SetIndex { obj: 1, index: 2, src: 3 }"},
        {bc::Call{0, 2, 1, 3}, 18, "Call { dst: 0, func: 2, start: 1, count: 3 }"},
        {bc::CallBuiltin{0, Builtin::Say, 1, 1}, 19, "CallBuiltin { dst: 0, builtin: Say, start: 1, count: 1 }"},
        {bc::CallBuiltin{3, Builtin::Now, 3, 0}, 19, "CallBuiltin { dst: 3, builtin: Now, start: 3, count: 0 }"},
        {bc::Return{}, 20, "Return { src: None }"},
        {bc::Return{2}, 20, "Return { src: Some(2) }"},
        {bc::IterStart{1, 0}, 21, "IterStart { dst: 1, src: 0 }"},
        {bc::IterNext{1, 2, 9}, 22, "IterNext { iter: 1, dst: 2, end: 9 }"},
        {bc::ToCount{0, 1}, 23, "ToCount { dst: 0, src: 1 }"},
        {bc::ForStep{2, 0, 1}, 24, "ForStep { dst: 2, from: 0, to: 1 }"},
        {bc::ForCheck{3, 0, 1, 2}, 25, "ForCheck { dst: 3, var: 0, to: 1, step: 2 }"},
        {bc::AddTo{3, 1, 2, BinOp::Add}, 26, "AddTo { dst: 3, target: 1, value: 2, op: Add }"},
        {bc::LoadConst{4294967295u, 0}, 0, "LoadConst { dst: 4294967295, k: 0 }"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fmt_instr(c.instr), c.text);
        EXPECT_EQ(instr_tag(c.instr), c.tag) << c.text;
        // The native builder names an instruction by the text before the first " ", "{" or "(".
        std::string text = c.text;
        // Cutting at the first space gives the name: "LoadConst { dst: 0, k: 3 }" yields
        // "LoadConst". Each row's text has a space right after the name, so the other two stop
        // characters are not exercised here.
        EXPECT_EQ(instr_name(c.instr), text.substr(0, text.find(' '))) << c.text;
    }
}

TEST(Bytecode, OperatorAndBuiltinNames) {
    // Listed in declaration order, so the loop checks both that each operator's numeric value
    // equals its position (Add is 0, Contains is 12) and that its name matches.
    const std::pair<BinOp, const char*> binops[] = {
        {BinOp::Add, "Add"}, {BinOp::Sub, "Sub"}, {BinOp::Mul, "Mul"}, {BinOp::Div, "Div"},
        {BinOp::Mod, "Mod"}, {BinOp::Pow, "Pow"}, {BinOp::Eq, "Eq"},   {BinOp::Ne, "Ne"},
        {BinOp::Lt, "Lt"},   {BinOp::Gt, "Gt"},   {BinOp::Le, "Le"},   {BinOp::Ge, "Ge"},
        {BinOp::Contains, "Contains"},
    };
    for (size_t i = 0; i < std::size(binops); ++i) {
        EXPECT_EQ(static_cast<size_t>(binops[i].first), i);
        EXPECT_EQ(binop_name(binops[i].first), binops[i].second);
    }
    EXPECT_EQ(unary_op_name(UnaryOp::Neg), "Neg");
    // Truthy is the third unary operator, value 2, so any unary code above it is unknown; the
    // validator cases with codes 3 and 7 rely on this.
    EXPECT_EQ(static_cast<int>(UnaryOp::Truthy), 2);

    // A sample of builtin codes, not all of them. Now, code 47, is also used below as the last
    // builtin, and 48 is expected to have no name.
    const std::pair<uint8_t, const char*> builtins[] = {
        {0, "Say"},     {2, "AskNumber"}, {9, "ListFiles"}, {12, "Move"},     {20, "Contains"},
        {23, "ToNumber"}, {35, "Add"},    {38, "Subtract"}, {41, "Remove"},   {46, "Today"},
        {47, "Now"},
    };
    for (const auto& [id, name] : builtins) EXPECT_EQ(builtin_variant_name(static_cast<Builtin>(id)), name);
    // Codes outside the tables still print, as numbers, so a bad instruction can be reported.
    EXPECT_EQ(builtin_variant_name(static_cast<Builtin>(48)), "48");
    // 200 is far past Contains (12), so the fallback prints the decimal code itself.
    EXPECT_EQ(binop_name(static_cast<BinOp>(200)), "200");
}

// Constant is a variant whose alternative index fixes the kind: integer 0, floating 1, text 2.
TEST(Bytecode, ConstantKindsFollowTheirOrder) {
    EXPECT_EQ(Constant(int64_t{3}).index(), 0u);
    EXPECT_EQ(Constant(2.5).index(), 1u);
    EXPECT_EQ(Constant(std::string("x")).index(), 2u);
    // Equal programs are how the compiler's determinism is checked.
    Program a{{FunctionProto{"main", {bc::Return{}}, {Span{}}, {}, 0, 1}}, {int64_t{1}, 2.0, std::string("t")}, {"x"}};
    Program b = a;
    EXPECT_EQ(a, b);
    // Replacing Int 1 with Float 1.0 changes the variant alternative, so the programs differ even
    // though the numbers are equal.
    b.constants[0] = 1.0;  // an Int and a Float of the same number are different constants
    EXPECT_NE(a, b);
}

// The repeat-3-times loop as the compiler makes it: a known valid program to break in one place.
Program repeat_program() {
    // In main, r0 holds the count (3), r1 the raw constant, r2 the counter starting at 0, r3 the
    // step 1 and r4 the comparison, hence register_count 5. Instructions 4 to 7 loop while r2 <
    // r0, and instruction 5 leaves to index 8, the Return. That makes nine instructions, so a jump
    // target of 9 is exactly the end.
    Program p;
    p.constants = {int64_t{3}, int64_t{0}, int64_t{1}, std::string("name")};
    p.globals = {"x"};
    FunctionProto main;
    main.name = "main";
    main.code = {bc::LoadConst{1, 0}, bc::ToCount{0, 1},         bc::LoadConst{2, 1},
                 bc::LoadConst{3, 2}, bc::Binary{BinOp::Lt, 4, 2, 0}, bc::JumpIfNot{4, 8},
                 bc::Binary{BinOp::Add, 2, 2, 3}, bc::Jump{4}, bc::Return{}};
    // One span per instruction; the validator rejects a function with fewer spans than
    // instructions.
    main.spans.assign(main.code.size(), Span{1, 1, 2});
    main.register_count = 5;
    p.functions.push_back(main);
    // greet reads the property named by constant 3, the text "name", from its first parameter into
    // r2 and returns it. With a and b in r0 and r1 its window is 3, so register 3 is already
    // outside.
    FunctionProto cmd;
    cmd.name = "greet";
    cmd.params = {"a", "b"};
    cmd.param_count = 2;
    cmd.register_count = 3;
    cmd.code = {bc::GetProp{2, 0, 3}, bc::Return{2}};
    cmd.spans.assign(cmd.code.size(), Span{});
    p.functions.push_back(cmd);
    return p;
}

// A rejection case: function and pc give where the fault must be reported. pc is empty when the
// fault belongs to the function or program as a whole rather than to one instruction.
struct FaultCase {
    const char* what;
    std::function<void(Program&)> change;
    uint32_t function;
    std::optional<uint32_t> pc;
};

TEST(Validate, AcceptsCompiledShapes) {
    // Each case sits on a boundary the validator must allow. A run or jump target equal to the
    // window or code size is accepted when it covers nothing past it. MakeList{0, 5, 0} starts at
    // register 5 of a 5-register window but covers no register. MakeTable{0, 1, 2} covers
    // registers 1 through 4, because each count is a key and value pair.
    const std::pair<const char*, std::function<void(Program&)>> cases[] = {
        {"as compiled", [](Program&) {}},
        {"empty program", [](Program& p) {
             // The replacement still needs one function ending in Return and with at least one
             // register.
             p = Program{};
             p.functions.push_back(FunctionProto{"main", {bc::Return{}}, {Span{}}, {}, 0, 1});
         }},
        {"call without arguments names its dst as start",
         [](Program& p) { p.functions[0].code[0] = bc::Call{4, 1, 5, 0}; }},
        {"empty list starting at the window's end",
         [](Program& p) { p.functions[0].code[0] = bc::MakeList{0, 5, 0}; }},
        {"jump to the end of the function", [](Program& p) { p.functions[0].code[7] = bc::Jump{9}; }},
        {"table run filling the window",
         [](Program& p) { p.functions[0].code[0] = bc::MakeTable{0, 1, 2}; }},
        {"last builtin", [](Program& p) { p.functions[0].code[0] = bc::CallBuiltin{0, Builtin::Now, 0, 0}; }},
        {"return with a value", [](Program& p) { p.functions[0].code[8] = bc::Return{4}; }},
    };
    for (const auto& [what, change] : cases) {
        Program p = repeat_program();
        change(p);
        auto r = validate_program(p);
        // On failure the message carries the described fault, so the broken case can be read in
        // the test log.
        EXPECT_TRUE(r.ok()) << what << ": " << (r.ok() ? "" : describe_fault(p, r.error()));
    }
}

TEST(Validate, RejectsEachBrokenRule) {
    // The numbers follow the sizes in repeat_program. main has 5 registers and 9 instructions,
    // greet has 3 registers and 2 instructions, and there are 4 constants, 1 global and 2
    // functions. So LoadConst{5, 0} misses by one, Jump{10} is one past the allowed 9, and
    // JumpIf{0, 3} in greet is past its size of 2.
    const FaultCase cases[] = {
        {"no functions", [](Program& p) { p.functions.clear(); }, 0, std::nullopt},
        {"empty code", [](Program& p) { p.functions[1].code.clear(); p.functions[1].spans.clear(); }, 1,
         std::nullopt},
        {"spans short", [](Program& p) { p.functions[0].spans.pop_back(); }, 0, std::nullopt},
        {"register count 0", [](Program& p) { p.functions[0].register_count = 0; }, 0, std::nullopt},
        {"named registers outside the window", [](Program& p) { p.functions[1].params.push_back("c");
                                                                 // Four names for three registers: the parameter list
                                                                 // alone overflows greet's window, while param_count
                                                                 // stays 2.
                                                                 p.functions[1].params.push_back("d"); },
         1, std::nullopt},
        {"parameters outside the window", [](Program& p) { p.functions[1].param_count = 4; }, 1, std::nullopt},
        {"last is not Return", [](Program& p) { p.functions[0].code[8] = bc::Jump{0}; }, 0, 8},
        {"dst outside the window", [](Program& p) { p.functions[0].code[0] = bc::LoadConst{5, 0}; }, 0, 0},
        {"src outside the window", [](Program& p) { p.functions[0].code[1] = bc::ToCount{0, 5}; }, 0, 1},
        {"binary operand b", [](Program& p) { p.functions[0].code[4] = bc::Binary{BinOp::Lt, 4, 2, 9}; }, 0, 4},
        {"returned register", [](Program& p) { p.functions[1].code[1] = bc::Return{3}; }, 1, 1},
        {"constant index", [](Program& p) { p.functions[0].code[2] = bc::LoadConst{2, 4}; }, 0, 2},
        {"property name is no text", [](Program& p) { p.functions[1].code[0] = bc::GetProp{2, 0, 1}; }, 1, 0},
        {"property name missing", [](Program& p) { p.functions[1].code[0] = bc::SetProp{0, 9, 1}; }, 1, 0},
        {"global index", [](Program& p) { p.functions[0].code[0] = bc::LoadGlobal{0, 1}; }, 0, 0},
        {"store global index", [](Program& p) { p.functions[0].code[0] = bc::StoreGlobal{1, 0}; }, 0, 0},
        {"function index", [](Program& p) { p.functions[0].code[0] = bc::Call{0, 2, 0, 0}; }, 0, 0},
        {"jump past the end", [](Program& p) { p.functions[0].code[7] = bc::Jump{10}; }, 0, 7},
        {"conditional jump past the end", [](Program& p) { p.functions[0].code[5] = bc::JumpIfNot{4, 10}; },
         0, 5},
        {"jump-if past the end", [](Program& p) { p.functions[1].code[0] = bc::JumpIf{0, 3}; }, 1, 0},
        {"loop end past the end", [](Program& p) { p.functions[1].code[0] = bc::IterNext{0, 1, 3}; }, 1, 0},
        {"list run past the window", [](Program& p) { p.functions[0].code[0] = bc::MakeList{0, 3, 3}; }, 0, 0},
        {"table run counts pairs", [](Program& p) { p.functions[0].code[0] = bc::MakeTable{0, 2, 2}; }, 0, 0},
        {"run start wraps around", [](Program& p) { p.functions[0].code[0] = bc::Concat{0, 4294967295u, 2}; },
         0, 0},
        {"table run doubling overflows", [](Program& p) {
             // 2147483648 pairs double to 2^32 registers, which wraps a 32-bit count to 0. The run
             // must still be rejected, just as a start of 4294967295 plus 2 in the case before it
             // must be.
             p.functions[0].code[0] = bc::MakeTable{0, 1, 2147483648u}; }, 0, 0},
        {"argument run", [](Program& p) { p.functions[0].code[0] = bc::Call{0, 1, 4, 2}; }, 0, 0},
        {"builtin argument run", [](Program& p) { p.functions[0].code[0] = bc::CallBuiltin{0, Builtin::Say, 5, 1}; }, 0, 0},
        {"unknown builtin", [](Program& p) { p.functions[0].code[0] = bc::CallBuiltin{0, static_cast<Builtin>(48), 0, 0}; }, 0, 0},
        {"unknown operator", [](Program& p) {
             // 13 is one past Contains, the last operator. Compound code 255 and unary code 3 are
             // likewise past their last codes.
             p.functions[0].code[4] = bc::Binary{static_cast<BinOp>(13), 4, 2, 0}; }, 0, 4},
        {"unknown compound operator", [](Program& p) {
             p.functions[0].code[6] = bc::AddTo{2, 2, 3, static_cast<BinOp>(255)}; }, 0, 6},
        {"unknown unary operator", [](Program& p) {
             p.functions[0].code[1] = bc::Unary{static_cast<UnaryOp>(3), 0, 1}; }, 0, 1},
        {"for check step", [](Program& p) { p.functions[0].code[1] = bc::ForCheck{0, 1, 2, 5}; }, 0, 1},
        {"for step from", [](Program& p) { p.functions[0].code[1] = bc::ForStep{0, 7, 2}; }, 0, 1},
        {"loop state register", [](Program& p) { p.functions[0].code[1] = bc::IterStart{0, 6}; }, 0, 1},
        {"set index register", [](Program& p) { p.functions[0].code[1] = bc::SetIndex{0, 1, 5}; }, 0, 1},
        {"move destination", [](Program& p) { p.functions[1].code[0] = bc::Move{3, 0}; }, 1, 0},
    };
    for (const auto& c : cases) {
        Program p = repeat_program();
        c.change(p);
        auto r = validate_program(p);
        // ASSERT rather than EXPECT, because the lines below read r.error(); a case that passes
        // validation ends the whole test.
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error().function, c.function) << c.what;
        // Faults such as missing functions or short spans carry no pc, and comparing the optionals
        // checks that too.
        EXPECT_EQ(r.error().pc, c.pc) << c.what << ": " << describe_fault(p, r.error());
        EXPECT_FALSE(r.error().detail.empty()) << c.what;
    }
}

// What linking bytecode does with the description: every index into the program's tables moves by
// the size of the tables before it, and nothing else changes (registers, counts, targets, bytes).
TEST(Instructions, RewritingShiftsExactlyTheProgramIndices) {
    // The shifts 100, 200 and 300 are distinct, so the printed result shows which table an operand
    // was treated as. GetProp's name 3 becomes 103, a text constant, while its registers stay 1
    // and 2.
    const std::pair<Instr, const char*> cases[] = {
        {bc::LoadConst{1, 2}, "LoadConst { dst: 1, k: 102 }"},
        {bc::LoadBool{1, true}, "LoadBool { dst: 1, value: true }"},
        {bc::LoadGlobal{1, 2}, "LoadGlobal { dst: 1, g: 202 }"},
        {bc::StoreGlobal{2, 1}, "StoreGlobal { g: 202, src: 1 }"},
        {bc::Binary{BinOp::Mod, 1, 2, 3}, "Binary { op: Mod, dst: 1, a: 2, b: 3 }"},
        {bc::JumpIfNot{1, 7}, "JumpIfNot { cond: 1, target: 7 }"},
        {bc::MakeTable{0, 1, 2}, "MakeTable { dst: 0, start: 1, count: 2 }"},
        {bc::GetProp{1, 2, 3}, "GetProp { dst: 1, obj: 2, name: 103 }"},
        {bc::SetProp{1, 2, 3}, "SetProp { obj: 1, name: 102, src: 3 }"},
        {bc::Call{0, 2, 1, 3}, "Call { dst: 0, func: 302, start: 1, count: 3 }"},
        {bc::CallBuiltin{0, Builtin::Join, 1, 2}, "CallBuiltin { dst: 0, builtin: Join, start: 1, count: 2 }"},
        {bc::Return{}, "Return { src: None }"},
        {bc::Return{4}, "Return { src: Some(4) }"},
        {bc::IterNext{1, 2, 9}, "IterNext { iter: 1, dst: 2, end: 9 }"},
        {bc::AddTo{3, 1, 2, BinOp::Sub}, "AddTo { dst: 3, target: 1, value: 2, op: Sub }"},
    };
    for (const auto& [original, expected] : cases) {
        Instr instr = original;
        // The callback gets each operand's role and may change its index. Roles other than the
        // three tables are left alone, so jump targets, counts, registers and builtin codes must
        // print unchanged.
        rewrite_operands(instr, [](const Operand& o, uint32_t& index) {
            if (o.role == Role::Constant || o.role == Role::TextConstant) index += 100;
            if (o.role == Role::Global) index += 200;
            if (o.role == Role::Function) index += 300;
        });
        EXPECT_EQ(fmt_instr(instr), expected);
    }
}

TEST(Instructions, EveryKindDescribesItsFieldsInTheirOrder) {
    // The order of the Debug text is the order of the description.
    Instr instr = bc::ForCheck{3, 0, 1, 2};
    std::string names;
    // Each operand comes with its descriptor, whose name is the field name, and its value; the
    // joined string records the visit order.
    visit_operands(instr, [&](const Operand& o, OperandValue v) {
        names += std::string(o.name) + "=" + std::to_string(v.number) + " ";
    });
    EXPECT_EQ(names, "dst=3 var=0 to=1 step=2 ");
    // One description per alternative of Instr, so adding a kind without a description makes the
    // sizes differ.
    EXPECT_EQ(kInstrKinds.size(), std::variant_size_v<Instr>);
    EXPECT_EQ(instr_kind(bc::Jump{0}).flow, Flow::Goto);
    // Operand 2 of MakeTable is its count. Width 2 means each counted item takes two registers,
    // key and value, which is why MakeTable{0, 2, 2} is reported as the run 2 + 4.
    EXPECT_EQ(instr_kind(bc::MakeTable{}).operands[2].width, 2);
}

// The detail names the first operand at fault, in field order, as the internal-error log shows it.
TEST(Validate, NamesTheFirstBadOperandInFieldOrder) {
    // Rows with two faults show which one is reported first. AddTo{9, 9, 2, 99} reports dst before
    // its operator, while Unary{7, 9, 1} reports the operator first because op is its first field.
    // CallBuiltin{0, 60, 0, 9} has both an unknown builtin and an argument run past the window,
    // and names the builtin. The numbers in parentheses are table sizes: 2 functions, 1 global, 9
    // instructions.
    const std::pair<Instr, const char*> cases[] = {
        {bc::AddTo{9, 9, 2, static_cast<BinOp>(99)}, "register dst 9 is outside the window of 5"},
        {bc::AddTo{0, 1, 2, static_cast<BinOp>(99)}, "operator code 99 is unknown"},
        {bc::Unary{static_cast<UnaryOp>(7), 9, 1}, "unary operator code 7 is unknown"},
        {bc::CallBuiltin{9, static_cast<Builtin>(60), 0, 0}, "register dst 9 is outside the window of 5"},
        {bc::CallBuiltin{0, static_cast<Builtin>(60), 0, 9}, "builtin 60 is unknown"},
        {bc::MakeTable{0, 2, 2}, "register run 2 + 4 is outside the window of 5"},
        {bc::IterNext{1, 7, 99}, "register dst 7 is outside the window of 5"},
        {bc::IterNext{1, 2, 99}, "jump end 99 is past the end (9)"},
        {bc::SetProp{0, 1, 9}, "constant 1 is not a text"},
        {bc::Return{8}, "register src 8 is outside the window of 5"},
        {bc::Call{0, 7, 0, 0}, "function 7 does not exist (2)"},
        {bc::StoreGlobal{3, 9}, "global 3 does not exist (1)"},
    };
    for (const auto& [instr, detail] : cases) {
        Program p = repeat_program();
        // Only main's first instruction is replaced, so each reported fault comes from the row's
        // instruction.
        p.functions[0].code[0] = instr;
        auto r = validate_program(p);
        ASSERT_FALSE(r.ok()) << detail;
        EXPECT_EQ(r.error().detail, detail);
    }
}

TEST(Validate, FirstFaultIsReportedWithTheInstruction) {
    Program p = repeat_program();
    // Two faults in different functions. The reported one is main's instruction 7; greet's
    // constant 99 does not appear.
    p.functions[0].code[7] = bc::Jump{99};
    p.functions[1].code[0] = bc::LoadConst{0, 99};
    auto r = validate_program(p);
    ASSERT_FALSE(r.ok());
    // describe_fault joins the function index and name, the instruction index and its fmt_instr
    // text, and then the detail.
    EXPECT_EQ(describe_fault(p, r.error()),
              "function 0 (main), instruction 7 (Jump { target: 99 }): jump target 99 is past the end (9)");
}

}  // namespace
}  // namespace vexlor
