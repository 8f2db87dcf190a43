// The dispatcher: names, argument rules, the answers of the commands that answer at once, and the
// commands that answer from the worker pool.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "messages/diagnostic_json.h"
#include "messages/internal_error.h"
#include "pipeline/pipeline.h"
#include "studio.h"
#include "studio_test_support.h"
#include "translate/format.h"
#include "translate/translate.h"

namespace vexlor::studio {
namespace {

using testing::answer_of;
using testing::invoke;
using testing::Outcome;
using testing::RecordingResponder;
using testing::RecordingSink;

// Each test gets a studio without a builder, over a sink that records every event it is sent.
class DispatcherTest : public ::testing::Test {
protected:
    // Stops any run the test started and waits for runs and the pool, so no thread still answers
    // or sends events once the fixture is gone.
    void TearDown() override {
        studio_->stop_all_runs();
        studio_->wait_idle();
    }

    // Replacing the studio destroys the one before it, whose destructor stops its runs and waits
    // for its pool.
    void make_studio(StudioOptions options) { studio_ = std::make_unique<Studio>(sink_, std::move(options)); }

    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    std::unique_ptr<Studio> studio_ = std::make_unique<Studio>(sink_);
};

// Names are compared byte for byte: other case, a trailing space, the empty name and prefixes of
// real names are all unknown.
TEST_F(DispatcherTest, UnknownNamesAreLeftToTheCarrier) {
    for (std::string_view name : {"Run_Code", "RUN_CODE", "run_code ", "", "check", "run"}) {
        SCOPED_TRACE(name);
        auto box = std::make_shared<RecordingResponder::Box>();
        std::unique_ptr<Responder> responder = std::make_unique<RecordingResponder>(box);
        EXPECT_FALSE(studio_->dispatch_command(name, Json::object(), responder));
        // dispatch_command moves the responder out only for a known name; for these it must
        // neither move nor call it.
        EXPECT_NE(responder, nullptr) << "the responder stays with the carrier";
        EXPECT_EQ(box->calls, 0);
    }
    EXPECT_EQ(unknown_command_text("Run_Code"), "Command Run_Code not found");
}

// One command, its arguments as JSON text, and the exact rejection they must get.
struct ArgCase {
    const char* command;
    const char* args;  // JSON text, as the page sends it
    const char* rejection;
};

// Each case breaks one argument: u32 ids reject negatives, fractions (even 1.0), strings, null and
// values above 4294967295, and keys are matched with their case.
TEST_F(DispatcherTest, ArgumentErrorsRejectBeforeTheBodyRuns) {
    const ArgCase cases[] = {
        {"send_input", R"({"runId": -1, "text": "x"})",
         "invalid args `runId` for command `send_input`: invalid value: integer `-1`, expected u32"},
        {"send_input", R"({"runId": 1.5, "text": "x"})",
         "invalid args `runId` for command `send_input`: invalid type: floating point `1.5`, expected u32"},
        {"send_input", R"({"runId": "3", "text": "x"})",
         "invalid args `runId` for command `send_input`: invalid type: string \"3\", expected u32"},
        {"send_input", R"({"runId": 4294967296, "text": "x"})",
         "invalid args `runId` for command `send_input`: invalid value: integer `4294967296`, expected u32"},
        {"send_input", R"({"runId": 1.0, "text": "x"})",
         "invalid args `runId` for command `send_input`: invalid type: floating point `1.0`, expected u32"},
        {"send_input", R"({"text": "x"})",
         "invalid args `runId` for command `send_input`: command send_input missing required key runId"},
        // The first bad key is the one reported; the later ones are not looked at.
        {"send_input", R"({"runId": -1})",
         "invalid args `runId` for command `send_input`: invalid value: integer `-1`, expected u32"},
        {"send_input", R"({"runId": 1, "Text": "x"})",
         "invalid args `text` for command `send_input`: command send_input missing required key text"},
        {"stop_code", R"({"runId": null})", "invalid args `runId` for command `stop_code`: invalid type: null, expected u32"},
        {"stop_code", R"({"runid": 1})",
         "invalid args `runId` for command `stop_code`: command stop_code missing required key runId"},
        {"run_code", R"({"source": "say 1"})",
         "invalid args `lang` for command `run_code`: command run_code missing required key lang"},
        {"run_code", R"({})", "invalid args `source` for command `run_code`: command run_code missing required key source"},
        {"run_code", R"({"source": 5, "lang": "ja"})",
         "invalid args `source` for command `run_code`: invalid type: integer `5`, expected a string"},
        {"run_code", R"({"source": "say 1", "path": 5, "lang": "ja"})",
         "invalid args `path` for command `run_code`: invalid type: integer `5`, expected a string"},
        {"run_code", R"({"source": "say 1", "lang": ["ja"]})",
         "invalid args `lang` for command `run_code`: invalid type: sequence, expected a string"},
        {"check_code", R"({"source": ""})",
         "invalid args `lang` for command `check_code`: command check_code missing required key lang"},
        {"check_code", R"({"source": {}, "lang": "ja"})",
         "invalid args `source` for command `check_code`: invalid type: map, expected a string"},
        {"translate_code", R"({"source": "say 1"})",
         "invalid args `to` for command `translate_code`: command translate_code missing required key to"},
        {"format_code", R"({"source": null})",
         "invalid args `source` for command `format_code`: invalid type: null, expected a string"},
        {"build_exe", R"({"source": "say 1"})",
         "invalid args `outPath` for command `build_exe`: command build_exe missing required key outPath"},
        {"build_exe", R"({"source": "say 1", "outPath": "a.exe", "lang": 1})",
         "invalid args `lang` for command `build_exe`: invalid type: integer `1`, expected a string"},
        {"show_in_folder", R"({"path": true})",
         "invalid args `path` for command `show_in_folder`: invalid type: boolean `true`, expected a string"},
        {"show_in_folder", R"([])",
         "invalid args `path` for command `show_in_folder`: command show_in_folder missing required key path"},
    };
    for (const ArgCase& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        // Every case must be answered, and with a rejection rather than a value.
        Outcome outcome = invoke(*studio_, c.command, Json::parse(c.args));
        ASSERT_TRUE(outcome.answered);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.error, c.rejection);
    }
    // Nothing ran: no event, and the first run still gets the first id.
    EXPECT_TRUE(sink_->events().empty());
    // Had any rejected run_code started a run, this first successful one would not get id 1.
    EXPECT_EQ(answer_of(*studio_, "run_code", Json::parse(R"({"source": "", "lang": "ja"})")), Json(1));
}

// Well-formed ids of runs that do not exist answer null rather than reject; 0 and 4294967295, the
// two ends of u32, and unknown extra keys are all accepted.
TEST_F(DispatcherTest, RunCommandsOnUnknownRunsAnswerNull) {
    const char* cases[][2] = {
        {"send_input", R"({"runId": 7, "text": "x", "extra": [1, 2]})"},
        {"send_input", R"({"runId": 4294967295, "text": ""})"},
        {"stop_code", R"({"runId": 0})"},
        {"stop_code", R"({"runId": 4294967295})"},
    };
    for (const auto& [command, args] : cases) {
        SCOPED_TRACE(args);
        EXPECT_EQ(answer_of(*studio_, command, Json::parse(args)), Json(nullptr));
    }
}

// check_code answers from a thread of its own, so even the empty source must be answered off the
// test's thread.
TEST_F(DispatcherTest, CheckCodeAnswersTheDiagnosticsOffTheCallersThread) {
    Outcome empty = invoke(*studio_, "check_code", Json{{"source", ""}, {"lang", "ja"}});
    ASSERT_TRUE(empty.ok);
    EXPECT_EQ(empty.value.dump(), "[]");
    EXPECT_NE(empty.thread, std::this_thread::get_id());

    // Warnings are answered too, mixed with errors in the checker's order.
    const std::string source = "say \"hello」\nsay totl\n";
    // The answer must be the exact JSON text that check_reports gives for the same source, not
    // merely equal diagnostics.
    const Json answer = answer_of(*studio_, "check_code", Json{{"source", source}, {"lang", "en"}});
    EXPECT_EQ(json_text(answer), diagnostics_json_text(check_reports(source, Lang::En)));
    ASSERT_EQ(answer.size(), 2u);
    // The checker's order puts the warning first and the error second here.
    EXPECT_EQ(answer[0]["severity"], "Warning");
    EXPECT_EQ(answer[1]["severity"], "Error");
}

// Each name must pick the same language for check_code and translate_code: for example "EN " and
// "英語" give English, "fr" and "" give Japanese.
TEST_F(DispatcherTest, LanguageNamesReadByTheirLowestBit) {
    struct LangCase {
        const char* name;
        Lang lang;
    };
    const LangCase cases[] = {{"EN ", Lang::En}, {"English", Lang::En}, {"英語", Lang::En}, {"en", Lang::En},
                              {"fr", Lang::Ja},  {"", Lang::Ja},        {"ja", Lang::Ja},   {"日本語", Lang::Ja}};
    const std::string program = "say totl\n";
    const std::string japanese = "10回くりかえす\n「a」を表示\nおわり\n";
    // If both languages gave the same diagnostics for this program, the check_code comparison in
    // the loop could not tell them apart.
    ASSERT_NE(diagnostics_json_text(check_reports(program, Lang::En)), diagnostics_json_text(check_reports(program, Lang::Ja)));
    for (const LangCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Json checked = answer_of(*studio_, "check_code", Json{{"source", program}, {"lang", c.name}});
        EXPECT_EQ(json_text(checked), diagnostics_json_text(check_reports(program, c.lang)));
        const Json translated = answer_of(*studio_, "translate_code", Json{{"source", japanese}, {"to", c.name}});
        EXPECT_EQ(translated["text"], Json(translate_source(japanese, c.lang)));
    }
    // Translating to English, the Japanese loop becomes repeat 10 and end, with nothing left
    // untranslated or unmatched.
    EXPECT_EQ(answer_of(*studio_, "translate_code", Json{{"source", "10回くりかえす\nおわり\n"}, {"to", "EN "}}),
              Json({{"text", "repeat 10\nend\n"}, {"untranslated", Json::array()}, {"unmatched", Json::array()}}));
    // "fr" reads as Japanese, so an English program is translated into Japanese.
    EXPECT_EQ(answer_of(*studio_, "translate_code", Json{{"source", "forever\nend"}, {"to", "fr"}}),
              Json({{"text", "ずっと くりかえす\nおわり"}, {"untranslated", Json::array()}, {"unmatched", Json::array()}}));
}

// Lines that cannot be translated stay as written and are named with the text, so that the page can
// say that the rewrite is not whole.
TEST_F(DispatcherTest, TranslateCodeNamesTheLinesItLeftAsWritten) {
    const Json translated =
        answer_of(*studio_, "translate_code", Json{{"source", "「閉じない を表示\n1 を表示\nx = = 2\n"}, {"to", "en"}});
    // The first and third lines cannot be translated: they come back unchanged and are named by
    // their 1-based numbers in untranslated.
    EXPECT_EQ(translated, Json({{"text", "「閉じない を表示\nsay 1\nx = = 2\n"}, {"untranslated", {1, 3}},
                                {"unmatched", Json::array()}}));
}

// Where the blocks do not match up, the lines keep their indentation and the answer names where the
// blocks go wrong, so that the page can say so.
TEST_F(DispatcherTest, TranslateCodeNamesWhereTheBlocksDoNotMatchUp) {
    const Json translated =
        answer_of(*studio_, "translate_code", Json{{"source", "もし はい なら\n    1 を表示\n2 を表示\n"}, {"to", "en"}});
    EXPECT_EQ(translated, Json({{"text", "if yes\n    say 1\nsay 2\n"}, {"untranslated", Json::array()},
                                {"unmatched", Json::array({1})}}));
}

// The formatted text, and where the blocks do not match up or a line does not read, the text with
// every line's indentation as written and those lines named, so that the page can say so.
TEST_F(DispatcherTest, FormatCodeAnswersTheFormattedText) {
    const Json none = Json::array();
    const std::pair<const char*, Json> cases[] = {
        {"repeat 2\nsay 1\nend\n", Json{{"text", "repeat 2\n  say 1\nend\n"}, {"unreadable", none}, {"unmatched", none}}},
        {"", Json{{"text", ""}, {"unreadable", none}, {"unmatched", none}}},
        {"repeat 2\nsay 1  \nsay 2\n",
         Json{{"text", "repeat 2\nsay 1\nsay 2\n"}, {"unreadable", none}, {"unmatched", {1}}}},
        {"if x = = 1\nsay 1\nend\n", Json{{"text", "if x = = 1\nsay 1\nend\n"}, {"unreadable", {1}}, {"unmatched", none}}},
    };
    // format_code takes no language: only source is sent.
    for (const auto& [source, formatted] : cases)
        EXPECT_EQ(answer_of(*studio_, "format_code", Json{{"source", source}}), formatted) << source;
}

// Translating and formatting take time in proportion to the program: never on the caller's thread,
// which in the studio is the window's.
TEST_F(DispatcherTest, TranslateAndFormatAnswerOffTheCallersThread) {
    const std::pair<const char*, Json> cases[] = {
        {"translate_code", Json{{"source", "say 1\n"}, {"to", "ja"}}},
        {"format_code", Json{{"source", "say 1\n"}}},
    };
    for (const auto& [command, args] : cases) {
        const Outcome outcome = invoke(*studio_, command, args);
        ASSERT_TRUE(outcome.answered && outcome.ok) << command << ": " << outcome.error;
        // outcome.thread is the thread the answer came from; it must differ from the one that
        // called dispatch_command.
        EXPECT_NE(outcome.thread, std::this_thread::get_id()) << command;
    }
}

// A builder that records what it was given and answers as told.
struct FakeBuilder {
    // Held through a shared_ptr that the builder closure also holds, so the test sees what the
    // studio's copy of the closure recorded.
    struct Seen {
        std::mutex mutex;
        std::vector<BuildRequest> requests;
        std::thread::id thread;
    };
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();

    BuildWorker answering(std::function<Result<BuiltExe, BuildError>()> answer) const {
        // Captures seen by value, so the record outlives this FakeBuilder while the studio keeps
        // the closure.
        return [seen = seen, answer](const BuildRequest& request) {
            {
                std::lock_guard lock(seen->mutex);
                seen->requests.push_back(request);
                seen->thread = std::this_thread::get_id();
            }
            // Called after the lock is released, so a worker that throws leaves the mutex free.
            return answer();
        };
    }
};

TEST_F(DispatcherTest, BuildWithoutABuilderIsRejectedWithTheInternalErrorText) {
    // Without lang, the rejection is the Japanese internal-error text naming the command.
    Outcome ja = invoke(*studio_, "build_exe", Json{{"source", "say 1"}, {"outPath", "a.exe"}});
    EXPECT_FALSE(ja.ok);
    EXPECT_EQ(ja.error, internal_error_diagnostic(Lang::Ja, "build_exe").rendered);
    // With lang en the same rejection is the English text, pinned here word for word.
    Outcome en = invoke(*studio_, "build_exe", Json{{"source", "say 1"}, {"outPath", "a.exe"}, {"lang", "en"}});
    EXPECT_EQ(en.error,
              "Something went wrong inside Vexlor (it may not be your program's fault).\n"
              "Hint: Press ▶ again. If it keeps happening, please report this message.\n(build_exe)");
}

TEST_F(DispatcherTest, BuildAnswersTheBuiltExeFromTheWorkerPool) {
    FakeBuilder builder;
    StudioOptions options;
    // The builder's answer carries path, size, method and an optional note, all passed through
    // unchanged.
    options.build_worker = builder.answering([] {
        return Result<BuiltExe, BuildError>(BuiltExe{"/out/a b.exe", 123456, "embedded", "（理由）"});
    });
    make_studio(std::move(options));
    // The unknown key x is ignored rather than rejected.
    Outcome built = invoke(*studio_, "build_exe", Json{{"source", "「a」を表示"}, {"outPath", "/out/a b.vx"}, {"x", 1}});
    ASSERT_TRUE(built.ok) << built.error;
    // Compared as text, which also fixes the order of the members.
    EXPECT_EQ(json_text(built.value), R"({"path":"/out/a b.exe","size":123456,"method":"embedded","note":"（理由）"})");
    EXPECT_NE(built.thread, std::this_thread::get_id());
    // A missing note is written as null, not left out.
    EXPECT_EQ(json_text(built_exe_json(BuiltExe{"a.exe", 0, "native", std::nullopt})),
              R"({"path":"a.exe","size":0,"method":"native","note":null})");

    // The request carries the arguments unchanged; a missing or unknown lang is Japanese.
    struct LangCase {
        std::optional<Json> lang;  // none: the key is left out
        Lang expected;
    };
    // Only a recognised English name gives English; an absent key, null and "fr" all give
    // Japanese.
    const LangCase cases[] = {{std::nullopt, Lang::Ja}, {Json(nullptr), Lang::Ja}, {Json("english"), Lang::En},
                              {Json("fr"), Lang::Ja}};
    for (const LangCase& c : cases) {
        SCOPED_TRACE(c.lang ? c.lang->dump() : "absent");
        Json args{{"source", "say 1"}, {"outPath", "p"}};
        if (c.lang) args["lang"] = *c.lang;
        // The answer is awaited before the record is read, so requests.back() is this case's
        // request.
        EXPECT_TRUE(invoke(*studio_, "build_exe", args).ok);
        std::lock_guard lock(builder.seen->mutex);
        EXPECT_EQ(builder.seen->requests.back().lang, c.expected);
    }
    std::lock_guard lock(builder.seen->mutex);
    EXPECT_EQ(builder.seen->requests.front().source, "「a」を表示");
    EXPECT_EQ(builder.seen->requests.front().out_path, "/out/a b.vx");
}

TEST_F(DispatcherTest, BuildFailuresAreRejections) {
    struct FailureCase {
        const char* name;
        std::function<Result<BuiltExe, BuildError>()> worker;
        std::string rejection;
    };
    // A BuildError's own text becomes the rejection, while an exception from the worker is
    // replaced by the internal-error text in the request's language, and its message is never
    // shown.
    const FailureCase cases[] = {
        {"the worker's own text",
         [] { return Result<BuiltExe, BuildError>(err(BuildError{BuildError::Kind::CannotCreate, "作れませんでした"})); },
         "作れませんでした"},
        {"a fault inside the worker",
         []() -> Result<BuiltExe, BuildError> { throw std::runtime_error("not shown"); },
         internal_error_diagnostic(Lang::En, "build_exe").rendered},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBuilder builder;
        StudioOptions options;
        options.build_worker = builder.answering(c.worker);
        // Each case makes its own studio; the one from the case before is destroyed here.
        make_studio(std::move(options));
        Outcome outcome = invoke(*studio_, "build_exe", Json{{"source", "say 1"}, {"outPath", "a"}, {"lang", "en"}});
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.error, c.rejection);
    }
}

TEST_F(DispatcherTest, ShowInFolderHandsThePathOverAndPassesTheSystemsText) {
    auto shown = std::make_shared<std::vector<std::string>>();
    StudioOptions options;
    // Records each path and fails any path starting with /missing with that text.
    options.show_in_folder = [shown](const std::string& path) -> DesktopStatus {
        shown->push_back(path);
        if (path.starts_with("/missing")) return err(std::string("No such file or directory"));
        return std::monostate{};
    };
    make_studio(std::move(options));
    // Success answers null; the path with a space is handed over as it was given.
    EXPECT_EQ(answer_of(*studio_, "show_in_folder", Json{{"path", "/tmp/with space/a.exe"}}), Json(nullptr));
    Outcome failed = invoke(*studio_, "show_in_folder", Json{{"path", "/missing/a.exe"}});
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, "No such file or directory");
    // Both paths reached the function in order, including the failing one.
    EXPECT_EQ(*shown, (std::vector<std::string>{"/tmp/with space/a.exe", "/missing/a.exe"}));
}

// Each test works in its own temporary folder holding a file, a subfolder and a symlink to the
// file.
class StartupFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random seed together with the fixture's address keeps this folder apart from those
        // of other fixtures and test runs.
        dir_ = std::filesystem::temp_directory_path() /
               ("vexlor-startup-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(dir_ / "folder");
        std::ofstream(dir_ / "a.vx") << "say 1\n";
        std::filesystem::create_symlink(dir_ / "a.vx", dir_ / "link.vx");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // A fresh studio per call, so startup_file sees only these arguments; the studio is destroyed
    // on return, after its answer came.
    Json startup_answer(std::vector<std::string> arguments) {
        StudioOptions options;
        options.arguments = std::move(arguments);
        Studio studio(std::make_shared<RecordingSink>(), std::move(options));
        return answer_of(studio, "startup_file");
    }

    std::filesystem::path dir_;
};

TEST_F(StartupFileTest, FirstArgumentNamingAFileMadeCanonical) {
    const std::string file = std::filesystem::canonical(dir_ / "a.vx").string();
    const std::string d = dir_.string();
    struct Case {
        std::vector<std::string> arguments;
        Json expected;
    };
    // The first argument naming an existing file wins, made canonical, so a path through .. and
    // the symlink both resolve to the file; no arguments, a folder, a missing path or the
    // dash-prefixed path give null.
    const Case cases[] = {
        {{}, nullptr},
        {{"-x", d + "/a.vx"}, file},
        {{d + "/folder", d + "/missing.vx"}, nullptr},
        {{d + "/folder", d + "/folder/../a.vx"}, file},
        {{d + "/link.vx"}, file},
        {{"-" + d + "/a.vx"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        EXPECT_EQ(startup_answer(c.arguments), c.expected);
    }
}

}  // namespace
}  // namespace vexlor::studio
