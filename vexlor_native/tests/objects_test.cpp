// Which registers can hold a counted object where: the analysis that lets the lowering leave out retains
// and releases around registers that only ever see numbers, yes/no and nothing.
#include <gtest/gtest.h>

#include "native_test_util.h"
#include "x64/objects.h"

using namespace vexlor;
using namespace vexlor::native;

namespace {

std::vector<uint32_t> members(const RegisterSet& set) {
    std::vector<uint32_t> out;
    for (uint32_t r = 0; r < set.size(); ++r)
        if (set.has(r)) out.push_back(r);
    return out;
}

FunctionProto function_of(std::vector<Instr> code, uint32_t registers, uint32_t params = 0) {
    FunctionProto f;
    f.name = "f";
    f.code = std::move(code);
    f.spans.assign(f.code.size(), Span{});
    f.register_count = registers;
    f.param_count = params;
    return f;
}

TEST(ObjectFlow, CallsParametersAndSumsOfThemCanHoldObjects) {
    const Program p = testing_util::compile_ok(
        "to fib(n)\n  if n < 2\n    return n\n  end\n  return fib(n - 1) + fib(n - 2)\nend\nsay fib(3)\n");
    const FunctionProto& fib = p.functions.at(1);
    const ObjectFlow flow = object_flow(fib, p);
    EXPECT_EQ(members(flow.before(0)), (std::vector<uint32_t>{0}));  // the parameter only
    EXPECT_EQ(members(flow.at_return), (std::vector<uint32_t>{0, 1, 2, 5}));
    // Before each call, its destination held no more than a number.
    for (size_t i = 0; i < fib.code.size(); ++i) {
        const Operands o = operands_of(fib.code[i]);
        if (o.kind == Kind::Call) {
            EXPECT_FALSE(flow.before(i).has(o.dst)) << i;
        }
    }
}

TEST(ObjectFlow, ACountedLoopOfNumbersHoldsNoObject) {
    const Program p = testing_util::compile_ok(
        "to work()\n  total = 0\n  for i from 1 to 10\n    total += i % 7\n  end\n  return total\nend\nsay work()\n");
    const ObjectFlow flow = object_flow(p.functions.at(1), p);
    for (uint32_t i = 0; i < p.functions.at(1).code.size(); ++i) EXPECT_TRUE(members(flow.before(i)).empty()) << i;
    EXPECT_TRUE(members(flow.at_return).empty());
}

TEST(ObjectFlow, ATextMadeInALoopIsHeldAtTheLoopHead) {
    // 0: r0 = 1; 1: r1 = "a"; 2: r2 = r0 + r1 (may join texts); 3: r0 = r2; 4: jump 1 if r3; 5: return
    Program p;
    p.constants = {int64_t{1}, std::string("a")};
    const FunctionProto f = function_of({bc::LoadConst{0, 0}, bc::LoadConst{1, 1}, bc::Binary{BinOp::Add, 2, 0, 1},
                                         bc::Move{0, 2}, bc::JumpIf{3, 1}, bc::Return{}},
                                        4);
    const ObjectFlow flow = object_flow(f, p);
    EXPECT_TRUE(members(flow.before(0)).empty());
    EXPECT_EQ(members(flow.before(2)), (std::vector<uint32_t>{0, 1, 2}));  // around the loop, from the last turn
    EXPECT_EQ(members(flow.before(1)), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(members(flow.before(3)), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(members(flow.at_return), (std::vector<uint32_t>{0, 1, 2}));
    // A difference of the same operands is always a number.
    const FunctionProto g = function_of({bc::LoadConst{1, 1}, bc::Binary{BinOp::Sub, 2, 1, 1}, bc::Return{2}}, 3);
    EXPECT_EQ(members(object_flow(g, p).at_return), (std::vector<uint32_t>{1}));
}

TEST(ObjectFlow, UnreachableCodeHoldsNothingAndFallingOffReturns) {
    Program p;
    p.constants = {std::string("a")};
    const FunctionProto f = function_of({bc::Jump{2}, bc::LoadConst{0, 0}, bc::LoadNone{1}}, 2);
    const ObjectFlow flow = object_flow(f, p);
    EXPECT_TRUE(members(flow.before(1)).empty());
    EXPECT_TRUE(members(flow.at_return).empty());
}

TEST(ObjectFlow, ALongLiteralOfNumbersIsAnsweredExactlyNotAsEverything) {
    // One block of some 20,000 instructions over as many registers: far more instructions times
    // registers than the analysis may hold, but only a few blocks times registers.
    std::string source = "xs = [0";
    for (int i = 1; i <= 20'000; ++i) source += ", " + std::to_string(i);
    source += "]\nsay xs[2]\n";
    const Program p = testing_util::compile_ok(source);
    const FunctionProto& main = p.functions.at(0);
    ASSERT_GT(uint64_t{main.code.size()} * main.register_count, kMaxFlowBits);
    const ObjectFlow flow = object_flow(main, p);
    size_t make_list = 0;
    for (uint32_t i = 0; i < main.code.size(); ++i) {
        if (operands_of(main.code[i]).kind == Kind::MakeList) make_list = i;
        if (make_list == 0) {
            EXPECT_TRUE(members(flow.before(i)).empty()) << i;
        }
    }
    ASSERT_GT(make_list, 20'000u);
    EXPECT_TRUE(flow.before(static_cast<uint32_t>(make_list) + 1).has(operands_of(main.code[make_list]).dst));
}

}  // namespace
