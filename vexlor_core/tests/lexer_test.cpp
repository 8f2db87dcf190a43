/*
 * Checks the lexer (tokenize, parse_number, segment_word, classify_en_word) against tables of
 * expected results. The tables are written in the compact notation printed by tokens_str and
 * diagnostics_str. Each LexRow pairs a source with its printed tokens and reports, and expect_rows
 * lexes every row on its own, naming the source when a string differs. Token columns print as
 * from-to, counted from 1 with the end exclusive. Beyond the tables, generated inputs check that
 * very deep or long sources still give tokens and reports, and a seeded random run checks that the
 * stream keeps its shape for any mix of pieces.
 */
#include "lexer/lexer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <gtest/gtest.h>

#include "lexer/segment.h"
#include "token_printer.h"
#include "utf8.h"

namespace vexlor {
namespace {

using testing::diagnostics_str;
using testing::tokens_str;

// The diagnostics string lists codes with positions and arguments separated by spaces; it is empty
// when the lexer reports nothing.
struct LexRow {
    const char* source;
    const char* tokens;
    const char* diagnostics;
};

// Each row is tokenized on its own, so names a row assigns affect only that row's own lines.
void expect_rows(const std::vector<LexRow>& rows) {
    for (const LexRow& r : rows) {
        LexResult res = tokenize(r.source);
        EXPECT_EQ(tokens_str(res.tokens), r.tokens) << "source: " << r.source;
        EXPECT_EQ(diagnostics_str(res.diagnostics), r.diagnostics) << "source: " << r.source;
    }
}

// The brace-block warning, whose example is the block the line opens (an if by default).
std::string brace_warning(uint64_t line, const char* cols, const char* ja = "もし … なら（中身）おわり",
                          const char* en = "if ... (lines) end") {
    // For example, brace_warning(1, "9-10") yields the W0002 text for a brace at 1:9-10, showing
    // the block in Japanese and English without braces. The defaults are the if form; callers pass
    // the repeat, while, for-each and function forms.
    return "W0002@" + std::to_string(line) + ":" + cols + "({ … }," + ja + ",@en,{ … }," + en + ")";
}

// C-style &&, || and := are read as and, or and assign, each with a W0002 naming the language's
// own form. Several spellings map to one operator: ** and ^ to Caret, != and <> to NotEq, >= and
// => to GreaterEq, <= and =< to LessEq.
TEST(Lexer, OperatorsAndPunctuation) {
    // Full-width and Japanese punctuation lex as their ASCII tokens. A character with no use is
    // dropped with E0004 and the rest of the line still lexes; an invalid byte is reported as
    // U+FFFD.
    expect_rows({
        {"a && b", "Name'a'@1-2 Kw=KwAnd'&&'@3-5 Name'b'@6-7 NL@7-8", "W0002@1:3-5(&&,かつ,@en,&&,and)"},
        {"a || b", "Name'a'@1-2 Kw=KwOr'||'@3-5 Name'b'@6-7 NL@7-8", "W0002@1:3-5(||,または,@en,||,or)"},
        {"x := 1", "Name'x'@1-2 Op=Assign':='@3-5 Int=1@6-7 NL@7-8", "W0002@1:3-5(:=,=)"},
        {"x: y", "Name'x'@1-2 :@2-3 Name'y'@4-5 NL@5-6", ""},
        {"x += 1; y -= 2",
         "Name'x'@1-2 Op=PlusAssign'+='@3-5 Int=1@6-7 ;@7-8 Name'y'@9-10 Op=MinusAssign'-='@11-13 Int=2@14-15 NL@15-16",
         ""},
        {"a ** 2 ^ 3 * b × c ÷ d % e",
         "Name'a'@1-2 Op=Caret'**'@3-5 Int=2@6-7 Op=Caret'^'@8-9 Int=3@10-11 Op=Star'*'@12-13 Name'b'@14-15 "
         "Op=Star'×'@16-17 Name'c'@18-19 Op=Slash'÷'@20-21 Name'd'@22-23 Op=Percent'%'@24-25 Name'e'@26-27 NL@27-28",
         ""},
        {"a *= 2 ×= 3 /= 4 ÷= 5",
         "Name'a'@1-2 Op=StarAssign'*='@3-5 Int=2@6-7 Op=StarAssign'×='@8-10 Int=3@11-12 Op=SlashAssign'/='@13-15 "
         "Int=4@16-17 Op=SlashAssign'÷='@18-20 Int=5@21-22 NL@22-23",
         ""},
        {"a == b != c <> d <= e =< f >= g => h < i > j",
         "Name'a'@1-2 Op=EqEq'=='@3-5 Name'b'@6-7 Op=NotEq'!='@8-10 Name'c'@11-12 Op=NotEq'<>'@13-15 Name'd'@16-17 "
         "Op=LessEq'<='@18-20 Name'e'@21-22 Op=LessEq'=<'@23-25 Name'f'@26-27 Op=GreaterEq'>='@28-30 Name'g'@31-32 "
         "Op=GreaterEq'=>'@33-35 Name'h'@36-37 Op=Less'<'@38-39 Name'i'@40-41 Op=Greater'>'@42-43 Name'j'@44-45 "
         "NL@45-46",
         ""},
        {"a ≠ b ≤ c ≦ d ≥ e ≧ f",
         "Name'a'@1-2 Op=NotEq'≠'@3-4 Name'b'@5-6 Op=LessEq'≤'@7-8 Name'c'@9-10 Op=LessEq'≦'@11-12 Name'd'@13-14 "
         "Op=GreaterEq'≥'@15-16 Name'e'@17-18 Op=GreaterEq'≧'@19-20 Name'f'@21-22 NL@22-23",
         ""},
        // Full-width forms and Japanese punctuation act as their ASCII forms.
        {"（1＋2）＊３", "(@1-2 Int=1@2-3 Op=Plus'+'@3-4 Int=2@4-5 )@5-6 Op=Star'*'@6-7 Int=3@7-8 NL@8-9", ""},
        {"a、b。c", "Name'a'@1-2 ,@2-3 Name'b'@3-4 ;@4-5 Name'c'@5-6 NL@6-7", ""},
        {"x − y", "Name'x'@1-2 Op=Minus'-'@3-4 Name'y'@5-6 NL@6-7", ""},
        {"{x: 1}", "{@1-2 Name'x'@2-3 :@3-4 Int=1@5-6 }@6-7 NL@7-8", ""},
        {"list[0].name", "Name'list'@1-5 [@5-6 Int=0@6-7 ]@7-8 .@8-9 Name'name'@9-13 NL@13-14", ""},
        // Unusable characters are dropped with a report; reading goes on.
        {"a!", "Name'a'@1-2 NL@3-4", "E0004@1:2-3(!)"},
        {"! &", "NL@4-5", "E0004@1:1-2(!) E0004@1:3-4(&)"},
        {"a | b", "Name'a'@1-2 Name'b'@5-6 NL@6-7", "E0004@1:3-4(|)"},
        {"【x】", "Name'x'@2-3 NL@4-5", "E0004@1:1-2(【) E0004@1:3-4(】)"},
        {"a \xFF b", "Name'a'@1-2 Name'b'@5-6 NL@6-7", "E0004@1:3-4(\xEF\xBF\xBD)"},
    });
}

// Comments start with #, its full-width form, // or ※ and run to the line end, yet the Newline
// keeps the line-end column: "a/b # c" gives NL@8-9. A byte-order mark is skipped anywhere but
// still counts a column, which is why x starts at column 2.
TEST(Lexer, BlanksAndComments) {
    expect_rows({
        {"a/b # c", "Name'a'@1-2 Op=Slash'/'@2-3 Name'b'@3-4 NL@8-9", ""},
        {"a ＃ b", "Name'a'@1-2 NL@6-7", ""},
        {"a // b", "Name'a'@1-2 NL@7-8", ""},
        {"a ※ b", "Name'a'@1-2 NL@6-7", ""},
        {"\tx\u3000=\u3000１", "Name'x'@2-3 Op=Assign'='@4-5 Int=1@6-7 NL@7-8", ""},
        {"\xEF\xBB\xBFx = 1\xEF\xBB\xBF", "Name'x'@2-3 Op=Assign'='@4-5 Int=1@6-7 NL@8-9", ""},
    });
}

// A "." becomes part of a number only between digits, so "x1.5" gives the name x1, ".", and 5. An
// integer beyond int64 becomes a Float that keeps its raw text, and digits glued to letters split
// into a number and a word.
TEST(Lexer, Numbers) {
    // Outside brackets, comma-grouped digits become one number with E0219 suggesting the
    // underscore form, but only when every later group has exactly three digits and no letter
    // follows; inside [] or () they stay a list. The Japanese comma never groups.
    expect_rows({
        {"3.14", "Float=3.14@1-5 NL@5-6", ""},
        {"x.y", "Name'x'@1-2 .@2-3 Name'y'@3-4 NL@4-5", ""},
        {"x1.5", "Name'x1'@1-3 .@3-4 Int=5@4-5 NL@5-6", ""},
        {"1.5.3", "Float=1.5@1-4 .@4-5 Int=3@5-6 NL@6-7", ""},
        {"9999999999999999999", "Float=1e+19'9999999999999999999'@1-20 NL@20-21", ""},
        {"a = 1_000", "Name'a'@1-2 Op=Assign'='@3-4 Int=1000'1_000'@5-10 NL@10-11", ""},
        {"10times", "Int=10@1-3 Kw=KwTimes'times'@3-8 NL@8-9", ""},
        {"x = 12abc", "Name'x'@1-2 Op=Assign'='@3-4 Int=12@5-7 Name'abc'@7-10 NL@10-11", ""},
        // Thousands separators: outside brackets one number and an error, inside brackets a list.
        {"1,000,000", "Int=1000000@1-10 NL@10-11", "E0219@1:1-10(1000000,1_000_000)"},
        {"１，０００", "Int=1000@1-6 NL@6-7", "E0219@1:1-6(1000,1_000)"},
        {"0,001", "Int=1'0001'@1-6 NL@6-7", "E0219@1:1-6(0001,0_001)"},
        {"1,000.5", "Int=1000@1-6 .@6-7 Int=5@7-8 NL@8-9", "E0219@1:1-6(1000,1_000)"},
        {"[1,000]", "[@1-2 Int=1@2-3 ,@3-4 Int=0'000'@4-7 ]@7-8 NL@8-9", ""},
        {"f(1,000)", "Name'f'@1-2 (@2-3 Int=1@3-4 ,@4-5 Int=0'000'@5-8 )@8-9 NL@9-10", ""},
        {"1,00", "Int=1@1-2 ,@2-3 Int=0'00'@3-5 NL@5-6", ""},
        {"1,000abc", "Int=1@1-2 ,@2-3 Int=0'000'@3-6 Name'abc'@6-9 NL@9-10", ""},
        {"1、000", "Int=1@1-2 ,@2-3 Int=0'000'@3-6 NL@6-7", ""},
    });
}

// An unclosed opener is reported at the opener with E0002, and a closer with no opener gets E0003.
// A mismatched "]" after "(" reports the "(" and keeps the "]" token.
TEST(Lexer, Brackets) {
    // Inside [ or { the rows show lines continuing after a trailing [ or comma, or before a line
    // starting with the closer. "[1\n2]" instead keeps its Newline and reports both brackets. A
    // "(" never continues a line.
    expect_rows({
        {"(1 + 2]", "(@1-2 Int=1@2-3 Op=Plus'+'@4-5 Int=2@6-7 ]@7-8 NL@8-9", "E0002@1:1-2((,))"},
        {")", ")@1-2 NL@2-3", "E0003@1:1-2(),()"},
        {"(", "(@1-2 NL@2-3", "E0002@1:1-2((,))"},
        {"[(]", "[@1-2 (@2-3 ]@3-4 NL@4-5", "E0002@1:2-3((,))"},
        {"（［", "(@1-2 [@2-3 NL@3-4", "E0002@1:1-2((,)) E0002@1:2-3([,])"},
        {"x = {", "Name'x'@1-2 Op=Assign'='@3-4 {@5-6 NL@6-7", "E0002@1:5-6({,})"},
        // A list may run over several lines; "(" does not continue a line.
        {"a = [1,\n  2\n]\nb",
         "Name'a'@1-2 Op=Assign'='@3-4 [@5-6 Int=1@6-7 ,@7-8 Int=2@2:3-4 ]@3:1-2 NL@3:2-3 Name'b'@4:1-2 NL@4:2-3", ""},
        {"a = [\n1\n]", "Name'a'@1-2 Op=Assign'='@3-4 [@5-6 Int=1@2:1-2 ]@3:1-2 NL@3:2-3", ""},
        {"t = {\n\"k\": 1\n}",
         "Name't'@1-2 Op=Assign'='@3-4 {@5-6 Text'\"k\"'[L'k']@2:1-4 :@2:4-5 Int=1@2:6-7 }@3:1-2 NL@3:2-3", ""},
        {"a = [1\n2]", "Name'a'@1-2 Op=Assign'='@3-4 [@5-6 Int=1@6-7 NL@7-8 Int=2@1-2 ]@2-3 NL@3-4",
         "E0002@1:5-6([,]) E0003@2:2-3(],[)"},
        {"f(1,\n2)", "Name'f'@1-2 (@2-3 Int=1@3-4 ,@4-5 NL@5-6 Int=2@1-2 )@2-3 NL@3-4",
         "E0002@1:2-3((,)) E0003@2:2-3(),()"},
        {"a = [1,", "Name'a'@1-2 Op=Assign'='@3-4 [@5-6 Int=1@6-7 ,@7-8 NL@8-9", "E0002@1:5-6([,])"},
    });
}

// A "{" ending a block-opening line is dropped, with the Newline placed after it. A lone "}" on
// its own line becomes KwEnd, or vanishes before an else, and a ";" after it is dropped. Each row
// expects exactly one W0002, at the first brace, even when a program uses several.
TEST(Lexer, BraceBlocks) {
    // A "}" followed by anything other than else or a comment stays an ordinary closer, so "} foo"
    // gets E0003.
    expect_rows({
        {"もし x なら {\n  表示\n}\nもし y なら {\n}",
         "Kw=KwIf'もし'@1-3 Name'x'@4-5 Kw=KwThen'なら'@6-8 NL@10-11 B=Say'表示'@3-5 NL@5-6 Kw=KwEnd'}'@1-2 NL@2-3 "
         "Kw=KwIf'もし'@1-3 Name'y'@4-5 Kw=KwThen'なら'@6-8 NL@10-11 Kw=KwEnd'}'@1-2 NL@2-3",
         brace_warning(1, "9-10").c_str()},
        {"if x {\n} else {\n};",
         "Kw=KwIf'if'@1-3 Name'x'@4-5 NL@7-8 Kw=KwElse'else'@3-7 NL@9-10 Kw=KwEnd'}'@1-2 NL@3-4",
         brace_warning(1, "6-7").c_str()},
        {"repeat 3 times {\n}", "Kw=KwRepeat'repeat'@1-7 Int=3@8-9 Kw=KwTimes'times'@10-15 NL@17-18 Kw=KwEnd'}'@1-2 NL@2-3",
         brace_warning(1, "16-17", "… 回くりかえす（中身）おわり", "repeat ... (lines) end").c_str()},
        {"while x {\n}", "Kw=KwWhile'while'@1-6 Name'x'@7-8 NL@10-11 Kw=KwEnd'}'@1-2 NL@2-3",
         brace_warning(1, "9-10", "… の間 くりかえす（中身）おわり", "while ... (lines) end").c_str()},
        {"x の間 くりかえす {\n}", "Name'x'@1-2 Kw=KwWhile'の間'@3-5 Kw=KwRepeat'くりかえす'@6-11 NL@13-14 Kw=KwEnd'}'@1-2 NL@2-3",
         brace_warning(1, "12-13", "… の間 くりかえす（中身）おわり", "while ... (lines) end").c_str()},
        {"for each x in xs {\n}",
         "Kw=KwFor'for'@1-4 Kw=KwEach'each'@5-9 Name'x'@10-11 Kw=KwIn'in'@12-14 Name'xs'@15-17 NL@19-20 Kw=KwEnd'}'@1-2 NL@2-3",
         brace_warning(1, "18-19", "… を … から ひとつずつ（中身）おわり", "for each ... (lines) end").c_str()},
        {"to hi() {\n}", "Kw=KwTo'to'@1-3 Name'hi'@4-6 (@6-7 )@7-8 NL@10-11 Kw=KwEnd'}'@1-2 NL@2-3",
         brace_warning(1, "9-10", "やること …（中身）おわり", "to ... (lines) end").c_str()},
        {"  } // done", "Kw=KwEnd'}'@3-4 NL@12-13", brace_warning(1, "3-4").c_str()},
        {"}そうでなければ", "Kw=KwElse'そうでなければ'@2-9 NL@9-10", brace_warning(1, "1-2").c_str()},
        // Not a block: a "}" followed by something else.
        {"} foo", "}@1-2 Name'foo'@3-6 NL@6-7", "E0003@1:1-2(},{)"},
    });
}

TEST(Lexer, TextLiterals) {
    // Curly and straight double quotes pair with each other. An embedded {…} is lexed into its own
    // tokens, with the span including the braces. "{{" and "\{" give a literal brace. An unclosed
    // "{" gives E0005 at the brace and keeps the text literally, and errors inside an embedded
    // expression are reported at their own columns.
    expect_rows({
        {"「こんにちは」と表示", "Text'「こんにちは」'[L'こんにちは']@1-8 P=と@8-9 B=Say'表示'@9-11 NL@11-12", ""},
        {"say \"hello\"", "B=Say'say'@1-4 Text'\"hello\"'[L'hello']@5-12 NL@12-13", ""},
        {"\"\"", "Text'\"\"'[L'']@1-3 NL@3-4", ""},
        {"「彼は「はい」と言った」", "Text'「彼は「はい」と言った」'[L'彼は「はい」と言った']@1-13 NL@13-14", ""},
        {"『a『b』c』", "Text'『a『b』c』'[L'a『b』c']@1-8 NL@8-9", ""},
        {"「a」」b」", "Text'「a」」b」'[L'a」b']@1-7 NL@7-8", ""},
        {"「a」」", "Text'「a」」'[L'a」']@1-5 NL@5-6", "E0001@1:1-5(「,」)[@h:double_close]"},
        {"「abc", "Text'「abc'[L'abc']@1-5 NL@5-6", "E0001@1:1-5(「,」)"},
        {"\"a\\nb\\q\\t\\\"\\\\\"", "Text'\"a\\nb\\q\\t\\\"\\\\\"'[L'a\nb\\q\t\"\\']@1-15 NL@15-16", ""},
        {"「x\\」y」", "Text'「x\\」y」'[L'x」y']@1-7 NL@7-8", ""},
        {"\"abc\\", "Text'\"abc\\'[L'abc\\']@1-6 NL@6-7", "E0001@1:1-6(\",\")"},
        {"'a' “b” “c\" \"d”", "Text''a''[L'a']@1-4 Text'“b”'[L'b']@5-8 Text'“c\"'[L'c']@9-12 Text'\"d”'[L'd']@13-16 NL@16-17",
         ""},
        // Embedded expressions.
        {"\"a{x}b\"", "Text'\"a{x}b\"'[L'a' E@3-6(Name'x'@4-5) L'b']@1-8 NL@8-9", ""},
        {"\"{x}\"", "Text'\"{x}\"'[E@2-5(Name'x'@3-4)]@1-6 NL@6-7", ""},
        {"\"{{x}}\"", "Text'\"{{x}}\"'[L'{x}']@1-8 NL@8-9", ""},
        {"\"\\{x\\}\"", "Text'\"\\{x\\}\"'[L'{x}']@1-8 NL@8-9", ""},
        {"「{名前}さん、こんにちは」と表示",
         "Text'「{名前}さん、こんにちは」'[E@2-6(Name'名前'@3-5) L'さん、こんにちは']@1-15 P=と@15-16 B=Say'表示'@16-18 "
         "NL@18-19",
         ""},
        {"say \"Hi {name}!\"",
         "B=Say'say'@1-4 Text'\"Hi {name}!\"'[L'Hi ' E@9-15(Name'name'@10-14) L'!']@5-17 NL@17-18", ""},
        {"「{a + b}」", "Text'「{a + b}」'[E@2-9(Name'a'@3-4 Op=Plus'+'@5-6 Name'b'@7-8)]@1-10 NL@10-11", ""},
        {"\"{x\"", "Text'\"{x\"'[L'{x']@1-5 NL@5-6", "E0005@1:2-3"},
        {"say \"{a + (b}\"",
         "B=Say'say'@1-4 Text'\"{a + (b}\"'[E@6-14(Name'a'@7-8 Op=Plus'+'@9-10 (@11-12 Name'b'@12-13)]@5-15 NL@15-16",
         "E0002@1:11-12((,))"},
        {"\"{1,000}\"", "Text'\"{1,000}\"'[E@2-9(Int=1000@3-8)]@1-10 NL@10-11", "E0219@1:3-8(1000,1_000)"},
        // A straight double quote inside an embedded expression ends the search.
        {"\"a{\"b\"}c\"", "Text'\"a{\"'[L'a{']@1-5 Name'b'@5-6 Text'\"}c\"'[L'}c']@6-10 NL@10-11", "E0005@1:3-4"},
        // Other quotes nest inside embedded expressions.
        {"「a{\"b{「c」}\"}」",
         "Text'「a{\"b{「c」}\"}」'[L'a' E@3-13(Text'\"b{「c」}\"'[L'b' E@6-11(Text'「c」'[L'c']@7-10)]@4-12)]@1-14 NL@14-15",
         ""},
        // A stray closing quote of another kind closes the literal with a warning.
        {"「abc\" + x", "Text'「abc'[L'abc']@1-5 Op=Plus'+'@7-8 Name'x'@9-10 NL@10-11", "W0004@1:1-6(「,\")"},
        {"「abc\" def」", "Text'「abc\" def」'[L'abc\" def']@1-11 NL@11-12", ""},
        {"「{(x}\"", "Text'「{(x}'[E@2-6((@3-4 Name'x'@4-5)]@1-6 NL@7-8", "E0002@1:3-4((,)) W0004@1:1-7(「,\")"},
        // A text that goes on to the next line: one report, and the next line is not read as code.
        {"「abc\ndef」\nx", "Text'「abc'[L'abc']@1-5 NL@5-6 NL@5-6 Name'x'@1-2 NL@2-3",
         "E0001@1:1-5(「,」)[@h:multiline]"},
        {"\"abc\ndef”", "Text'\"abc'[L'abc']@1-5 NL@5-6 NL@5-6", "E0001@1:1-5(\",\")[@h:multiline]"},
        {"「abc\nxyz", "Text'「abc'[L'abc']@1-5 NL@5-6 Name'xyz'@1-4 NL@4-5", "E0001@1:1-5(「,」)"},
    });
}

// The segmenter splits unspaced runs into names, particles, keywords and verbs, and a verb keeps
// its conjugated ending (表示して). A one-character stem before a verb is still its own name. ー alone
// is minus but begins a name when letters follow, and a full-width ｘ becomes x.
TEST(Lexer, JapaneseWords) {
    // User names are collected before lexing, so an assigned 点数 stays whole. 表示 assigned as a
    // variable then reads as a Name, not the verb.
    expect_rows({
        {"名前を表示", "Name'名前'@1-3 P=を@3-4 B=Say'表示'@4-6 NL@6-7", ""},
        {"表示して", "B=Say'表示して'@1-5 NL@5-6", ""},
        {"10回くりかえす", "Int=10@1-3 Kw=KwTimes'回'@3-4 Kw=KwRepeat'くりかえす'@4-9 NL@9-10", ""},
        {"結果表示", "Name'結果'@1-3 B=Say'表示'@3-5 NL@5-6", ""},
        // A stem of one character glued to the verb is a word of its own too.
        {"猫表示", "Name'猫'@1-2 B=Say'表示'@2-4 NL@4-5", ""},
        {"x表示", "Name'x'@1-2 B=Say'表示'@2-4 NL@4-5", ""},
        {"走りたい", "Name'走りたい'@1-5 NL@5-6", ""},
        {"ー", "Op=Minus'ー'@1-2 NL@2-3", ""},
        {"5 ー 3", "Int=5@1-2 Op=Minus'ー'@3-4 Int=3@5-6 NL@6-7", ""},
        {"ーa", "Name'ーa'@1-3 NL@3-4", ""},
        {"もし 点数 >= 80 なら", "Kw=KwIf'もし'@1-3 Name'点数'@4-6 Op=GreaterEq'>='@7-9 Int=80@10-12 Kw=KwThen'なら'@13-15 NL@15-16",
         ""},
        {"3秒待つ", "Int=3@1-2 Kw=KwSeconds'秒'@2-3 B=Wait'待つ'@3-5 NL@5-6", ""},
        {"円3.5", "Name'円3'@1-3 Int=5@4-5 NL@5-6", ""},
        {"ｘを表示", "Name'x'@1-2 P=を@2-3 B=Say'表示'@3-5 NL@5-6", ""},
        {"HTMLを表示", "Name'HTML'@1-5 P=を@5-6 B=Say'表示'@6-8 NL@8-9", ""},
        {"HTMLX表示", "Name'HTMLX'@1-6 B=Say'表示'@6-8 NL@8-9", ""},
        {"1から10まで i をくりかえす",
         "Int=1@1-2 P=から@2-4 Int=10@4-6 P=まで@6-8 Name'i'@9-10 P=を@11-12 Kw=KwRepeat'くりかえす'@12-17 NL@17-18", ""},
        // User names found before the first line is read.
        {"点数 = 0\n点数を10増やす",
         "Name'点数'@1-3 Op=Assign'='@4-5 Int=0@6-7 NL@7-8 Name'点数'@1-3 P=を@3-4 Int=10@4-6 B=Increase'増やす'@6-9 NL@9-10",
         ""},
        {"カウント = 0\nかうんとを表示",
         "Name'カウント'@1-5 Op=Assign'='@6-7 Int=0@8-9 NL@9-10 Name'かうんと'@1-5 P=を@5-6 B=Say'表示'@6-8 NL@8-9", ""},
        {"表示 = 1\n表示", "Name'表示'@1-3 Op=Assign'='@4-5 Int=1@6-7 NL@7-8 Name'表示'@1-3 NL@3-4", ""},
        {"数 = 「5」を数に", "Name'数'@1-2 Op=Assign'='@3-4 Text'「5」'[L'5']@5-8 P=を@8-9 B=ToNumber'数に'@9-11 NL@11-12", ""},
        {"名前 = 「太郎」\n名前を表示して",
         "Name'名前'@1-3 Op=Assign'='@4-5 Text'「太郎」'[L'太郎']@6-10 NL@10-11 Name'名前'@1-3 P=を@3-4 B=Say'表示して'@4-8 "
         "NL@8-9",
         ""},
    });
}

// English keywords and builtins match in any letter case. An assigned builtin word becomes a name
// only in the exact case assigned (print, but not Print), while keywords stay keywords even when
// assigned, as "end = 1" shows.
TEST(Lexer, EnglishWords) {
    expect_rows({
        {"if score >= 80 then", "Kw=KwIf'if'@1-3 Name'score'@4-9 Op=GreaterEq'>='@10-12 Int=80@13-15 Kw=KwThen'then'@16-20 NL@20-21",
         ""},
        {"If PRINT", "Kw=KwIf'If'@1-3 B=Say'PRINT'@4-9 NL@9-10", ""},
        {"wait 3 seconds", "B=Wait'wait'@1-5 Int=3@6-7 Kw=KwSeconds'seconds'@8-15 NL@15-16", ""},
        {"repeat 10", "Kw=KwRepeat'repeat'@1-7 Int=10@8-10 NL@10-11", ""},
        {"print = 1\nprint Print", "Name'print'@1-6 Op=Assign'='@7-8 Int=1@9-10 NL@10-11 Name'print'@1-6 B=Say'Print'@7-12 NL@12-13",
         ""},
        {"end = 1\nend", "Kw=KwEnd'end'@1-4 Op=Assign'='@5-6 Int=1@7-8 NL@8-9 Kw=KwEnd'end'@1-4 NL@4-5", ""},
        {"for each item in list",
         "Kw=KwFor'for'@1-4 Kw=KwEach'each'@5-9 Name'item'@10-14 Kw=KwIn'in'@15-17 Name'list'@18-22 NL@22-23", ""},
        {"to greet(name, times)",
         "Kw=KwTo'to'@1-3 Name'greet'@4-9 (@9-10 Name'name'@10-14 ,@14-15 Kw=KwTimes'times'@16-21 )@21-22 NL@22-23", ""},
    });
}

// Empty source gives no tokens. Each other line ends with a Newline one column past its last
// character, and "\r\n" counts as one break. A lone "\r" still takes a column ("a\r" gives
// NL@3-4), and a trailing "\n" adds no extra empty line.
TEST(Lexer, LinesAndNewlines) {
    expect_rows({
        {"", "", ""},
        {"\n", "NL@1-2", ""},
        {"a\r\nb\n", "Name'a'@1-2 NL@2-3 Name'b'@1-2 NL@2-3", ""},
        {"a\n\nb", "Name'a'@1-2 NL@2-3 NL@1-2 Name'b'@1-2 NL@2-3", ""},
        {"abcdefg", "Name'abcdefg'@1-8 NL@8-9", ""},
        {"a\r", "Name'a'@1-2 NL@3-4", ""},
        {"\n\nx", "NL@1-2 NL@1-2 Name'x'@1-2 NL@2-3", ""},
    });
}

// The prescan collects targets of =, += and let, loop variables, function names and parameters. A
// "=" after if or もし is a comparison, and a target must be a single word not starting with a
// digit. Text literals and comments are skipped.
TEST(Lexer, PrescanFindsUserNames) {
    struct Row {
        const char* source;
        std::set<std::string> names;
    };
    // In the Japanese loop rows, the name is the word before the を that follows the loop's list. A
    // verb inside a parenthesised list before that を is not taken as a name.
    const Row rows[] = {
        {"1から10まで i をくりかえす", {"i"}},
        {"for each item in list", {"item"}},
        {"for x from 1 to 3", {"x"}},
        {"to greet(name, times)", {"greet", "name", "times"}},
        {"やること あいさつ(相手)", {"あいさつ", "相手"}},
        {"let x = 1", {"x"}},
        {"もし a = 1 なら", {}},
        {"if a = 1", {}},
        {"a == 1", {}},
        {"a <= 1", {}},
        {"total += 5", {"total"}},
        {"a b = 1", {}},
        {"1x = 2", {}},
        {"s = \"a = b\" # c = d", {"s"}},
        {"「x = 1」", {}},
        {"リスト から 1 まで 値 を 表示", {"値"}},
        // A verb before a later を is a phrase inside the loop's list, not a name.
        {"x を ([(「1」 を数に)] を逆順) から ひとつずつ", {"x"}},
        {"xを([(「1」を数に)]を逆順)からひとつずつ", {"x"}},
    };
    for (const Row& r : rows) EXPECT_EQ(tokenize(r.source).user_names, r.names) << r.source;
}

// Expects Int for values that fit int64 and Float otherwise: INT64_MAX stays Int, and one more
// becomes the float 9223372036854775808.0. Underscores are ignored. Empty or underscore-only text
// yields Float 0.0, 400 nines overflow to infinity, and a tiny fraction underflows to 0.0.
TEST(ParseNumber, IntegersFloatsAndLimits) {
    struct Row {
        std::string text;
        TokenTag tag;
        int64_t i;
        double f;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Row rows[] = {
        {"0", TokenTag::Int, 0, 0},
        {"1_000", TokenTag::Int, 1000, 0},
        {"9223372036854775807", TokenTag::Int, INT64_MAX, 0},
        {"9223372036854775808", TokenTag::Float, 0, 9223372036854775808.0},
        {"3.14", TokenTag::Float, 0, 3.14},
        {"1_0.2_5", TokenTag::Float, 0, 10.25},
        {"", TokenTag::Float, 0, 0.0},
        {"_", TokenTag::Float, 0, 0.0},
        {std::string(400, '9'), TokenTag::Float, 0, inf},
        {"0." + std::string(400, '0') + "1", TokenTag::Float, 0, 0.0},
    };
    for (const Row& r : rows) {
        TokenKind k = parse_number(r.text);
        // ASSERT ends the test on a wrong tag because which value field is read next depends on
        // the tag.
        ASSERT_EQ(k.tag, r.tag) << r.text;
        if (r.tag == TokenTag::Int) {
            EXPECT_EQ(k.int_value, r.i) << r.text;
        } else {
            EXPECT_EQ(k.float_value, r.f) << r.text;
        }
    }
}

// segment_word runs over a dictionary that holds one user name, 点数. The printed kind numbers
// follow the key on the Row field. The rows expect longest matches: 平均値 as one noun, 今日は as noun
// plus particle, a verb with its endings as one segment, and an unknown kana run as one unlisted
// segment.
TEST(Segmenter, LongestMatchAndVerbEndings) {
    WordDict dict = build_word_dict({"点数"});
    // segment_word takes start and end indices into the UTF-32 run; here it covers the whole run,
    // [0, size).
    auto segs = [&](std::u32string s) {
        std::string out;
        for (const Segment& g : segment_word(dict, s, 0, s.size()))
            out += (out.empty() ? "" : " ") + utf8_encode(std::u32string_view(s).substr(g.start, g.end - g.start)) + "/" +
                   std::to_string(static_cast<int>(g.kind));
        return out;
    };
    struct Row {
        std::u32string run;
        const char* segments;  // text/kind: 0 keyword 1 particle 2 verb 3 noun 4 user 5 unlisted 6 number 7 ー
    };
    const Row rows[] = {
        {U"点数を表示しました", "点数/4 を/1 表示しました/2"},
        {U"表示してください", "表示してください/2"},
        {U"おわり", "おわり/0"},
        {U"平均値", "平均値/3"},
        {U"1.5から", "1.5/6 から/1"},
        {U"あいうえお", "あいうえお/5"},
        {U"ーー", "ーー/7"},
        {U"今日は", "今日/3 は/1"},
        {U"猫表示", "猫/5 表示/2"},
    };
    for (const Row& r : rows) EXPECT_EQ(segs(r.run), r.segments) << utf8_encode(r.run);
}

TEST(Segmenter, EnglishWordClassifier) {
    // 'print' and 'Total' are user names, so exactly those spellings become Names. PRINT is still
    // the Say builtin, total is the Sum builtin, and keywords ignore both case and names.
    const std::set<std::string> names = {"print", "Total"};
    struct Row {
        const char* word;
        const char* printed;
    };
    const Row rows[] = {
        {"If", "Kw=KwIf'If'@1-2"},       {"PRINT", "B=Say'PRINT'@1-2"}, {"print", "Name'print'@1-2"},
        {"Total", "Name'Total'@1-2"},    {"total", "B=Sum'total'@1-2"}, {"END", "Kw=KwEnd'END'@1-2"},
        {"score", "Name'score'@1-2"},
    };
    for (const Row& r : rows) {
        Token t{r.word, classify_en_word(names, r.word), Span{1, 1, 2}};
        EXPECT_EQ(testing::token_str(t, 1), r.printed);
    }
    // Every builtin's English names in any letter case: the first row that has the name, unless the
    // word is a keyword or one of the program's names.
    for (const BuiltinDef& b : BUILTINS) {
        for (std::string_view n : b.en_names) {
            std::string upper(n);
            // Upper-cases ASCII only, by subtracting 32 from a–z; any other byte, including UTF-8,
            // is left as it is.
            for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            for (const std::string& w : {std::string(n), upper}) {
                TokenKind k = classify_en_word({}, w);
                // A keyword wins over a builtin of the same spelling, so only the tag is checked.
                if (en_keyword(w)) {
                    EXPECT_TRUE(k.is(TokenTag::Keyword)) << w;
                    continue;
                }
                // When several builtins share an English name, the expected id comes from the same
                // first-match scan over BUILTINS.
                const BuiltinDef* first = nullptr;
                for (const BuiltinDef& row : BUILTINS)
                    for (std::string_view m : row.en_names)
                        if (!first && m == n) first = &row;
                EXPECT_TRUE(k.is_builtin(first->id)) << w;
                // Passing the word itself as a user name must turn it into a plain Name.
                EXPECT_TRUE(classify_en_word({w}, w).is(TokenTag::Name)) << w;
            }
        }
    }
}

// Deep or long input must give tokens and reports, never a crash or a stack overflow.
TEST(Lexer, DeepAndLongInput) {
    {
        // Each "(" becomes a token with its own E0002, plus one closing Newline: 200,001 tokens
        // and 200,000 reports, with no stack overflow.
        LexResult r = tokenize(std::string(200000, '('));
        EXPECT_EQ(r.tokens.size(), 200001u);
        EXPECT_EQ(r.diagnostics.size(), 200000u);
    }
    {
        std::string src;
        // Each "[" continues its line, so 20,000 are left unclosed, yet the stream must still end
        // with a Newline.
        for (int i = 0; i < 20000; ++i) src += "[\n";
        LexResult r = tokenize(src);
        EXPECT_EQ(r.diagnostics.size(), 20000u);
        EXPECT_EQ(r.tokens.back().kind.tag, TokenTag::Newline);
    }
    {
        // Text literals nested in embedded expressions, alternating quote kinds, far deeper than anyone writes.
        std::string open, close;
        // Even depths open 「{ and close }」, odd depths open "{ and close }". Prepending to close
        // makes the innermost pair close first. The kinds alternate because a straight quote
        // inside an embedded expression ends the search.
        for (int i = 0; i < 2000; ++i) {
            open += i % 2 ? "\"{" : "「{";
            close = (i % 2 ? "}\"" : "}」") + close;
        }
        LexResult r = tokenize(open + "x" + close);
        ASSERT_FALSE(r.tokens.empty());
        EXPECT_EQ(r.tokens[0].kind.tag, TokenTag::Text);
        // Lexing twice and comparing with token_kind_eq also walks the 2000-deep nesting without
        // overflow.
        LexResult again = tokenize(open + "x" + close);
        EXPECT_TRUE(token_kind_eq(r.tokens[0].kind, again.tokens[0].kind));
    }
    {
        std::string kanji;
        for (int i = 0; i < 100000; ++i) kanji += "漢";
        // The tokens before the second line's Name are name, =, 1 and Newline, so it is index 4.
        // Its span 1–100001 shows columns count characters, not the 300,000 bytes.
        LexResult r = tokenize(kanji + " = 1\n" + kanji + "を表示");
        ASSERT_GE(r.tokens.size(), 6u);
        EXPECT_EQ(r.tokens[4].kind.tag, TokenTag::Name);
        EXPECT_EQ(r.tokens[4].span, (Span{2, 1, 100001}));
    }
}

}  // namespace
}  // namespace vexlor

namespace vexlor {
namespace {

// In the Japanese loop row, 取り出して is not a known word and splits into two Names, 取り and 出して.
TEST(Lexer, WholeProgramsInBothForms) {
    expect_rows({
        {"点数 = 85\nもし 点数 >= 80 なら\n  「合格」と表示\nそうでなければ\n  「もう少し」を表示\nおわり",
         "Name'点数'@1-3 Op=Assign'='@4-5 Int=85@6-8 NL@8-9 "
         "Kw=KwIf'もし'@1-3 Name'点数'@4-6 Op=GreaterEq'>='@7-9 Int=80@10-12 Kw=KwThen'なら'@13-15 NL@15-16 "
         "Text'「合格」'[L'合格']@3-7 P=と@7-8 B=Say'表示'@8-10 NL@10-11 "
         "Kw=KwElse'そうでなければ'@1-8 NL@8-9 "
         "Text'「もう少し」'[L'もう少し']@3-9 P=を@9-10 B=Say'表示'@10-12 NL@12-13 "
         "Kw=KwEnd'おわり'@1-4 NL@4-5",
         ""},
        {"score = 85\nif score >= 80 then\n  say \"pass\"\nelse\n  say \"almost\"\nend",
         "Name'score'@1-6 Op=Assign'='@7-8 Int=85@9-11 NL@11-12 "
         "Kw=KwIf'if'@1-3 Name'score'@4-9 Op=GreaterEq'>='@10-12 Int=80@13-15 Kw=KwThen'then'@16-20 NL@20-21 "
         "B=Say'say'@3-6 Text'\"pass\"'[L'pass']@7-13 NL@13-14 "
         "Kw=KwElse'else'@1-5 NL@5-6 "
         "B=Say'say'@3-6 Text'\"almost\"'[L'almost']@7-15 NL@15-16 "
         "Kw=KwEnd'end'@1-4 NL@4-5",
         ""},
        {"リスト = [1, 2, 3]\nリスト から ひとつずつ 値 を 取り出して くりかえす\n  値を表示\nおわり",
         "Name'リスト'@1-4 Op=Assign'='@5-6 [@7-8 Int=1@8-9 ,@9-10 Int=2@11-12 ,@12-13 Int=3@14-15 ]@15-16 NL@16-17 "
         "Name'リスト'@1-4 P=から@5-7 Kw=KwOneByOne'ひとつずつ'@8-13 Name'値'@14-15 P=を@16-17 Name'取り'@18-20 Name'出して'@20-23 "
         "Kw=KwRepeat'くりかえす'@24-29 NL@29-30 "
         "Name'値'@3-4 P=を@4-5 B=Say'表示'@5-7 NL@7-8 "
         "Kw=KwEnd'おわり'@1-4 NL@4-5",
         ""},
        {"for each n in [1, 2]\n  say n * 2\nend",
         "Kw=KwFor'for'@1-4 Kw=KwEach'each'@5-9 Name'n'@10-11 Kw=KwIn'in'@12-14 [@15-16 Int=1@16-17 ,@17-18 "
         "Int=2@19-20 ]@20-21 NL@21-22 "
         "B=Say'say'@3-6 Name'n'@7-8 Op=Star'*'@9-10 Int=2@11-12 NL@12-13 "
         "Kw=KwEnd'end'@1-4 NL@4-5",
         ""},
    });
}

// Whatever the input, the token stream keeps its shape: spans at least one column wide and in line
// order, one Newline per line unless a list continues, and embedded tokens on their literal's line.
TEST(Lexer, AnyInputKeepsTheStreamWellFormed) {
    // The pieces include split UTF-8 sequences, a byte-order mark, brackets of both widths, every
    // quote kind, escapes and line breaks, so random joins hit unusual boundaries.
    const std::vector<std::string> pieces = {
        "a", "1", "_", ".", ",", "，", "、", "(", ")", "[", "]", "{", "}", "｛", "｝", "\"", "'", "「", "」", "『",
        "』", "“", "”", "\\", "#", "/", "※", " ", "\t", "\r", "\n", "ー", "表示", "して", "を", "回", "くりかえす",
        "&", "|", "!", "=", ":", "<", ">", "*", "×", "\xFF", "\xE3\x81", "\xEF\xBB\xBF", "漢", "カ", "か", "end", "}",
    };
    // A fixed seed and a linear congruential step make every run test the same 3000 sources; the
    // high bits are used for choices.
    uint64_t state = 12345;
    auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<size_t>(state >> 33);
    };
    // Tokens embedded in a literal must lie on its line, be at least one column wide and never be
    // a Newline. The check recurses into nested literals.
    std::function<void(const std::vector<Token>&, uint64_t)> check_embedded = [&](const std::vector<Token>& ts,
                                                                                  uint64_t line) {
        for (const Token& t : ts) {
            EXPECT_EQ(t.span.line, line);
            EXPECT_GT(t.span.col_end, t.span.col_start);
            EXPECT_NE(t.kind.tag, TokenTag::Newline);
            for (const TemplatePart& p : t.kind.parts)
                if (p.is_embedded()) check_embedded(p.tokens, line);
        }
    };
    for (int round = 0; round < 3000; ++round) {
        std::string src;
        // Each source has 0 to 39 pieces.
        size_t n = next() % 40;
        for (size_t i = 0; i < n; ++i) src += pieces[next() % pieces.size()];
        LexResult r = tokenize(src);
        uint64_t line = 1;
        for (const Token& t : r.tokens) {
            // Line numbers never decrease along the stream.
            ASSERT_GE(t.span.line, line) << src;
            ASSERT_GT(t.span.col_end, t.span.col_start) << src;
            line = t.span.line;
            if (t.kind.tag == TokenTag::Text) {
                // A text token's text must equal its raw field and have at least one part; even ""
                // gives an empty literal part.
                EXPECT_EQ(t.text, t.kind.raw);
                EXPECT_FALSE(t.kind.parts.empty());
                for (const TemplatePart& p : t.kind.parts)
                    if (p.is_embedded()) check_embedded(p.tokens, t.span.line);
            }
        }
        // Newlines may be fewer than lines, since a list can join lines, but never more. A
        // non-empty source must end with a Newline on its last line.
        size_t lines = split_source_lines(src).size();
        size_t newlines = std::count_if(r.tokens.begin(), r.tokens.end(),
                                        [](const Token& t) { return t.kind.tag == TokenTag::Newline; });
        EXPECT_LE(newlines, lines) << src;
        if (lines > 0) {
            EXPECT_EQ(r.tokens.back().kind.tag, TokenTag::Newline) << src;
            EXPECT_EQ(r.tokens.back().span.line, lines) << src;
        }
        // Every report must lie on an existing line and be at least one column wide.
        for (const CheckDiagnostic& d : r.diagnostics) {
            EXPECT_GE(d.span.line, 1u);
            EXPECT_LE(d.span.line, lines);
            EXPECT_GT(d.span.col_end, d.span.col_start);
        }
    }
}

}  // namespace
}  // namespace vexlor
