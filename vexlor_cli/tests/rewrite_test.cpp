// "vexlor format" and "vexlor translate": the new text on standard output exactly, nothing added;
// bad usage is one line on standard error and status 2.
#include "cli_harness.h"

#include <string>
#include <vector>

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
    const char* to_english = "「こんにちは を表示\nsay \"さようなら\"\nx = 1\n(x を表示\nsay x\n";
    const char* to_japanese = "「こんにちは を表示\n「さようなら」と表示\nx = 1\n(x を表示\nx を表示\n";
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
