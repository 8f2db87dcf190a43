/*
 * Tests the compiler that turns statement trees into register bytecode. The trees are built by
 * hand with small helpers, or parsed from English and Japanese source. Every compilation goes
 * through `compile`, which also validates the result and compiles a second time to check that both
 * programs are equal. Tests then compare whole listings, the constant-pool line, single
 * instructions, spans or name tables, or run the program against `OutputHost` and compare what it
 * printed. The deep-tree tests run the compiler on a large or a small stack through the `test`
 * helpers, so the nesting bound or the stack check is what stops it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "big_stack.h"
#include "check/check.h"
#include "compile/bytecode.h"
#include "compile/compiler.h"
#include "compile/validate.h"
#include "host.h"
#include "messages/catalogue.h"
#include "parser/blocks.h"
#include "parser/program.h"
#include "parser/tree.h"
#include "value/value.h"
#include "vm/vm.h"

namespace vexlor {
namespace {

// ---- building trees by hand ----

Span at(uint64_t line, uint64_t from, uint64_t to) { return Span{line, from, to}; }
// Default span for hand-built nodes; the span tests pass their own spans instead.
const Span kS = at(1, 1, 2);

// The span is optional so that span tests can mark single literals and see which instructions
// carry them.
Expr int_(int64_t v, Span s = kS) { return Expr(IntExpr{v}, s); }
Expr float_(double v) { return Expr(FloatExpr{v}, kS); }
// A template with the quoted raw form and exactly one literal segment; a template with no embedded
// parts goes into the pool as one text.
Expr text(std::string t, Span s = kS) {
    TemplateExpr e;
    e.raw = "\"" + t + "\"";
    e.segments.emplace_back(std::in_place_index<0>, LiteralSegment{std::move(t)});
    return Expr(std::move(e), s);
}
// Several literal segments whose raw text is their plain concatenation; ConstantPoolSharing
// expects {"ab", "c"} to pool as the same entry as text("abc").
Expr literal_pieces(std::vector<std::string> pieces) {
    TemplateExpr e;
    for (auto& piece : pieces) {
        e.raw += piece;
        e.segments.emplace_back(std::in_place_index<0>, LiteralSegment{std::move(piece)});
    }
    return Expr(std::move(e), kS);
}
// A bare name; by the tests below it compiles to a local, a global, a bare builtin, a call to a
// command, or LoadNone when nothing by that name exists.
Expr name(std::string n, Span s = kS) { return Expr(NameExpr{std::move(n)}, s); }
Expr bin(InfixOp op, Expr l, Expr r, Span s = kS) { return Expr(BinaryExpr{op, Box<Expr>(std::move(l)), Box<Expr>(std::move(r))}, s); }
Expr not_(Expr e) { return Expr(UnaryExpr{UnaryOp::Not, Box<Expr>(std::move(e))}, kS); }
// The property name enters the constant pool as a text and shares an entry with an equal text
// literal.
Expr prop(Expr obj, std::string p) { return Expr(PropExpr{Box<Expr>(std::move(obj)), std::move(p), 0, 0}, kS); }
Expr call(std::string n, std::vector<Expr> args) { return Expr(CallExpr{std::move(n), std::move(args)}, kS); }
// `slots` are the builtin's positional slots, where nullopt leaves one unwritten; `rest` are
// further values after them. ArgumentRegisters shows how each shape sets start and count.
Expr builtin(Builtin b, std::vector<std::optional<Expr>> slots, std::vector<Expr> rest = {}) {
    return Expr(BuiltinCallExpr{b, std::move(slots), std::move(rest)}, kS);
}
Stmt stmt(StmtKind k, Span s = kS) { return Stmt{std::move(k), s}; }
Stmt expr_stmt(Expr e) { return stmt(ExprStmt{std::move(e)}); }
// Say takes its one value in the first slot.
Stmt say(Expr e) { return expr_stmt(builtin(Builtin::Say, {std::move(e)})); }
Stmt assign(std::string n, Expr v) { return stmt(AssignStmt{NameTarget{std::move(n), kS}, std::move(v)}); }
// Always an Add update, that is obj.p += v.
Stmt update_prop(Expr obj, std::string p, Expr v) {
    return stmt(UpdateStmt{PropTarget{std::move(obj), std::move(p)}, std::move(v), InfixOp::Add});
}
// The statement's span goes onto the loop's step instructions, while the count's own span goes
// onto the count test (see SpansOfInstructions).
Stmt repeat(Expr count, std::vector<Stmt> body, Span s = kS) { return stmt(RepeatStmt{std::move(count), std::move(body)}, s); }
Stmt for_range(std::string v, Expr from, Expr to, std::vector<Stmt> body) {
    return stmt(ForRangeStmt{std::move(v), kS, std::move(from), std::move(to), std::move(body)});
}
Stmt for_each(std::string v, Expr in, std::vector<Stmt> body) {
    return stmt(ForEachStmt{std::move(v), kS, std::move(in), std::move(body)});
}
Stmt while_(Expr cond, std::vector<Stmt> body) { return stmt(WhileStmt{std::move(cond), std::move(body)}); }
Stmt forever(std::vector<Stmt> body) { return stmt(ForeverStmt{std::move(body)}); }
// Every parameter gets the default span; the compiler keeps repeated names as given.
Stmt function(std::string n, std::vector<std::string> params, std::vector<Stmt> body) {
    std::vector<SpannedName> ps;
    for (auto& p : params) ps.push_back(SpannedName{std::move(p), kS});
    return stmt(FunctionStmt{std::move(n), std::move(ps), std::move(body)});
}
Stmt ret(std::optional<Expr> v = std::nullopt) { return stmt(ReturnStmt{std::move(v)}); }
Stmt brk() { return stmt(BreakStmt{}); }
Stmt cont() { return stmt(ContinueStmt{}); }

// Moves each argument into the vector in argument order; an empty call gives an empty body.
template <class... S>
std::vector<Stmt> block(S... s) {
    std::vector<Stmt> out;
    (out.push_back(std::move(s)), ...);
    return out;
}

// ---- reading programs ----

std::string constant_text(const Constant& c) {
    std::ostringstream out;
    if (const auto* i = std::get_if<0>(&c)) out << "Int " << *i;
    if (const auto* f = std::get_if<1>(&c)) out << "Float " << *f;
    if (const auto* t = std::get_if<2>(&c)) out << "Text \"" << *t << "\"";
    return out.str();
}

// The whole program as text: the pool, the globals, then each function with its named registers,
// declared parameters, register count and instructions.
std::string listing(const Program& p) {
    std::ostringstream out;
    out << "constants:";
    for (const Constant& c : p.constants) out << " [" << constant_text(c) << "]";
    out << "\nglobals:";
    for (const std::string& g : p.globals) out << " " << g;
    out << "\n";
    // Functions print in pool order: main first at index 0, then commands.
    for (const FunctionProto& f : p.functions) {
        out << "function " << f.name << " (";
        // `params` names every named register, parameters first and then locals, so "f (a, b, c)
        // params 2" means c is the local in register 2; a repeated parameter shows as an empty
        // name.
        for (size_t i = 0; i < f.params.size(); ++i) out << (i ? ", " : "") << f.params[i];
        out << ") params " << f.param_count << " registers " << f.register_count << "\n";
        for (size_t i = 0; i < f.code.size(); ++i) out << "  " << i << " " << fmt_instr(f.code[i]) << "\n";
    }
    return out.str();
}

// Compiles with the checker's own name table, and holds every result to the bytecode's invariants.
Program compile(const std::vector<Stmt>& stmts) {
    NameTable names = build_name_table(stmts);
    Program program = compile_program(stmts, names);
    // A validation failure prints the fault and the full listing, so the broken instruction can be
    // found.
    auto valid = validate_program(program);
    EXPECT_TRUE(valid.ok()) << (valid.ok() ? "" : describe_fault(program, valid.error())) << "\n" << listing(program);
    // Compiling the same tree again must give an equal Program, which makes determinism part of
    // every case that goes through here.
    EXPECT_EQ(program, compile_program(stmts, names)) << "compiling twice differs";
    return program;
}

// Most listing tests compare this text, so a change in register numbering or pool order shows up
// as a whole-text difference.
std::string compiled(const std::vector<Stmt>& stmts) { return listing(compile(stmts)); }

// ---- whole listings ----

struct ListingCase {
    const char* what;
    std::vector<Stmt> program;
    const char* expected;
};

// Each case fixes register allocation, pool order and jump targets exactly.
TEST(Compiler, Listings) {
    std::vector<ListingCase> cases;
    // Even an empty program has main with one register and a final Return.
    cases.push_back({"empty program", block(),
                     "constants:\nglobals:\n"
                     "function main () params 0 registers 1\n"
                     "  0 Return { src: None }\n"});
    cases.push_back({"one assignment at the top level", block(assign("x", int_(1))),
                     "constants: [Int 1]\nglobals: x\n"
                     "function main () params 0 registers 1\n"
                     "  0 LoadConst { dst: 0, k: 0 }\n"
                     "  1 StoreGlobal { g: 0, src: 0 }\n"
                     "  2 Return { src: None }\n"});
    // Count 3 goes to r1 and ToCount puts the limit in r0. The counter r2 starts at Int 0 and the
    // step r3 is Int 1. r4 = r2 < r0, and JumpIfNot leaves to 8; otherwise the counter is stepped
    // and control jumps back to the test at 4. That makes five registers, r0 to r4.
    cases.push_back({"counted loop with an empty body", block(repeat(int_(3), block())),
                     "constants: [Int 3] [Int 0] [Int 1]\nglobals:\n"
                     "function main () params 0 registers 5\n"
                     "  0 LoadConst { dst: 1, k: 0 }\n"
                     "  1 ToCount { dst: 0, src: 1 }\n"
                     "  2 LoadConst { dst: 2, k: 1 }\n"
                     "  3 LoadConst { dst: 3, k: 2 }\n"
                     "  4 Binary { op: Lt, dst: 4, a: 2, b: 0 }\n"
                     "  5 JumpIfNot { cond: 4, target: 8 }\n"
                     "  6 Binary { op: Add, dst: 2, a: 2, b: 3 }\n"
                     "  7 Jump { target: 4 }\n"
                     "  8 Return { src: None }\n"});
    // Body temporaries start after the loop's r0 to r4. Say's result goes to r5 and its argument
    // to r6. The assignment then reuses r5 and the pool's Int 1 (k 2), because temporaries are
    // freed after each statement, so seven registers suffice.
    cases.push_back({"counted loop whose body says a text; 1 is shared with the loop's step",
                     block(repeat(int_(3), block(say(text("hi")), assign("n", int_(1))))),
                     "constants: [Int 3] [Int 0] [Int 1] [Text \"hi\"]\nglobals: n\n"
                     "function main () params 0 registers 7\n"
                     "  0 LoadConst { dst: 1, k: 0 }\n"
                     "  1 ToCount { dst: 0, src: 1 }\n"
                     "  2 LoadConst { dst: 2, k: 1 }\n"
                     "  3 LoadConst { dst: 3, k: 2 }\n"
                     "  4 Binary { op: Lt, dst: 4, a: 2, b: 0 }\n"
                     "  5 JumpIfNot { cond: 4, target: 12 }\n"
                     "  6 LoadConst { dst: 6, k: 3 }\n"
                     "  7 CallBuiltin { dst: 5, builtin: Say, start: 6, count: 1 }\n"
                     "  8 LoadConst { dst: 5, k: 2 }\n"
                     "  9 StoreGlobal { g: 0, src: 5 }\n"
                     "  10 Binary { op: Add, dst: 2, a: 2, b: 3 }\n"
                     "  11 Jump { target: 4 }\n"
                     "  12 Return { src: None }\n"});
    // `from` in r0 is itself the loop variable and `to` is in r1. ForStep puts the step in r2 from
    // those two, and ForCheck tests r0 against r1 with that step. Each pass copies r0 into the
    // global i before the body, so the body reads i from the global.
    cases.push_back({"for-range loop with a body",
                     block(for_range("i", int_(1), int_(10), block(say(name("i"))))),
                     "constants: [Int 1] [Int 10]\nglobals: i\n"
                     "function main () params 0 registers 6\n"
                     "  0 LoadConst { dst: 0, k: 0 }\n"
                     "  1 LoadConst { dst: 1, k: 1 }\n"
                     "  2 ForStep { dst: 2, from: 0, to: 1 }\n"
                     "  3 ForCheck { dst: 3, var: 0, to: 1, step: 2 }\n"
                     "  4 JumpIfNot { cond: 3, target: 10 }\n"
                     "  5 StoreGlobal { g: 0, src: 0 }\n"
                     "  6 LoadGlobal { dst: 5, g: 0 }\n"
                     "  7 CallBuiltin { dst: 4, builtin: Say, start: 5, count: 1 }\n"
                     "  8 Binary { op: Add, dst: 0, a: 0, b: 2 }\n"
                     "  9 Jump { target: 3 }\n"
                     "  10 Return { src: None }\n"});
    // c = a + b goes straight into c's register; c = a and c is built in a temporary first, so that
    // the right operand still reads the old c.
    cases.push_back({"command with parameters, a local, and, and a return value",
                     block(function("f", {"a", "b"},
                                    block(assign("c", bin(InfixOp::Add, name("a"), name("b"))),
                                          assign("c", bin(InfixOp::And, name("a"), name("c"))),
                                          ret(name("c")))),
                           assign("x", call("f", {int_(1), int_(2)}))),
                     "constants: [Int 1] [Int 2]\nglobals: x\n"
                     "function main () params 0 registers 3\n"
                     "  0 LoadConst { dst: 1, k: 0 }\n"
                     "  1 LoadConst { dst: 2, k: 1 }\n"
                     "  2 Call { dst: 0, func: 1, start: 1, count: 2 }\n"
                     "  3 StoreGlobal { g: 0, src: 0 }\n"
                     "  4 Return { src: None }\n"
                     "function f (a, b, c) params 2 registers 4\n"
                     "  0 Binary { op: Add, dst: 2, a: 0, b: 1 }\n"
                     "  1 Unary { op: Truthy, dst: 3, src: 0 }\n"
                     "  2 JumpIfNot { cond: 3, target: 4 }\n"
                     "  3 Unary { op: Truthy, dst: 3, src: 2 }\n"
                     "  4 Move { dst: 2, src: 3 }\n"
                     "  5 Return { src: Some(2) }\n"
                     "  6 Return { src: None }\n"});
    // y names nothing, so it loads None. Its truth goes into r0, and JumpIf skips the right side
    // when it holds. Otherwise not y is computed in r2 and its truth overwrites r0, so both paths
    // leave the result in r0 for the store.
    cases.push_back({"or jumps when the left side holds",
                     block(assign("x", bin(InfixOp::Or, name("y"), not_(name("y"))))),
                     "constants:\nglobals: x\n"
                     "function main () params 0 registers 4\n"
                     "  0 LoadNone { dst: 1 }\n"
                     "  1 Unary { op: Truthy, dst: 0, src: 1 }\n"
                     "  2 JumpIf { cond: 0, target: 6 }\n"
                     "  3 LoadNone { dst: 3 }\n"
                     "  4 Unary { op: Not, dst: 2, src: 3 }\n"
                     "  5 Unary { op: Truthy, dst: 0, src: 2 }\n"
                     "  6 StoreGlobal { g: 0, src: 0 }\n"
                     "  7 Return { src: None }\n"});
    // The unknown conditions load None. Each JumpIfNot goes to the next branch's test; each taken
    // branch, including the empty one at 7, jumps to 10 past the else body.
    cases.push_back({"if, else-if and else; every branch ends with its jump",
                     block(stmt(IfStmt{{IfBranch{name("a"), block(say(int_(1)))}, IfBranch{name("b"), block()}},
                                       block(say(int_(2)))})),
                     "constants: [Int 1] [Int 2]\nglobals:\n"
                     "function main () params 0 registers 4\n"
                     "  0 LoadNone { dst: 0 }\n"
                     "  1 JumpIfNot { cond: 0, target: 5 }\n"
                     "  2 LoadConst { dst: 2, k: 0 }\n"
                     "  3 CallBuiltin { dst: 1, builtin: Say, start: 2, count: 1 }\n"
                     "  4 Jump { target: 10 }\n"
                     "  5 LoadNone { dst: 1 }\n"
                     "  6 JumpIfNot { cond: 1, target: 8 }\n"
                     "  7 Jump { target: 10 }\n"
                     "  8 LoadConst { dst: 3, k: 1 }\n"
                     "  9 CallBuiltin { dst: 2, builtin: Say, start: 3, count: 1 }\n"
                     "  10 Return { src: None }\n"});
    // The whole listing must match; `what` names the failing case.
    for (const auto& c : cases) EXPECT_EQ(compiled(c.program), c.expected) << c.what;
}

// The code of one function as Debug texts, one per line.
std::string code_of(const Program& p, size_t function) {
    std::string out;
    for (const Instr& i : p.functions.at(function).code) out += fmt_instr(i) + "\n";
    return out;
}

// Only the first listing line is compared, so each case pins what goes into the pool and in what
// order.
TEST(Compiler, ConstantPoolSharing) {
    struct Case {
        const char* what;
        std::vector<Stmt> program;
        const char* constants;
    };
    std::vector<Case> cases;
    // Texts are interned: one entry serves both literals and the property name.
    cases.push_back({"a text twice, and as a property name", block(say(text("a")), say(text("a")), say(prop(name("t"), "a"))),
                     "constants: [Text \"a\"]"});
    // Float literals are never shared, even when equal.
    cases.push_back({"equal number literals stay apart", block(say(float_(1.5)), say(float_(1.5))),
                     "constants: [Float 1.5] [Float 1.5]"});
    // Integers are shared: the loop's start 0 reuses the count's Int 0 and its step 1 reuses the
    // literal Int 1, so the pool has two entries.
    cases.push_back({"the loop's 0 and 1 are the literals' 0 and 1", block(say(int_(1)), repeat(int_(0), block())),
                     "constants: [Int 1] [Int 0]"});
    // Sharing needs the same kind as well as the same spelling.
    cases.push_back({"the integer 1 and the text 1 are two entries", block(say(int_(1)), say(text("1"))),
                     "constants: [Int 1] [Text \"1\"]"});
    cases.push_back({"a template without embedded parts is one text",
                     block(say(literal_pieces({"ab", "c"})), say(text("abc"))),
                     "constants: [Text \"abc\"]"});
    cases.push_back({"table keys are texts of the pool", block(say(Expr(TableExpr{{TableEntry{"k", text("k")}}}, kS))),
                     "constants: [Text \"k\"]"});
    // main is compiled first, so its texts come before the ones from command bodies.
    cases.push_back({"commands come after main, in definition order",
                     block(function("g", {}, block(say(text("in g")))), say(text("main"))),
                     "constants: [Text \"main\"] [Text \"in g\"]"});
    for (const auto& c : cases) {
        std::string text = compiled(c.program);
        // Everything up to the first newline is the constants line of the listing.
        EXPECT_EQ(text.substr(0, text.find('\n')), c.constants) << c.what;
    }
}

// Each case checks the instruction just before main's final Return; two extra checks follow with
// the whole code.
TEST(Compiler, ArgumentRegisters) {
    struct Case {
        const char* what;
        std::vector<Stmt> program;
        const char* call;  // the last instruction before main's Return
    };
    std::vector<Case> cases;
    // With slots 2 and 3 empty, only slot 1 is passed: count 1.
    cases.push_back({"trailing empty slots are left off", block(expr_stmt(builtin(Builtin::Replace, {int_(1), std::nullopt, std::nullopt}))),
                     "CallBuiltin { dst: 0, builtin: Replace, start: 1, count: 1 }"});
    cases.push_back({"an empty slot before a written one is nothing", block(expr_stmt(builtin(Builtin::Replace, {std::nullopt, int_(1), std::nullopt}))),
                     "CallBuiltin { dst: 0, builtin: Replace, start: 1, count: 2 }"});
    // No value at all: count 0, and start still points at the first free register.
    cases.push_back({"no slot written", block(expr_stmt(builtin(Builtin::Replace, {std::nullopt, std::nullopt, std::nullopt}))),
                     "CallBuiltin { dst: 0, builtin: Replace, start: 1, count: 0 }"});
    // An empty first slot is kept when further values follow, so the count is 1 slot + 2 values =
    // 3.
    cases.push_back({"further values keep every slot", block(expr_stmt(builtin(Builtin::Say, {std::nullopt}, {int_(1), int_(2)}))),
                     "CallBuiltin { dst: 0, builtin: Say, start: 1, count: 3 }"});
    // All three arguments are passed even though f names two; func 1 is f's index in the function
    // list.
    cases.push_back({"a command called with more arguments than it takes",
                     block(function("f", {"a", "b"}, block()), expr_stmt(call("f", {int_(1), int_(2), int_(3)}))),
                     "Call { dst: 0, func: 1, start: 1, count: 3 }"});
    // The last instruction is LoadNone, because the unknown call itself gives nothing.
    cases.push_back({"an unknown command still evaluates its arguments", block(expr_stmt(call("nope", {int_(7)}))),
                     "LoadNone { dst: 0 }"});
    // Naming a command without arguments calls it with count 0.
    cases.push_back({"a command named without arguments", block(function("f", {}, block()), expr_stmt(name("f"))),
                     "Call { dst: 0, func: 1, start: 0, count: 0 }"});
    cases.push_back({"today as a bare name", block(expr_stmt(name("today"))),
                     "CallBuiltin { dst: 0, builtin: Today, start: 0, count: 0 }"});
    cases.push_back({"今 as a bare name", block(expr_stmt(name("今"))), "CallBuiltin { dst: 0, builtin: Now, start: 0, count: 0 }"});
    // An unknown bare name compiles to LoadNone, not to a failure.
    cases.push_back({"a name nobody made", block(expr_stmt(name("ghost"))), "LoadNone { dst: 0 }"});
    for (const auto& c : cases) {
        Program p = compile(c.program);
        const auto& code = p.functions[0].code;
        // At least the call and the final Return must be there before code[size - 2] is read.
        ASSERT_GE(code.size(), 2u) << c.what;
        EXPECT_EQ(fmt_instr(code[code.size() - 2]), c.call) << c.what << "\n" << listing(p);
    }
    // The empty slot before a written one is loaded as nothing into its own register.
    Program p = compile(block(expr_stmt(builtin(Builtin::Replace, {std::nullopt, int_(1), std::nullopt}))));
    // Trace: the result goes to r0, the empty first slot to r1 as LoadNone, Int 1 to r2, and the
    // trailing empty slot is dropped, so start 1 and count 2.
    EXPECT_EQ(code_of(p, 0),
              "LoadNone { dst: 1 }\nLoadConst { dst: 2, k: 0 }\n"
              "CallBuiltin { dst: 0, builtin: Replace, start: 1, count: 2 }\nReturn { src: None }\n");
    // The arguments of an unknown command are compiled before it gives nothing.
    EXPECT_EQ(code_of(compile(block(expr_stmt(call("nope", {int_(7)})))), 0),
              "LoadConst { dst: 1, k: 0 }\nLoadNone { dst: 0 }\nReturn { src: None }\n");
}

// In each case the jump emitted for break or continue is checked against the loop's layout.
TEST(Compiler, BreakAndContinueTargets) {
    // while x: for each item in x: break / continue
    struct Case {
        const char* what;
        std::vector<Stmt> program;
        const char* code;
    };
    std::vector<Case> cases;
    // The while test is at 0 and exits to 9. The for-each builds an iterator in r2, and IterNext
    // writes the item to r3 or jumps to 8 when done. Break jumps to 8, the for-each's end, which
    // is the while's jump back to 0, so only the inner loop is left.
    cases.push_back({"break leaves only the inner loop",
                     block(while_(name("x"), block(for_each("item", name("x"), block(brk()))))),
                     "LoadNone { dst: 0 }\n"
                     "JumpIfNot { cond: 0, target: 9 }\n"
                     "LoadNone { dst: 1 }\n"
                     "IterStart { dst: 2, src: 1 }\n"
                     "IterNext { iter: 2, dst: 3, end: 8 }\n"
                     "StoreGlobal { g: 0, src: 3 }\n"
                     "Jump { target: 8 }\n"
                     "Jump { target: 4 }\n"
                     "Jump { target: 0 }\n"
                     "Return { src: None }\n"});
    // IterNext at 2 both fetches the next item and ends the loop, so continue and the loop's own
    // back jump both target it.
    cases.push_back({"continue in a for-each goes to IterNext", block(for_each("item", name("x"), block(cont()))),
                     "LoadNone { dst: 0 }\n"
                     "IterStart { dst: 1, src: 0 }\n"
                     "IterNext { iter: 1, dst: 2, end: 6 }\n"
                     "StoreGlobal { g: 0, src: 2 }\n"
                     "Jump { target: 2 }\n"
                     "Jump { target: 2 }\n"
                     "Return { src: None }\n"});
    // Continue goes to the Add at 8 so the counter still advances; break goes to 10, past the back
    // jump.
    cases.push_back({"continue in a counted loop goes to the increment; break past the loop",
                     block(repeat(int_(2), block(cont(), brk()))),
                     "LoadConst { dst: 1, k: 0 }\n"
                     "ToCount { dst: 0, src: 1 }\n"
                     "LoadConst { dst: 2, k: 1 }\n"
                     "LoadConst { dst: 3, k: 2 }\n"
                     "Binary { op: Lt, dst: 4, a: 2, b: 0 }\n"
                     "JumpIfNot { cond: 4, target: 10 }\n"
                     "Jump { target: 8 }\n"
                     "Jump { target: 10 }\n"
                     "Binary { op: Add, dst: 2, a: 2, b: 3 }\n"
                     "Jump { target: 4 }\n"
                     "Return { src: None }\n"});
    // A while has no step, so continue re-evaluates the condition at 0.
    cases.push_back({"continue in a while loop goes to its condition", block(while_(name("x"), block(cont()))),
                     "LoadNone { dst: 0 }\n"
                     "JumpIfNot { cond: 0, target: 4 }\n"
                     "Jump { target: 0 }\n"
                     "Jump { target: 0 }\n"
                     "Return { src: None }\n"});
    // The first Say ends at 1, so the forever body starts at 2. Continue and the closing jump both
    // target 2, and break leaves to the Return at 7.
    cases.push_back({"forever: continue to the body's start, break past the loop",
                     block(say(int_(0)), forever(block(say(int_(1)), cont(), brk()))),
                     "LoadConst { dst: 1, k: 0 }\n"
                     "CallBuiltin { dst: 0, builtin: Say, start: 1, count: 1 }\n"
                     "LoadConst { dst: 1, k: 1 }\n"
                     "CallBuiltin { dst: 0, builtin: Say, start: 1, count: 1 }\n"
                     "Jump { target: 2 }\n"
                     "Jump { target: 7 }\n"
                     "Jump { target: 2 }\n"
                     "Return { src: None }\n"});
    // Continue goes to the Add at 7, which moves the loop variable by the step in r2.
    cases.push_back({"continue in a for-range goes to the step", block(for_range("i", int_(1), int_(2), block(cont()))),
                     "LoadConst { dst: 0, k: 0 }\n"
                     "LoadConst { dst: 1, k: 1 }\n"
                     "ForStep { dst: 2, from: 0, to: 1 }\n"
                     "ForCheck { dst: 3, var: 0, to: 1, step: 2 }\n"
                     "JumpIfNot { cond: 3, target: 9 }\n"
                     "StoreGlobal { g: 0, src: 0 }\n"
                     "Jump { target: 7 }\n"
                     "Binary { op: Add, dst: 0, a: 0, b: 2 }\n"
                     "Jump { target: 3 }\n"
                     "Return { src: None }\n"});
    // With no loop around it, the break jump keeps target 0 and the program still passes
    // validation.
    cases.push_back({"break outside any loop is left at instruction 0", block(say(int_(1)), brk()),
                     "LoadConst { dst: 1, k: 0 }\n"
                     "CallBuiltin { dst: 0, builtin: Say, start: 1, count: 1 }\n"
                     "Jump { target: 0 }\n"
                     "Return { src: None }\n"});
    // Only main's code is compared, without pool or register counts.
    for (const auto& c : cases) EXPECT_EQ(code_of(compile(c.program), 0), c.code) << c.what;
}

TEST(Compiler, UpdateReadsAndWritesTheTargetSeparately) {
    // t.n += 1 with t a global: the object is loaded once to read and once more to write.
    Program p = compile(block(assign("t", Expr(TableExpr{}, kS)), update_prop(name("t"), "n", int_(1))));
    // Trace: t is global 0. Its table is read into r1 and GetProp puts t.n (name k0, "n") in r0.
    // Int 1 (k1) goes to r2 and AddTo puts r0 + r2 in r3. t is loaded again into r4, and SetProp
    // writes r3 back.
    EXPECT_EQ(code_of(p, 0),
              "MakeTable { dst: 0, start: 1, count: 0 }\n"
              "StoreGlobal { g: 0, src: 0 }\n"
              "LoadGlobal { dst: 1, g: 0 }\n"
              "GetProp { dst: 0, obj: 1, name: 0 }\n"
              "LoadConst { dst: 2, k: 1 }\n"
              "AddTo { dst: 3, target: 0, value: 2, op: Add }\n"
              "LoadGlobal { dst: 4, g: 0 }\n"
              "SetProp { obj: 4, name: 0, src: 3 }\n"
              "Return { src: None }\n");
    // A local counter: read by a Move, written back by a Move.
    Program q = compile(block(function("f", {"n"}, block(stmt(UpdateStmt{NameTarget{"n", kS}, int_(2), InfixOp::Sub})))));
    // n is parameter r0: Move copies it to r1, Int 2 goes to r2, AddTo with Sub puts the result in
    // r3, and a Move stores it back in r0.
    EXPECT_EQ(code_of(q, 1),
              "Move { dst: 1, src: 0 }\n"
              "LoadConst { dst: 2, k: 0 }\n"
              "AddTo { dst: 3, target: 1, value: 2, op: Sub }\n"
              "Move { dst: 0, src: 3 }\n"
              "Return { src: None }\n");
}

TEST(Compiler, NamesInsideCommands) {
    // g is a global (assigned at the top level); inside f, g is the global, p shadows the global p.
    Program p = compile(block(assign("g", int_(1)), assign("p", int_(2)),
                              function("f", {"p"}, block(assign("g", name("p")), assign("l", name("g")), ret(name("l"))))));
    EXPECT_EQ(p.functions[1].params, (std::vector<std::string>{"p", "l"}));
    // p is parameter r0 and is stored straight into global g without a temporary. l gets register
    // 1 after the parameter, and its value is loaded from the global g.
    EXPECT_EQ(code_of(p, 1),
              "StoreGlobal { g: 0, src: 0 }\n"
              "LoadGlobal { dst: 1, g: 0 }\n"
              "Return { src: Some(1) }\n"
              "Return { src: None }\n");
}

// A parameter list that repeats a name: every parameter still has a register of its own inside the
// window, and the name means the first of them.
TEST(Compiler, RepeatedParameterNames) {
    // Registers: the first a is r0, the second argument r1 with no name, and c r2. Int 5 is k 2
    // because main's Int 1 and Int 2 were pooled first, and returning a returns r0.
    Program p = compile(block(function("f", {"a", "a"}, block(assign("c", int_(5)), ret(name("a")))),
                              expr_stmt(call("f", {int_(1), int_(2)}))));
    const FunctionProto& f = p.functions[1];
    EXPECT_EQ(f.param_count, 2u);
    EXPECT_EQ(f.params, (std::vector<std::string>{"a", "", "c"}));
    EXPECT_GE(f.register_count, 3u);
    // Only the body's two instructions and the closing Return; the repeated a reads the first
    // parameter.
    EXPECT_EQ(code_of(p, 1), "LoadConst { dst: 2, k: 2 }\nReturn { src: Some(0) }\nReturn { src: None }\n");

    // Without a body the window still covers both arguments a call copies.
    Program q = compile(block(function("g", {"x", "y", "x"}, block())));
    // The third parameter repeats x, so it has no name, yet all three count as parameters and get
    // registers.
    EXPECT_EQ(q.functions[1].params, (std::vector<std::string>{"x", "y", ""}));
    EXPECT_EQ(q.functions[1].param_count, 3u);
    EXPECT_EQ(q.functions[1].register_count, 3u);
}

// Only the first f is compiled, so its Int 1 is the only constant; the second f's Int 2 never
// enters the pool.
TEST(Compiler, CommandsCompileInDefinitionOrderOnce) {
    // A second definition of f is not compiled again (the checker reports it).
    Program p = compile(block(function("f", {}, block(say(int_(1)))), function("g", {}, block()),
                              function("f", {}, block(say(int_(2))))));
    ASSERT_EQ(p.functions.size(), 3u);
    EXPECT_EQ(p.functions[1].name, "f");
    EXPECT_EQ(p.functions[2].name, "g");
    EXPECT_EQ(code_of(p, 1), "LoadConst { dst: 1, k: 0 }\nCallBuiltin { dst: 0, builtin: Say, start: 1, count: 1 }\nReturn { src: None }\n");
    EXPECT_EQ(p.constants.size(), 1u);
}

// Definitions are found inside command bodies, if branches, else blocks and nested loops, and
// listed in pre-order: a before its inner b, and so on to g.
TEST(Compiler, GatherCommandBodiesInPreOrder) {
    std::vector<Stmt> program = block(
        function("a", {}, block(function("b", {}, block()))),
        stmt(IfStmt{{IfBranch{name("x"), block(function("c", {}, block()))}, IfBranch{name("y"), block(function("d", {}, block()))}},
                    block(function("e", {}, block()))}),
        repeat(int_(1), block(while_(name("x"), block(function("f", {}, block()))))), function("g", {}, block()));
    std::string order;
    for (const auto& [n, body] : gather_command_bodies(program)) order += n;
    EXPECT_EQ(order, "abcdefg");
}

TEST(Compiler, SpansOfInstructions) {
    // repeat n: the count test carries the count's span, the step the statement's, the final Return
    // the zero span.
    Span stmt_span = at(2, 1, 9);
    Span count_span = at(2, 8, 9);
    Program p = compile(block(repeat(int_(3, count_span), block(), stmt_span)));
    const auto& spans = p.functions[0].spans;
    // The count's LoadConst and ToCount, the loop's start and step constants, the Lt test and the
    // JumpIfNot take the count's span. The Add and the back Jump take the statement's span, and
    // the closing Return the zero span.
    std::vector<Span> expected = {count_span, count_span, count_span, count_span, count_span, count_span,
                                  stmt_span,  stmt_span,  Span{0, 0, 0}};
    EXPECT_EQ(spans, expected);

    // Each instruction carries the innermost expression that made it.
    Span l = at(3, 5, 6), r = at(3, 9, 10), whole = at(3, 5, 10), line = at(3, 1, 10);
    // The spans are, in order: l for Int 1, r for Int 2, whole for the Add, line for the
    // StoreGlobal, and zero for the Return.
    Program q = compile(block(stmt(AssignStmt{NameTarget{"x", at(3, 1, 2)}, bin(InfixOp::Add, int_(1, l), int_(2, r), whole)}, line)));
    EXPECT_EQ(q.functions[0].spans, (std::vector<Span>{l, r, whole, line, Span{0, 0, 0}}));
}

// Each arithmetic or comparison operator maps to the BinOp of the same name. And and Or compile to
// jumps (see the Listings cases) and have no BinOp, so asking for one throws InternalFailure.
TEST(Compiler, BinaryOperatorCodes) {
    const std::pair<InfixOp, BinOp> cases[] = {
        {InfixOp::Add, BinOp::Add}, {InfixOp::Sub, BinOp::Sub}, {InfixOp::Mul, BinOp::Mul},
        {InfixOp::Div, BinOp::Div}, {InfixOp::Mod, BinOp::Mod}, {InfixOp::Pow, BinOp::Pow},
        {InfixOp::Eq, BinOp::Eq},   {InfixOp::Ne, BinOp::Ne},   {InfixOp::Lt, BinOp::Lt},
        {InfixOp::Gt, BinOp::Gt},   {InfixOp::Le, BinOp::Le},   {InfixOp::Ge, BinOp::Ge},
        {InfixOp::Contains, BinOp::Contains},
    };
    for (const auto& [infix, op] : cases) EXPECT_EQ(binop_of(infix), op) << static_cast<int>(infix);
    EXPECT_THROW(binop_of(InfixOp::And), InternalFailure);
    EXPECT_THROW(binop_of(InfixOp::Or), InternalFailure);
}

// The match is on exact words: "Today" with a capital letter is not Today, and clear and length
// are not bare builtins.
TEST(Compiler, BareBuiltinNames) {
    const std::pair<const char*, std::optional<Builtin>> cases[] = {
        {"今日", Builtin::Today}, {"today", Builtin::Today}, {"今", Builtin::Now}, {"現在", Builtin::Now},
        {"now", Builtin::Now},    {"Today", std::nullopt},   {"clear", std::nullopt}, {"length", std::nullopt},
    };
    for (const auto& [word, builtin] : cases) EXPECT_EQ(bare_builtin_by_name(word), builtin) << word;
}

// Declared ahead so the lambda below can call the body defined after the tests.
void deep_trees_fail_cleanly();

// Trees deeper than the parser ever makes end in an internal failure, not a crashed stack.
TEST(Compiler, DeepTreesFailCleanly) {
    // On a large stack the compiler's nesting bound, not stack room, is what stops the deep trees.
    test::on_big_stack([] { deep_trees_fail_cleanly(); });
}

// The compiler's own bound is reached first on a 64 MiB stack; on a small one, its look at the room
// left is.
TEST(Compiler, DeepTreesFailCleanlyOnASmallStack) {
    // The tree is made and taken apart on this thread; only the compiler runs on the small one.
    std::vector<Stmt> nested = block(say(name("x")));
    // 3000 nested forever blocks; the lambda captures `nested` by reference, so no copy of the
    // tree is made on the small stack.
    for (int i = 0; i < 3000; ++i) nested = block(forever(std::move(nested)));
    // An empty name table makes x unknown; it only has to compile to something until the stack
    // check throws.
    NameTable names = build_name_table({});
    test::on_stack_of(256 * 1024, [&] { EXPECT_THROW(compile_program(nested, names), InternalFailure); });
}

void deep_trees_fail_cleanly() {
    Expr deep = name("x");
    // Ten Not wrappers past MAX_COMPILE_NESTING, so the expression alone goes past the bound.
    for (uint32_t i = 0; i < MAX_COMPILE_NESTING + 10; ++i) deep = not_(std::move(deep));
    std::vector<Stmt> program = block(say(std::move(deep)));
    NameTable names = build_name_table({});
    EXPECT_THROW(compile_program(program, names), InternalFailure);

    std::vector<Stmt> nested = block(function("inner", {}, block()));
    // Statement nesting past the same bound, with one definition at the bottom.
    for (uint32_t i = 0; i < MAX_COMPILE_NESTING + 10; ++i) nested = block(forever(std::move(nested)));
    EXPECT_THROW(compile_program(nested, names), InternalFailure);
    // Finding the definitions does not recurse at all.
    auto bodies = gather_command_bodies(nested);
    // Exactly one definition is found, however deeply it is buried.
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0].first, "inner");

    // The deepest expression the parser accepts compiles.
    Expr ok = name("x");
    while (ok.height < MAX_EXPR_HEIGHT) ok = not_(std::move(ok));
    compile(block(say(std::move(ok))));
}

// ---- from source ----

// Reads a whole program (which must read without errors), takes the checker's names and compiles.
std::string compiled_source(std::string_view source) {
    ProgramParse parsed = parse_program(source);
    // Only warnings may come back from parsing; an error prints its message row and line along
    // with the source.
    for (const CheckDiagnostic& d : parsed.diagnostics) {
        EXPECT_TRUE(is_warning(d.message)) << "message row " << d.message << " on line " << d.span.line << " of\n" << source;
    }
    return compiled(parsed.statements);
}

// The English and Japanese spellings of one program, and the listing both must produce.
struct SourceCase {
    const char* english;
    const char* japanese;
    const char* expected;
};

// Both forms of a program compile to the same code, and the code is as expected.
TEST(Compiler, ListingsFromSource) {
    // The third case adds say x after the call, reusing r0 and r1 in main. In the fourth, twice(a,
    // a) lists as "(a, )": a * 2 puts Int 2 (k 2) in r3 and multiplies into r2.
    const SourceCase cases[] = {
        {"repeat 3\n  say \"hi\"\nend\n", "3回くりかえす\n  「hi」と表示\nおわり\n",
         "constants: [Int 3] [Int 0] [Int 1] [Text \"hi\"]\nglobals:\n"
         "function main () params 0 registers 7\n"
         "  0 LoadConst { dst: 1, k: 0 }\n"
         "  1 ToCount { dst: 0, src: 1 }\n"
         "  2 LoadConst { dst: 2, k: 1 }\n"
         "  3 LoadConst { dst: 3, k: 2 }\n"
         "  4 Binary { op: Lt, dst: 4, a: 2, b: 0 }\n"
         "  5 JumpIfNot { cond: 4, target: 10 }\n"
         "  6 LoadConst { dst: 6, k: 3 }\n"
         "  7 CallBuiltin { dst: 5, builtin: Say, start: 6, count: 1 }\n"
         "  8 Binary { op: Add, dst: 2, a: 2, b: 3 }\n"
         "  9 Jump { target: 4 }\n"
         "  10 Return { src: None }\n"},
        {"for i from 1 to 10\n  say i\nend\n", "i を 1 から 10 まで くりかえす\n  i を表示\nおわり\n",
         "constants: [Int 1] [Int 10]\nglobals: i\n"
         "function main () params 0 registers 6\n"
         "  0 LoadConst { dst: 0, k: 0 }\n"
         "  1 LoadConst { dst: 1, k: 1 }\n"
         "  2 ForStep { dst: 2, from: 0, to: 1 }\n"
         "  3 ForCheck { dst: 3, var: 0, to: 1, step: 2 }\n"
         "  4 JumpIfNot { cond: 3, target: 10 }\n"
         "  5 StoreGlobal { g: 0, src: 0 }\n"
         "  6 LoadGlobal { dst: 5, g: 0 }\n"
         "  7 CallBuiltin { dst: 4, builtin: Say, start: 5, count: 1 }\n"
         "  8 Binary { op: Add, dst: 0, a: 0, b: 2 }\n"
         "  9 Jump { target: 3 }\n"
         "  10 Return { src: None }\n"},
        {"to f(a, b)\n  c = a + b\n  c = a and c\n  return c\nend\nx = f(1, 2)\nsay x\n",
         "やること f(a, b)\n  c = a + b\n  c = a かつ c\n  c を返す\nおわり\nx = f(1, 2)\nx を表示\n",
         "constants: [Int 1] [Int 2]\nglobals: x\n"
         "function main () params 0 registers 3\n"
         "  0 LoadConst { dst: 1, k: 0 }\n"
         "  1 LoadConst { dst: 2, k: 1 }\n"
         "  2 Call { dst: 0, func: 1, start: 1, count: 2 }\n"
         "  3 StoreGlobal { g: 0, src: 0 }\n"
         "  4 LoadGlobal { dst: 1, g: 0 }\n"
         "  5 CallBuiltin { dst: 0, builtin: Say, start: 1, count: 1 }\n"
         "  6 Return { src: None }\n"
         "function f (a, b, c) params 2 registers 4\n"
         "  0 Binary { op: Add, dst: 2, a: 0, b: 1 }\n"
         "  1 Unary { op: Truthy, dst: 3, src: 0 }\n"
         "  2 JumpIfNot { cond: 3, target: 4 }\n"
         "  3 Unary { op: Truthy, dst: 3, src: 2 }\n"
         "  4 Move { dst: 2, src: 3 }\n"
         "  5 Return { src: Some(2) }\n"
         "  6 Return { src: None }\n"},
        {"to twice(a, a)\n  return a * 2\nend\nsay twice(4, 5)\n", "やること twice(a, a)\n  a * 2 を返す\nおわり\ntwice(4, 5) を表示\n",
         "constants: [Int 4] [Int 5] [Int 2]\nglobals:\n"
         "function main () params 0 registers 4\n"
         "  0 LoadConst { dst: 2, k: 0 }\n"
         "  1 LoadConst { dst: 3, k: 1 }\n"
         "  2 Call { dst: 1, func: 1, start: 2, count: 2 }\n"
         "  3 CallBuiltin { dst: 0, builtin: Say, start: 1, count: 1 }\n"
         "  4 Return { src: None }\n"
         "function twice (a, ) params 2 registers 4\n"
         "  0 LoadConst { dst: 3, k: 2 }\n"
         "  1 Binary { op: Mul, dst: 2, a: 0, b: 3 }\n"
         "  2 Return { src: Some(2) }\n"
         "  3 Return { src: None }\n"},
    };
    // Both language forms are checked against the same expected text.
    for (const auto& c : cases) {
        EXPECT_EQ(compiled_source(c.english), c.expected) << c.english;
        EXPECT_EQ(compiled_source(c.japanese), c.expected) << c.japanese;
    }
}

// ---- running what was compiled ----

// Keeps what the program prints; every other way out of the program is closed.
class OutputHost : public Host {
public:
    // Every write is appended in order; clear_output leaves it as is.
    std::string output;

    void write_output(std::string_view t) override { output += t; }
    void clear_output() override {}
    // No input is ever available; the clock, time zone and random source below are fixed at zero,
    // so runs repeat exactly.
    std::optional<std::string> read_input(std::string_view) override { return std::nullopt; }
    void sleep_seconds(double, const StopFlag&) override {}
    Result<std::string, std::string> read_file(const std::string&) override { return err(std::string("closed")); }
    HostStatus write_file(const std::string&, std::string_view, bool) override { return err(std::string("closed")); }
    bool file_exists(const std::string&) override { return false; }
    Result<std::vector<std::string>, std::string> list_dir(const std::string&) override { return err(std::string("closed")); }
    HostStatus delete_path(const std::string&) override { return err(std::string("closed")); }
    HostStatus make_dir(const std::string&) override { return err(std::string("closed")); }
    Result<FetchResponse, std::string> http_get(const std::string&) override { return err(std::string("closed")); }
    HostStatus open_external(const std::string&) override { return err(std::string("closed")); }
    int64_t now_ms() override { return 0; }
    int32_t tz_offset_minutes() override { return 0; }
    uint64_t random_u64() override { return 0; }
    HostStatus copy_file(const std::string&, const std::string&) override { return err(std::string("closed")); }
    HostStatus move_file(const std::string&, const std::string&) override { return err(std::string("closed")); }
    bool is_dir(const std::string&) override { return false; }
};

// What the program prints, with "!" appended when the run does not finish normally.
std::string run(const std::vector<Stmt>& stmts) {
    Program program = compile(stmts);
    OutputHost host;
    // A new stop flag and host are made for each run, so no run sees another's output.
    RunContext context{std::nullopt, host, make_stop_flag(), Lang::En};
    RunOutcome outcome = run_program(program, context);
    // Any outcome other than Finished adds "!", so a failing run cannot match an expected output.
    return host.output + (outcome.kind == RunOutcome::Kind::Finished ? "" : "!");
}

// BoolExpr holds the truth value as a byte: 1 for true, 0 for false.
Expr yes_no(bool v) { return Expr(BoolExpr{static_cast<uint8_t>(v)}, kS); }

TEST(Compiler, RunsAsWritten) {
    // c = a and c reads the old c on the right, so the result is yes only when both were yes.
    auto and_of = [](bool a, bool c) {
        return run(block(function("both", {"a", "c"}, block(assign("c", bin(InfixOp::And, name("a"), name("c"))), ret(name("c")))),
                         say(call("both", {yes_no(a), yes_no(c)}))));
    };
    EXPECT_EQ(and_of(true, true), "yes\n");
    EXPECT_EQ(and_of(true, false), "no\n");
    EXPECT_EQ(and_of(false, true), "no\n");

    struct Case {
        const char* what;
        std::vector<Stmt> program;
        const char* output;
    };
    std::vector<Case> cases;
    // a is r0 = 1, the unnamed second parameter is r1 = 2, and c is r2 = 5, so the program says 1
    // then 5.
    cases.push_back({"a repeated parameter name means the first argument; the second still has its register",
                     block(function("f", {"a", "a"}, block(assign("c", int_(5)), say(name("a")), say(name("c")))),
                           expr_stmt(call("f", {int_(1), int_(2)}))),
                     "1\n5\n"});
    // The loop counts down from 3 to 1. Assigning 10 to i only writes the global, which is
    // overwritten from the loop register on the next pass.
    cases.push_back({"assigning to the loop variable does not change the iteration",
                     block(for_range("i", int_(3), int_(1), block(say(name("i")), assign("i", int_(10))))), "3\n2\n1\n"});
    // n is 1 and is said; n is 2 and continue skips the say; n is 3 and is said; n is 4 and break
    // ends the loop, so only 1 and 3 print.
    cases.push_back({"a counted loop with break and continue",
                     block(assign("n", int_(0)),
                           repeat(int_(5), block(stmt(UpdateStmt{NameTarget{"n", kS}, int_(1), InfixOp::Add}),
                                                 stmt(IfStmt{{IfBranch{bin(InfixOp::Eq, name("n"), int_(2)), block(cont())},
                                                              IfBranch{bin(InfixOp::Eq, name("n"), int_(4)), block(brk())}},
                                                             std::nullopt}),
                                                 say(name("n"))))),
                     "1\n3\n"});
    // Each call gets a new local, and total collects 2 + 3 = 5.
    cases.push_back({"a command's local is its own on every call; globals are shared",
                     block(assign("total", int_(0)),
                           function("add", {"x"}, block(assign("local", name("x")),
                                                       stmt(UpdateStmt{NameTarget{"total", kS}, name("local"), InfixOp::Add}))),
                           expr_stmt(call("add", {int_(2)})), expr_stmt(call("add", {int_(3)})), say(name("total"))),
                     "5\n"});
    for (const auto& c : cases) EXPECT_EQ(run(c.program), c.output) << c.what;
}

// Whole programs read from source, compiled and run.
TEST(Compiler, SourceProgramsRunAsWritten) {
    // The cases cover for-each, templates, property updates, list indexing from 1 where writing
    // one past the end extends the list, while, forever with break, if chains, recursion, a
    // count-down range, short-circuit and/or (loud is never called), nested continue, and a
    // Japanese if.
    const std::pair<const char*, const char*> cases[] = {
        {"nums = [3, 1, 2]\nfor each n in nums\n  say n\nend\n", "3\n1\n2\n"},
        {"name = \"Ann\"\nsay \"hi {name}!\"\n", "hi Ann!\n"},
        {"t = {a: 1}\nt.a += 2\nsay t.a\n", "3\n"},
        {"l = [1, 2]\nl[2] = 5\nl[3] = 7\nsay l\n", "[1, 5, 7]\n"},
        {"n = 0\nwhile n < 3\n  n += 1\nend\nsay n\n", "3\n"},
        {"n = 0\nforever\n  n += 1\n  if n == 4\n    break\n  end\nend\nsay n\n", "4\n"},
        {"x = 5\nif x > 10\n  say \"big\"\nelif x > 3\n  say \"mid\"\nelse\n  say \"small\"\nend\n", "mid\n"},
        {"to fact(n)\n  if n <= 1\n    return 1\n  end\n  return n * fact(n - 1)\nend\nsay fact(5)\n", "120\n"},
        {"for i from 3 to 1\n  say i\nend\n", "3\n2\n1\n"},
        {"to loud()\n  say \"called\"\n  return yes\nend\nif yes or loud()\n  say \"ok\"\nend\nif no and loud()\n  say \"never\"\nend\n", "ok\n"},
        {"for i from 1 to 3\n  for j from 1 to 3\n    if j == 2\n      continue\n    end\n    say i * 10 + j\n  end\nend\n",
         "11\n13\n21\n23\n31\n33\n"},
        {"点数 = 85\nもし 点数 >= 80 なら\n  「よい」と表示\nおわり\n", "よい\n"},
    };
    for (const auto& [source, output] : cases) {
        // Parsed without the name-table helper; run() builds its own through compile().
        ProgramParse parsed = parse_program(source);
        for (const CheckDiagnostic& d : parsed.diagnostics) {
            EXPECT_TRUE(is_warning(d.message)) << "message row " << d.message << " on line " << d.span.line << " of\n" << source;
        }
        EXPECT_EQ(run(parsed.statements), output) << source;
    }
}

// The deepest program the reader accepts, blocks and expression both at their bounds, compiles well
// inside the compiler's own nesting bound, and runs.
void deepest_readable_program_compiles();

// Runs on a large stack so the depth tested is the reader's own bounds.
TEST(Compiler, DeepestReadableProgramCompiles) {
    test::on_big_stack([] { deepest_readable_program_compiles(); });
}

void deepest_readable_program_compiles() {
    std::string source;
    // MAX_BLOCK_DEPTH nested repeat 1 blocks, so the innermost say runs exactly once.
    for (size_t i = 0; i < MAX_BLOCK_DEPTH; ++i) source += "repeat 1\n";
    std::string sum = "1";
    // The sum has MAX_EXPR_HEIGHT / 2 ones: the first 1 plus one " + 1" for each i from 1 to H/2 -
    // 1. With H = 10 that is five ones, and the program says 5.
    for (uint32_t i = 1; i < MAX_EXPR_HEIGHT / 2; ++i) sum += " + 1";
    source += "say " + sum + "\n";
    for (size_t i = 0; i < MAX_BLOCK_DEPTH; ++i) source += "end\n";
    ProgramParse parsed = parse_program(source);
    for (const CheckDiagnostic& d : parsed.diagnostics) EXPECT_TRUE(is_warning(d.message)) << "message row " << d.message;
    // The expected output is the number of ones, which shows the nested blocks and the long sum
    // both ran.
    EXPECT_EQ(run(parsed.statements), std::to_string(MAX_EXPR_HEIGHT / 2) + "\n");
}

}  // namespace
}  // namespace vexlor
