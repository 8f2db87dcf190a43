// What kinds of value each register can hold, over the whole program: the analysis that lets the
// lowering leave out kind checks, retains and releases. Every answer must hold for every run: a kind
// left out where a run can bring it would make the lowering read a value as what it is not.
#include <gtest/gtest.h>

#include "native_test_util.h"
#include "operands.h"
#include "x64/kinds.h"

using namespace vexlor;
using namespace vexlor::native;

namespace {

const Program& program_of(const std::string& source) {
    static std::map<std::string, Program> compiled;
    auto it = compiled.find(source);
    if (it == compiled.end()) it = compiled.emplace(source, testing_util::compile_ok(source)).first;
    return it->second;
}

uint32_t function_named(const Program& p, std::string_view name) {
    for (uint32_t f = 0; f < p.functions.size(); ++f)
        if (p.functions[f].name == name) return f;
    ADD_FAILURE() << "no function " << name;
    return 0;
}

// The first instruction of the function that is of that kind.
uint32_t first(const Program& p, uint32_t f, Kind kind) {
    const auto& code = p.functions[f].code;
    for (uint32_t i = 0; i < code.size(); ++i)
        if (operands_of(code[i]).kind == kind) return i;
    ADD_FAILURE() << "no such instruction";
    return 0;
}

constexpr Kinds kValues = kAnyKind & ~kEmptyKind;

TEST(Kinds, CommandsGetWhatTheirCallsPassAndGiveWhatTheyReturn) {
    struct Case {
        const char* what;
        const char* source;
        const char* command;
        Kinds param;    // of its first parameter
        Kinds returns;
    };
    const Case cases[] = {
        {"a recursion of numbers", "to fib(n)\n  if n < 2\n    return n\n  end\n  return fib(n - 1) + fib(n - 2)\nend\nsay fib(30)\n",
         "fib", kArithmeticKinds, kArithmeticKinds},
        {"integers alone", "to twice(n)\n  return n * 2\nend\nsay twice(3)\nsay twice(4)\n", "twice", kIntKind,
         kArithmeticKinds},
        {"a text in one call, an integer in another",
         "to show(x)\n  return x\nend\nsay show(\"a\")\nsay show(1)\n", "show", kIntKind | kTextKind, kIntKind | kTextKind},
        {"falling off the end gives nothing", "to maybe(n)\n  if n > 1\n    return \"big\"\n  end\nend\nsay maybe(2)\n",
         "maybe", kIntKind, kTextKind | kNothingKind},
        {"what a list gives is anything", "to head(xs)\n  return xs[1]\nend\nsay head([1, 2])\n", "head", kListKind,
         kValues},
        {"mutual recursion settles", "to a(n)\n  return b(n)\nend\nto b(n)\n  if n < 1\n    return 0\n  end\n  return a(n - 1)\nend\nsay a(5)\n",
         "a", kArithmeticKinds, kIntKind},
        {"a command nobody calls gets nothing", "to unused(x)\n  return x\nend\nsay 1\n", "unused", 0, 0},
        {"a sum of a text", "to join(x)\n  return x + 1\nend\nsay join(\"a\")\n", "join", kTextKind,
         kArithmeticKinds | kTextKind},
    };
    for (const Case& c : cases) {
        const Program& p = program_of(c.source);
        const ProgramKinds whole = program_kinds(p, static_cast<uint32_t>(p.functions.size()));
        const uint32_t f = function_named(p, c.command);
        ASSERT_FALSE(whole.params[f].empty()) << c.what;
        EXPECT_EQ(whole.params[f][0], c.param) << c.what;
        EXPECT_EQ(whole.returns[f], c.returns) << c.what;
    }
}

TEST(Kinds, GlobalsHoldWhatAnyStoreGivesThem) {
    const Program& p = program_of("total = 0\nname = \"a\"\nto f()\n  name = [1]\nend\nf()\ntotal = total + 1.5\nsay total, name\n");
    const ProgramKinds whole = program_kinds(p, static_cast<uint32_t>(p.functions.size()));
    auto global = [&](std::string_view name) {
        for (uint32_t g = 0; g < p.globals.size(); ++g)
            if (p.globals[g] == name) return whole.globals[g];
        ADD_FAILURE() << name;
        return Kinds{0};
    };
    EXPECT_EQ(global("total"), kArithmeticKinds);
    EXPECT_EQ(global("name"), kTextKind | kListKind);
}

TEST(Kinds, TheRuntimeLibraryIsCalledWithAnything) {
    // The last function stands for one of the library's: its parameters and result are anything, and so
    // is what its calls and its stores give.
    const Program& p = program_of("g = 1\nto lib(x)\n  g = x\n  return x\nend\nsay lib(1)\n");
    const ProgramKinds whole = program_kinds(p, static_cast<uint32_t>(p.functions.size()) - 1);
    const uint32_t lib = function_named(p, "lib");
    EXPECT_EQ(whole.params[lib][0], kValues);
    EXPECT_EQ(whole.returns[lib], kValues);
    EXPECT_EQ(whole.globals[0], kValues);
}

TEST(Kinds, CountedLoopsAndWalksChangeTheirRegisters) {
    const Program& p = program_of(
        "to count(xs)\n  last = 0\n  for i from \"1\" to 3\n    last = i\n  end\n  item = 0\n  for each x in xs\n"
        "    item = x\n  end\n  return [last, item]\nend\nsay count([\"a\"])\n");
    const uint32_t f = function_named(p, "count");
    const FunctionKinds k = function_kinds(p, program_kinds(p, static_cast<uint32_t>(p.functions.size())), f);
    ASSERT_TRUE(k.known);
    const Operands check = operands_of(p.functions[f].code[first(p, f, Kind::ForCheck)]);
    const Operands step = operands_of(p.functions[f].code[first(p, f, Kind::ForStep)]);
    const uint32_t after_step = first(p, f, Kind::ForStep) + 1;
    // the start (a text) is made a number, the limit may become NaN on the last pass
    EXPECT_EQ(k.at(first(p, f, Kind::ForStep), step.a), kTextKind);
    EXPECT_EQ(k.at(after_step, step.a), kArithmeticKinds);
    EXPECT_EQ(k.at(first(p, f, Kind::ForCheck) + 1, check.b), kIntKind | kNumberKind);
    EXPECT_EQ(k.at(after_step, step.dst), kIntKind);
    // a walk's item is anything on the way into the loop body
    const uint32_t next = first(p, f, Kind::IterNext);
    const Operands walk = operands_of(p.functions[f].code[next]);
    EXPECT_EQ(k.at(next + 1, walk.dst), kValues);
}

}  // namespace
