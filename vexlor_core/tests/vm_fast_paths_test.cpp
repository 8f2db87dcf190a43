// The machine's fast paths against the general ones, through whole programs: operators on boundary
// numbers, lists indexed at and past their ends, in every form the machine runs them (top-level code
// with its fused global runs, locals inside a command, updates of a variable in place), must give
// what the general operations give; texts appended in place must leave every other holder of the
// text as it was; fields read at a remembered position must follow a table whose keys moved.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "boundary_numbers.h"
#include "messages/catalogue.h"
#include "program_run.h"
#include "runtime/access.h"
#include "runtime/ops.h"
#include "vm_test_support.h"

namespace vexlor {
namespace {

using namespace test;

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// A number as source text, and the value the program gets from it.
using Operand = NumberOperand;

std::vector<Operand> operands() {
    std::vector<Operand> out = boundary_integers();
    for (auto [s, x] : {std::pair{"0.5", 0.5}, std::pair{"(-2.5)", -2.5}, std::pair{"0.1", 0.1}, std::pair{"1000000.25", 1000000.25}}) {
        out.push_back({s, num(x)});
    }
    return out;
}

// What a program writes for the outcome: the value's line, or the failure's code and arguments.
std::string written(const SourceRun& ran) {
    if (!ran.outcome.error) return ran.output;
    std::string s = ran.output + std::string(message_def(ran.outcome.error->message).code) + " [";
    for (size_t i = 0; i < ran.outcome.error->args.size(); ++i) s += (i ? ", " : "") + ran.outcome.error->args[i];
    return s + "]";
}

std::string written(const BuiltinOutcome& o) {
    if (o.is_done()) return value_to_text(o.value(), Lang::En) + "\n";
    return shown(o.error());
}

struct OperatorForm {
    const char* what;
    const char* source;  // A and B stand for the operands, OP for the operator
    bool add_only;       // the form is written with += and adds
};

const OperatorForm kOperatorForms[] = {
    {"top level, said", "a = A\nb = B\nsay a OP b\n", false},
    {"top level, stored", "a = A\nb = B\nc = a OP b\nsay c\n", false},
    {"top level, a global updated from another", "a = A\nb = B\na = a OP b\nsay a\n", false},
    {"top level, a global updated from a constant", "a = A\na = a OP B\nsay a\n", false},
    {"top level, +=", "a = A\nb = B\na += b\nsay a\n", true},
    {"top level, += a constant", "a = A\na += B\nsay a\n", true},
    {"in a command", "to f(a, b)\n  c = a OP b\n  return c\nend\nsay f(A, B)\n", false},
    {"in a command, a local updated", "to f(a, b)\n  a = a OP b\n  return a\nend\nsay f(A, B)\n", false},
    {"in a command, +=", "to f(a, b)\n  a += b\n  return a\nend\nsay f(A, B)\n", true},
};

std::string replaced(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
    return s;
}

TEST(MachineOperators, EveryFormGivesTheGeneralAnswerOnBoundaryNumbers) {
    const std::pair<BinOp, const char*> ops[] = {{BinOp::Add, "+"}, {BinOp::Sub, "-"}, {BinOp::Mul, "*"},
                                                 {BinOp::Div, "/"}, {BinOp::Mod, "%"}, {BinOp::Lt, "<"},
                                                 {BinOp::Ge, ">="}, {BinOp::Eq, "=="}};
    const std::vector<Operand> values = operands();
    for (const OperatorForm& form : kOperatorForms) {
        for (auto [op, symbol] : ops) {
            if (form.add_only && op != BinOp::Add) continue;
            for (const Operand& a : values) {
                for (const Operand& b : values) {
                    std::string source = replaced(replaced(replaced(form.source, "OP", symbol), "A", a.source), "B", b.source);
                    SourceRun ran = run_source(source.c_str(), Lang::En);
                    EXPECT_EQ(written(ran), written(binary_op(op, a.value, b.value, Lang::En)))
                        << form.what << ": " << a.source << " " << symbol << " " << b.source;
                }
            }
        }
    }
}

TEST(MachineOperators, TheSmallestIntegerDividedByMinusOne) {
    // The one integer quotient that does not fit: the general path answers, the process goes on.
    for (const char* source : {"a = -9223372036854775807 - 1\nb = -1\nsay a / b\nsay a % b\n",
                               "to f(a, b)\n  return a / b\nend\nsay f(-9223372036854775807 - 1, -1)\nsay 0\n"}) {
        SourceRun ran = run_source(source, Lang::En);
        BuiltinOutcome div = binary_op(BinOp::Div, integer(kMin), integer(-1), Lang::En);
        ASSERT_TRUE(div.is_done()) << source;
        EXPECT_EQ(ran.output.substr(0, ran.output.find('\n') + 1), written(div)) << source;
        EXPECT_FALSE(ran.outcome.error.has_value()) << source;
    }
}

TEST(MachineIndexing, ListsReadAndWrittenAtEveryIndexAsTheGeneralPathDoes) {
    const char* reads[] = {"xs = [10, 20, 30]\ni = I\nsay xs[i]\n",
                           "to f(xs, i)\n  return xs[i]\nend\nsay f([10, 20, 30], I)\n"};
    const char* writes[] = {"xs = [10, 20, 30]\ni = I\nxs[i] = 9\nsay xs\n",
                            "to f(xs, i)\n  xs[i] = 9\n  return xs\nend\nsay f([10, 20, 30], I)\n"};
    std::vector<Operand> indices = operands();
    for (int64_t n : {3, 4, -3, -4}) indices.push_back({n < 0 ? "(" + std::to_string(n) + ")" : std::to_string(n), integer(n)});
    indices.push_back({"\"2\"", text("2")});
    for (const Operand& i : indices) {
        Value list_read = list({integer(10), integer(20), integer(30)});
        std::string read_expected = written(get_index_of(list_read, i.value, Lang::En));
        Value list_written = list({integer(10), integer(20), integer(30)});
        std::optional<BuiltinError> e = set_index_of(list_written, i.value, integer(9), Lang::En);
        std::string write_expected = e ? shown(*e) : value_to_text(list_written, Lang::En) + "\n";
        for (const char* form : reads) {
            EXPECT_EQ(written(run_source(replaced(form, "I", i.source).c_str(), Lang::En)), read_expected)
                << form << " with " << i.source;
        }
        for (const char* form : writes) {
            EXPECT_EQ(written(run_source(replaced(form, "I", i.source).c_str(), Lang::En)), write_expected)
                << form << " with " << i.source;
        }
    }
}

struct ProgramCase {
    const char* name;
    const char* source;
    const char* output;
};

void expect_runs(const ProgramCase& c) {
    SourceRun ran = run_source(c.source, Lang::En);
    EXPECT_EQ(written(ran), c.output) << c.name;
}

TEST(MachineTextAppend, AppendsInPlaceOnlyWhatNothingElseHolds) {
    // Texts grow in loops, as programs grow them, so that they are already the machine's own to grow
    // in place when something else comes to hold them.
    const ProgramCase cases[] = {
        {"unshared, top level", "x = \"a\"\nrepeat 3\n  x = x + \"b\"\nend\nsay x\n", "abbb\n"},
        {"shared with another global",
         "x = \"a\"\nrepeat 2\n  x += \"b\"\nend\ny = x\nrepeat 2\n  x = x + \"c\"\nend\n"
         "repeat 2\n  add \"d\" to x\nend\nsay x\nsay y\n",
         "abbccdd\nabb\n"},
        {"shared with a list item", "x = \"a\"\nrepeat 2\n  x += \"b\"\nend\nxs = [x]\nrepeat 2\n  x += \"c\"\nend\nsay x\nsay xs\n",
         "abbcc\n[abb]\n"},
        {"taken out of a list",
         "x = \"a\"\nrepeat 2\n  x += \"b\"\nend\nxs = [x]\nx = \"z\"\nx = xs[1]\nrepeat 2\n  x += \"c\"\nend\nsay x\nsay xs\n",
         "abbcc\n[abb]\n"},
        {"shared with a table field",
         "x = \"a\"\nrepeat 2\n  x += \"b\"\nend\nt = {k: x}\nrepeat 2\n  x = x + \"c\"\nend\nsay x\nsay t.k\n", "abbcc\nabb\n"},
        {"itself appended", "x = \"ab\"\nrepeat 3\n  x = x + x\nend\nx += x\nsay x\n",
         "abababababababababababababababab\n"},
        {"a number appended", "x = \"n\"\nrepeat 2\n  x = x + 1\n  x += 0.5\nend\nsay x\n", "n10.510.5\n"},
        {"a text added to a number", "x = 1\nx = x + \"a\"\nsay x\n", "1a\n"},
        {"the caller's text, in a command",
         "to f(s)\n  repeat 2\n    s = s + \"!\"\n  end\n  s += \"?\"\n  return s\nend\n"
         "g = \"h\"\nrepeat 2\n  g += \"i\"\nend\nsay f(g)\nsay g\n",
         "hii!!?\nhii\n"},
        {"a local that a global holds",
         "to f()\n  s = keep\n  repeat 2\n    s += \"x\"\n  end\n  return s\nend\n"
         "keep = \"k\"\nrepeat 2\n  keep += \"k\"\nend\nsay f()\nsay f()\nsay keep\n",
         "kkkxx\nkkkxx\nkkk\n"},
        {"a local shared inside a command",
         "to f()\n  s = \"a\"\n  repeat 2\n    s += \"b\"\n  end\n  t = s\n  repeat 2\n    s = s + \"c\"\n  end\n"
         "  add \"d\" to s\n  return [s, t]\nend\nsay f()\n",
         "[abbccd, abb]\n"},
        {"a text walked while it grows", "x = \"a\"\nrepeat 2\n  x += \"b\"\nend\nfor each c in x\n  x = x + c\nend\nsay x\n",
         "abbabb\n"},
        {"the empty text", "x = \"\"\nrepeat 2\n  x += \"\"\nend\ny = x\nrepeat 2\n  x = x + \"z\"\nend\nsay x\nsay y\nsay length of y\n",
         "zz\n\n0\n"},
    };
    for (const ProgramCase& c : cases) expect_runs(c);
}

TEST(MachineTextAppend, SumsOfAnyKindAppendInPlaceOnlyWhereNothingCanTell) {
    // Appends of expressions and longer sums, which grow x where it is at the Add itself: every other
    // holder keeps what it held, and whatever the sum reads (x itself, a command that reads or changes
    // the global) sees x as it was before the sum.
    const ProgramCase cases[] = {
        {"an expression, shared with another global",
         "x = \"a\"\nrepeat 2\n  x += \"b\" + \"\"\nend\ny = x\nrepeat 2\n  x += \"c\" + \"d\"\nend\nsay x\nsay y\n",
         "abbcdcd\nabb\n"},
        {"a longer sum", "x = \"a\"\nrepeat 2\n  x = x + \"b\" + \"c\"\nend\nsay x\n", "abcbc\n"},
        {"a longer sum that reads x again", "x = \"a\"\nrepeat 2\n  x = x + \"-\" + x\nend\nsay x\n", "a-a-a-a\n"},
        {"a command in the sum reads the global",
         "to f()\n  return length of x\nend\nx = \"ab\"\nrepeat 2\n  x = x + \"+\" + f()\nend\nsay x\n", "ab+2+4\n"},
        {"a command in the sum changes the global",
         "to g()\n  x += \"g\"\n  return \"r\"\nend\nx = \"a\"\nrepeat 2\n  x += g()\nend\nsay x\n", "arr\n"},
        {"a loop that reads the length", "x = \"\"\nwhile length of x < 6\n  x += \"a\" + \"b\"\nend\nsay x\n", "ababab\n"},
        {"a template of x itself", "x = \"a\"\nrepeat 2\n  y = x\n  x += \"{y}!\"\nend\nsay x\nsay y\n", "aa!aa!!\naa!\n"},
        {"a text walked while an expression grows it", "x = \"ab\"\nfor each c in x\n  x += c + \".\"\nend\nsay x\n",
         "aba.b.\n"},
        {"kept in a list on every turn, in a command",
         "to f()\n  s = \"\"\n  keep = []\n  for each w in [\"a\", \"b\"]\n    s += w + \",\"\n    add s to keep\n  end\n"
         "  return keep\nend\nsay f()\n",
         "[a,, a,b,]\n"},
        {"a longer sum in a command, with a copy kept",
         "to f()\n  s = \"a\"\n  repeat 2\n    s = s + \"b\" + \"c\"\n  end\n  t = s\n  s = s + \"d\" + s\n  return [s, t]\nend\nsay f()\n",
         "[abcbcdabcbc, abcbc]\n"},
        {"a number summed, then a text", "x = 1\nrepeat 2\n  x += 2 * 3\nend\nx = x + \"z\" + 1\nsay x\n", "13z1\n"},
        {"a list added to", "x = [1]\nrepeat 2\n  x += 1 + 1\nend\nsay x\n", "[1, 2, 2]\n"},
    };
    for (const ProgramCase& c : cases) expect_runs(c);
}

TEST(MachineFields, ARememberedPositionFollowsTablesWhoseKeysMoved) {
    const ProgramCase cases[] = {
        {"a key removed before the remembered one",
         "t = {a: 1, b: 2, c: 3}\nrepeat 2\n  say t.c\n  t.c = t.c + 10\n  remove \"a\" from t\nend\nsay t\n",
         "3\n13\n{b: 2, c: 23}\n"},
        {"tables of different shapes through one instruction",
         "rows = [{x: 1, y: 2}, {y: 3, x: 4}, {z: 0, x: 5}, {y: 6}]\nfor each r in rows\n  say r.y\nend\n",
         "2\n3\nE0310 [a table, y]"},
        {"a key added where the remembered one was",
         "t = {a: 1, b: 2}\nrepeat 3\n  say t.b\n  remove \"b\" from t\n  t.z = 0\n  t.b = 7\nend\n",
         "2\n7\n7\n"},
        {"writes to tables of different shapes, in a command",
         "to set(r)\n  r.v = r.w + 1\nend\nrows = [{v: 1, w: 1}, {w: 2, v: 0}, {w: 3}]\nfor each r in rows\n  set(r)\nend\n"
         "say rows\n",
         "[{v: 2, w: 1}, {w: 2, v: 3}, {w: 3, v: 4}]\n"},
        {"a field of a value that is no table", "rows = [{n: 1}, [1, 2]]\nfor each r in rows\n  say r.n\nend\n",
         "1\nE0310 [a list, n]"},
    };
    for (const ProgramCase& c : cases) expect_runs(c);
}

// The instructions that share the general handler must never reach a field's fast path, whatever
// their first operand holds: a table first in a list, a table, a table in a text, a table negated.
TEST(MachineFields, RemovedKeysAreGoneWhereverTheTableIsRead) {
    // A removed key leaves a gap that closes when the table is read in order: fields read at a
    // remembered position, lookups, the size, walks, displays and comparisons never see it.
    const ProgramCase cases[] = {
        {"a field read in a loop, then removed",
         "t = {a: 1, b: 2, c: 3}\nrepeat 2\n  say t.b\nend\nremove \"b\" from t\nsay t\nsay length of t\n"
         "say t contains \"b\"\nt.b = 9\nsay t\n",
         "2\n2\n{a: 1, c: 3}\n2\nno\n{a: 1, c: 3, b: 9}\n"},
        {"a remembered field removed between two reads",
         "t = {a: 1, b: 2}\nfor k from 1 to 3\n  if k == 2\n    remove \"b\" from t\n  end\n  say t.b\nend\n",
         "2\nE0310 [a table, b]"},
        {"every other key of a large table, then every key while walking it",
         "t = {}\nfor i from 1 to 20\n  t[\"k{i}\"] = i\nend\nfor i from 2 to 20\n  remove \"k{i}\" from t\n"
         "  remove \"k{i + 1}\" from t\n  t[\"k{i + 1}\"] = i + 1\nend\nsay t\nsay t.k1 + t.k21\nfor each k in t\n"
         "  remove k from t\nend\nsay t\nsay length of t\nsay keys of t\n",
         "{k1: 1, k21: 21}\n22\n{}\n0\n[]\n"},
        {"one of tables made alike",
         "rows = []\nrepeat 3\n  add {name: \"x\", age: 1} to rows\nend\nremove \"age\" from rows[1]\nsay rows\n"
         "add {name: \"x\", age: 1} to rows\nsay rows[4]\n",
         "[{name: x}, {name: x, age: 1}, {name: x, age: 1}]\n{name: x, age: 1}\n"},
        {"compared, and what remove gives",
         "a = {x: 1, y: 2, z: 3}\nremove \"y\" from a\nsay a == {x: 1, z: 3}\nsay remove \"q\" from a\n"
         "say remove \"x\" from a\nsay a\nsay values of a\n",
         "yes\nnothing\n1\n{z: 3}\n[3]\n"},
        {"the empty key beside gaps",
         "t = {}\nfor i from 1 to 12\n  t[\"{i}\"] = i\nend\nt[\"\"] = 0\nremove \"5\" from t\nsay t contains \"\"\n"
         "say t[\"\"]\nremove \"\" from t\nsay t contains \"\"\nsay length of t\n",
         "yes\n0\nno\n11\n"},
    };
    for (const ProgramCase& c : cases) expect_runs(c);
}

TEST(MachineFields, OtherInstructionsOnTablesTakeTheirOwnWay) {
    const ProgramCase cases[] = {
        {"a list whose first item is a table", "t = {n: 1}\nrows = [t, {n: 2}]\nsay rows\n", "[{n: 1}, {n: 2}]\n"},
        {"a table whose first value is a table", "t = {n: 1}\nu = {k: t, m: 2}\nsay u.k.n\nsay u\n",
         "1\n{k: {n: 1}, m: 2}\n"},
        {"a table in a text", "t = {n: 1}\nsay \"{t}!\"\n", "{n: 1}!\n"},
        {"a table negated", "t = {n: 1}\nsay not t\n", "no\n"},
        {"in a command", "to f(t)\n  return [t, not t, \"{t}\"]\nend\nsay f({n: 1})\n", "[{n: 1}, no, {n: 1}]\n"},
    };
    for (const ProgramCase& c : cases) expect_runs(c);
}

}  // namespace
}  // namespace vexlor
