// The run of a source text from start to end: which failures reach the caller, at which stage, in
// which language, and when an error counts as a stop instead.
#include "run.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/console.h"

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
