// "vexlor format" and "vexlor translate": the new text on standard output exactly, nothing added;
// bad usage is one line on standard error and status 2.
#include "cli_harness.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "messages/catalogue.h"
#include "parser/tree.h"
#include "pipeline/pipeline.h"
#include "value/text_steps.h"

namespace vexlor {
namespace {

using cli_harness::Outcome;
using cli_harness::run;

TEST(Rewrite, BadUsage) {
    struct Case {
        const char* name;
        std::vector<std::string_view> args;
    };
    const Case cases[] = {
        {"format without a file", {"format"}},
        {"format of two files", {"format", "a.vx", "b.vx"}},
        {"format takes no target", {"format", "-", "--to", "en"}},
        {"translate without a target", {"translate", "-"}},
        {"translate without a file", {"translate", "--to", "en"}},
        {"translate to an unknown language", {"translate", "-", "--to", "fr"}},
        {"translate, joined form", {"translate", "-", "--to=english"}},
        {"target missing at the end", {"translate", "-", "--to"}},
        {"a file that does not exist", {"translate", "/nonexistent/vexlor/x.vx", "--to", "ja"}},
        {"unknown option", {"format", "-", "--json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = run(c.args, "say 1\n");
        EXPECT_EQ(o.status, kExitUsage);
        EXPECT_EQ(o.out, "");
        EXPECT_TRUE(!o.err.empty() && o.err.find('\n') == o.err.size() - 1) << o.err;
    }
}

TEST(Rewrite, WritesTheTextExactly) {
    struct Case {
        const char* name;
        std::vector<std::string_view> args;
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        {"format", {"format", "-"}, "if a\n\t say 1   \nend\n", "if a\n  say 1\nend\n"},
        {"format keeps a missing final line feed", {"format", "-"}, "say 1\r\nsay 2", "say 1\nsay 2"},
        {"format of nothing", {"format", "-"}, "", ""},
        {"translate to Japanese", {"translate", "-", "--to", "ja"}, "repeat 10\n  say \"hi\"\nend\n",
         "10回くりかえす\n  「hi」と表示\nおわり\n"},
        {"translate to English, options first", {"translate", "--to=en", "-"}, "ずっと くりかえす\nおわり",
         "forever\nend"},
        {"after --, a dash word is the file", {"translate", "--to", "en", "--", "-"}, "x を表示\n", "say x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = run(c.args, c.input);
        EXPECT_EQ(o.status, kExitOk);
        EXPECT_EQ(o.out, c.output);
        EXPECT_EQ(o.err, "");
    }
}

// A text left open on one line: that line cannot be translated, the lines after it still are, and the
// translation names what it left as written instead of passing for a whole one.
TEST(Rewrite, TranslateNamesTheLinesItLeftAsWritten) {
    // The notice is in the message language, whichever language the program is translated into.
    struct Case {
        const char* name;
        const char* target;
        Lang messages;
        const char* output;
        const char* notice;
    };
    const std::string program = "「こんにちは を表示\n「さようなら」と表示\nx = 1\n  (x を表示\nx を表示\n";
    // A program with lines that do not read keeps every line's indentation.
    const char* to_english = "「こんにちは を表示\nsay \"さようなら\"\nx = 1\n  (x を表示\nsay x\n";
    const char* to_japanese = "「こんにちは を表示\n「さようなら」と表示\nx = 1\n  (x を表示\nx を表示\n";
    const char* notice_en = "Some lines could not be translated and were copied as they are (look for mistakes in them with "
                            "\"vexlor check\"):\n  1 | 「こんにちは を表示\n  4 | (x を表示\n";
    const char* notice_ja = "書き換えられなかった行があります。その行はそのまま写しました（まちがいがないか「vexlor check」で確かめてください）：\n"
                            "  1 | 「こんにちは を表示\n  4 | (x を表示\n";
    const Case cases[] = {
        {"to English, English messages", "en", Lang::En, to_english, notice_en},
        {"to Japanese, Japanese messages", "ja", Lang::Ja, to_japanese, notice_ja},
        {"to Japanese, English messages", "ja", Lang::En, to_japanese, notice_en},
        {"to English, Japanese messages", "en", Lang::Ja, to_english, notice_ja},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = run({"translate", "-", "--to", c.target}, program, c.messages);
        EXPECT_EQ(o.status, kExitProblem);
        EXPECT_EQ(o.out, c.output);
        EXPECT_EQ(o.err, c.notice);
    }
}

// A program whose blocks do not match up is translated line by line, each line where it was written,
// and the lines where the blocks go wrong are named before those copied as written: status 1.
TEST(Rewrite, TranslateNamesWhereTheBlocksDoNotMatchUp) {
    const std::string program = "to f(a)\n  say a\n    else\nsay 1\nedn\n";
    const char* translation = "やること f(a)\n  a を表示\n    そうでなければ\n1 を表示\nedn\n";
    struct Case {
        const char* name;
        Lang messages;
        const char* notice;
    };
    const Case cases[] = {
        {"English messages", Lang::En,
         "The blocks do not match up (an \"end\" is missing or one too many, or an \"else\" has no \"if\"), so every "
         "line keeps its indentation as written (look at these lines with \"vexlor check\"):\n"
         "  1 | やること f(a)\n  3 | そうでなければ\n"
         "Some lines could not be translated and were copied as they are (look for mistakes in them with "
         "\"vexlor check\"):\n  5 | edn\n"},
        {"Japanese messages", Lang::Ja,
         "ブロックの始めと終わりが合っていません（「おわり」が足りないか多すぎるか、「もし」のない「そうでなければ」があります）。"
         "そのため字下げはどの行も元のままです（次の行を「vexlor check」で確かめてください）：\n"
         "  1 | やること f(a)\n  3 | そうでなければ\n"
         "書き換えられなかった行があります。その行はそのまま写しました（まちがいがないか「vexlor check」で確かめてください）：\n"
         "  5 | edn\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = run({"translate", "-", "--to", "ja"}, program, c.messages);
        EXPECT_EQ(o.status, kExitProblem);
        EXPECT_EQ(o.out, translation);
        EXPECT_EQ(o.err, c.notice);
    }
}

// What the status says: 1 for a line the check rejects, even one of a single control character; 0
// for a program whose every line was translated.
TEST(Rewrite, TranslateStatus) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string program;
        const char* target;
        std::string output;
        int status;
    };
    const Case cases[] = {
        {"a line of U+0001", "x = 1\n\x01\nsay x\n", "ja", "x = 1\n\x01\nx を表示\n", kExitProblem},
        {"a line of NUL", "say 1\n"s + '\0' + "\n", "ja", "1 を表示\n"s + '\0' + "\n", kExitProblem},
        {"ask number in a product", "m = (ask number \"m?\") * 2\n", "ja", "m = (「m?」と数で聞く) * 2\n", kExitOk},
        {"and back", "m = (「m?」と数で聞く) * 2\n", "en", "m = (ask number \"m?\") * 2\n", kExitOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = run({"translate", "-", "--to", c.target}, c.program, Lang::En);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_EQ(o.out, c.output);
        EXPECT_EQ(o.err.empty(), c.status == kExitOk) << o.err;
    }
}

// The first error the check finds, as "E0201 on line 2, hint: 4" with the numbers its hint names (the
// line after which an end is missing); "none" for a program without errors.
std::string first_mistake(const std::string& source) {
    for (const CheckDiagnostic& d : check_source(source, Lang::En).diagnostics) {
        if (is_warning(d.message)) continue;
        std::string numbers;
        const std::string hint = d.hint.value_or("");
        for (size_t i = 0; i < hint.size(); ++i) {
            if (hint[i] < '0' || hint[i] > '9') continue;
            if (i == 0 || hint[i - 1] < '0' || hint[i - 1] > '9') numbers += " ";
            numbers += hint[i];
        }
        return std::string(message_def(d.message).code) + " on line " + std::to_string(d.span.line) + ", hint:" + numbers;
    }
    return "none";
}

// The blocks of a program as the check nests them: each statement by its line, with what lies inside.
std::string block_shape(const std::vector<Stmt>& statements) {
    std::string out;
    for (const Stmt& s : statements) {
        out += std::to_string(s.span.line);
        std::visit(
            [&](const auto& k) {
                using K = std::decay_t<decltype(k)>;
                if constexpr (std::is_same_v<K, IfStmt>) {
                    for (const IfBranch& b : k.branches) out += "[" + block_shape(b.body) + "]";
                    if (k.else_body) out += "else[" + block_shape(*k.else_body) + "]";
                } else if constexpr (requires { k.body; }) {
                    out += "{" + block_shape(k.body) + "}";
                }
            },
            s.kind);
        out += " ";
    }
    return out;
}

std::string leading_space(std::string_view line) {
    size_t n = line.find_first_not_of(" \t");
    return std::string(line.substr(0, n == std::string_view::npos ? line.size() : n));
}

// Every golden program of the check, translated into both languages and formatted: the check finds
// the same first mistake on the same line (and its hint names the same lines) and nests the same
// blocks as in the original; where the blocks do not match up, every line keeps its indentation and
// the rewrite ends with status 1.
TEST(Rewrite, CheckProgramsKeepTheirMistakesAndTheirLayout) {
    const std::vector<std::vector<std::string_view>> commands = {
        {"translate", "", "--to", "ja"}, {"translate", "", "--to", "en"}, {"format", ""}};
    size_t programs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VEXLOR_CHECK_PROGRAMS)) {
        if (entry.path().extension() != ".vx") continue;
        ++programs;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const CheckResult checked = check_source(original, Lang::En);
        bool unmatched = false;
        for (const CheckDiagnostic& d : checked.diagnostics) {
            unmatched = unmatched || d.message == msg::E0201 || d.message == msg::E0202 || d.message == msg::E0203 ||
                        d.message == msg::E0211;
        }
        const std::string file = entry.path().string();
        for (std::vector<std::string_view> args : commands) {
            args[1] = file;
            SCOPED_TRACE(entry.path().filename().string() + " " + std::string(args[0]) + " " +
                         std::string(args.size() > 2 ? args[3] : ""));
            Outcome o = run(args, "", Lang::En);
            // On a difference, both programs side by side.
            const std::string both = "\n--- original\n" + original + "--- rewritten\n" + o.out + "--- notice\n" + o.err;
            EXPECT_EQ(first_mistake(o.out), first_mistake(original)) << both;
            EXPECT_EQ(block_shape(check_source(o.out, Lang::En).statements), block_shape(checked.statements)) << both;
            if (!unmatched) continue;
            EXPECT_EQ(o.status, kExitProblem) << both;
            const std::vector<std::string_view> before = collect_lines(original);
            const std::vector<std::string_view> after = collect_lines(o.out);
            ASSERT_EQ(after.size(), before.size()) << both;
            for (size_t i = 0; i < before.size(); ++i)
                EXPECT_EQ(leading_space(after[i]), leading_space(before[i])) << "line " << i + 1 << both;
        }
    }
    EXPECT_NE(programs, 0u) << VEXLOR_CHECK_PROGRAMS;
}

// An if and a repeat inside it without their ends: laid out by blocks, the last line would move into
// the repeat, and the end that the check's hint asks for after line 6 would then go after line 7 and
// repeat the last line. Every line stays where it was written, the notice names where the blocks go
// wrong, and the status is 1; a line with a mistake keeps the indentation as written too.
TEST(Rewrite, FormatKeepsEveryLineWhereItWasWrittenWhenTheBlocksDoNotMatchUp) {
    const std::string unmatched_en = "say \"hi\"\nx = 1\nif x > 0\n  say \"pos\"\n  repeat 2\n    say \"r\"\nsay \"after\"\n";
    const std::string unmatched_ja =
        "「hi」と表示\nx = 1\nもし x > 0 なら\n  「pos」と表示\n  2回くりかえす\n    「r」と表示\n「after」と表示\n";
    const char* blocks_en =
        "The blocks do not match up (an \"end\" is missing or one too many, or an \"else\" has no \"if\"), so every line "
        "keeps its indentation as written (look at these lines with \"vexlor check\"):\n";
    const char* blocks_ja =
        "ブロックの始めと終わりが合っていません（「おわり」が足りないか多すぎるか、「もし」のない「そうでなければ」があります）。"
        "そのため字下げはどの行も元のままです（次の行を「vexlor check」で確かめてください）：\n";
    const char* mistakes_en =
        "Some lines have a mistake, so every line keeps its indentation as written (look at these lines with "
        "\"vexlor check\"):\n";
    const char* mistakes_ja =
        "まちがいのある行があります。そのため字下げはどの行も元のままです（次の行を「vexlor check」で確かめてください）：\n";
    struct Case {
        const char* name;
        std::string program;
        Lang messages;
        std::string output;
        std::string notice;
    };
    const Case cases[] = {
        {"English program, English notice", unmatched_en, Lang::En, unmatched_en,
         std::string(blocks_en) + "  3 | if x > 0\n  5 | repeat 2\n"},
        {"Japanese program, Japanese notice", unmatched_ja, Lang::Ja, unmatched_ja,
         std::string(blocks_ja) + "  3 | もし x > 0 なら\n  5 | 2回くりかえす\n"},
        {"a line with a mistake; trailing white space still goes", "repeat 2\n\tx = = 1   \n   say x\nend\n", Lang::En,
         "repeat 2\n\tx = = 1\n   say x\nend\n", std::string(mistakes_en) + "  2 | x = = 1\n"},
        {"both, Japanese notice", "もし x > 1 なら\n\u3000「a を表示\n", Lang::Ja, "もし x > 1 なら\n\u3000「a を表示\n",
         std::string(blocks_ja) + "  1 | もし x > 1 なら\n" + mistakes_ja + "  2 | 「a を表示\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = run({"format", "-"}, c.program, c.messages);
        EXPECT_EQ(o.status, kExitProblem);
        EXPECT_EQ(o.out, c.output);
        EXPECT_EQ(o.err, c.notice);
        // The check's report, and the line its hint names, stay those of the program as written.
        EXPECT_EQ(first_mistake(o.out), first_mistake(c.program));
    }
}

TEST(Rewrite, AFileAndStandardInputGiveTheSameText) {
    const std::string program = "もしも x > 1 ならば\n「大きい」と表示\nおわり\n";
    std::string file = cli_harness::temp_file("rewrite_test.vx", program);
    Outcome from_file = run({"translate", file, "--to", "en"});
    Outcome from_input = run({"translate", "-", "--to", "en"}, program);
    EXPECT_EQ(from_file.status, kExitOk);
    EXPECT_EQ(from_file.out, "if x > 1\n  say \"大きい\"\nend\n");
    EXPECT_EQ(from_file.out, from_input.out);
}

}  // namespace
}  // namespace vexlor
