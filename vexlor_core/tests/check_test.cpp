#include "check/check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "builtins.h"
#include "parser/program.h"

namespace vexlor {
namespace {

// ---- Building trees by hand. Every statement is given its line; columns matter only where a
// test says so.

Span at(uint64_t line, uint64_t from = 1, uint64_t to = 2) { return Span{line, from, to}; }

// Leaf expressions default to at(1), so two leaves on the same line only differ where a test gives
// them explicit columns.
Expr num(int64_t v, Span s = at(1)) { return Expr(IntExpr{v}, s); }
Expr real(double v, Span s = at(1)) { return Expr(FloatExpr{v}, s); }
// The template holds a single literal segment, and its second member is the source spelling with
// quotes added, so text("ab") stores the segment ab and the raw "\"ab\"".
Expr text(std::string t, Span s = at(1)) {
    return Expr(TemplateExpr{{LiteralSegment{t}}, "\"" + t + "\""}, s);
}
Expr name(std::string n, Span s = at(1)) { return Expr(NameExpr{std::move(n)}, s); }
// Operators and calls always take an explicit span, because the diagnostics raised on them report
// the span of the whole expression.
Expr bin(InfixOp op, Expr l, Expr r, Span s) { return Expr(BinaryExpr{op, std::move(l), std::move(r)}, s); }
Expr call(std::string n, std::vector<Expr> args, Span s) { return Expr(CallExpr{std::move(n), std::move(args)}, s); }
// Slots are optional positional arguments and rest holds trailing ones; EveryExpressionIsEntered
// passes a null first slot to Save to show that an empty slot is skipped.
Expr builtin(Builtin b, std::vector<std::optional<Expr>> slots, Span s, std::vector<Expr> rest = {}) {
    return Expr(BuiltinCallExpr{b, std::move(slots), std::move(rest)}, s);
}
// The prompt literal shares the call's span; build_ask_text_names only counts a name whose
// assigned value is exactly such a call, not one wrapped in an expression.
Expr ask(Span s) { return builtin(Builtin::Ask, {text("?", s)}, s); }
// Builds the single-slot vector with emplace_back and hands e over to Builtin::Say as its only
// argument.
Expr say_of(Expr e, Span s) {
    std::vector<std::optional<Expr>> slots;
    slots.emplace_back(std::move(e));
    return builtin(Builtin::Say, std::move(slots), s);
}

using Body = std::vector<Stmt>;

// The fold expression pushes each statement in argument order, forwarding it so that temporaries
// are moved into the vector.
template <typename... S>
Body body(S&&... s) {
    Body b;
    (b.push_back(std::forward<S>(s)), ...);
    return b;
}

// The statement and the Say call both get at(line); the printed expression keeps its own span,
// which a row sets when columns matter.
Stmt say(Expr e, uint64_t line) { return Stmt{ExprStmt{say_of(std::move(e), at(line))}, at(line)}; }
Stmt expr_stmt(Expr e, uint64_t line) { return Stmt{ExprStmt{std::move(e)}, at(line)}; }
Stmt assign(std::string n, Expr v, uint64_t line) {
    return Stmt{AssignStmt{NameTarget{std::move(n), at(line)}, std::move(v)}, at(line)};
}
Stmt assign_to(Target t, Expr v, uint64_t line) { return Stmt{AssignStmt{std::move(t), std::move(v)}, at(line)}; }
// Every update adds with InfixOp::Add, and its target spans columns 1 to 4, which is why the
// misspelt update row expects at(2, 1, 4).
Stmt update(std::string n, Expr v, uint64_t line) {
    return Stmt{UpdateStmt{NameTarget{std::move(n), at(line, 1, 4)}, std::move(v), InfixOp::Add}, at(line)};
}
// Each parameter is spanned at the definition's line, so a suggestion for a misspelt parameter
// reports that line.
Stmt func(std::string n, std::vector<std::string> params, Body b, uint64_t line) {
    std::vector<SpannedName> ps;
    for (auto& p : params) ps.push_back(SpannedName{p, at(line)});
    return Stmt{FunctionStmt{std::move(n), std::move(ps), std::move(b)}, at(line)};
}
// Builds a single if branch; the else body stays absent unless one is given.
Stmt if_(Expr cond, Body b, uint64_t line, std::optional<Body> else_body = std::nullopt) {
    IfStmt s;
    s.branches.push_back(IfBranch{std::move(cond), std::move(b)});
    s.else_body = std::move(else_body);
    return Stmt{std::move(s), at(line)};
}
Stmt repeat(Expr count, Body b, uint64_t line) { return Stmt{RepeatStmt{std::move(count), std::move(b)}, at(line)}; }
Stmt forever(Body b, uint64_t line) { return Stmt{ForeverStmt{std::move(b)}, at(line)}; }
// The loop variable is spanned at columns 5 to 6 and the bounds are fixed at 1 and 3;
// NameTable.GlobalsCommandsAndLocals checks that span for the local "i".
Stmt for_range(std::string v, Body b, uint64_t line) {
    return Stmt{ForRangeStmt{std::move(v), at(line, 5, 6), num(1, at(line)), num(3, at(line)), std::move(b)},
                at(line)};
}
// Spans the variable at columns 5 to 6 like for_range, while the iterable keeps whatever span the
// caller gave it.
Stmt for_each(std::string v, Expr iterable, Body b, uint64_t line) {
    return Stmt{ForEachStmt{std::move(v), at(line, 5, 6), std::move(iterable), std::move(b)}, at(line)};
}
Stmt while_(Expr cond, Body b, uint64_t line) { return Stmt{WhileStmt{std::move(cond), std::move(b)}, at(line)}; }
// Passing std::nullopt gives a bare return with no value.
Stmt ret(std::optional<Expr> v, uint64_t line) { return Stmt{ReturnStmt{std::move(v)}, at(line)}; }
Stmt brk(uint64_t line) { return Stmt{BreakStmt{}, at(line)}; }
Stmt cont(uint64_t line) { return Stmt{ContinueStmt{}, at(line)}; }

// The checks in the order the check driver runs them.
std::vector<CheckDiagnostic> run_checks(const Body& program, Lang lang) {
    NameTable names = build_name_table(program);
    Checker checker(names, build_ask_text_names(program), lang);
    check_duplicate_commands(checker, program);
    check_statements(checker, program, true);
    // After a complete walk the checker must have left every command and loop; EXPECT rather than
    // ASSERT lets the diagnostics still be compared.
    EXPECT_EQ(checker.current_command, nullptr);
    EXPECT_EQ(checker.loop_depth, 0u);
    return std::move(checker.diagnostics);
}

// One expected diagnostic; hint and suggestion default to absent, so a row names only what it
// expects.
struct Want {
    MessageId message;
    Span span;
    std::vector<std::string> args;
    std::optional<std::string> hint = std::nullopt;
    std::optional<std::string> suggestion = std::nullopt;
};

std::string show(const CheckDiagnostic& d) {
    std::string s = "#" + std::to_string(d.message) + " @" + std::to_string(d.span.line) + ":" +
                    std::to_string(d.span.col_start) + "-" + std::to_string(d.span.col_end) + " [";
    for (const auto& a : d.args) s += a + "|";
    s += "] hint=" + d.hint.value_or("<none>") + " suggestion=" + d.suggestion.value_or("<none>");
    return s;
}

// Comparing one joined string instead of element by element makes a failure print both full lists,
// so count, order and every field must match.
void expect_diagnostics(const std::vector<CheckDiagnostic>& got, const std::vector<Want>& want,
                        const std::string& label) {
    std::string got_text, want_text;
    for (const auto& d : got) got_text += show(d) + "\n";
    for (const auto& w : want) {
        CheckDiagnostic d = diagnostic_new(w.message, w.span, w.args);
        d.hint = w.hint;
        d.suggestion = w.suggestion;
        want_text += show(d) + "\n";
    }
    EXPECT_EQ(got_text, want_text) << label;
}

// Shared by the hand-built and the source-parsed tests, so both must get exactly this text for a
// name that differs only in letter case or kana kind.
const char* const kCaseHintJa =
    "ひらがなとカタカナ、大文字と小文字がちがうと、別の名前になります。作ったときと同じ書き方にしてください。";
const char* const kCaseHintEn =
    "Upper and lower case (or hiragana and katakana) make a different name. Write it the same way as when you "
    "made it.";

// ---- Name collection

TEST(NameTable, GlobalsCommandsAndLocals) {
    // Top-level assignments, including those inside an if and the variable of a top-level
    // for_each, become globals. Assignments inside a command become its locals unless the name is
    // a parameter or is assigned at the top level anywhere.
    Body program = body(
        assign("a", num(1), 1),
        func("f", {"p"},
             body(assign("p", num(2), 3),         // a parameter stays a parameter
                  assign("x", num(3), 4),         // a local
                  assign("g", num(4), 5),         // a global assigned further down
                  for_range("i", body(), 6),      // a loop variable inside a command is a local
                  assign("x", num(5), 7)),
             2),
        if_(num(1), body(assign("only_in_if", num(1), 9)), 8),
        for_each("item", name("a"), body(), 10),
        assign("g", num(6), 11),
        update("u", num(1), 12),  // an update makes no name
        func("h", {}, body(assign("x", num(1), 14), assign("y", num(1), 15)), 13));
    NameTable t = build_name_table(program);

    std::vector<std::string> globals;
    // Each global is recorded with its name and line, so both the set and the line chosen are
    // compared.
    for (const auto& g : t.globals) globals.push_back(g.name + "@" + std::to_string(g.span.line));
    EXPECT_EQ(globals, (std::vector<std::string>{"a@1", "only_in_if@9", "item@10", "g@11"}));

    const CommandInfo* f = t.commands.find("f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->params, (std::vector<std::string>{"p"}));
    EXPECT_EQ(f->locals, (std::vector<std::string>{"x", "i"}));
    // Command numbers start at 1 and follow definition order.
    EXPECT_EQ(f->number, 1u);
    EXPECT_EQ(f->span, at(2));
    const CommandInfo* h = t.commands.find("h");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->locals, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(h->number, 2u);

    // One span per local name for the whole program: the first body that makes it.
    EXPECT_EQ(t.local_spans.at("x").line, 4u);
    EXPECT_EQ(t.local_spans.at("i"), at(6, 5, 6));
    EXPECT_EQ(t.local_spans.at("y").line, 15u);
    // g has no local span because the top-level assignment makes it a global.
    EXPECT_EQ(t.local_spans.count("g"), 0u);
}

// c is nested inside b and gets number 3, after its parent; the second definition of a adds no new
// number, so d gets 4.
TEST(NameTable, CommandsNumberedByFirstDefinitionParentsFirst) {
    Body program = body(func("a", {}, body(), 1),
                        func("b", {}, body(func("c", {}, body(), 3)), 2),
                        func("a", {"x", "y"}, body(assign("late", num(1), 6)), 5),
                        func("d", {}, body(), 7));
    NameTable t = build_name_table(program);
    std::vector<std::string> order;
    // Collects each command as name plus number, so the expected list checks both which commands
    // exist and how each was numbered.
    for (const auto& [n, info] : t.commands) order.push_back(n + std::to_string(info.number));
    EXPECT_EQ(order, (std::vector<std::string>{"a1", "b2", "c3", "d4"}));
    // The first definition's parameters and span; the last body's locals.
    EXPECT_TRUE(t.commands.find("a")->params.empty());
    EXPECT_EQ(t.commands.find("a")->span, at(1));
    EXPECT_EQ(t.commands.find("a")->locals, (std::vector<std::string>{"late"}));
}

// The rows fix the rule: a name stays in the set only if every assignment to it is a bare Ask call
// or adds a number to the name itself. A parameter or loop variable of the same name removes it,
// as do an added name, a sum on another name, Ask inside a larger expression and AskNumber.
TEST(NameTable, AskTextNames) {
    struct Case {
        const char* label;
        Body program;
        std::vector<std::string> want;
    };
    Case cases[] = {
        {"ask everywhere, top level and in a command",
         body(assign("n", ask(at(1)), 1), func("f", {}, body(assign("n", ask(at(3)), 3)), 2)), {"n"}},
        {"ask in one place, a number in another", body(assign("n", ask(at(1)), 1), assign("n", num(3), 2)), {}},
        {"a number first, then ask", body(assign("n", num(3), 1), assign("n", ask(at(2)), 2)), {}},
        // Adding a number to text keeps it text; any other change is taken to make a number of it.
        {"a number added", body(assign("n", ask(at(1)), 1), update("n", num(1), 2)), {"n"}},
        {"a number added by assignment",
         body(assign("n", ask(at(1)), 1), assign("n", bin(InfixOp::Add, name("n"), num(1), at(2)), 2)), {"n"}},
        {"a name added", body(assign("n", ask(at(1)), 1), update("n", name("n"), 2)), {}},
        {"a number added to another name",
         body(assign("n", ask(at(1)), 1), assign("n", bin(InfixOp::Add, name("m"), num(1), at(2)), 2)), {}},
        {"a parameter of the same name", body(assign("n", ask(at(1)), 1), func("f", {"n"}, body(), 2)), {}},
        {"a loop variable of the same name", body(assign("n", ask(at(1)), 1), for_range("n", body(), 2)), {}},
        {"ask inside an expression is not the answer itself",
         body(assign("n", bin(InfixOp::Add, ask(at(1)), text("!"), at(1)), 1)), {}},
        {"ask number is not ask",
         body(assign("n", builtin(Builtin::AskNumber, {text("?")}, at(1)), 1)), {}},
    };
    for (auto& c : cases) {
        // Each row expects at most one name, so the order the set yields does not affect the
        // comparison.
        auto set = build_ask_text_names(c.program);
        std::vector<std::string> got(set.begin(), set.end());
        EXPECT_EQ(got, c.want) << c.label;
    }
}

TEST(NameTable, KnownNames) {
    Body program = body(assign("g", num(1), 1), func("f", {"p"}, body(assign("loc", num(1), 3)), 2),
                        func("h", {}, body(), 4));
    NameTable t = build_name_table(program);
    const CommandInfo* f = t.commands.find("f");
    struct Case {
        const char* name;
        bool in_f;
        bool known;
    };
    // Globals are known everywhere, while parameters and locals of f are known only inside it. The
    // listed value builtins are known in both languages. A change of letter case ("Now", "G")
    // makes a name unknown. The command h, clear and 長さ are not known as values.
    const Case cases[] = {
        {"g", false, true},     {"g", true, true},     {"p", true, true},      {"p", false, false},
        {"loc", true, true},    {"loc", false, false}, {"今日", false, true},  {"today", false, true},
        {"今", false, true},    {"現在", true, true},  {"now", false, true},   {"Now", false, false},
        {"clear", false, false}, {"長さ", false, false}, {"h", false, false},  {"G", false, false},
    };
    // The checker gets an empty ask-text set; these rows only look at which names are known.
    Checker checker(t, {}, Lang::Ja);
    for (const Case& c : cases) {
        const CommandInfo* current = c.in_f ? f : nullptr;
        EXPECT_EQ(is_known_name(t, current, c.name), c.known) << c.name << " in f: " << c.in_f;
        // knows reads current_command, so it is set before each row to match the argument given to
        // is_known_name; both must agree on every row.
        checker.current_command = current;
        EXPECT_EQ(checker.knows(c.name), c.known) << c.name << " in f: " << c.in_f;
    }
}

// ---- The checks, one program per row

struct CheckCase {
    const char* label;
    Lang lang;
    Body program;
    std::vector<Want> want;
};

// Each row runs the whole check sequence on its own program; the label names the failing row in
// the output.
void run_table(std::vector<CheckCase>& cases) {
    for (auto& c : cases) expect_diagnostics(run_checks(c.program, c.lang), c.want, c.label);
}

TEST(Checks, StatementPlacement) {
    std::vector<CheckCase> cases;
    // Break and continue outside any loop share one message id, and their argument is the keyword
    // in the row's language.
    cases.push_back({"break and continue at the top level", Lang::Ja, body(brk(1), cont(2)),
                     {{18, at(1), {"ぬける"}}, {18, at(2), {"つぎへ"}}}});
    cases.push_back({"continue at the top level, English", Lang::En, body(cont(1)), {{18, at(1), {"continue"}}}});
    cases.push_back({"break inside a conditional inside a loop", Lang::Ja,
                     body(repeat(num(3), body(if_(num(1), body(brk(3)), 2, body(cont(4)))), 1)), {}});
    cases.push_back({"every kind of loop counts", Lang::Ja,
                     body(while_(num(1), body(brk(2)), 1), forever(body(brk(4)), 3),
                          for_range("i", body(cont(6)), 5), for_each("x", text("ab"), body(brk(8)), 7)),
                     {}});
    // Loop depth does not carry into a command: a break directly in f is flagged even though f is
    // called only from inside a loop.
    cases.push_back({"break directly in a command called from a loop", Lang::En,
                     body(func("f", {}, body(brk(2)), 1), repeat(num(2), body(expr_stmt(call("f", {}, at(4)), 4)), 3)),
                     {{18, at(2), {"break"}}}});
    // A definition inside a loop gets its own row, and the break in its body is still outside any
    // loop, since the enclosing repeat does not count inside a command.
    cases.push_back({"a loop around a command does not reach into it", Lang::Ja,
                     body(repeat(num(2), body(func("f", {}, body(brk(3)), 2)), 1)),
                     {{10, at(2), {}}, {18, at(3), {"ぬける"}}}});
    // Return outside a command is flagged, and its value is still walked, so the unknown name gets
    // its own row after the return row.
    cases.push_back({"return at the top level: its value is still checked", Lang::Ja,
                     body(ret(name("nope", at(1, 3, 7)), 1)),
                     {{19, at(1), {"返す"}},
                      {5, at(1, 3, 7), {"nope"}, "使う前に「nope = …」のように作ってください。文字のつもりなら「nope」のように かぎかっこ で囲みます。"}}});
    cases.push_back({"return inside a command, inside a loop", Lang::En,
                     body(func("f", {}, body(forever(body(ret(num(1), 3)), 2)), 1)), {}});
    cases.push_back({"return outside, English", Lang::En, body(ret(std::nullopt, 1)), {{19, at(1), {"return"}}}});
    cases.push_back({"a command inside a conditional, a loop and a command", Lang::Ja,
                     body(if_(num(1), body(func("a", {}, body(), 2)), 1),
                          forever(body(func("b", {}, body(), 5), brk(6)), 4),
                          func("c", {}, body(func("d", {}, body(ret(std::nullopt, 9)), 8)), 7),
                          expr_stmt(call("a", {}, at(11)), 11), expr_stmt(call("d", {}, at(12)), 12)),
                     {{10, at(2), {}}, {10, at(5), {}}, {10, at(8), {}}}});
    run_table(cases);
}

TEST(Checks, CommandsDefinedTwice) {
    std::vector<CheckCase> cases;
    // Arguments are the name and the first definition's line as text. The call with one value
    // passes because the first definition has the parameter who.
    cases.push_back({"twice: the later one names the first one's line; the first one's parameters count",
                     Lang::Ja,
                     body(func("greet", {"who"}, body(), 2), func("greet", {}, body(), 5),
                          expr_stmt(call("greet", {text("a")}, at(7)), 7)),
                     {{9, at(5), {"greet", "2"}}}});
    cases.push_back({"three times: each later one names the first", Lang::En,
                     body(func("f", {}, body(), 1), func("f", {}, body(), 3), func("f", {}, body(), 4)),
                     {{9, at(3), {"f", "1"}}, {9, at(4), {"f", "1"}}}});
    // The duplicate row comes before the two placement rows from the bodies, because duplicates
    // are checked before the statement walk.
    cases.push_back({"both bodies are examined", Lang::En,
                     body(func("f", {}, body(brk(2)), 1), func("f", {}, body(cont(4)), 3)),
                     {{9, at(3), {"f", "1"}}, {18, at(2), {"break"}}, {18, at(4), {"continue"}}}});
    cases.push_back({"a nested definition counts as well", Lang::Ja,
                     body(func("f", {}, body(), 1), if_(num(1), body(func("f", {}, body(), 3)), 2)),
                     {{9, at(3), {"f", "1"}}, {10, at(3), {}}}});
    run_table(cases);
}

TEST(Checks, NamesNotMade) {
    // English hint for an unknown name with nothing close, filled with the name; in Japanese the
    // same case uses make-it-first text plus a quote sentence.
    const std::string quote_en = "Make it first, like \"cat = ...\". If you meant text, put it in quotes: \"cat\".";
    // Beside a suggestion the hint never tells the user to make the misspelt name.
    const std::string typo_en = "It may be a typo. Try the word shown in \"Did you mean\".";
    const std::string typo_ja = "書きまちがいかもしれません。「もしかして」の言葉に直してみてください。";
    const std::string joined_ja = "言葉がくっついているときは、間に空白を入れると区切れます。";
    std::vector<CheckCase> cases;
    // When the made name differs only in letter case, the hint is the case hint and the suggestion
    // names the variable and its line.
    cases.push_back({"another letter case: the variable, its line and the case hint", Lang::En,
                     body(assign("Score", num(1), 3), say(name("score", at(4, 5, 10)), 4)),
                     {{5, at(4, 5, 10), {"score"}, kCaseHintEn, "\"Score\" (made on line 3)"}}});
    cases.push_back({"katakana against hiragana, Japanese", Lang::Ja,
                     body(assign("てんすう", num(1), 1), say(name("テンスウ", at(2, 1, 5)), 2)),
                     {{5, at(2, 1, 5), {"テンスウ"}, kCaseHintJa, "「てんすう」（1 行目で作ったもの）"}}});
    // A kanji numeral the helpers can read gets a hint with its digits, here 二十 as 20, and no
    // suggestion.
    cases.push_back({"a kanji numeral", Lang::Ja, body(say(name("二十", at(1, 1, 3)), 1)),
                     {{5, at(1, 1, 3), {"二十"}, "数は数字で書きます。「二十」ではなく「20」と書いてください。"}}});
    cases.push_back({"a kanji numeral, English", Lang::En, body(say(name("二〇二四"), 1)),
                     {{5, at(1), {"二〇二四"}, "Write numbers with digits: 2024 instead of \"二〇二四\"."}}});
    cases.push_back({"零 alone", Lang::Ja, body(say(name("零"), 1)),
                     {{5, at(1), {"零"}, "数は数字で書きます。「零」ではなく「0」と書いてください。"}}});
    // With twenty-one 九 the value does not fit in 64 bits, so kanji_numeral_value gives nothing
    // and this English row expects no hint and no suggestion.
    cases.push_back({"a numeral too large for 64 bits falls through to the other hints", Lang::En,
                     body(say(name("九九九九九九九九九九九九九九九九九九九九九"), 1)),
                     {{5, at(1), {"九九九九九九九九九九九九九九九九九九九九九"}}}});
    cases.push_back({"a three-letter word close to nothing: the quote hint", Lang::En, body(say(name("cat"), 1)),
                     {{5, at(1), {"cat"}, quote_en}}});
    // Once a suggestion exists the hint switches to the typo text, and the suggestion names cap
    // with its line.
    cases.push_back({"the same word close to a variable: the suggestion and the typo hint", Lang::En,
                     body(assign("cap", num(1), 1), say(name("cat"), 2)),
                     {{5, at(1), {"cat"}, typo_en, "\"cap\" (made on line 1)"}}});
    // In Japanese a four-character name with a kanji and nothing close gets the make-it-first text
    // joined with the sentence about separating words with a space; the English row expects no
    // hint at all.
    cases.push_back({"four characters with a kanji, nothing close, Japanese: words run together", Lang::Ja,
                     body(say(name("合計金額"), 1)),
                     {{5, at(1), {"合計金額"},
                       "使う前に「合計金額 = …」のように作ってください。言葉がくっついているときは、間に空白を入れると区切れます。"}}});
    cases.push_back({"the same in English keeps the catalogue hint", Lang::En, body(say(name("合計金額"), 1)),
                     {{5, at(1), {"合計金額"}}}});
    // With a suggestion as well, the Japanese hint is the typo text followed by the same
    // separation sentence.
    cases.push_back({"with a katakana letter and a suggestion, Japanese: words run together", Lang::Ja,
                     body(assign("ボール数", num(1), 1), say(name("ボール個", at(2)), 2)),
                     {{5, at(2), {"ボール個"},
                       typo_ja + joined_ja,
                       "「ボール数」（1 行目で作ったもの）"}}});
    cases.push_back({"the same in English: the typo hint alone", Lang::En,
                     body(assign("ボール数", num(1), 1), say(name("ボール個", at(2)), 2)),
                     {{5, at(2), {"ボール個"}, typo_en, "\"ボール数\" (made on line 1)"}}});
    cases.push_back({"four hiragana, nothing close: the quote hint", Lang::Ja, body(say(name("こんにちは"), 1)),
                     {{5, at(1), {"こんにちは"},
                       "使う前に「こんにちは = …」のように作ってください。文字のつもりなら「こんにちは」のように かぎかっこ で囲みます。"}}});
    cases.push_back({"four hiragana close to a variable: as with other Japanese letters", Lang::Ja,
                     body(assign("こんにちわ", num(1), 1), say(name("こんにちは", at(2)), 2)),
                     {{5, at(2), {"こんにちは"},
                       typo_ja + joined_ja, "「こんにちわ」（1 行目で作ったもの）"}}});
    // A hiragana word standing for a kanji variable gets the typo hint alone, without the
    // separation sentence.
    cases.push_back({"a hiragana reading of a kanji variable", Lang::Ja,
                     body(assign("名前", text("a"), 1), say(name("なまえ", at(2)), 2)),
                     {{5, at(2), {"なまえ"}, typo_ja, "「名前」（1 行目で作ったもの）"}}});
    cases.push_back({"bare builtins that give a value are known", Lang::Ja,
                     body(say(name("今日"), 1), say(name("now"), 2), say(name("現在"), 3)), {}});
    // clear is not known as a value, so using it bare is flagged, yet it can be suggested for
    // cleer; builtins carry no line, so the suggestion omits it.
    cases.push_back({"clear is no value, but may be suggested", Lang::En,
                     body(say(name("clear"), 1), say(name("cleer", at(2)), 2)),
                     {{5, at(1), {"clear"}, "Make it first, like \"clear = ...\". If you meant text, put it in quotes: \"clear\"."},
                      {5, at(2), {"cleer"}, typo_en, "\"clear\""}}});
    cases.push_back({"a command may be suggested for a name, with its line", Lang::En,
                     body(func("greet", {"who"}, body(), 1), say(name("greeet", at(2)), 2)),
                     {{5, at(2), {"greeet"}, typo_en, "\"greet\" (made on line 1)"}}});
    // total is one edit from both tota and totl; the variable totl is offered rather than the
    // command tota.
    cases.push_back({"variables are preferred to commands", Lang::En,
                     body(func("tota", {}, body(), 1), assign("totl", num(1), 2), say(name("total", at(3)), 3)),
                     {{5, at(3), {"total"}, typo_en, "\"totl\" (made on line 2)"}}});
    // The name table covers the whole program before any check runs, so order of use at the top
    // level does not matter.
    cases.push_back({"a name used before it is made at the top level is still known", Lang::En,
                     body(say(name("later"), 1), assign("later", num(1), 2)), {}});
    cases.push_back({"a local of one command is unknown in another and at the top level", Lang::En,
                     body(func("f", {}, body(assign("mine", num(1), 2)), 1),
                          func("g", {}, body(say(name("mine", at(4)), 4)), 3), say(name("mine", at(5)), 5)),
                     {{5, at(4), {"mine"}, "Make it first, like \"mine = ...\". If you meant text, put it in quotes: \"mine\"."},
                      {5, at(5), {"mine"}, "Make it first, like \"mine = ...\". If you meant text, put it in quotes: \"mine\"."}}});
    // Parameters are known only in their own command: who is unknown in g, and what is unknown in
    // h, which is checked after g.
    cases.push_back({"a parameter of one command is unknown in the commands checked after it", Lang::En,
                     body(func("f", {"who"}, body(say(name("who", at(2)), 2)), 1),
                          func("g", {"what"}, body(say(name("who", at(4)), 4), say(name("what", at(5)), 5)), 3),
                          func("h", {}, body(say(name("what", at(7)), 7)), 6)),
                     {{5, at(4), {"who"}, "Make it first, like \"who = ...\". If you meant text, put it in quotes: \"who\"."},
                      {5, at(7), {"what"}, "Make it first, like \"what = ...\". If you meant text, put it in quotes: \"what\"."}}});
    cases.push_back({"inside a command: a misspelt parameter and a misspelt local", Lang::En,
                     body(func("f", {"count"}, body(assign("total", num(0), 3), say(name("cuont", at(4)), 4),
                                                    say(name("totall", at(5)), 5)),
                               2)),
                     {{5, at(4), {"cuont"}, typo_en, "\"count\" (made on line 2)"},
                      {5, at(5), {"totall"}, typo_en, "\"total\" (made on line 3)"}}});
    cases.push_back({"an update of a name nothing makes", Lang::En,
                     body(assign("score", num(0), 1), update("scor", num(1), 2)),
                     {{5, at(2, 1, 4), {"scor"}, typo_en, "\"score\" (made on line 1)"}}});
    cases.push_back({"an update of a global inside a command is fine", Lang::En,
                     body(func("f", {}, body(update("score", num(1), 2)), 1), assign("score", num(0), 4)), {}});
    // The expected rows show obj, list and pos reported while the property name "whatever" is not.
    cases.push_back({"objects of property and item targets are checked, names and keys are not", Lang::En,
                     body(assign_to(PropTarget{name("obj", at(1)), "whatever"}, num(1), 1),
                          assign_to(IndexTarget{name("list", at(2)), name("pos", at(2, 6, 9))}, num(1), 2)),
                     {{5, at(1), {"obj"}, "Make it first, like \"obj = ...\". If you meant text, put it in quotes: \"obj\"."},
                      {5, at(2), {"list"}, "Make it first, like \"list = ...\". If you meant text, put it in quotes: \"list\"."},
                      {5, at(2, 6, 9), {"pos"}, "Make it first, like \"pos = ...\". If you meant text, put it in quotes: \"pos\"."}}});
    run_table(cases);
}

TEST(Checks, Calls) {
    std::vector<CheckCase> cases;
    // Calling a variable with no values is flagged with a hint in the row's language that shows
    // how to print it.
    cases.push_back({"a variable called without values does nothing", Lang::Ja,
                     body(assign("x", num(1), 1), expr_stmt(call("x", {}, at(2, 1, 4)), 2)),
                     {{22, at(2, 1, 4), {}, "表示したいときは「x を表示」と書きます。"}}});
    cases.push_back({"a bare builtin called without values, English", Lang::En,
                     body(expr_stmt(call("today", {}, at(1)), 1)), {{22, at(1), {}, "To show it, write \"say today\"."}}});
    // Called with values, a variable counts as an unknown command; the second argument "@where:"
    // carries an empty tail at the top level.
    cases.push_back({"a variable called with values is no command", Lang::En,
                     body(assign("x", num(1), 1), expr_stmt(call("x", {num(1)}, at(2)), 2)), {{6, at(2), {"x", "@where:"}}}});
    // Its "Did you mean" is chosen once the line is known (finish_diagnostic), from where it stands.
    cases.push_back({"an unknown command says where it stands", Lang::En,
                     body(func("f", {}, body(forever(body(expr_stmt(call("brek", {}, at(3)), 3)), 2),
                                             expr_stmt(call("retrun", {}, at(4)), 4)),
                               1),
                          repeat(num(2), body(expr_stmt(call("brek", {}, at(6)), 6)), 5)),
                     {{6, at(3, 1, 5), {"brek", "@where:lc"}}, {6, at(4, 1, 7), {"retrun", "@where:c"}},
                      {6, at(6, 1, 5), {"brek", "@where:l"}}}});
    // Arity rows carry the name, the parameter count and the count given, all as text.
    cases.push_back({"too few and too many values", Lang::En,
                     body(func("greet", {"a", "b"}, body(), 1), expr_stmt(call("greet", {num(1)}, at(3)), 3),
                          expr_stmt(call("greet", {num(1), num(2), num(3)}, at(4)), 4)),
                     {{7, at(3), {"greet", "2", "1"}}, {7, at(4), {"greet", "2", "3"}}}});
    // A command with parameters named bare is an arity row with 0 given; hello, which has none, is
    // taken as a call and raises nothing.
    cases.push_back({"a command with parameters named alone; one without is a call", Lang::Ja,
                     body(func("greet", {"a", "b"}, body(), 1), func("hello", {}, body(), 2),
                          say(name("greet", at(3, 1, 6)), 3), say(name("hello"), 4)),
                     {{7, at(3, 1, 6), {"greet", "2", "0"}}}});
    // Called for its value, a command with lines but no return gives nothing.
    cases.push_back({"a command without return named alone for its value", Lang::Ja,
                     body(func("hello", {}, body(say(num(1), 2)), 1), say(name("hello", at(4, 5, 10)), 4)),
                     {{62, at(4, 5, 10), {"hello", "「hello」の中で、返す値を「… を返す」と書きます。"}}}});
    // The argument is walked before the call is judged, so zzz's row precedes nocmd's, and nocmd's
    // span shrinks from columns 1 to 11 to 1 to 6.
    cases.push_back({"arguments are checked before the call", Lang::En,
                     body(expr_stmt(call("nocmd", {name("zzz", at(1, 7, 10))}, at(1, 1, 11)), 1)),
                     {{5, at(1, 7, 10), {"zzz"}, "Make it first, like \"zzz = ...\". If you meant text, put it in quotes: \"zzz\"."},
                      {6, at(1, 1, 6), {"nocmd", "@where:"}}}});
    cases.push_back({"a nested command is entered in the table, so calls to it are fine", Lang::En,
                     body(if_(num(1), body(func("inner", {"v"}, body(say(name("v"), 3)), 2)), 1),
                          expr_stmt(call("inner", {num(1)}, at(5)), 5)),
                     {{10, at(2), {}}}});
    run_table(cases);
}

TEST(Checks, TextFromAskPlusNumber) {
    std::vector<CheckCase> cases;
    // Only addition warns, with an integer or a float on one side and an ask-text name on the
    // other; each row takes the span of the whole sum.
    cases.push_back({"name + 1 and 1.5 + name warn", Lang::Ja,
                     body(assign("age", ask(at(1)), 1), say(bin(InfixOp::Add, name("age"), num(1), at(2, 1, 8)), 2),
                          say(bin(InfixOp::Add, real(1.5), name("age"), at(3, 2, 9)), 3)),
                     {{60, at(2, 1, 8), {"age"}}, {60, at(3, 2, 9), {"age"}}}});
    cases.push_back({"subtracting, adding two names, adding text do not warn", Lang::Ja,
                     body(assign("age", ask(at(1)), 1), say(bin(InfixOp::Sub, name("age"), num(1), at(2)), 2),
                          say(bin(InfixOp::Add, name("age"), name("age"), at(3)), 3),
                          say(bin(InfixOp::Add, name("age"), text("1"), at(4)), 4),
                          say(bin(InfixOp::Add, num(1), num(2), at(5)), 5)),
                     {}});
    cases.push_back({"a name that once holds a number does not warn", Lang::Ja,
                     body(assign("age", ask(at(1)), 1), assign("age", num(3), 2),
                          say(bin(InfixOp::Add, name("age"), num(1), at(3)), 3)),
                     {}});
    // The inner sum warns; the outer one has a sum rather than a name on its left and stays quiet.
    cases.push_back({"nested: the inner sum warns once, the outer sum is no name", Lang::En,
                     body(assign("a", ask(at(1)), 1),
                          say(bin(InfixOp::Add, bin(InfixOp::Add, name("a"), num(1), at(2, 1, 6)), num(2), at(2, 1, 10)), 2)),
                     {{60, at(2, 1, 6), {"a"}}}});
    run_table(cases);
}

TEST(Checks, EveryExpressionIsEntered) {
    // Every place a value can stand holds the unknown name u at its own column, 1 through 15 in
    // statement order. Expecting exactly those fifteen rows in that order shows each place is
    // visited once; the number key of the index and the empty Save slot add nothing.
    const std::string h = "Make it first, like \"u = ...\". If you meant text, put it in quotes: \"u\".";
    std::vector<TemplateSegment> segs;
    segs.push_back(LiteralSegment{"a "});
    segs.push_back(ExprSegment{name("u", at(1, 1, 2))});
    std::vector<TableEntry> entries;
    entries.push_back(TableEntry{"key", name("u", at(1, 2, 3))});
    std::vector<Expr> items;
    items.push_back(name("u", at(1, 3, 4)));
    std::vector<std::optional<Expr>> slots;
    slots.emplace_back(std::nullopt);
    slots.emplace_back(name("u", at(1, 8, 9)));
    std::vector<Expr> rest;
    rest.push_back(name("u", at(1, 9, 10)));
    Body program = body(
        say(Expr(TemplateExpr{std::move(segs), "\"a {u}\""}, at(1)), 1),
        say(Expr(TableExpr{std::move(entries)}, at(1)), 1),
        say(Expr(ListExpr{std::move(items)}, at(1)), 1),
        say(Expr(UnaryExpr{UnaryOp::Neg, name("u", at(1, 4, 5))}, at(1)), 1),
        say(Expr(ParenExpr{name("u", at(1, 5, 6))}, at(1)), 1),
        say(Expr(PropExpr{name("u", at(1, 6, 7)), "unchecked", 0, 0}, at(1)), 1),
        say(Expr(IndexExpr{name("u", at(1, 7, 8)), num(1), 0}, at(1)), 1),
        expr_stmt(builtin(Builtin::Save, std::move(slots), at(1), std::move(rest)), 1),
        repeat(name("u", at(1, 10, 11)), body(), 1),
        while_(name("u", at(1, 11, 12)), body(), 1),
        Stmt{ForRangeStmt{"i", at(1), name("u", at(1, 12, 13)), name("u", at(1, 13, 14)), body()}, at(1)},
        for_each("x", name("u", at(1, 14, 15)), body(), 1),
        if_(name("u", at(1, 15, 16)), body(), 1));
    std::vector<Want> want;
    // Each expected row spans one column, col to col + 1, matching how the names were placed
    // above.
    for (uint64_t col = 1; col <= 15; ++col) want.push_back({5, at(1, col, col + 1), {"u"}, h});
    expect_diagnostics(run_checks(program, Lang::En), want, "one unknown name in every place a value stands");
}

// A program nested far deeper than any call stack allows is checked without recursion. The tree is
// taken apart by hand afterwards, since releasing it level by level would recurse as well.
TEST(Checks, DeepNestingIsWalkedWithoutRecursion) {
    // 200000 forever loops nested inside f, with a break and an unknown name at the bottom.
    constexpr int kDepth = 200000;
    Body inner = body(brk(kDepth + 1), say(name("deep"), kDepth + 1));
    for (int i = kDepth; i >= 1; --i) inner = body(forever(std::move(inner), static_cast<uint64_t>(i)));
    Body program = body(func("f", {}, std::move(inner), 1));
    NameTable t = build_name_table(program);
    EXPECT_EQ(t.commands.size(), 1u);
    // Only the statement walk runs here; with a single command there is nothing for the duplicate
    // check to find.
    Checker checker(t, build_ask_text_names(program), Lang::En);
    check_statements(checker, program, true);
    // The break is inside loops, so the only row is the unknown name deep, and the loop depth must
    // unwind back to zero.
    ASSERT_EQ(checker.diagnostics.size(), 1u);
    EXPECT_EQ(checker.diagnostics[0].args, std::vector<std::string>{"deep"});
    EXPECT_EQ(checker.loop_depth, 0u);

    // Each step moves the inner body out before the outer level is replaced, so every level is
    // destroyed with an empty body and destruction never nests.
    Body level = std::move(std::get<FunctionStmt>(program[0].kind).body);
    while (!level.empty()) {
        Body next;
        // The innermost level holds the break and say rather than a loop, so next stays empty and
        // the loop ends.
        if (auto* f = std::get_if<ForeverStmt>(&level[0].kind)) next = std::move(f->body);
        level = std::move(next);
    }
}

// ---- Whole programs from source text: what the reading stages report, then what the checks add.

struct SourceCase {
    // Source text, the language for messages, the rows expected from parsing, and the rows
    // expected from the checks.
    const char* source;
    Lang lang;
    std::vector<Want> parse;
    std::vector<Want> check;
};

TEST(Checks, ProgramsFromSource) {
    const char* const quote_j = "Make it first, like \"j = ...\". If you meant text, put it in quotes: \"j\".";
    const SourceCase cases[] = {
        {"Score = 1\nsay score\n", Lang::En, {},
         {{5, at(2, 5, 10), {"score"}, kCaseHintEn, "\"Score\" (made on line 1)"}}},
        {"てんすう = 1\nテンスウ を表示\n", Lang::Ja, {},
         {{5, at(2, 1, 5), {"テンスウ"}, kCaseHintJa, "「てんすう」（1 行目で作ったもの）"}}},
        {"x = 二十 + 1\n", Lang::Ja, {},
         {{5, at(1, 5, 7), {"二十"}, "数は数字で書きます。「二十」ではなく「20」と書いてください。"}}},
        {"ぬける\nつぎへ\n", Lang::Ja, {}, {{18, at(1, 1, 4), {"ぬける"}}, {18, at(2, 1, 4), {"つぎへ"}}}},
        {"return 5\ncontinue\n", Lang::En, {}, {{19, at(1, 1, 7), {"return"}}, {18, at(2, 1, 9), {"continue"}}}},
        {"repeat 3\n  if 1 > 0\n    break\n  end\nend\nto f\n  break\nend\n", Lang::En, {},
         {{18, at(7, 3, 8), {"break"}}}},
        {"やること あいさつ(名前)\n  名前 を表示\nおわり\nやること あいさつ()\nおわり\nやること あいさつ(a, b)\nおわり\n"
         "あいさつ(\"a\")\n",
         Lang::Ja, {}, {{9, at(4, 1, 5), {"あいさつ", "1"}}, {9, at(6, 1, 5), {"あいさつ", "1"}}}},
        {"x = 1\nx\nx(2)\n", Lang::Ja, {},
         {{22, at(2, 1, 2), {}, "表示したいときは「x を表示」と書きます。"}, {6, at(3, 1, 2), {"x", "@where:"}}}},
        {"5 = x\n", Lang::Ja, {{11, at(1, 1, 2), {"5"}, "@h:swap:x = 5"}}, {}},
        {"名前 = 「お名前は？」と聞く\n名前 + 1 を表示\n", Lang::Ja, {}, {{60, at(2, 1, 7), {"名前"}}}},
        // Adding a number to text from ask, in every way, keeps it text.
        {"age = ask \"Age?\"\nsay age + 1\nsay age - 1\nn = ask \"?\"\nn += 1\nsay n + 1\n", Lang::En, {},
         {{60, at(2, 5, 12), {"age"}}, {60, at(5, 1, 7), {"n"}}, {60, at(6, 5, 10), {"n"}}}},
        {"n = ask \"?\"\nn -= 1\nsay n + 1\nm = ask \"?\"\nm = m * 2\nm += 1\n", Lang::En, {}, {}},
        {"to greet(a, b)\n  say a\nend\ngreet(1)\nsay greet\ngreit()\n", Lang::En, {},
         {{7, at(4, 1, 9), {"greet", "2", "1"}},
          {7, at(5, 5, 10), {"greet", "2", "0"}},
          {6, at(6, 1, 6), {"greit", "@where:"}}}},
        {"もし 1 > 0 なら\n  やること 中()\n    返す\n  おわり\nおわり\n中()\n", Lang::Ja, {}, {{10, at(2, 3, 7), {}}}},
        {"to f(count)\n  total = 0\n  say cuont\n  say totall\nend\n", Lang::En, {},
         {{5, at(3, 7, 12), {"cuont"}, "It may be a typo. Try the word shown in \"Did you mean\".", "\"count\" (made on line 1)"},
          {5, at(4, 7, 13), {"totall"}, "It may be a typo. Try the word shown in \"Did you mean\".", "\"total\" (made on line 2)"}}},
        {"to greet(who)\n  say who\nend\nto shout(loud)\n  say who\n  say loud\nend\ngreet(1)\nshout(2)\n", Lang::En, {},
         {{5, at(5, 7, 10), {"who"}, "Make it first, like \"who = ...\". If you meant text, put it in quotes: \"who\"."}}},
        {"score = 0\nincrease scor by 1\n", Lang::En, {},
         {{5, at(2, 10, 14), {"scor"}, "It may be a typo. Try the word shown in \"Did you mean\".", "\"score\" (made on line 1)"}}},
        {"i を 1 から 3 まで くりかえす\n  i を表示\nおわり\nj を表示\n", Lang::En, {}, {{5, at(4, 1, 2), {"j"}, quote_j}}},
        {"今日 を表示\nsay now\n", Lang::En, {}, {}},
        {"名前 = 「a」\nなまえ を表示\n", Lang::Ja, {}, {{5, at(2, 1, 4), {"なまえ"}, "書きまちがいかもしれません。「もしかして」の言葉に直してみてください。", "「名前」（1 行目で作ったもの）"}}},
        {"say cleer\nedn\n", Lang::En, {},
         {{5, at(1, 5, 10), {"cleer"}, "It may be a typo. Try the word shown in \"Did you mean\".", "\"clear\""}, {6, at(2, 1, 4), {"edn", "@where:"}}}},
        {"もし 1 > 0 なら\n  ぬける\nおわり\n10回くりかえす\n  もし 1 > 0 なら\n    つぎへ\n  おわり\nおわり\n", Lang::Ja, {},
         {{18, at(2, 3, 6), {"ぬける"}}}},
    };
    for (const SourceCase& c : cases) {
        ProgramParse parsed = parse_program(c.source);
        // Parsing and checking are compared separately, each labelled with its stage and the full
        // source.
        expect_diagnostics(parsed.diagnostics, c.parse, std::string("reading: ") + c.source);
        expect_diagnostics(run_checks(parsed.statements, c.lang), c.check, std::string("checks: ") + c.source);
    }
}

// ---- Word helpers

TEST(CheckWords, KanjiNumerals) {
    struct Case {
        const char* word;
        std::optional<uint64_t> value;
    };
    const Case cases[] = {
        {"二十五", 25}, {"三百", 300}, {"千二", 1002}, {"二〇二四", 2024}, {"十", 10}, {"零", 0},
        {"二十", 20},   {"百一", 101}, {"一零", 10},  {"千千", 2000},    {"五十三万", std::nullopt},
        {"九九九九九九九九九九九九九九九九九九九九九", std::nullopt},  // does not fit in 64 bits
    };
    for (const Case& c : cases) EXPECT_EQ(kanji_numeral_value(c.word), c.value) << c.word;
    EXPECT_TRUE(is_kanji_numeral("二〇二四"));
    // is_kanji_numeral rejects the empty word, a word with any other character such as 歳, and
    // ASCII digits.
    EXPECT_FALSE(is_kanji_numeral(""));
    EXPECT_FALSE(is_kanji_numeral("二十歳"));
    EXPECT_FALSE(is_kanji_numeral("20"));
}

TEST(CheckWords, IndentWidth) {
    struct Case {
        const char* line;
        uint64_t width;
    };
    const Case cases[] = {
        {"\t  \u3000x", 8}, {"", 0}, {"x  ", 0}, {"    end", 4}, {"\u3000\u3000", 4}, {" \t", 5},
    };
    for (const Case& c : cases) EXPECT_EQ(indent_width(c.line), c.width) << c.line;
}

TEST(CheckWords, SuggestionTexts) {
    // The line number is optional; without it only the quoted word is produced, in the language's
    // own quotes.
    EXPECT_EQ(format_suggestion("点数", 3, Lang::Ja), "「点数」（3 行目で作ったもの）");
    EXPECT_EQ(format_suggestion("点数", std::nullopt, Lang::Ja), "「点数」");
    EXPECT_EQ(format_suggestion("score", 12, Lang::En), "\"score\" (made on line 12)");
    EXPECT_EQ(format_suggestion("say", std::nullopt, Lang::En), "\"say\"");
}

TEST(CheckWords, SmallHelpers) {
    // is_hiragana_word accepts the empty word and rejects a word with a single katakana character.
    EXPECT_TRUE(is_hiragana_word(""));
    EXPECT_TRUE(is_hiragana_word("なまえ"));
    EXPECT_FALSE(is_hiragana_word("ナまえ"));
    // kanji_digit covers the single digits 〇 to 九 only; a multiplier such as 十 has no digit value.
    EXPECT_EQ(kanji_digit(U'〇'), std::optional<uint8_t>(0));
    EXPECT_EQ(kanji_digit(U'九'), std::optional<uint8_t>(9));
    EXPECT_EQ(kanji_digit(U'十'), std::nullopt);
    EXPECT_EQ(lang_text("返す", "return", Lang::En), "return");
    EXPECT_EQ(lang_text("返す", "return", Lang::Ja), "返す");
}

TEST(CheckWords, CommandWordsNearOfferCommandsBuiltinsAndKeywords) {
    // The table has the command greet and the variable counter, so each row shows whether a
    // candidate comes from commands, keywords or builtins.
    Body program = body(func("greet", {}, body(), 4), assign("counter", num(1), 5));
    NameTable t = build_name_table(program);
    struct Case {
        const char* word;
        std::vector<std::string> want;  // the first words, in order
    };
    const Case cases[] = {
        {"greeet", {"greet"}},
        {"ealse", {"else"}},
        {"ひょうじ", {"表示"}},           // the reading of a builtin verb
        {"表示", {}},                     // the word itself is passed over
        {"counterr", {}},                 // variables are not offered
        {"lenght", {"length"}},
        {"sav", {"say", "save"}},         // every one within the limit, in the list's order
        {"抜け", {"抜ける", "抜けて"}},   // the other forms of a word too short for an edit
        {"del", {"def"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const Candidate& w : command_words_near(c.word, t))
            if (got.size() < c.want.size()) got.push_back(w.word);
        EXPECT_EQ(got, c.want) << c.word;
    }
}

}  // namespace
}  // namespace vexlor
