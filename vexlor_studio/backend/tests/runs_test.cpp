// Runs through the dispatcher with real programs: ids, stopping, the finished event in every way a run
// can end, questions and input, and the folder that relative file names resolve against. After every
// test, each run has sent exactly one finished event, as its last.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "messages/diagnostic_json.h"
#include "messages/internal_error.h"
#include "pipeline/pipeline.h"
#include "run_worker.h"
#include "studio.h"
#include "studio_test_support.h"

namespace vexlor::studio {
namespace {

using testing::answer_of;
using testing::names;
using testing::RecordedEvent;
using testing::RecordingSink;

class RunsTest : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = std::filesystem::temp_directory_path() /
                ("vexlor-runs-" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(home_);
        std::filesystem::create_directories(home_);
        make_studio({});
    }

    void TearDown() override {
        studio_->stop_all_runs();
        studio_->wait_idle();
        studio_.reset();
        finished_sinks_.push_back(sink_);
        for (const auto& sink : finished_sinks_) expect_one_finished_last(*sink);
        std::filesystem::remove_all(home_);
    }

    static void expect_one_finished_last(const RecordingSink& sink) {
        std::map<uint32_t, std::vector<std::string>> by_run;
        for (const RecordedEvent& event : sink.events()) by_run[event.payload["runId"].get<uint32_t>()].push_back(event.name);
        for (const auto& [run_id, run_names] : by_run) {
            SCOPED_TRACE("run " + std::to_string(run_id));
            EXPECT_EQ(std::count(run_names.begin(), run_names.end(), std::string(kFinishedEvent)), 1);
            EXPECT_EQ(run_names.back(), kFinishedEvent);
        }
    }

    // A new studio with a sink of its own (its run ids start again at 1), and Documents inside the
    // test's own folder.
    void make_studio(StudioOptions options) {
        if (studio_) {
            studio_->stop_all_runs();
            studio_->wait_idle();
            finished_sinks_.push_back(std::exchange(sink_, std::make_shared<RecordingSink>()));
        }
        options.documents_folder = [home = home_] { return std::optional(home / "Documents"); };
        studio_ = std::make_unique<Studio>(sink_, std::move(options));
    }

    uint32_t run(const std::string& source, const std::string& lang = "ja") {
        const Json id = answer_of(*studio_, "run_code", Json{{"source", source}, {"lang", lang}});
        EXPECT_TRUE(id.is_number_unsigned()) << id.dump();
        return id.is_number_unsigned() ? id.get<uint32_t>() : 0;
    }

    void send(uint32_t run_id, const std::string& text) {
        EXPECT_EQ(answer_of(*studio_, "send_input", Json{{"runId", run_id}, {"text", text}}), Json(nullptr));
    }

    void stop(uint32_t run_id) { EXPECT_EQ(answer_of(*studio_, "stop_code", Json{{"runId", run_id}}), Json(nullptr)); }

    std::filesystem::path home_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    std::unique_ptr<Studio> studio_;
    std::vector<std::shared_ptr<RecordingSink>> finished_sinks_;  // of the studios made before this one
};

// A finished payload as the text of its members without runId and error, and its error (null when
// it has none).
std::pair<std::string, Json> split_finished(Json finished) {
    if (!finished.is_object()) return {"no finished event", Json()};
    Json error = finished.value("error", Json());
    finished.erase("error");
    finished.erase("runId");
    return {json_text(finished), std::move(error)};
}

constexpr const char* kForever = "ずっと くりかえす\n  x = 1\nおわり\n";

TEST_F(RunsTest, IdsCountFromOneAndANewRunStopsTheEarlierOne) {
    const uint32_t first = run(kForever);
    const uint32_t second = run(kForever);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    EXPECT_EQ(json_text(sink_->finished(1)), R"({"runId":1,"ok":true,"stopped":true})");
    stop(2);
    stop(2);  // twice is once
    EXPECT_EQ(json_text(sink_->finished(2)), R"({"runId":2,"ok":true,"stopped":true})");
    // The run's entry is gone: its commands do nothing and answer null.
    send(2, "x");
    stop(2);
}

TEST(RunIds, WrapAroundAfterTheLargestUnsigned32BitNumber) {
    Runs runs(4'294'967'294u);
    EXPECT_EQ(runs.new_run_id(), 4'294'967'295u);
    EXPECT_EQ(runs.new_run_id(), 0u);
    EXPECT_EQ(runs.new_run_id(), 1u);
    EXPECT_EQ(thread_name("vexlor-run-4294967295"), "vexlor-run-4294");
    EXPECT_EQ(thread_name("vexlor-run-1"), "vexlor-run-1");
}

struct EndCase {
    const char* name;
    const char* source;
    const char* lang;
    const char* output;      // everything the output events carry
    const char* finished;    // the finished payload without its error
    const char* error_code;  // "" when the payload has no error
    uint64_t error_line;
};

TEST_F(RunsTest, HowARunEndsIsWhatFinishedSays) {
    const EndCase cases[] = {
        {"japanese output", "「こんにちは」を表示\n", "ja", "こんにちは\n", R"({"ok":true,"stopped":false})", "", 0},
        {"warnings only run", "say \"hello」\n", "en", "hello\n", R"({"ok":true,"stopped":false})", "", 0},
        // The first error in the checker's order, not the warning before it; nothing runs.
        {"check error after a warning", "say \"hello」\nsay totl\nsay (1\n", "en", "", R"({"ok":false,"stopped":false})",
         "E0101", 2},
        {"run-time error after output", "say 1\nx = 0\nsay 7 / x\nsay 2\n", "en", "1\n",
         R"({"ok":false,"stopped":false})", "E0301", 3},
        {"empty program", "", "ja", "", R"({"ok":true,"stopped":false})", "", 0},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t id = run(c.source, c.lang);
        const auto [finished, error] = split_finished(sink_->finished(id));
        EXPECT_EQ(sink_->output_of(id), c.output);
        EXPECT_EQ(finished, c.finished);
        if (*c.error_code == '\0') {
            EXPECT_TRUE(error.is_null()) << error.dump();
            continue;
        }
        ASSERT_TRUE(error.is_object());
        EXPECT_EQ(error["code"], c.error_code);
        EXPECT_EQ(error["line"], c.error_line);
        EXPECT_EQ(error["severity"], "Error");
    }
    // The check error is the checker's report, in the run's language.
    const std::string source = "say \"hello」\nsay totl\nsay (1\n";
    std::vector<Diagnostic> reports = check_reports(source, Lang::En);
    EXPECT_EQ(json_text(sink_->finished(3)["error"]), json_text(diagnostic_json(reports[1])));
    EXPECT_EQ(names(sink_->of_run(3)), (std::vector<std::string>{"vexlor://finished"}));
}

TEST_F(RunsTest, AProgramWithOutputAQuestionAndAnAnswer) {
    const uint32_t id = run("「ようこそ」を表示\n名前 = 「名前は？」と聞く\n「こんにちは、」 + 名前 + 「さん」を表示\n");
    ASSERT_TRUE(sink_->wait_for_event(kInputRequestEvent, id));
    send(id, "太郎");
    ASSERT_TRUE(sink_->finished(id).is_object());
    const std::vector<RecordedEvent> events = sink_->of_run(id);
    ASSERT_EQ(names(events), (std::vector<std::string>{"vexlor://output", "vexlor://input-request", "vexlor://output",
                                                       "vexlor://finished"}));
    EXPECT_EQ(json_text(events[0].payload), R"({"runId":1,"text":"ようこそ\n"})");
    EXPECT_EQ(json_text(events[1].payload), R"({"runId":1,"prompt":"名前は？"})");
    EXPECT_EQ(json_text(events[2].payload), R"({"runId":1,"text":"こんにちは、太郎さん\n"})");
    EXPECT_EQ(json_text(events[3].payload), R"({"runId":1,"ok":true,"stopped":false})");
}

TEST_F(RunsTest, InputTypedBeforeTheQuestionIsDropped) {
    const uint32_t id = run("0.3秒 待つ\n名前 = 「名前は？」と聞く\n名前 を表示\n");
    send(id, "早すぎた");
    ASSERT_TRUE(sink_->wait_for_event(kInputRequestEvent, id));
    send(id, "間に合った");
    ASSERT_TRUE(sink_->finished(id).is_object());
    EXPECT_EQ(sink_->output_of(id), "間に合った\n");
}

TEST_F(RunsTest, StopEndsAQuestionASleepALoopAndAWaitForAPipe) {
    struct StopCase {
        const char* name;
        std::string source;
        std::string_view wait_for;  // the event after which the program waits
    };
    // A pipe that no program reads: a save to it waits for a reader, as it does in a terminal.
    const std::string pipe = (home_ / "pipe").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const StopCase cases[] = {
        {"question", "名前 = 「名前は？」と聞く\n「答えた」を表示\n", kInputRequestEvent},
        {"sleep", "「寝ます」を表示\n100秒 待つ\n「起きた」を表示\n", kOutputEvent},
        {"loop", "「回ります」を表示\nずっと くりかえす\n  x = 1\nおわり\n", kOutputEvent},
        {"a pipe without a reader", "「書きます」を表示\n「x」を「" + pipe + "」に保存\n「起きた」を表示\n", kOutputEvent},
        {"a pipe without a writer", "「読みます」を表示\nx = 「" + pipe + "」を読む\n「起きた」を表示\n", kOutputEvent},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t id = run(c.source);
        ASSERT_TRUE(sink_->wait_for_event(c.wait_for, id));
        stop(id);
        // A stop that did not end the wait would leave this waiting for 100 seconds or for ever.
        EXPECT_EQ(json_text(sink_->finished(id)), R"({"runId":)" + std::to_string(id) + R"(,"ok":true,"stopped":true})");
        EXPECT_EQ(sink_->output_of(id).find("答えた"), std::string::npos);
        EXPECT_EQ(sink_->output_of(id).find("起きた"), std::string::npos);
    }
}

TEST_F(RunsTest, AClearComesAfterTheOutputBeforeIt) {
    const uint32_t id = run("say \"a\"\nclear\nsay \"b\"\n", "en");
    ASSERT_TRUE(sink_->finished(id).is_object());
    const std::vector<RecordedEvent> events = sink_->of_run(id);
    std::vector<std::string> seen;
    for (const RecordedEvent& event : events)
        seen.push_back(event.name == kOutputEvent ? event.payload["text"].get<std::string>() : event.name);
    // "a" reaches the window only when the flusher took it before the clear; then it comes first.
    if (seen.front() == "a\n") seen.erase(seen.begin());
    EXPECT_EQ(seen, (std::vector<std::string>{"vexlor://clear", "b\n", "vexlor://finished"}));
}

// The endless printing loop against a page that takes 50 ms over every batch: the run holds no more
// output than its bound; once the page takes nothing more the program waits; Stop then ends the run at
// once, and the output it still held never reaches the page.
TEST(FloodedPage, StopEndsAPrintThatWaitsAndItsHeldOutputIsDropped) {
    auto page = std::make_shared<testing::PacedPage>(std::chrono::milliseconds(50));
    const std::filesystem::path home = std::filesystem::temp_directory_path() / "vexlor-flooded-page";
    Studio studio(page, StudioOptions{{}, {}, {}, [home] { return std::optional(home); }, {}, {}, {}});
    const Json id = testing::answer_of(studio, "run_code", Json{{"source", "ずっと くりかえす\n  「むげん」と表示\nおわり\n"}, {"lang", "ja"}});
    ASSERT_TRUE(id.is_number_unsigned());
    ASSERT_TRUE(testing::PacedPage::wait_until([&] { return page->batches_taken() >= 5; }));
    page->pause();
    // Once the flusher has sent what the waiting program printed, all it holds is with the page.
    ASSERT_TRUE(testing::PacedPage::wait_until([&] { return page->pending() + 10 > kHeldOutputLimitBytes; }));
    const size_t seen_before_stop = page->seen().output_of(id.get<uint32_t>()).size();
    const auto stopped_at = std::chrono::steady_clock::now();
    testing::answer_of(studio, "stop_code", Json{{"runId", id}});
    const Json finished = page->seen().finished(id.get<uint32_t>());
    const auto latency = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped_at);
    std::printf("the page saw the end of a waiting run %lld ms after Stop\n", static_cast<long long>(latency.count()));
    EXPECT_EQ(json_text(finished), R"({"runId":)" + id.dump() + R"(,"ok":true,"stopped":true})");
    EXPECT_LT(latency, std::chrono::seconds(1));  // generous: nothing in the way waits longer than 10 ms
    EXPECT_LE(page->most_pending(), kHeldOutputLimitBytes);
    EXPECT_EQ(page->seen().output_of(id.get<uint32_t>()).size(), seen_before_stop)
        << "output held for a stopped run reached the page";
    EXPECT_EQ(page->seen().events().back().name, kFinishedEvent);
    studio.wait_idle();
    std::filesystem::remove_all(home);
}

// A runner that stands in for the real one, for endings no program can cause on purpose.
struct InjectedCase {
    const char* name;
    SourceRunner runner;
    const char* lang;
    const char* finished;  // without error
    const char* error_rendered;  // "" when no error
};

TEST_F(RunsTest, InjectedEndings) {
    auto run_error = [](std::string_view, Host&, StopFlag stop, std::optional<std::string>, Lang lang) {
        stop->store(true);  // stop pressed after the program failed, before its end was read
        return SourceRunOutcome{SourceRunOutcome::Kind::Failed, SourceRunOutcome::Stage::Run,
                                internal_error_diagnostic(lang, "stands in for a run-time error"), {}};
    };
    auto throws_text = [](std::string_view, Host&, StopFlag, std::optional<std::string>, Lang) -> SourceRunOutcome {
        throw std::runtime_error("boom");
    };
    auto throws_other = [](std::string_view, Host&, StopFlag, std::optional<std::string>, Lang) -> SourceRunOutcome {
        throw 42;
    };
    auto throws_while_stopping = [](std::string_view, Host&, StopFlag stop, std::optional<std::string>,
                                    Lang) -> SourceRunOutcome {
        stop->store(true);
        throw std::logic_error("ローマ字ではない");
    };
    // The real entry catches its own faults and reports them the same way.
    auto core_internal = [](std::string_view, Host&, StopFlag, std::optional<std::string>, Lang lang) {
        return SourceRunOutcome{SourceRunOutcome::Kind::Failed, SourceRunOutcome::Stage::Internal,
                                internal_error_diagnostic(lang, "inner"), "inner"};
    };
    const InjectedCase cases[] = {
        {"an error while stopping counts as a stop", run_error, "en", R"({"ok":true,"stopped":true})", ""},
        {"an internal failure with a text", throws_text, "en", R"({"ok":false,"stopped":false})",
         "Something went wrong inside Vexlor (it may not be your program's fault).\n"
         "Hint: Press ▶ again. If it keeps happening, please report this message.\n(boom)"},
        {"an internal failure without a text", throws_other, "ja", R"({"ok":false,"stopped":false})",
         "Vexlor の中でうまくいかないことが起きました（あなたのプログラムのせいではないかもしれません）。\n"
         "ヒント：もう一度 ▶ を押してみてください。同じことが続くときは、この文を作者に知らせてください。\n()"},
        {"an internal failure while stopping", throws_while_stopping, "ja", R"({"ok":false,"stopped":true})",
         "Vexlor の中でうまくいかないことが起きました（あなたのプログラムのせいではないかもしれません）。\n"
         "ヒント：もう一度 ▶ を押してみてください。同じことが続くときは、この文を作者に知らせてください。\n(ローマ字ではない)"},
        {"an internal failure caught by the core", core_internal, "English", R"({"ok":false,"stopped":false})",
         "Something went wrong inside Vexlor (it may not be your program's fault).\n"
         "Hint: Press ▶ again. If it keeps happening, please report this message.\n(inner)"},
    };
    for (const InjectedCase& c : cases) {
        SCOPED_TRACE(c.name);
        StudioOptions options;
        options.run_source = c.runner;
        make_studio(std::move(options));
        const uint32_t id = run("say 1", c.lang);
        const auto [finished, error] = split_finished(sink_->finished(id));
        EXPECT_EQ(finished, c.finished);
        if (*c.error_rendered == '\0') {
            EXPECT_TRUE(error.is_null());
            continue;
        }
        ASSERT_TRUE(error.is_object());
        EXPECT_EQ(error["code"], "E0000");
        EXPECT_EQ(error["line"], 0);
        EXPECT_EQ(error["rendered"], c.error_rendered);
    }
}

TEST_F(RunsTest, TheRunThreadIsNamedAndHasItsOwnStack) {
    struct Seen {
        std::string name;
        size_t stack = 0;
    };
    auto seen = std::make_shared<Seen>();
    StudioOptions options;
    options.run_source = [seen](std::string_view, Host&, StopFlag, std::optional<std::string>, Lang) {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        seen->name = name;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstacksize(&attr, &seen->stack);
            pthread_attr_destroy(&attr);
        }
        return SourceRunOutcome{};
    };
    make_studio(std::move(options));
    ASSERT_TRUE(sink_->finished(run("")).is_object());
    EXPECT_EQ(seen->name, "vexlor-run-1");
    EXPECT_GE(seen->stack, kRunStackBytes);
}

TEST_F(RunsTest, RelativeFileNamesResolveAgainstTheProgramsFolderElseDocumentsVexlor) {
    const std::filesystem::path program_dir = home_ / "プログラム";
    std::filesystem::create_directories(program_dir);
    struct FolderCase {
        const char* name;
        Json path;  // discarded: the key is left out
        std::filesystem::path written;
    };
    const FolderCase cases[] = {
        {"a program's file", Json((program_dir / "a.vx").string()), program_dir / "out.txt"},
        {"no path", Json(Json::value_t::discarded), home_ / "Documents" / "Vexlor" / "out.txt"},
        {"null path", Json(nullptr), home_ / "Documents" / "Vexlor" / "out.txt"},
        {"empty path", Json(""), home_ / "Documents" / "Vexlor" / "out.txt"},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home_ / "Documents");
        std::filesystem::remove(program_dir / "out.txt");
        Json args{{"source", "「書いた」を「out.txt」に保存\n"}, {"lang", "ja"}};
        if (!c.path.is_discarded()) args["path"] = c.path;
        const uint32_t id = answer_of(*studio_, "run_code", args).get<uint32_t>();
        EXPECT_EQ(json_text(sink_->finished(id)), R"({"runId":)" + std::to_string(id) + R"(,"ok":true,"stopped":false})");
        std::ifstream written(c.written);
        std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "書いた");
    }
}

TEST(BaseFolder, ChosenFromThePathOrDocuments) {
    const std::filesystem::path home = std::filesystem::temp_directory_path() / "vexlor-base-folder-test";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home / "blocked");
    std::ofstream(home / "blocked" / "Vexlor") << "a file where the folder would go";
    auto documents_at = [](std::filesystem::path folder) -> DocumentsFolder { return [folder] { return folder; }; };
    const DocumentsFolder none = [] { return std::optional<std::filesystem::path>(); };
    struct Case {
        const char* name;
        std::optional<std::string> path;
        DocumentsFolder documents;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"the file's folder", "/work/a.vx", none, "/work"},
        {"a bare file name: the empty folder", "a.vx", none, ""},
        {"only a root", "/", documents_at(home / "docs"), (home / "docs" / "Vexlor").string()},
        {"no path", std::nullopt, documents_at(home / "docs"), (home / "docs" / "Vexlor").string()},
        {"no Documents", std::nullopt, none, std::nullopt},
        {"a file in the way", "", documents_at(home / "blocked"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(base_folder_for(c.path, c.documents), c.expected);
    }
    EXPECT_TRUE(std::filesystem::is_directory(home / "docs" / "Vexlor"));
    std::filesystem::remove_all(home);
}

TEST(BaseFolder, DocumentsIsTheXdgFolderElseHomeDocuments) {
    // The tests run with a HOME of their own and no user-dirs configuration.
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(user_documents_folder(), std::filesystem::path(home) / "Documents");
}

}  // namespace
}  // namespace vexlor::studio
