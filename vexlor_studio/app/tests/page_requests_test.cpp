/*
 * Drives handle_page_request, which routes a JSON request either to a command handler or to window
 * operations, or rejects it with a fixed text. The results are checked through a fake window that
 * records each call and a fake command set. Each request is answered through a RecordingResponder,
 * and send waits for that answer and checks that it came exactly once. Other tests cover
 * parse_page_message's refusal of lone surrogates, the folder a dialog starts in, faults thrown by
 * a handler, and the file operations, which answer from a worker thread and never touch the
 * window.
 */
#include "page_requests.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "test_support.h"
#include "text_files.h"

namespace vexlor::studio {
namespace {

using testing::Recorded;
using testing::RecordingResponder;

// Records what the page asked of the window; dialogs answer at once with a fixed path. The user's
// Documents folder is `documents` (none when empty).
struct FakeWindow final : WindowOps {
    // One line per window operation, in call order, in the form the Case.call strings compare
    // against.
    std::vector<std::string> calls;
    // The filters and starting folder of the most recent dialog, overwritten by each dialog call.
    std::vector<FileFilter> filters;
    std::string folder;
    // An empty path stands for a user without a Documents folder.
    std::filesystem::path documents;

    void open_dialog(const std::string& title, const std::vector<FileFilter>& f, const std::string& in,
                     std::unique_ptr<Responder> responder) override {
        calls.push_back("open " + title);
        filters = f;
        folder = in;
        // Answers at once, inside the call, so send never has to wait for the open dialog.
        responder->answer("/chosen/prog.vx");
    }
    void save_dialog(const std::string& in, const std::string& name, const std::vector<FileFilter>& f,
                     const std::string& title, std::unique_ptr<Responder> responder) override {
        // Here name is the file-name part of defaultPath, as the cases show: "/home/u/ゲーム.vx" is
        // recorded as "save ゲーム.vx".
        calls.push_back("save " + name + (title.empty() ? "" : " titled " + title));
        filters = f;
        folder = in;
        // A null answer, which the cases expect back as "null".
        responder->answer(nullptr);
    }
    void set_title(const std::string& title) override { calls.push_back("title " + title); }
    void allow_tooltips(bool allowed) override { calls.push_back(allowed ? "tooltips on" : "tooltips off"); }
    void events_taken(uint64_t batch, size_t room) override {
        // A room of zero is left out, so "taken 12" means the request gave no room or a room of 0.
        calls.push_back("taken " + std::to_string(batch) + (room ? " room " + std::to_string(room) : ""));
    }
    void close() override { calls.push_back("close"); }
    std::optional<std::filesystem::path> documents_folder() const override {
        if (documents.empty()) return std::nullopt;
        return documents;
    }
};

// Knows one command, "run_code", and answers it with its arguments.
struct FakeCommands {
    std::vector<std::string> seen;
    CommandHandler handler() {
        // Returning false leaves the responder with the caller, which then rejects the request
        // with "Command <name> not found"; the name is compared with case.
        return [this](std::string_view name, const Json& args, std::unique_ptr<Responder>& responder) {
            seen.emplace_back(name);
            if (name != "run_code") return false;
            // std::exchange moves the responder out and leaves the caller's pointer null, so the
            // caller can see that the handler took the answer over.
            std::exchange(responder, nullptr)->answer(args);
            return true;
        };
    }
};

struct Case {
    const char* name;
    const char* request;  // JSON
    bool ok;
    const char* text;     // the answer as JSON, or the rejection text
    // Compared with the window's first recorded call; the test also requires at most one call.
    const char* call;     // what the window was asked, "" for nothing
};

// Runs one request and returns its single answer. It fails the test if no answer comes or more
// than one was recorded, and then returns "<no answer>" so the remaining checks still run.
Outcome send(const std::string& request, const CommandHandler& commands, WindowOps& window) {
    auto recorded = std::make_shared<Recorded>();
    handle_page_request(Json::parse(request), std::make_unique<RecordingResponder>(recorded), commands, window);
    const auto outcome = recorded->wait();
    EXPECT_TRUE(outcome.has_value()) << request << ": no answer";
    // The lock is needed because the responder may record from another thread, as file operations
    // do.
    std::lock_guard lock(recorded->mutex);
    EXPECT_EQ(recorded->outcomes.size(), 1u) << request << ": answered more than once";
    return outcome.value_or(Outcome{false, "<no answer>"});
}

TEST(PageRequests, RouteToCommandsAndWindowOrRejectWithTheirTexts) {
    // Argument errors name the argument and the operation, for example "invalid args `title` for
    // `dialog.save`: expected a string". A missing or null command args becomes {}, and dialog.ask
    // is not a host operation.
    const Case cases[] = {
        {"not an object", R"([1,2])", false, kBadRequestText, ""},
        {"op not a text", R"({"op": 5})", false, kBadRequestText, ""},
        {"no op", R"({"args": {}})", false, kBadRequestText, ""},
        {"unknown op", R"({"op": "fs.remove", "args": {"path": "/"}})", false, "Operation fs.remove not found", ""},

        {"command", R"({"op": "invoke", "args": {"command": "run_code", "args": {"source": "x", "lang": "en"}}})",
         true, R"({"source":"x","lang":"en"})", ""},
        {"command without args", R"({"op": "invoke", "args": {"command": "run_code"}})", true, "{}", ""},
        {"command with null args", R"({"op": "invoke", "args": {"command": "run_code", "args": null}})", true, "{}", ""},
        {"unknown command", R"({"op": "invoke", "args": {"command": "no_such"}})", false,
         "Command no_such not found", ""},
        {"command name differs in case", R"({"op": "invoke", "args": {"command": "Run_Code"}})", false,
         "Command Run_Code not found", ""},
        {"command name missing", R"({"op": "invoke", "args": {}})", false,
         "invalid args `command` for `invoke`: expected a string", ""},
        {"command args not an object", R"({"op": "invoke", "args": {"command": "run_code", "args": [1]}})", false,
         "invalid args `args` for `invoke`: expected an object", ""},

        {"open dialog", R"({"op": "dialog.open", "args": {"title": "開く", "filters": [{"name": "Vexlor", "extensions": ["vx", "txt"]}]}})",
         true, R"("/chosen/prog.vx")", "open 開く"},
        {"open dialog without filters", R"({"op": "dialog.open", "args": {}})", true, R"("/chosen/prog.vx")", "open "},
        {"filter extension with a dot", R"({"op": "dialog.open", "args": {"filters": [{"name": "x", "extensions": [".vx"]}]}})",
         false, "invalid args `filters` for `dialog.open`: an extension is letters and digits without the dot", ""},
        {"filter extension a pattern", R"({"op": "dialog.save", "args": {"filters": [{"name": "x", "extensions": ["*"]}]}})",
         false, "invalid args `filters` for `dialog.save`: an extension is letters and digits without the dot", ""},
        {"filter without a name", R"({"op": "dialog.open", "args": {"filters": [{"extensions": ["vx"]}]}})", false,
         "invalid args `filters` for `dialog.open`: expected a list of {name, extensions}", ""},
        {"save dialog", R"({"op": "dialog.save", "args": {"defaultPath": "/home/u/ゲーム.vx", "filters": []}})", true,
         "null", "save ゲーム.vx"},
        {"save dialog with its title", R"({"op": "dialog.save", "args": {"defaultPath": "/home/u/a.vx", "title": "名前を付けて保存"}})",
         true, "null", "save a.vx titled 名前を付けて保存"},
        {"save dialog title not a text", R"({"op": "dialog.save", "args": {"defaultPath": "a.vx", "title": 1}})", false,
         "invalid args `title` for `dialog.save`: expected a string", ""},
        {"open dialog folder not a text", R"({"op": "dialog.open", "args": {"folder": 1}})", false,
         "invalid args `folder` for `dialog.open`: expected a string", ""},
        {"save dialog path not a text", R"({"op": "dialog.save", "args": {"defaultPath": 3}})", false,
         "invalid args `defaultPath` for `dialog.save`: expected a string", ""},
        {"questions are the page's own", R"({"op": "dialog.ask", "args": {"message": "m"}})", false,
         "Operation dialog.ask not found", ""},
        {"title", R"({"op": "window.setTitle", "args": {"title": "● a.vx - Vexlor Studio"}})", true, "null",
         "title ● a.vx - Vexlor Studio"},
        {"title missing", R"({"op": "window.setTitle"})", false,
         "invalid args `title` for `window.setTitle`: expected a string", ""},
        {"close", R"({"op": "window.close", "args": {}})", true, "null", "close"},
        {"tooltips off", R"({"op": "window.tooltips", "args": {"allowed": false}})", true, "null", "tooltips off"},
        {"tooltips on", R"({"op": "window.tooltips", "args": {"allowed": true}})", true, "null", "tooltips on"},
        {"tooltips without a yes or no", R"({"op": "window.tooltips", "args": {"allowed": 0}})", false,
         "invalid args `allowed` for `window.tooltips`: expected true or false", ""},
        {"batch taken", R"({"op": "events.taken", "args": {"batch": 12}})", true, "null", "taken 12"},
        {"batch taken, room for more", R"({"op": "events.taken", "args": {"batch": 12, "room": 200000}})", true, "null", "taken 12 room 200000"},
        {"room that is no number of bytes", R"({"op": "events.taken", "args": {"batch": 12, "room": "much"}})", false,
         "invalid args `room` for `events.taken`: expected a number of bytes", ""},
        {"batch taken without a number", R"({"op": "events.taken", "args": {"batch": -1}})", false,
         "invalid args `batch` for `events.taken`: expected a batch number", ""},
        {"read without a path", R"({"op": "file.read", "args": {"path": null}})", false,
         "invalid args `path` for `file.read`: expected a string", ""},
        {"write without text", R"({"op": "file.write", "args": {"path": "/tmp/x"}})", false,
         "invalid args `text` for `file.write`: expected a string", ""},
    };
    for (const auto& c : cases) {
        // Fresh fakes for each case, so calls from one case cannot be counted in the next.
        FakeWindow window;
        FakeCommands commands;
        const Outcome outcome = send(c.request, commands.handler(), window);
        EXPECT_EQ(outcome.ok, c.ok) << c.name << ": " << outcome.text;
        EXPECT_EQ(outcome.text, c.text) << c.name;
        EXPECT_EQ(window.calls.empty() ? "" : window.calls.front(), c.call) << c.name;
        EXPECT_LE(window.calls.size(), 1u) << c.name;
    }
}

TEST(PageRequests, AMessageWithALoneSurrogateIsRefusedSayingSo) {
    const struct {
        const char* name;
        std::string json;
        const char* error;  // none: parsed
    } cases[] = {
        {"well formed, with a pair", R"({"op": "file.read", "args": {"path": "/tmp/\ud83c\udf89.vx"}})", nullptr},
        {"a lone leading surrogate", R"({"op": "file.read", "args": {"path": "/tmp/\ud800.vx"}})", kLoneSurrogateText},
        {"a lone trailing surrogate", R"({"op": "file.write", "args": {"path": "/tmp/\udc00"}})", kLoneSurrogateText},
        {"a surrogate encoded as bytes", "{\"op\": \"file.read\", \"args\": {\"path\": \"\xED\xA0\x80\"}}",
         kLoneSurrogateText},
        {"not JSON", "{\"op\": ", kBadRequestText},
    };
    for (const auto& c : cases) {
        const Result<Json, std::string> parsed = parse_page_message(c.json);
        EXPECT_EQ(parsed.ok(), c.error == nullptr) << c.name;
        if (c.error) {
            EXPECT_EQ(parsed.ok() ? "" : parsed.error(), c.error) << c.name;
        }
    }
}

TEST(PageRequests, DialogArgumentsReachTheWindow) {
    FakeWindow window;
    // A null CommandHandler is fine here because no command is invoked.
    send(R"({"op": "dialog.open", "args": {"filters": [{"name": "Vexlor", "extensions": ["vx", "TXT"]}, {"name": "All", "extensions": []}]}})",
         nullptr, window);
    ASSERT_EQ(window.filters.size(), 2u);
    EXPECT_EQ(window.filters[0].name, "Vexlor");
    // Extensions reach the window with their case as given, and an empty extension list is
    // accepted.
    EXPECT_EQ(window.filters[0].extensions, (std::vector<std::string>{"vx", "TXT"}));
    EXPECT_TRUE(window.filters[1].extensions.empty());
}

TEST(PageRequests, DialogsStartInTheFolderAskedForElseWhereRunsWork) {
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("vexlor-dialog-folders-" + std::to_string(::getpid()));
    std::filesystem::remove_all(scratch);
    const std::filesystem::path mine = scratch / "作品";
    std::filesystem::create_directories(mine);
    // The fallback folder, Documents/Vexlor. It is used when the folder asked for is missing or
    // gone, or when defaultPath has no folder that exists here.
    const std::string runs = (scratch / "Documents" / "Vexlor").string();
    const struct {
        const char* name;
        std::string request;
        std::string folder;  // where the dialog starts
        std::string call;
    } cases[] = {
        {"open in the file's folder", R"({"op": "dialog.open", "args": {"folder": )" + Json(mine.string()).dump() + "}}", mine.string(), "open "},
        {"open without a folder", R"({"op": "dialog.open", "args": {}})", runs, "open "},
        {"open in a folder that is gone", R"({"op": "dialog.open", "args": {"folder": )" + Json((scratch / "gone").string()).dump() + "}}", runs, "open "},
        {"save beside the file", R"({"op": "dialog.save", "args": {"defaultPath": )" + Json((mine / "a.vx").string()).dump() + "}}", mine.string(), "save a.vx"},
        {"save a name alone", R"({"op": "dialog.save", "args": {"defaultPath": "名前なし.vx"}})", runs, "save 名前なし.vx"},
        {"save in a Windows folder unknown here", R"({"op": "dialog.save", "args": {"defaultPath": "C:\\w\\game.exe"}})", runs, "save game.exe"},
    };
    for (const auto& c : cases) {
        // Removed before each case, so the is_directory check below shows whether this case
        // created the folder.
        std::filesystem::remove_all(runs);
        FakeWindow window;
        window.documents = scratch / "Documents";
        send(c.request, nullptr, window);
        EXPECT_EQ(window.folder, c.folder) << c.name;
        EXPECT_EQ(window.calls, std::vector<std::string>{c.call}) << c.name;
        EXPECT_EQ(std::filesystem::is_directory(runs), c.folder == runs) << c.name << ": Documents/Vexlor is made when it is used";
    }
    // Without a Documents folder the dialog makes its own choice.
    FakeWindow window;
    send(R"({"op": "dialog.open", "args": {}})", nullptr, window);
    // With documents left empty, the window is handed "" as the folder.
    EXPECT_EQ(window.folder, "");
    std::filesystem::remove_all(scratch);
}

TEST(PageRequests, WithoutABackEndEveryCommandIsUnknown) {
    FakeWindow window;
    // A null handler makes every command unknown rather than faulting.
    const Outcome outcome = send(R"({"op": "invoke", "args": {"command": "run_code"}})", nullptr, window);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text, "Command run_code not found");
}

TEST(PageRequests, AFaultEscapingTheBackEndStillAnswersTheInvocationOnce) {
    FakeWindow window;
    // Whatever a handler throws is caught and answered once as "internal error: " followed by
    // what().
    const CommandHandler throwing = [](std::string_view, const Json&, std::unique_ptr<Responder>&) -> bool {
        throw std::runtime_error("boom");
    };
    const Outcome outcome = send(R"({"op": "invoke", "args": {"command": "check_code"}})", throwing, window);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text, "internal error: boom");
}

TEST(PageRequests, TextFilesRoundTripOnAWorkerThread) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("vexlor-page-requests-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string file = (dir / "prog.vx").string();
    FakeWindow window;

    // Sends one operation with its arguments and returns the answer, which arrives from a worker
    // thread.
    const auto op = [&](const char* name, Json args) { return send(Json{{"op", name}, {"args", std::move(args)}}.dump(), nullptr, window); };
    // A new file where none is expected; the answer's stamp is the one a read gives.
    Outcome written = op("file.write", {{"path", file}, {"text", "「やあ」と表示\n"}, {"expect", nullptr}});
    ASSERT_TRUE(written.ok) << written.text;
    // The write's stamp is taken from its answer and must equal what a later read and stat report
    // for the same content.
    const Json stamp = Json::parse(written.text)["stamp"];
    EXPECT_EQ(written.text, Json({{"written", true}, {"stamp", stamp}}).dump());
    Outcome read = op("file.read", {{"path", file}});
    EXPECT_TRUE(read.ok) << read.text;
    EXPECT_EQ(read.text, Json({{"text", "「やあ」と表示\n"}, {"invalidLine", nullptr}, {"stamp", stamp}}).dump());
    EXPECT_EQ(op("file.stat", {{"path", file}}).text, Json({{"stamp", stamp}}).dump());
    // A missing file still answers ok, with a null stamp.
    EXPECT_EQ(op("file.stat", {{"path", file + ".gone"}}).text, R"({"stamp":null})");
    // Another program's change: a write that expects the old stamp leaves it and says what is there.
    std::ofstream(file, std::ios::binary) << "theirs\n";
    Outcome kept = op("file.write", {{"path", file}, {"text", "mine\n"}, {"expect", stamp}});
    // The refused write reports the stamp of the bytes now on disk, which stamp_of computes from
    // the content alone.
    EXPECT_EQ(kept.text, Json({{"written", false}, {"stamp", stamp_of("theirs\n")}}).dump());
    // The text member starts right after {"text":" (9 characters), so offset 9 shows the other
    // program's content was kept.
    EXPECT_EQ(op("file.read", {{"path", file}}).text.find("theirs"), 9u);
    // Without `expect` the write goes through (the user chose to write over it).
    EXPECT_TRUE(Json::parse(op("file.write", {{"path", file}, {"text", "mine\n"}}).text)["written"]);
    // expect takes only a stamp or null; a number is rejected as an argument error rather than
    // treated as a mismatch.
    EXPECT_EQ(op("file.write", {{"path", file}, {"text", ""}, {"expect", 5}}).text,
              "invalid args `expect` for `file.write`: expected a stamp or null");
    // A program in Shift_JIS: its text as far as it can be read, and where it stops being UTF-8.
    std::ofstream(dir / "sjis.vx", std::ios::binary) << "# x\n\x81\x75\x82\xb1\x81\x76\x82\xc6\x95\x5c\x8e\xa6\n";
    Outcome sjis = send(Json{{"op", "file.read"}, {"args", {{"path", (dir / "sjis.vx").string()}}}}.dump(), nullptr, window);
    EXPECT_TRUE(sjis.ok) << sjis.text;
    // invalidLine gives the line on which the bytes stop being UTF-8, counted from 1 here, while
    // the text holds what was read.
    EXPECT_EQ(Json::parse(sjis.text)["invalidLine"], 2);
    EXPECT_EQ(Json::parse(sjis.text)["text"].get<std::string>().substr(0, 5), "# x\n\xEF");
    Outcome folder = send(Json{{"op", "file.read"}, {"args", {{"path", dir.string()}}}}.dump(), nullptr, window);
    EXPECT_FALSE(folder.ok);
    // Reading a folder is refused with kNotRegularFileText instead of answering with text.
    EXPECT_EQ(folder.text, kNotRegularFileText);
    // No file operation in this test asked anything of the window.
    EXPECT_TRUE(window.calls.empty());
    fs::remove_all(dir);
}

}  // namespace
}  // namespace vexlor::studio
