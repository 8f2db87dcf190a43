// The inline paths of generated code against the general operations, through whole programs built
// natively and run under wine: every operator on every pair of boundary numbers (the ends of the
// integers, 2^53 and around it, NaN, the infinities, the largest float) in every form a program writes
// it (top-level code on globals, locals in a command, updates in place, results that decide a branch,
// values that only ever hold integers in a loop) gives what the language core's operators give. Each
// form's program ends with one operation that fails, whose report must be the one `vexlor run` writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "big_stack.h"
#include "boundary_numbers.h"
#include "native_test_util.h"
#include "runtime/ops.h"
#include "tool_run.h"
#include "value/compare.h"
#include "value/display.h"

using namespace vexlor;

namespace {

// A number as source text, and the value the program gets from it.
using Operand = test::NumberOperand;

std::vector<Operand> operands() {
    std::vector<Operand> out = test::boundary_integers();
    for (auto [s, x] : {std::pair{"0.5", 0.5}, std::pair{"(-2.5)", -2.5}, std::pair{"0.1", 0.1}})
        out.push_back({s, Value::number(x)});
    // the largest powers of ten, NaN and an infinity come from powers, as the program makes them
    for (auto [s, base, exponent] : {std::tuple{"(10.0 ^ 308)", 10.0, 308.0}, std::tuple{"((-8) ^ 0.5)", -8.0, 0.5},
                                     std::tuple{"(0 ^ -1)", 0.0, -1.0}})
        out.push_back({s, binary_op(BinOp::Pow, Value::number(base), Value::number(exponent), Lang::En).value()});
    return out;
}

struct Op {
    BinOp op;
    const char* symbol;
};
const Op kOps[] = {{BinOp::Add, "+"}, {BinOp::Sub, "-"}, {BinOp::Mul, "*"}, {BinOp::Div, "/"},
                   {BinOp::Mod, "%"}, {BinOp::Lt, "<"},  {BinOp::Gt, ">"},  {BinOp::Le, "<="},
                   {BinOp::Ge, ">="}, {BinOp::Eq, "=="}, {BinOp::Ne, "!="}};

bool is_comparison(BinOp op) { return op >= BinOp::Eq && op <= BinOp::Ge; }

// A form: the lines that define what the cases call (once per operator; F names the command, OP the
// operator), and the lines of one case (A, B the operands).
struct Form {
    const char* what;
    const char* definition;
    const char* use;
    bool add_only;         // written with +=, so only for +
    bool comparisons_only; // the operation decides a branch
    bool chained = false;         // arithmetic alone, its result taken 1 from (the kinds it can have)
    bool integers_apart = false;  // one command for integer operands alone, so they are known as integers there
    bool divisors = false;        // / and % alone, by constants of every kind of divisor
    bool compound = false;        // written OP= (+, -, *, / alone)
    bool added = false;           // what the form gives is a + (b OP 7)
};

const Form kForms[] = {
    {"top level, said", "", "a = A\nb = B\nsay a OP b\n", false, false},
    {"top level, stored", "", "a = A\nb = B\nc = a OP b\nsay c\n", false, false},
    {"top level, a global updated from a constant", "", "a = A\na = a OP B\nsay a\n", false, false},
    {"top level, += a global", "", "a = A\nb = B\na += b\nsay a\n", true, false},
    {"in a command", "to F(a, b)\n  c = a OP b\n  return c\nend\n", "say F(A, B)\n", false, false},
    {"in a command, a local updated", "to F(a, b)\n  a = a OP b\n  return a\nend\n", "say F(A, B)\n", false, false},
    {"in a command, +=", "to F(a, b)\n  a += b\n  return a\nend\n", "say F(A, B)\n", true, false},
    {"in a command, a constant operand", "to F(a)\n  return a OP B\nend\n", "say F(A)\n", false, false},
    {"deciding a branch", "to F(a, b)\n  if a OP b\n    return yes\n  end\n  return no\nend\n", "say F(A, B)\n", false,
     true},
    {"deciding a branch on a constant", "to F(a)\n  if a OP B\n    return yes\n  end\n  return no\nend\n", "say F(A)\n",
     false, true},
    {"in a command given integers alone (apart from the others)", "to F(a, b)\n  c = a OP b\n  return c\nend\n",
     "say F(A, B)\n", false, false, false, true},
    {"deciding a branch, given integers alone", "to F(a, b)\n  if a OP b\n    return yes\n  end\n  return no\nend\n",
     "say F(A, B)\n", false, true, false, true},
    {"a constant divisor in a command", "to F(a)\n  return a OP B\nend\n", "say F(A)\n", false, false, false, false,
     true},
    {"a constant divisor at the top level", "", "a = A\nsay a OP B\n", false, false, false, false, true},
    {"in a command, OP=", "to F(a, b)\n  a OP= b\n  return a\nend\n", "say F(A, B)\n", false, false, false, false,
     false, true},
    {"top level, OP= a global", "", "a = A\nb = B\na OP= b\nsay a\n", false, false, false, false, false, true},
    {"in a command, adding what an operator makes", "to F(a, b)\n  a += b OP 7\n  return a\nend\n", "say F(A, B)\n",
     false, false, false, false, false, false, true},
    {"top level, adding what an operator makes", "", "a = A\nb = B\na += b OP 7\nsay a\n", false, false, false, false,
     false, false, true},
    {"a result taken further", "to F(a, b)\n  c = a OP b\n  d = c - 1\n  return d\nend\n", "say F(A, B)\n", false,
     false, true},
    {"a result taken further, given integers alone", "to F(a, b)\n  c = a OP b\n  d = c - 1\n  return d\nend\n",
     "say F(A, B)\n", false, false, true, true},
    {"deciding a loop",
     "to F(a, b)\n  n = 0\n  while a OP b\n    n = n + 1\n    a = b\n    if n > 1\n      return yes\n    end\n  end\n"
     "  return n > 0\nend\n",
     "say F(A, B)\n", false, true},
    // counters that only ever hold integers, beside the operands
    {"in a counted loop",
     "to F(a, b)\n  c = 0\n  for i from 1 to 2\n    c = a OP b\n  end\n  k = 0\n  repeat 3\n    k = k + 1\n  end\n"
     "  return c\nend\n",
     "say F(A, B)\n", false, false},
};

std::string replaced(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
    return s;
}

// What the general operation gives as the line the program writes; nothing when it fails.
std::optional<std::string> expected_line(BinOp op, const Value& a, const Value& b, bool as_branch, bool chained,
                                         bool added) {
    BuiltinOutcome o = added ? binary_op(op, b, Value::integer(7), Lang::En) : binary_op(op, a, b, Lang::En);
    if (o.is_done() && added) o = binary_op(BinOp::Add, a, o.value(), Lang::En);
    if (o.is_done() && chained) o = binary_op(BinOp::Sub, o.value(), Value::integer(1), Lang::En);
    if (!o.is_done()) return std::nullopt;
    if (as_branch) return std::string(value_is_truthy(o.value()) ? "yes" : "no") + "\n";
    return value_to_text(o.value(), Lang::En) + "\n";
}

std::map<std::string, std::string> wine_env() {
    const char* prefix = std::getenv("WINEPREFIX");
    return {{"WINEPREFIX", prefix ? prefix : VEXLOR_WINE_PREFIX}, {"WINEDEBUG", "-all"}};
}

TEST(NativeFastPaths, EveryFormGivesTheGeneralAnswerOnBoundaryNumbers) {
    const std::vector<Operand> all = operands();
    // Every form but the first of each way (top level, a command, a branch) takes the edges alone: the
    // ends of the integers, zero and its neighbours, past 2^53, a fraction, the largest powers of ten, NaN
    // and an infinity.
    std::vector<Operand> edges;
    for (const Operand& x : all)
        for (const char* s : {"(-9223372036854775807 - 1)", "(-1)", "0", "2", "9007199254740993", "9223372036854775807",
                              "0.5", "(10.0 ^ 308)", "((-8) ^ 0.5)", "(0 ^ -1)"})
            if (x.source == s) edges.push_back(x);
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "native_fast_paths";
    std::filesystem::create_directories(dir);
    size_t form_index = 0;
    // Divisors: zero, one, small ones, a power of two, a prime of seven digits, the largest of 32 bits, and
    // negative ones (which divide the general way).
    std::vector<Operand> divisors;
    for (int64_t d : {int64_t{0}, int64_t{1}, int64_t{2}, int64_t{3}, int64_t{7}, int64_t{10}, int64_t{1024}, int64_t{1000003},
                      int64_t{2147483647}, int64_t{-3}, int64_t{-7}})
        divisors.push_back({d < 0 ? "(" + std::to_string(d) + ")" : std::to_string(d), Value::integer(d)});
    for (const Form& form : kForms) {
        const std::string what = form.what;
        const std::vector<Operand>& values =
            what == "top level, said" || what == "in a command" || what == "deciding a branch" || form.divisors ? all
                                                                                                                : edges;
        const std::vector<Operand>& rights = form.divisors ? divisors : values;
        std::string definitions, uses, want;
        std::vector<std::vector<std::string>> failing;  // cases whose operation fails, by operator
        // A form whose command holds the right operand has a command for each.
        const bool per_right = std::string(form.definition).find('B') != std::string::npos;
        for (size_t o = 0; o < std::size(kOps); ++o) {
            const Op& op = kOps[o];
            if ((form.add_only && op.op != BinOp::Add) || (form.comparisons_only && !is_comparison(op.op)) ||
                (form.chained && is_comparison(op.op)) || (form.divisors && op.op != BinOp::Div && op.op != BinOp::Mod) ||
                (form.compound && op.op > BinOp::Div))
                continue;
            failing.emplace_back();
            if (form.integers_apart)
                for (const char* part : {"i", "x"})
                    definitions += replaced(replaced(form.definition, "F", "f" + std::to_string(o) + part), "OP", op.symbol);
            for (size_t j = 0; j < rights.size(); ++j) {
                const Operand& b = rights[j];
                std::string name = "f" + std::to_string(o) + (per_right ? "_" + std::to_string(j) : "");
                if (*form.definition && !form.integers_apart && (per_right || j == 0))
                    definitions += replaced(replaced(replaced(form.definition, "F", name), "OP", op.symbol), "B", b.source);
                for (const Operand& a : values) {
                    if (form.integers_apart)
                        name = "f" + std::to_string(o) +
                               (a.value.kind() == ValueKind::Int && b.value.kind() == ValueKind::Int ? "i" : "x");
                    const std::string use = replaced(
                        replaced(replaced(replaced(form.use, "F", name), "OP", op.symbol), "A", a.source), "B", b.source);
                    const std::optional<std::string> line = expected_line(op.op, a.value, b.value, form.comparisons_only, form.chained,
                                                                                  form.added);
                    if (line) {
                        uses += use;
                        want += *line;
                    } else {
                        failing.back().push_back(use);
                    }
                }
            }
        }
        std::string source = definitions + uses;
        // One failing operation at the end, of another operator from form to form.
        std::erase_if(failing, [](const std::vector<std::string>& cases) { return cases.empty(); });
        ASSERT_FALSE(failing.empty()) << form.what;
        const std::vector<std::string>& last = failing[form_index % failing.size()];
        source += last[(form_index++ * 7) % last.size()];

        const std::string stem = (dir / ("form" + std::to_string(form_index))).string();
        native::testing_util::write_bytes(stem + ".vx", source);
        test::on_big_stack([&] { native::testing_util::build_exe(source, stem + ".exe"); });
        ToolResult exe = run_tool({VEXLOR_WINE64, stem + ".exe"}, wine_env(), "", 300);
        ToolResult vm = run_tool({VEXLOR_BINARY, "run", stem + ".vx", "--lang", "en"});
        ASSERT_FALSE(exe.timed_out) << form.what;
        EXPECT_EQ(vm.out, want) << form.what << ": the machine itself";
        // the first line that differs, with its case
        size_t line = 0, at = 0;
        while (at < want.size() && at < exe.out.size() && want[at] == exe.out[at]) line += want[at++] == '\n';
        EXPECT_EQ(exe.out, want) << form.what << ": line " << line + 1 << " differs";
        EXPECT_EQ(exe.err, vm.err) << form.what;
        EXPECT_EQ(exe.status, 1) << form.what;
    }
}

}  // namespace
