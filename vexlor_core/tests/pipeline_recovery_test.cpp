// Line recovery: what one failed line leaves behind for the block nesting and the checks.
#include "pipeline/recovery.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lexer/lexer.h"
#include "messages/catalogue.h"

namespace vexlor {
namespace {

// Kind numbers of LineContent.
constexpr int kIf = 0, kElseIf = 1, kElse = 2, kEnd = 3, kRepeat = 4, kForRange = 5, kWhile = 7, kForever = 8,
              kCommand = 9, kStatement = 10;
// Kind reported when no line was recorded at all, as for a one-line if that fails or a command
// without a name.
constexpr int kNone = -1;

// What the recovery left after every line of a source was fed to it, reduced to what the tests
// compare.
struct Recovered {
    // The variant index of the last recovered line, to be compared with the kind numbers above.
    int kind = kNone;
    std::string detail;  // the variable, command or assigned name where the line has one
    // Catalogue codes of every diagnostic, in the order they were reported.
    std::vector<std::string> codes;
    // Source lines that parse_token_line recorded as misspelled end words.
    std::vector<uint64_t> end_typo_lines;
};

// One LineRecovery is shared by all token lines, so diagnostics and end-typo lines collect across
// lines, while only the last line's content is inspected. commands holds the command names a
// mistyped end must not be mistaken for.
Recovered recover(const std::string& source, const NameSet& commands = {}) {
    LexResult lexed = tokenize(source);
    LineRecovery out;
    for (TokenLine line : split_lines(lexed.tokens)) parse_token_line(line, commands, out);
    Recovered r;
    if (!out.lines.empty()) {
        const LineContent& content = out.lines.back().content;
        // The variant index, so the kind constants above depend on the order of LineContent's
        // alternatives.
        r.kind = static_cast<int>(content.index());
        if (auto* f = std::get_if<ForRangeOpener>(&content)) r.detail = f->variable;
        if (auto* c = std::get_if<CommandOpener>(&content)) {
            r.detail = c->name;
            // Worked: name "greet" with parameters x and y gives "greet(x, y)"; with no parameters
            // only "greet", since the closing bracket follows only when there is one.
            for (size_t i = 0; i < c->params.size(); ++i) r.detail += (i == 0 ? "(" : ", ") + c->params[i].name;
            if (!c->params.empty()) r.detail += ")";
        }
        // Only an assignment to a plain name fills detail; other statements and targets leave it
        // empty.
        if (auto* s = std::get_if<StatementLine>(&content))
            if (auto* a = std::get_if<AssignStmt>(&s->stmt.kind))
                if (auto* t = std::get_if<NameTarget>(&a->target)) r.detail = t->name;
    }
    for (const CheckDiagnostic& d : out.diagnostics) r.codes.emplace_back(message_def(d.message).code);
    r.end_typo_lines = out.end_typo_lines;
    return r;
}

// One source line, the kind and detail of the line recovery puts in its place, and the single
// error code it must report.
struct RecoveryCase {
    const char* name;
    std::string line;
    int kind;
    std::string detail;
    std::string code;  // the one error reported
};

TEST(ParseTokenLine, FailedLinesAreReplacedByLinesOfTheSameShape) {
    // Worked: "to greet x y" fails with E0213 yet becomes a command opener for greet(x, y), and
    // "repeat 1 +" becomes a forever loop, so a later end still has a block to close. "もし なら
    // 「a」を表示" is a one-line if, so it opens nothing.
    const RecoveryCase cases[] = {
        {"if without condition", "もし なら", kIf, "", "E0214"},
        {"one-line if that fails opens nothing", "もし なら 「a」を表示", kNone, "", "E0214"},
        {"if whose then word ends the line", "if then", kIf, "", "E0214"},
        {"elif", "elif", kElseIf, "", "E0214"},
        {"else followed by if", "else if", kElseIf, "", "E0214"},
        {"else with something after it", "else 5", kElse, "", "E0210"},
        {"repeat with a broken count", "repeat 1 +", kForever, "", "E0207"},
        {"while alone", "while", kForever, "", "E0214"},
        {"forever with something after it", "forever 1", kForever, "", "E0210"},
        {"for with a name", "for each item in", kForRange, "item", "E0207"},
        {"for without a name", "for 1 2", kForever, "", "E0212"},
        {"command with a name", "function greet(1)", kCommand, "greet", "E0213"},
        {"to with names but no brackets", "to greet x y", kCommand, "greet(x, y)", "E0213"},
        {"to with a bracket not closed", "to greet(name", kCommand, "greet(name)", "E0213"},
        {"a Japanese heading without brackets", "やること あいさつ 名前", kCommand, "あいさつ(名前)", "E0213"},
        {"command without a name", "function 1", kNone, "", "E0213"},
        {"a line that counts times", "回 くりかえす", kForever, "", "E0210"},
        {"assignment", "x = 1 +", kStatement, "x", "E0207"},
        {"assignment with is", "x is 1 +", kStatement, "x", "E0207"},
        {"anything else", "say 1 +", kNone, "", "E0207"},
        {"a one-line if whose statement is a loop opens the if", "if x > 0 then repeat 3 times", kIf, "", "E0206"},
        {"a Japanese loop keeps its variable", "i を 1 から 10 くりかえす", kForRange, "i", "E0212"},
        {"an English command with a loop word is no loop", "say repeat", kNone, "", "E0210"},
        {"a word of the language as a name makes that name", "repeat = 3", kStatement, "repeat", "E0210"},
        {"a mistyped loop word is that word", "repaet 3", kRepeat, "", "E0102"},
        {"a mistyped while word", "whiel x < 3", kWhile, "", "E0102"},
        {"a mistyped word of a longer line is no end", "send 3", kNone, "", "E0102"},
        {"a mistyped if word before its condition", "もじ x > 3 なら", kIf, "", "E0102"},
        {"a mistyped else that the lexer cut in words", "そうでなけれは", kElse, "", "E0102"},
        {"plain words after say become quoted text", "say hello world", kNone, "", "E0218"},
    };
    for (const RecoveryCase& c : cases) {
        Recovered r = recover(c.line);
        EXPECT_EQ(r.kind, c.kind) << c.name;
        EXPECT_EQ(r.detail, c.detail) << c.name;
        // Exactly one code per row: a failed line reports a single error.
        EXPECT_EQ(r.codes, std::vector<std::string>{c.code}) << c.name;
    }
}

// One end-word case; typo is whether the line must be taken as a mistyped end.
struct EndTypoCase {
    const char* name;
    std::string line;
    NameSet commands;
    bool typo;
};

TEST(ParseTokenLine, MisspelledEndWords) {
    // "edn" and "endd" are one edit from "end", and "おわリ" mixes a katakana リ into おわり. One
    // character, a command of that name, a far word or two words never count.
    const EndTypoCase cases[] = {
        {"edn", "edn", {}, true},
        {"endd", "endd", {}, true},
        {"おわい", "おわい", {}, true},
        {"a letter of the other kana", "おわリ", {}, true},
        {"one character is never an end", "e", {}, false},
        {"a command of that name", "edn", {"edn"}, false},
        {"far from every end word", "hello", {}, false},
        {"two words", "edn edn", {}, false},
    };
    for (const EndTypoCase& c : cases) {
        Recovered r = recover(c.line, c.commands);
        if (c.typo) {
            EXPECT_EQ(r.kind, kEnd) << c.name;
            EXPECT_EQ(r.codes, std::vector<std::string>{"E0102"}) << c.name;
            EXPECT_EQ(r.end_typo_lines, std::vector<uint64_t>{1}) << c.name;
        } else {
            EXPECT_TRUE(r.end_typo_lines.empty()) << c.name;
        }
    }
}

// The two statements joined by ";" share one source line and yield one E0207; on separate lines
// each reports its own.
TEST(ParseTokenLine, OneErrorPerSourceLine) {
    Recovered r = recover("x = 1 +; y = 2 +\n");
    EXPECT_EQ(r.codes, std::vector<std::string>{"E0207"});
    Recovered other_lines = recover("x = 1 +\ny = 2 +\n");
    EXPECT_EQ(other_lines.codes, (std::vector<std::string>{"E0207", "E0207"}));
}

TEST(ParseTokenLine, WarningsOfAFailedLineAreDropped) {
    // The range form warns while the line is read; the line then fails at its end.
    EXPECT_EQ(recover("for i in range(3) 5\n").codes, std::vector<std::string>{"E0215"});
    // The same range form on its own line keeps its W0002, so the warning above was dropped only
    // because the line failed.
    EXPECT_EQ(recover("for i in range(3)\n").codes, std::vector<std::string>{"W0002"});
}

}  // namespace
}  // namespace vexlor
