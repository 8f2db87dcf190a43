/*
 * Tests the program stage of the parser. parse_block nests already-parsed lines into statement
 * trees and repairs unmatched openers and closers with diagnostics, and parse_program runs the
 * whole pipeline from source text. Block tests build ParsedLine vectors from a one-word-per-line
 * shorthand and print the tree with shape, so structure and diagnostics compare as short strings.
 * The depth tests run inside test::on_big_stack and measure trees with the iterative block_depth
 * and count_names, so the checks themselves never recurse deeply. The second unnamed namespace
 * checks that Japanese and English sources give one tree, the order of diagnostics, and how
 * command names are gathered ahead of use.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "big_stack.h"
#include "lexer/lexer.h"
#include "line_print.h"
#include "messages/catalogue.h"
#include "parser/blocks.h"
#include "parser/line.h"
#include "parser/program.h"
#include "parser/tree.h"

namespace vexlor {
namespace {

// ---- Block nesting over lines written in a small shorthand, one word per line:
// "s" a statement, "if" an if opener, "if1" a one-line if, "elif", "else", "end",
// "rep" a repeat opener, "fn" a command opener. Line n's statement is named sn, its condition cn.

Span line_span(uint64_t line) { return Span{line, 1, 3}; }

// Gives every name the span of line n, so shape and diag_text can later read the line back from
// the tree.
Expr name_at(const std::string& name, uint64_t line) { return Expr(NameExpr{name}, line_span(line)); }

// Words are numbered from 1, and word n becomes line n. "if1" carries an inline statement named
// x<n>, rep always repeats 3, and fn makes a command f<n> with no parameters. The last argument is
// the word that block messages quote, such as くりかえす or もし in E0201. An unknown word fails the test
// but the other lines are still built.
std::vector<ParsedLine> shorthand_lines(const std::string& text) {
    std::vector<ParsedLine> lines;
    std::istringstream in(text);
    std::string w;
    uint64_t n = 0;
    while (in >> w) {
        ++n;
        std::string id = std::to_string(n);
        Span sp = line_span(n);
        if (w == "s") {
            lines.push_back(make_parsed_line(StatementLine{Stmt{ExprStmt{name_at("s" + id, n)}, sp}}, sp, ""));
        } else if (w == "if") {
            lines.push_back(make_parsed_line(IfOpener{name_at("c" + id, n), std::nullopt}, sp, "もし"));
        } else if (w == "if1") {
            Stmt inner{ExprStmt{name_at("x" + id, n)}, sp};
            lines.push_back(make_parsed_line(IfOpener{name_at("c" + id, n), std::move(inner)}, sp, "もし"));
        } else if (w == "elif") {
            lines.push_back(make_parsed_line(ElseIfLine{name_at("c" + id, n)}, sp, "elif"));
        } else if (w == "else") {
            lines.push_back(make_parsed_line(ElseLine{}, sp, "else"));
        } else if (w == "end") {
            lines.push_back(make_parsed_line(EndLine{}, sp, "end"));
        } else if (w == "rep") {
            lines.push_back(make_parsed_line(RepeatOpener{Expr(IntExpr{3}, sp)}, sp, "くりかえす"));
        } else if (w == "fn") {
            lines.push_back(make_parsed_line(CommandOpener{"f" + id, {}}, sp, "やること"));
        } else {
            ADD_FAILURE() << "unknown shorthand " << w;
        }
    }
    return lines;
}

std::string shape(const std::vector<Stmt>& body);

// A statement prints its name when it is an expression. A block prints its kind, "@" and line,
// then its bracketed body. Any other statement kind prints "?".
std::string shape(const Stmt& s) {
    if (const auto* e = std::get_if<ExprStmt>(&s.kind)) return std::get<NameExpr>(e->expr.kind).name;
    std::string at = "@" + std::to_string(s.span.line);
    if (const auto* r = std::get_if<RepeatStmt>(&s.kind)) return "rep" + at + "[" + shape(r->body) + "]";
    if (const auto* f = std::get_if<FunctionStmt>(&s.kind)) return f->name + "[" + shape(f->body) + "]";
    if (const auto* i = std::get_if<IfStmt>(&s.kind)) {
        std::string out = "if" + at + "(";
        for (size_t b = 0; b < i->branches.size(); ++b) {
            if (b > 0) out += " ";
            // The branch put before an else that had no if never runs.
            const Expr& cond = i->branches[b].cond;
            // Any condition other than a BoolExpr is read as a NameExpr, which holds for every
            // line the shorthand builds.
            out += std::holds_alternative<BoolExpr>(cond.kind) ? std::string("never") : std::get<NameExpr>(cond.kind).name;
            out += ":[" + shape(i->branches[b].body) + "]";
        }
        if (i->else_body) out += " else:[" + shape(*i->else_body) + "]";
        return out + ")";
    }
    return "?";
}

std::string shape(const std::vector<Stmt>& body) {
    std::string out;
    for (const Stmt& s : body) {
        if (!out.empty()) out += " ";
        out += shape(s);
    }
    return out;
}

// "E0201@3(3,くりかえす)": code, line and arguments.
std::string diag_text(const CheckDiagnostic& d) {
    // MESSAGES is indexed by the message id to get its code; the arguments are joined with "," and
    // the parentheses are left out when there are none.
    std::string out = std::string(MESSAGES[d.message].code) + "@" + std::to_string(d.span.line);
    if (!d.args.empty()) {
        out += "(";
        for (size_t i = 0; i < d.args.size(); ++i) out += (i ? "," : "") + d.args[i];
        out += ")";
    }
    return out;
}

std::string diags_text(const std::vector<CheckDiagnostic>& ds) {
    std::string out;
    for (const CheckDiagnostic& d : ds) out += (out.empty() ? "" : " ") + diag_text(d);
    return out;
}

struct BlockCase {
    const char* lines;
    const char* tree;
    const char* diagnostics;
};

TEST(BlockTest, NestsLinesAndRepairsStructuralMistakes) {
    const BlockCase cases[] = {
        {"", "", ""},
        {"s s", "s1 s2", ""},
        {"rep s end s", "rep@1[s2] s4", ""},
        {"rep s s", "rep@1[s2 s3]", "E0201@1(1,くりかえす)"},
        {"s end s", "s1 s3", "E0202@2(end)"},
        {"if1 else s", "if@1(c1:[x1]) if@2(never:[] else:[s3])", "E0203@2(else)"},
        {"elif s", "if@1(never:[] c1:[s2])", "E0203@1(elif)"},
        {"else s end s", "if@1(never:[] else:[s2]) s4", "E0203@1(else)"},
        {"if s end else s end", "if@1(c1:[s2]) if@4(never:[] else:[s5])", "E0203@4(else)"},
        {"if s elif s else s end", "if@1(c1:[s2] c3:[s4] else:[s6])", ""},
        {"if s else end", "if@1(c1:[s2] else:[])", ""},
        {"if s end", "if@1(c1:[s2])", ""},
        {"if s else s else s end", "if@1(c1:[s2] else:[s6])", "E0211@5(else)"},
        {"if s else s elif s end", "if@1(c1:[s2] else:[s6])", "E0211@5(elif)"},
        {"if rep s else s end", "if@1(c1:[rep@2[s3]] else:[s5])", "E0201@2(2,くりかえす)"},
        {"if rep rep else s end", "if@1(c1:[rep@2[rep@3[]]] else:[s5])",
         "E0201@3(3,くりかえす) E0201@2(2,くりかえす)"},
        {"if s elif s", "if@1(c1:[s2] c3:[s4])", "E0201@1(1,もし)"},
        {"rep if s", "rep@1[if@2(c2:[s3])]", "E0201@2(2,もし) E0201@1(1,くりかえす)"},
        {"rep else s", "rep@1[] if@2(never:[] else:[s3])", "E0201@1(1,くりかえす) E0203@2(else)"},
        {"rep rep s end s end", "rep@1[rep@2[s3] s5]", ""},
        {"fn if s end end s", "f1[if@2(c2:[s3])] s6", ""},
        {"if fn s end end", "if@1(c1:[f2[s3]])", ""},
        {"end end", "", "E0202@1(end) E0202@2(end)"},
    };
    for (const BlockCase& c : cases) {
        // A fresh BlockParser is made per row because diagnostics collect inside the parser.
        BlockParser parser;
        parser.lines = shorthand_lines(c.lines);
        std::vector<Stmt> stmts = parse_block(parser);
        EXPECT_EQ(shape(stmts), c.tree) << c.lines;
        EXPECT_EQ(diags_text(parser.diagnostics), c.diagnostics) << c.lines;
    }
}

// Five openers nest inside one another and five ends close them. Each statement must keep its
// opener's fields: the line span, the loop variable with its own span, the bound and iterable
// expressions, and the command's parameter spans.
TEST(BlockTest, BlockStatementsCarryTheirOpenersFields) {
    std::vector<ParsedLine> lines;
    Span a{1, 1, 9};
    Span b{2, 1, 4};
    Span c{3, 2, 5};
    lines.push_back(make_parsed_line(ForRangeOpener{"i", Span{1, 1, 2}, Expr(IntExpr{1}, a), Expr(IntExpr{10}, a)},
                                     a, "i を 1 から 10 まで"));
    lines.push_back(make_parsed_line(ForEachOpener{"x", Span{2, 5, 6}, name_at("xs", 2)}, b, "for"));
    lines.push_back(make_parsed_line(WhileOpener{name_at("ok", 3)}, c, "の間"));
    lines.push_back(make_parsed_line(ForeverOpener{}, line_span(4), "ずっと"));
    lines.push_back(make_parsed_line(CommandOpener{"greet", {SpannedName{"name", Span{5, 10, 14}}}},
                                     line_span(5), "to"));
    for (int i = 0; i < 5; ++i) lines.push_back(make_parsed_line(EndLine{}, line_span(6 + i), "end"));
    BlockParser parser;
    parser.lines = std::move(lines);
    std::vector<Stmt> stmts = parse_block(parser);
    EXPECT_TRUE(parser.diagnostics.empty());
    ASSERT_EQ(stmts.size(), 1u);
    const auto& range = std::get<ForRangeStmt>(stmts[0].kind);
    EXPECT_EQ(stmts[0].span, a);
    EXPECT_EQ(range.variable, "i");
    EXPECT_EQ(range.variable_span, (Span{1, 1, 2}));
    EXPECT_EQ(std::get<IntExpr>(range.to->kind).value, 10);
    ASSERT_EQ(range.body.size(), 1u);
    const auto& each = std::get<ForEachStmt>(range.body[0].kind);
    EXPECT_EQ(range.body[0].span, b);
    EXPECT_EQ(each.variable_span, (Span{2, 5, 6}));
    EXPECT_EQ(std::get<NameExpr>(each.iterable->kind).name, "xs");
    ASSERT_EQ(each.body.size(), 1u);
    const auto& loop = std::get<WhileStmt>(each.body[0].kind);
    EXPECT_EQ(each.body[0].span, c);
    ASSERT_EQ(loop.body.size(), 1u);
    const auto& forever = std::get<ForeverStmt>(loop.body[0].kind);
    ASSERT_EQ(forever.body.size(), 1u);
    const auto& fn = std::get<FunctionStmt>(forever.body[0].kind);
    EXPECT_EQ(fn.name, "greet");
    ASSERT_EQ(fn.params.size(), 1u);
    EXPECT_EQ(fn.params[0].span, (Span{5, 10, 14}));
    EXPECT_TRUE(fn.body.empty());
}

// The deepest chain of nested blocks in a statement list, measured without recursion.
size_t block_depth(const std::vector<Stmt>& top) {
    // Uses an explicit stack of (body, depth) pairs with the top level at depth 0. Only repeat and
    // if bodies are followed, the only blocks these tests build.
    size_t deepest = 0;
    std::vector<std::pair<const std::vector<Stmt>*, size_t>> work{{&top, 0}};
    while (!work.empty()) {
        auto [body, depth] = work.back();
        work.pop_back();
        deepest = std::max(deepest, depth);
        for (const Stmt& s : *body) {
            if (const auto* r = std::get_if<RepeatStmt>(&s.kind)) work.push_back({&r->body, depth + 1});
            if (const auto* i = std::get_if<IfStmt>(&s.kind)) {
                for (const IfBranch& b : i->branches) work.push_back({&b.body, depth + 1});
                if (i->else_body) work.push_back({&*i->else_body, depth + 1});
            }
        }
    }
    return deepest;
}

size_t count_names(const std::vector<Stmt>& top) {
    // Uses the same explicit-stack walk as block_depth but counts expression statements, so a test
    // can check that no statement was lost.
    size_t n = 0;
    std::vector<const std::vector<Stmt>*> work{&top};
    while (!work.empty()) {
        const std::vector<Stmt>* body = work.back();
        work.pop_back();
        for (const Stmt& s : *body) {
            if (std::holds_alternative<ExprStmt>(s.kind)) ++n;
            if (const auto* r = std::get_if<RepeatStmt>(&s.kind)) work.push_back(&r->body);
            if (const auto* i = std::get_if<IfStmt>(&s.kind)) {
                for (const IfBranch& b : i->branches) work.push_back(&b.body);
                if (i->else_body) work.push_back(&*i->else_body);
            }
        }
    }
    return n;
}

TEST(BlockTest, DeepNestingIsBoundedWithOneDiagnosticAndKeepsEveryStatement) {
    // On the studio's run stack, the bound is the constant in every build.
    test::on_big_stack([] {
        const size_t levels = 20000;
        std::string text;
        for (size_t i = 0; i < levels; ++i) text += (i % 2 ? "if s " : "rep s ");
        for (size_t i = 0; i < levels; ++i) text += "end ";
        BlockParser parser;
        parser.lines = shorthand_lines(text);
        std::vector<Stmt> stmts = parse_block(parser);
        ASSERT_EQ(parser.diagnostics.size(), 1u);
        EXPECT_EQ(parser.diagnostics[0].message, msg::E0324);
        // The first opener beyond the bound: line 2 * MAX_BLOCK_DEPTH + 1.
        EXPECT_EQ(parser.diagnostics[0].span.line, 2 * MAX_BLOCK_DEPTH + 1);
        EXPECT_EQ(block_depth(stmts), MAX_BLOCK_DEPTH);
        EXPECT_EQ(count_names(stmts), levels);
    });
}

TEST(BlockTest, DeepUnclosedBlocksReportInnermostFirst) {
    // On the studio's run stack, the bound is the constant in every build.
    test::on_big_stack([] {
        const size_t levels = 5000;
        std::string text;
        for (size_t i = 0; i < levels; ++i) text += "rep ";
        BlockParser parser;
        parser.lines = shorthand_lines(text);
        std::vector<Stmt> stmts = parse_block(parser);
        ASSERT_EQ(parser.diagnostics.size(), levels + 1);
        EXPECT_EQ(parser.diagnostics[0].message, msg::E0324);
        EXPECT_EQ(diag_text(parser.diagnostics[1]), "E0201@5000(5000,くりかえす)");
        EXPECT_EQ(diag_text(parser.diagnostics.back()), "E0201@1(1,くりかえす)");
        EXPECT_EQ(block_depth(stmts), MAX_BLOCK_DEPTH);
    });
}

}  // namespace
}  // namespace vexlor

namespace vexlor {
namespace {

using test::print_body;
using test::print_diagnostic;
using test::print_diagnostics;

// One source pair: the Japanese text, the English text, and the print_body they must both produce.
struct Pair {
    const char* ja;
    const char* en;
    const char* tree;  // what both forms parse to
};

// The Japanese and the English form of a program are one language: they parse to the same tree.
TEST(ProgramTest, JapaneseAndEnglishFormsParseToTheSameTree) {
    const Pair pairs[] = {
        {"名前 = 「お名前は？」と聞く\n「こんにちは」と表示\n名前 を 表示",
         "名前 = ask \"お名前は？\"\nsay \"こんにちは\"\nsay 名前",
         "(set 名前 (Ask \"お名前は？\")) (expr (Say \"こんにちは\")) (expr (Say 名前))"},
        {"score を 10 増やす\nscore を 減らす\nscore += 5\nリスト に 「パン」 を追加\nlives から 1 を引く",
         "increase score by 10\ndecrease score\nscore += 5\nadd \"パン\" to リスト\nsubtract 1 from lives",
         "(update + score 10) (update - score 1) (update + score 5) (update + リスト \"パン\") (update - lives 1)"},
        {"もし score >= 80 なら\n「A」と表示\nそうでなくもし score >= 50 なら\n「B」と表示\nそうでなければ\n「C」と表示\nおわり",
         "if score >= 80\nsay \"A\"\nelif score >= 50 then\nsay \"B\"\nelse\nsay \"C\"\nend",
         "(if ((>= score 80) (expr (Say \"A\"))) ((>= score 50) (expr (Say \"B\"))) else ((expr (Say \"C\"))))"},
        {"3回くりかえす\n「やあ」と表示\nおわり", "repeat 3\nsay \"やあ\"\nend",
         "(repeat 3 (expr (Say \"やあ\")))"},
        {"score < 10 の間\nscore を 1 増やす\nおわり", "while score < 10\nincrease score by 1\nend",
         "(while (< score 10) (update + score 1))"},
        {"i を 1 から 10 まで くりかえす\ni を 表示\nおわり", "for i from 1 to 10\nsay i\nend",
         "(for-range i 1 10 (expr (Say i)))"},
        {"x を リスト から ひとつずつ\nx を 表示\nおわり", "for each x in リスト\nsay x\nend",
         "(for-each x リスト (expr (Say x)))"},
        {"ずっと\nもし x > 3 なら ぬける\nもし x == 2 なら つぎへ\nx を 1 増やす\nおわり",
         "forever\nif x > 3 then break\nif x == 2 then continue\nincrease x by 1\nend",
         "(forever (if ((> x 3) (break))) (if ((== x 2) (continue))) (update + x 1))"},
        {"やること 倍(n)\nn * 2 を 返す\nおわり\n結果 = 倍(4)\n結果 を 表示",
         "to 倍(n)\nreturn n * 2\nend\n結果 = 倍(4)\nsay 結果",
         "(command 倍 (n) (return (* n 2))) (set 結果 (call 倍 4)) (expr (Say 結果))"},
        {"やること あいさつ\n「やあ」と表示\n返す\nおわり\nあいさつ", "to あいさつ:\nsay \"やあ\"\nreturn\nend\nあいさつ",
         "(command あいさつ () (expr (Say \"やあ\")) (return)) (expr (call あいさつ))"},
        {"「メモです」を「メモ.txt」に保存\n中身 = 「メモ.txt」を読む\nリスト から 2番目 を 消す",
         "save \"メモです\" to \"メモ.txt\"\n中身 = read \"メモ.txt\"\nremove item 2 from リスト",
         "(expr (Save \"メモです\" \"メモ.txt\")) (set 中身 (Read \"メモ.txt\")) (expr (Remove 2 リスト))"},
        {"s = s の 「cat」 を 「dog」 に置き換え\nn = 「何個？」と数で聞く\n1秒 待つ\n「a」, 「b」 を表示",
         "s = replace \"cat\" with \"dog\" in s\nn = ask number \"何個？\"\nwait 1 seconds\nsay \"a\", \"b\"",
         "(set s (Replace s \"cat\" \"dog\")) (set n (AskNumber \"何個？\")) (expr (Wait 1)) (expr (Say \"a\" | \"b\"))"},
        {"やること 数える(リスト)\n合計 = 0\nx を リスト から ひとつずつ\nもし x > 0 なら\n合計 += x\nおわり\nおわり\n合計 を 返す\nおわり",
         "def 数える(リスト)\n合計 = 0\nfor each x in リスト\nif x > 0\n合計 += x\nend\nend\nreturn 合計\nend",
         "(command 数える (リスト) (set 合計 0) (for-each x リスト (if ((> x 0) (update + 合計 x)))) (return 合計))"},
    };
    // Both forms must parse with no diagnostics. print_body puts a space before each statement, so
    // substr(1) drops the first space before the trees are compared.
    for (const Pair& p : pairs) {
        ProgramParse ja = parse_program(p.ja);
        ProgramParse en = parse_program(p.en);
        EXPECT_EQ(print_diagnostics(ja.diagnostics), "") << p.ja;
        EXPECT_EQ(print_diagnostics(en.diagnostics), "") << p.en;
        EXPECT_EQ(print_body(ja.statements).substr(0, 1), " ") << p.ja;
        EXPECT_EQ(print_body(ja.statements).substr(1), p.tree) << p.ja;
        EXPECT_EQ(print_body(en.statements).substr(1), p.tree) << p.en;
    }
}

TEST(ProgramTest, DiagnosticsComeLexicalThenByLineThenStructural) {
    // Line 1 fails to parse, line 2 warns, line 3 has an unclosed text and its own parse error,
    // line 4 opens a loop that never ends.
    ProgramParse r = parse_program("x は 5\ny++\nz = 「abc\nくりかえす\n「a」と表示\n");
    std::vector<std::string> codes;
    for (const CheckDiagnostic& d : r.diagnostics) codes.push_back(print_diagnostic(d).substr(0, 5) + "@" +
                                                                   std::to_string(d.span.line));
    EXPECT_EQ(codes, (std::vector<std::string>{"E0001@3", "E0216@1", "W0002@2", "E0201@4"}))
        << print_diagnostics(r.diagnostics);
    ASSERT_EQ(r.statements.size(), 3u);
    EXPECT_EQ(print_body(r.statements), " (update + y 1) (set z \"abc\") (forever (expr (Say \"a\")))");
}

TEST(ProgramTest, BlockMessagesNameTheLinesAsWritten) {
    struct Case {
        const char* source;
        const char* diagnostics;
    };
    // Block messages quote the opener as written: the whole 10回くりかえす token, or just くりかえす, for, の間
    // or やること, with that word's span. In the やること row, おわり closes the もし, so only the command is
    // reported as unclosed.
    const Case cases[] = {
        {"10回くりかえす\n「a」と表示", "E0201 [1|10回くりかえす] 1:1-9"},
        {"\ni を 1 から 3 まで くりかえす\ni を表示", "E0201 [2|くりかえす] 2:1-20"},
        {"for i from 1 to 3\nsay i", "E0201 [1|for] 1:1-4"},
        {"x < 3 の間\nx を 1 増やす", "E0201 [1|の間] 1:7-9"},
        {"やること f\nもし x なら\nおわり", "E0201 [1|やること] 1:1-5"},
        {"もし x なら\nそうでなければ\nそうでなければ\nおわり", "E0211 [そうでなければ] 3:1-8"},
        {"もし x なら\nelse\nelif y\nend", "E0211 [elif] 3:1-5"},
        {"おわり", "E0202 [おわり] 1:1-4"},
        {"そうでなければ", "E0203 [そうでなければ] 1:1-8"},
        {"もし x なら 「a」と表示\nelse\nend", "E0203 [else] 2:1-5"},
    };
    for (const Case& c : cases) EXPECT_EQ(print_diagnostics(parse_program(c.source).diagnostics), c.diagnostics) << c.source;
}

TEST(ProgramTest, AFailedLinesWarningsAreDropped) {
    // len(x) warns, but the line then fails: only its error is reported.
    ProgramParse r = parse_program("y = len(x) +\n");
    EXPECT_EQ(print_diagnostics(r.diagnostics), "E0207 [+] 1:12-13");
}

TEST(ProgramTest, CommandsDefinedFurtherDownAreKnownEverywhere) {
    // command_names scans every line before parsing, so echo and range are calls even above their
    // definitions, and range(3) in a for is not translated. The repeated greet appears once, "to
    // say:" registers say, and a lone "to" adds nothing.
    ProgramParse r = parse_program("echo(1)\nrange(3)\nfor i in range(3)\nend\nto echo(x)\nend\ndef range(n)\nend\n");
    EXPECT_EQ(print_diagnostics(r.diagnostics), "");
    EXPECT_EQ(print_body(r.statements),
              " (expr (call echo 1)) (expr (call range 3)) (for-each i (call range 3)) (command echo (x))"
              " (command range (n))");
    LexResult lex = tokenize("to greet\nto greet x\nto say:\nやること 計算(a)\nfunction f\nto\n");
    NameSet names = command_names(split_lines(lex.tokens));
    EXPECT_EQ(names, (NameSet{"greet", "say", "計算", "f"}));
}

TEST(ProgramTest, ThousandsOfNestedSourceBlocksStayWithinTheBound) {
    // On the studio's run stack, the bound is the constant in every build.
    test::on_big_stack([] {
        // Each level adds an if and a repeat on their own lines, giving 6000 openers with no
        // statement lines between them. Opener k is therefore on line k, and the first refused one
        // is on line MAX_BLOCK_DEPTH + 1.
        std::string source;
        const size_t levels = 3000;
        for (size_t i = 0; i < levels; ++i) source += "もし x なら\n3回くりかえす\n";
        source += "「a」と表示\n";
        for (size_t i = 0; i < 2 * levels; ++i) source += "おわり\n";
        ProgramParse r = parse_program(source);
        ASSERT_EQ(r.diagnostics.size(), 1u);
        EXPECT_EQ(print_diagnostic(r.diagnostics[0]).substr(0, 5), "E0324");
        EXPECT_EQ(r.diagnostics[0].span.line, MAX_BLOCK_DEPTH + 1);
        EXPECT_EQ(block_depth(r.statements), MAX_BLOCK_DEPTH);
    });
}

TEST(ProgramTest, EmptyAndSeparatorOnlySourcesGiveNothing) {
    // Empty, blank-line, separator-only and "#"-comment-only sources must give neither statements
    // nor diagnostics.
    for (const char* source : {"", "\n\n", ";;\n;", "# comment only\n"}) {
        ProgramParse r = parse_program(source);
        EXPECT_TRUE(r.statements.empty()) << source;
        EXPECT_TRUE(r.diagnostics.empty()) << source;
    }
}

}  // namespace
}  // namespace vexlor
