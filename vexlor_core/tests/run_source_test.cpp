// The run of a source text from start to end: which failures reach the caller, at which stage, in
// which language, and when an error counts as a stop instead.
#include "run.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "os/console.h"

namespace vexlor {
namespace {

using Kind = SourceRunOutcome::Kind;
using Stage = SourceRunOutcome::Stage;

// The console host on strings, with ways to make one operation misbehave and to see the paths that
// reach the host.
class TestHost : public ConsoleHost {
public:
    enum class Fault { None, ThrowText, ThrowOther };

    TestHost(StopFlag stop, Fault fault) : ConsoleHost(out_, in_), stop_(std::move(stop)), fault_(fault) {}

    void write_output(std::string_view text) override {
        if (fault_ == Fault::ThrowText) throw std::runtime_error("boom");
        if (fault_ == Fault::ThrowOther) throw 7;
        ConsoleHost::write_output(text);
    }
    // A stop request that arrives while a builtin is at work: the builtin then fails on its own.
    bool file_exists(const std::string& path) override {
        paths_.push_back(path);
        stop_->store(stop_on_lookup_);
        return false;
    }

    bool stop_on_lookup_ = false;
    std::ostringstream out_;
    std::istringstream in_;
    std::vector<std::string> paths_;

private:
    StopFlag stop_;
    Fault fault_;
};

struct RunCase {
    const char* name;
    std::string source;
    Lang lang = Lang::En;
    TestHost::Fault fault = TestHost::Fault::None;
    bool stop_before = false;      // the stop flag is set before the run starts
    bool stop_on_lookup = false;   // ... or while a file is looked up
    Kind kind = Kind::Ended;
    Stage stage = Stage::Check;    // when Failed
    std::string code{};            // when Failed
    std::string rendered_start{};  // when Failed
    std::string detail{};          // when Failed inside
    std::string output{};
};

TEST(RunSource, HowARunEnds) {
    const std::string kInsideEn = "Something went wrong inside Vexlor (it may not be your program's fault).\n";
    const std::string kInsideJa =
        "Vexlor の中でうまくいかないことが起きました（あなたのプログラムのせいではないかもしれません）。\n";
    const RunCase cases[] = {
        {.name = "ends", .source = "say 1 + 2\nsay \"a\" * 3\n", .output = "3\naaa\n"},
        {.name = "warnings only: it runs", .source = "for i in range(2)\n  say i\nend\n", .output = "0\n1\n"},
        {.name = "the first error by position, after a warning, before the start",
         .source = "for i in range(3)\n  say i\nend\nif 1 > 0\nsay zz\n",
         .kind = Kind::Failed, .stage = Stage::Check, .code = "E0201",
         .rendered_start = "I got stuck on line 4\n"},
        {.name = "a run-time error after the output before it, in Japanese", .source = "「前」を表示\n1 / 0 を表示\n",
         .lang = Lang::Ja, .kind = Kind::Failed, .stage = Stage::Run, .code = "E0301",
         .rendered_start = "2 行目でつまずきました\n", .output = "前\n"},
        {.name = "the end of input while asking is a stop", .source = "name = ask \"?\"\nsay name\n",
         .kind = Kind::Stopped, .output = "? "},
        {.name = "a check error while stopping is a stop", .source = "if\n", .stop_before = true,
         .kind = Kind::Stopped},
        {.name = "a run-time error while stopping is a stop", .source = "say read \"gone.txt\"\n",
         .stop_on_lookup = true, .kind = Kind::Stopped},
        {.name = "the same error without the stop", .source = "say read \"gone.txt\"\n", .kind = Kind::Failed,
         .stage = Stage::Run, .code = "E0304", .rendered_start = "I got stuck on line 1\n"},
        {.name = "a fault inside, with its text", .source = "say 1\n", .fault = TestHost::Fault::ThrowText,
         .kind = Kind::Failed, .stage = Stage::Internal, .code = "E0000", .rendered_start = kInsideEn,
         .detail = "boom"},
        {.name = "a fault inside without a text, in Japanese", .source = "「あ」を表示\n", .lang = Lang::Ja,
         .fault = TestHost::Fault::ThrowOther, .kind = Kind::Failed, .stage = Stage::Internal, .code = "E0000",
         .rendered_start = kInsideJa},
        {.name = "a fault inside is reported also while stopping", .source = "say 1\n",
         .fault = TestHost::Fault::ThrowText, .stop_before = true, .kind = Kind::Failed,
         .stage = Stage::Internal, .code = "E0000", .rendered_start = kInsideEn, .detail = "boom"},
    };
    for (const RunCase& c : cases) {
        StopFlag stop = make_stop_flag();
        stop->store(c.stop_before);
        TestHost host(stop, c.fault);
        host.stop_on_lookup_ = c.stop_on_lookup;
        SourceRunOutcome r = run_source(c.source, host, stop, std::nullopt, c.lang);
        EXPECT_EQ(r.kind, c.kind) << c.name;
        EXPECT_EQ(host.out_.str(), c.output) << c.name;
        if (c.kind != Kind::Failed) {
            EXPECT_FALSE(r.error.has_value()) << c.name;
            continue;
        }
        ASSERT_TRUE(r.error.has_value()) << c.name;
        EXPECT_EQ(r.stage, c.stage) << c.name;
        EXPECT_EQ(r.error->code, c.code) << c.name;
        EXPECT_TRUE(r.error->rendered.starts_with(c.rendered_start)) << c.name << "\n" << r.error->rendered;
        EXPECT_EQ(r.detail, c.detail) << c.name;
        if (c.stage == Stage::Internal) {
            EXPECT_TRUE(r.error->rendered.ends_with("\n(" + c.detail + ")")) << c.name;
        }
    }
}

TEST(RunSource, RelativeFileNamesResolveAgainstTheBaseFolder) {
    StopFlag stop = make_stop_flag();
    TestHost host(stop, TestHost::Fault::None);
    run_source("say exists \"notes/a.txt\"\nsay exists \"/abs/b.txt\"\n", host, stop, "/base/folder", Lang::En);
    EXPECT_EQ(host.paths_, (std::vector<std::string>{"/base/folder/notes/a.txt", "/abs/b.txt"}));
    EXPECT_EQ(host.out_.str(), "no\nno\n");
}

TEST(RunSource, WhatAConsoleShowsForAFailure) {
    StopFlag stop = make_stop_flag();
    TestHost check_host(stop, TestHost::Fault::None);
    SourceRunOutcome check = run_source("if\n", check_host, stop, std::nullopt, Lang::En);
    ASSERT_TRUE(check.error.has_value());
    EXPECT_EQ(console_failure_text(check), check.error->rendered);

    TestHost faulty_host(stop, TestHost::Fault::ThrowText);
    SourceRunOutcome inside = run_source("say 1\n", faulty_host, stop, std::nullopt, Lang::En);
    EXPECT_EQ(console_failure_text(inside),
              "Something went wrong inside Vexlor (it may not be your program's fault).\n(boom)");

    EXPECT_EQ(console_failure_text(SourceRunOutcome{}), "");
}

struct MessageCase {
    std::string line;  // the program's last line, after l, s, t and n are made
    std::string ja;    // the message and the hint, one line each
    std::string en;
};

// Positions and keys of lists, texts and tables, read and written, say the same things in the same
// words: a whole number is needed, a position that is not there names how many there are, and every
// sentence starts as a sentence.
TEST(RunSource, PositionAndKeyMessagesAgree) {
    const std::string made = "l = [1, 2]\ns = \"ab\"\nt = {a: 1}\nn = 5\n";
    const MessageCase cases[] = {
        {"say l[1.5]", "番号には 1, 2, 3 のような整数を使ってください（1.5 は使えません）。\nヒント：例：「リスト の 2番目」",
         "The position must be a whole number (1.5 is not one).\nHint: For example: \"list[2]\"."},
        {"say s[1.5]", "番号には 1, 2, 3 のような整数を使ってください（1.5 は使えません）。\nヒント：例：「リスト の 2番目」",
         "The position must be a whole number (1.5 is not one).\nHint: For example: \"list[2]\"."},
        {"say s[\"a\"]", "番号には 1, 2, 3 のような整数を使ってください（「a」 は使えません）。\nヒント：例：「リスト の 2番目」",
         "The position must be a whole number (\"a\" is not one).\nHint: For example: \"list[2]\"."},
        {"say l[5]",
         "5 番目はありません。番号は 1 から数えます（ここにあるのは 2 個です）。\nヒント：番号が 1 から 2 の間になっているか確かめてください。",
         "There is nothing at position 5: positions count from 1, and there are only 2.\n"
         "Hint: Check that the number is between 1 and 2."},
        {"say s[0]",
         "0 番目はありません。番号は 1 から数えます（ここにあるのは 2 個です）。\nヒント：番号が 1 から 2 の間になっているか確かめてください。",
         "There is nothing at position 0: positions count from 1, and there are only 2.\n"
         "Hint: Check that the number is between 1 and 2."},
        {"l[1.5] = 3", "番号には 1, 2, 3 のような整数を使ってください（1.5 は使えません）。\nヒント：例：「リスト の 2番目」",
         "The position must be a whole number (1.5 is not one).\nHint: For example: \"list[2]\"."},
        {"say t.q", "表 には「q」という中身がありません。\nヒント：あるのは：a", "A table has nothing called \"q\".\nHint: It has: a"},
        {"say t[\"q\"]", "表 には「q」という中身がありません。\nヒント：あるのは：a", "A table has nothing called \"q\".\nHint: It has: a"},
        {"say n[1]",
         "数 は、ここでは番号で使えません。\nヒント：番号で取り出せるのは リスト と 文字、番号で入れかえられるのは リスト だけです。",
         "A number cannot be used by position here.\n"
         "Hint: Only lists and text can be read by position, and only lists changed by position."},
        {"s[1] = \"x\"",
         "文字 は、ここでは番号で使えません。\nヒント：番号で取り出せるのは リスト と 文字、番号で入れかえられるのは リスト だけです。",
         "Text cannot be used by position here.\n"
         "Hint: Only lists and text can be read by position, and only lists changed by position."},
        {"say nothing * 2", "なし は数ではないので、計算できません。\nヒント：文字を数にするには「を数に」を使います。数を聞くときは「数で聞く」を使います。",
         "Nothing is not a number, so it cannot be used in math.\n"
         "Hint: Use \"number x\" to turn text into a number, or \"ask number\" to ask for one."},
        // Removing by an item rather than a position: the example is the form of removing.
        {"remove \"b\" from l", "番号には 1, 2, 3 のような整数を使ってください（「b」 は使えません）。\nヒント：例：「リスト から 2番目 を消す」",
         "The position must be a whole number (\"b\" is not one).\nHint: For example: \"remove item 2 from list\"."},
    };
    for (const MessageCase& c : cases) {
        for (Lang lang : {Lang::Ja, Lang::En}) {
            StopFlag stop = make_stop_flag();
            TestHost host(stop, TestHost::Fault::None);
            SourceRunOutcome outcome = run_source(made + c.line + "\n", host, stop, std::nullopt, lang);
            ASSERT_TRUE(outcome.error.has_value()) << c.line;
            EXPECT_EQ(outcome.stage, Stage::Run) << c.line;
            const Diagnostic& d = *outcome.error;
            // The report's last lines: the message and the hint, as the user reads them.
            EXPECT_EQ(d.rendered.substr(d.rendered.find(d.message)), lang == Lang::En ? c.en : c.ja) << c.line;
        }
    }
}

// A builtin with several names is named in its error as the program wrote it.
TEST(RunSource, AWrongKindNamesTheBuiltinAsWritten) {
    struct Case {
        std::string source;
        Lang lang;
        std::string message;
    };
    const Case cases[] = {
        {"say count of 5\n", Lang::En, "\"count\" needs text or a list (but got a number)."},
        {"say size of 5\n", Lang::En, "\"size\" needs text or a list (but got a number)."},
        // Full-width letters are the word's own, as the lexer folds them.
        {"say ｃｏｕｎｔ of 5\n", Lang::En, "\"count\" needs text or a list (but got a number)."},
        {"say length of 5\n", Lang::En, "\"length\" needs text or a list (but got a number)."},
        {"x = 5\nsay x.count\n", Lang::En, "\"count\" needs text or a list (but got a number)."},
        {"x = 5\nx の 個数 を表示\n", Lang::Ja, "「個数」には 文字かリスト をわたしてください（数 がわたされました）。"},
        {"x = 5\nx の 長さ を表示\n", Lang::Ja, "「長さ」には 文字かリスト をわたしてください（数 がわたされました）。"},
        // A word of the other language is named by the message language's own first word, as the
        // program's translation would be; an English second name in quotes, as a translation writes it,
        // is named as written.
        {"x = 5\nx の 個数 を表示\n", Lang::En, "\"length\" needs text or a list (but got a number)."},
        {"say count of 5\n", Lang::Ja, "「長さ」には 文字かリスト をわたしてください（数 がわたされました）。"},
        {"x = 5\nx の 「count」 を表示\n", Lang::En, "\"count\" needs text or a list (but got a number)."},
    };
    for (const Case& c : cases) {
        StopFlag stop = make_stop_flag();
        TestHost host(stop, TestHost::Fault::None);
        SourceRunOutcome outcome = run_source(c.source, host, stop, std::nullopt, c.lang);
        ASSERT_TRUE(outcome.error.has_value()) << c.source;
        EXPECT_EQ(outcome.error->message, c.message) << c.source;
    }
}

TEST(CompileSource, WarningsDoNotStopIt) {
    Result<Program, Diagnostic> only_warnings = compile_source("for i in range(3)\n  say i\nend\n", Lang::En);
    ASSERT_TRUE(only_warnings.ok());
    ASSERT_FALSE(only_warnings->functions.empty());
    EXPECT_EQ(only_warnings->functions[0].name, "main");
    EXPECT_EQ(only_warnings->globals, std::vector<std::string>{"i"});
}

TEST(CompileSource, TheFirstErrorByPositionStopsIt) {
    // A warning on line 1, then an unclosed if on line 4 and an unknown name on line 5.
    const std::string source = "for i in range(3)\n  say i\nend\nif 1 > 0\nsay zz\n";
    Result<Program, Diagnostic> failed = compile_source(source, Lang::Ja);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().code, "E0201");
    EXPECT_EQ(failed.error().line, 4u);
    EXPECT_TRUE(failed.error().rendered.starts_with("4 行目でつまずきました\n")) << failed.error().rendered;
}

}  // namespace
}  // namespace vexlor
