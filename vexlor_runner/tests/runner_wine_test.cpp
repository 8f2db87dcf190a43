// The console runner as its users meet it: executables made the embedded way, run under wine with
// redirected streams (and, for the wait before the console closes, on a terminal of their own).
// CTest starts the wine session first (wine_session.sh); its environment is set here, from the same
// folders of the build.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "build.h"
#include "deep_programs.h"
#include "embedded_program.h"
#include "native_build.h"
#include "packed_bodies.h"
#include "os/console.h"
#include "os/http.h"
#include "parser/blocks.h"
#include "parser/parser.h"
#include "pipeline/pipeline.h"
#include "run.h"
#include "runner_image.h"
#include "stack.h"
#include "test_files.h"
#include "web_test_server.h"
#include "wine_process.h"
#include "zone_offset.h"

namespace fs = std::filesystem;

namespace vexlor {
namespace {

using test::DripHttpServer;
using test::LocalHttpServer;
using test::ProcessResult;

using test::read_all;
using test::write_all;

std::string le64(uint64_t n) {
    std::string out;
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    return out;
}

const std::string kMagicBytes("VEXLOR\0EMBED", 12);

// The wine session's environment, for every program these tests start.
class WineSession : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("WINEPREFIX", VEXLOR_WINE_PREFIX, 1);
        ::setenv("WINEDEBUG", "-all", 1);
        ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
        ::setenv("HOME", VEXLOR_WINE_HOME, 1);
        ::setenv("XDG_DATA_HOME", VEXLOR_WINE_HOME "/data", 1);
    }
};

const auto* const g_session = ::testing::AddGlobalTestEnvironment(new WineSession);

struct FetchCase;

class Runner : public ::testing::Test {
protected:
    void SetUp() override { folder_ = test::fresh_folder(VEXLOR_WINE_WORK); }

    // The program built the embedded way into the test's folder.
    fs::path build(const std::string& source, Lang lang, const std::string& name = "prog") {
        Result<BuiltExe, BuildError> built =
            build_exe_worker(BuildRequest{source, (folder_ / name).string(), lang}, NativeWay());
        EXPECT_TRUE(built.ok()) << built.error().text;
        return built.ok() ? fs::path(built->path) : fs::path();
    }

    // A file of the given bytes behind the runner image.
    fs::path with_tail(const std::string& tail, const std::string& name) {
        fs::path path = folder_ / name;
        write_all(path, std::string(runner_image()) + tail);
        return path;
    }

    // The program built the native way into the test's folder, a fetch taking at most `deadline_ms`.
    fs::path build_native(const std::string& source, Lang lang, const std::string& name,
                          uint64_t deadline_ms = os::kFetchTimeoutSeconds * 1000) {
        Result<Program, Diagnostic> program = compile_source(source, lang);
        EXPECT_TRUE(program.ok()) << name;
        if (!program.ok()) return {};
        native::NativeOptions options;
        options.source = source;
        options.lang = lang;
        options.pause_at_exit = false;
        options.fetch_deadline_ms = deadline_ms;
        Result<std::vector<uint8_t>, native::NativeError> image = native::build_native_image(*program, options);
        EXPECT_TRUE(image.ok()) << name;
        if (!image.ok()) return {};
        const fs::path path = folder_ / (name + ".exe");
        write_all(path, std::string(image->begin(), image->end()));
        return path;
    }

    ProcessResult run(const fs::path& exe, const std::string& input = "", const std::vector<std::string>& env = {},
                      const fs::path& cwd = {}) {
        const std::string folder = (cwd.empty() ? folder_ : cwd).string();
        ProcessResult r = test::run_process({VEXLOR_WINE, exe.string()}, input, folder, env);
        // Wine, on a machine with every core busy, now and then ends a program with status 1 before it
        // has written a thing; no program of ours fails without a report. Such a run is made once more.
        if (r.status == 1 && r.out.empty() && r.err.empty()) {
            std::cerr << exe.filename().string() << " ended with status 1 and wrote nothing: run again\n";
            r = test::run_process({VEXLOR_WINE, exe.string()}, input, folder, env);
        }
        return r;
    }

    // Runs each program in all three ways (below).
    void expect_alike_in_all_three_ways(const std::vector<FetchCase>& cases);

public:
    // The three ways a program runs, and how a test names them.
    enum class Way { Run, Native, Embedded };
    static std::string way_name(Way way) {
        return way == Way::Run ? "vexlor run" : way == Way::Native ? "native" : "embedded";
    }

protected:
    // The program run in the way, in the test's folder, as the program file or executable `name`.
    ProcessResult run_in(Way way, const std::string& program, Lang lang, const std::string& name) {
        if (way != Way::Run) return run(way == Way::Native ? build_native(program, lang, name) : build(program, lang, name));
        write_all(folder_ / (name + ".vx"), program);
        return test::run_process(
            {VEXLOR_BINARY, "run", (folder_ / (name + ".vx")).string(), "--lang", lang == Lang::Ja ? "ja" : "en"}, "",
            folder_.string());
    }

    fs::path folder_;
};

// What `vexlor run` makes of the same program, in this process: the expected side of a comparison.
ProcessResult run_here(const std::string& source, Lang lang, const std::string& input = "") {
    std::ostringstream out;
    std::istringstream in(input);
    ConsoleHost host(out, in);
    SourceRunOutcome outcome = run_source(source, host, make_stop_flag(), std::nullopt, lang);
    ProcessResult result;
    result.out = out.str();
    result.status = outcome.kind == SourceRunOutcome::Kind::Failed ? 1 : 0;
    if (result.status != 0) result.err = "\n" + console_failure_text(outcome) + "\n";
    return result;
}

void expect_same(const ProcessResult& actual, const ProcessResult& expected, const std::string& what) {
    EXPECT_EQ(actual.out, expected.out) << what;
    EXPECT_EQ(actual.err, expected.err) << what;
    EXPECT_EQ(actual.status, expected.status) << what;
}

TEST_F(Runner, OnItsOwnItSaysInBothLanguagesThatNoProgramIsInside) {
    fs::path bare = with_tail("", "vexlor_runner.exe");
    ProcessResult r = run(bare);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "この実行ファイルにはプログラムが入っていません。`vexlor build ファイル.vx` で作った exe を使ってください。\n"
              "This executable has no program inside. Use an exe made with `vexlor build file.vx`.\n");
    EXPECT_EQ(r.status, 2);
}

TEST_F(Runner, RunsTheProgramInside) {
    struct Case {
        const char* name;
        std::string source;
        Lang lang;
        std::string input;
        std::string out;
    };
    const Case cases[] = {
        {"hello", "say \"hello\"\n", Lang::En, "", "hello\n"},
        {"japanese", "「こんにちは」と表示\n", Lang::Ja, "", "こんにちは\n"},
        {"answers, line ends as typed on Windows", "n = ask \"Name?\"\nsay \"hi \" + n\nm = ask \"\"\nsay m\n",
         Lang::En, "taro\r\nはな\n", "Name? hi taro\nはな\n"},
        {"end of input ends it quietly", "n = ask \"Name?\"\nsay \"never\"\n", Lang::En, "", "Name? "},
        {"malformed UTF-8 in the source", "say \"a\xff\"\n", Lang::En, "", "a\xEF\xBF\xBD\n"},
        {"clearing", "say \"a\"\nclear\nsay \"b\"\n", Lang::En, "", "a\n\x1b[2J\x1b[Hb\n"},
    };
    for (const Case& c : cases) {
        ProcessResult r = run(build(c.source, c.lang), c.input);
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
}

TEST_F(Runner, ErrorsAreReportedAsVexlorRunReportsThem) {
    struct Case {
        const char* name;
        std::string source;
        Lang lang;
    };
    const Case cases[] = {
        {"check error", "say \"before\"\nsay x\n", Lang::En},
        {"check error, Japanese", "「前」と表示\nx と表示\n", Lang::Ja},
        {"run-time error after output", "say \"before\"\nsay 1 / 0\n", Lang::En},
        {"run-time error, Japanese", "「前」と表示\n1 / 0 を表示\n", Lang::Ja},
    };
    // The builder refuses a program with a check error; such a file is made by hand here.
    int n = 0;
    for (const Case& c : cases) {
        ProcessResult expected = run_here(c.source, c.lang);
        ASSERT_EQ(expected.status, 1) << c.name;
        fs::path exe = with_tail(embed::payload_and_trailer(c.source, c.lang, true), "e" + std::to_string(n++) + ".exe");
        ProcessResult r = run(exe);
        expect_same(r, expected, c.name);
    }
}

// VEXLOR_TZ_OFFSET is read as vexlor run reads it, through the wide environment (the narrow one maps
// full-width digits to ASCII). The system's zone reads UTC under wine.
TEST_F(Runner, TheOffsetVariableIsReadAsVexlorRunReadsIt) {
    fs::path exe = build(test::kMinuteOfDayProgram, Lang::En);
    for (auto [value, offset] : {std::pair{"540", 540L}, std::pair{" +540\u3000", 540L}, std::pair{"\uFF15\uFF14\uFF10", 0L},
                                 std::pair{"\uFF0D\uFF13\uFF10\uFF10", 0L}, std::pair{"540.0", 0L}}) {
        std::optional<long> seen = test::zone_offset_seen(
            [&] { return run(exe, "", {std::string("VEXLOR_TZ_OFFSET=") + value}).out; });
        EXPECT_EQ(seen, offset) << value;
    }
}

TEST_F(Runner, ADamagedProgramIsUnreadable) {
    struct Case {
        const char* name;
        std::string tail;
        std::string reason;
    };
    const std::string version2 = std::string("\x02\x01\x01\x00", 4) + "say 1\n";
    const Case cases[] = {
        {"version 2", version2 + le64(version2.size()) + kMagicBytes, "中身の版がちがいます（2）"},
        {"length beyond the file", std::string("\x01\x01\x01\x00", 4) + le64(1ull << 40) + kMagicBytes,
         "埋め込まれた長さがおかしいです"},
        {"largest length", le64(UINT64_MAX) + kMagicBytes, "埋め込まれた長さがおかしいです"},
        {"payload too short", std::string("\x01\x01", 2) + le64(2) + kMagicBytes, "中身が短すぎます"},
    };
    int n = 0;
    for (const Case& c : cases) {
        ProcessResult r = run(with_tail(c.tail, "damaged" + std::to_string(n++) + ".exe"));
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, embed::unreadable_text(c.reason)) << c.name;
        EXPECT_EQ(r.status, 2) << c.name;
    }
}

TEST_F(Runner, FilesFoldersDataAndTheRecycleBin) {
    // Relative names resolve against the executable's folder, wherever it is started from. The two
    // things recycled hold a text of this run's own, to be told apart from earlier runs' in the bin.
    const std::string token = std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
    const std::string source =
        "save \"hello\" to \"sub/deeper/a.txt\"\n"
        "append \"more\" to \"sub/deeper/a.txt\"\n"
        "say read \"sub/deeper/a.txt\"\n"
        "save \"x\" to \"sub/deeper/a.txt\"\n"
        "say read \"sub/deeper/a.txt\"\n"
        "save \"" + token + "\" to \"b.txt\"\n"
        "save \"" + token + "c\" to \"C.txt\"\n"
        "make folder \"Z\"\n"
        "make folder \"Z\"\n"
        "say files in \"sub\"\n"
        "copy \"b.txt\" to \"Z\"\n"
        "copy \"C.txt\" to \"b.txt\"\n"
        "move \"b.txt\" to \"moved.txt\"\n"
        "say exists \"b.txt\"\n"
        "say read \"moved.txt\"\n"
        "say files in \"Z\"\n"
        "save [{name: \"Ann\", note: \"a,b\"}, {name: \"Bob\", age: 41}] to \"people.csv\"\n"
        "append {name: \"Cy\", age: 7} to \"people.csv\"\n"
        "for each p in read \"people.csv\"\n"
        "  say p.name + \"/\" + p.age + \"/\" + p.note\n"
        "end\n"
        "save {name: \"Ann\", tags: [\"a\", 1.5, yes]} to \"d.json\"\n"
        "say read \"d.json\"\n"
        "delete \"moved.txt\"\n"
        "delete \"Z\"\n"
        "say exists \"moved.txt\"\n"
        "say exists \"Z\"\n"
        "say read \"nowhere.txt\"\n";
    const fs::path exe = build(source, Lang::En);
    const fs::path elsewhere = folder_ / "elsewhere";
    fs::create_directories(elsewhere);
    ProcessResult r = run(exe, "", {}, elsewhere);
    EXPECT_EQ(r.out,
              "hellomore\n\n"
              "x\n"
              "[deeper]\n"
              "no\n" +
                  token + "c\n"
              "[b.txt]\n"
              "Ann//a,b\nBob/41/\nCy/7/\n"
              "{name: Ann, tags: [a, 1.5, yes]}\n"
              "no\n"
              "no\n");
    EXPECT_NE(r.err.find("Could not find the file \"nowhere.txt\"."), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_all(folder_ / "sub" / "deeper" / "a.txt"), "x");
    EXPECT_TRUE(fs::is_empty(elsewhere));
    // Both went to wine's recycle bin (the trash of this session's home), not away for good.
    const char* data_home = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data_home, nullptr);
    const fs::path trash = fs::path(data_home) / "Trash" / "files";
    bool found_file = false, found_folder = false;
    for (const auto& entry : fs::directory_iterator(trash)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with("moved") && read_all(entry.path()) == token + "c") found_file = true;
        if (name.starts_with("Z") && read_all(entry.path() / "b.txt") == token) found_folder = true;
    }
    EXPECT_TRUE(found_file);
    EXPECT_TRUE(found_folder);
}

// Runs the command with files allowed to grow only to about 2 KB, as on a disk that is almost full: a
// write past that fails (the process ignores the signal the system would send instead).
ProcessResult run_with_small_files(const std::vector<std::string>& command, const fs::path& cwd) {
    std::vector<std::string> argv = {"/bin/bash", "-c", "trap '' XFSZ; ulimit -f 2; exec \"$0\" \"$@\""};
    argv.insert(argv.end(), command.begin(), command.end());
    return test::run_process(argv, "", cwd.string());
}

ProcessResult run_with_small_files(const fs::path& exe, const fs::path& cwd) {
    return run_with_small_files({VEXLOR_WINE, exe.string()}, cwd);
}

// A folder on another file system than the test's files (a move there copies), or none.
std::optional<fs::path> far_folder(const fs::path& near) {
    struct stat a, b;
    if (::stat("/dev/shm", &b) != 0 || ::stat(near.c_str(), &a) != 0 || a.st_dev == b.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        return std::nullopt;
    const fs::path far = fs::path("/dev/shm") / ("vexlor-far-" + std::to_string(::getpid()));
    fs::remove_all(far);
    fs::create_directories(far);
    return far;
}

TEST_F(Runner, AWriteThatDoesNotFitLeavesTheFileAsItWasInAllThreeWays) {
    // `vexlor run`, the runner's host and the native runtime, each on a full disk (the native ways on
    // wine's own: a write that takes part of what it was given, then one that fails). Whatever writes
    // a file leaves the file that was there as it was and, where there was none, none; the source of a
    // copy or a move stays; no new file is left beside it, whether the program names it from its own
    // folder or from the root (as "/…", which under wine is on the drive of the Linux root). Under
    // wine a file that stands is written in place (a new file renamed over it would lose what a
    // Windows program cannot see of it) and its old bytes are put back.
    const fs::path data = folder_ / "data";
    const std::string old_text = "name,age\nAnn,30\n";
    const std::string big(8192, 'x');
    // A name so long that no temporary name beside it fits the folder: the file is written in place.
    const std::string long_name = std::string(240, 'n') + ".txt";
    // A file replaced through a new one is not even touched: it keeps the time it was last written.
    const fs::file_time_type long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    const std::optional<fs::path> far = far_folder(folder_);
    struct Case {
        std::string what;
        std::string program;  // {far}: the folder on the other file system
        std::string name;     // the file in data/ written
        bool existed;
        bool untouched;
        std::string said;     // the start of the report
    };
    const std::string save_big = "save \"" + big + "\" to ";
    const std::string append_big = "append \"" + big + "\" to ";
    const Case relative_cases[] = {
        {"replaced through a new file", save_big + "\"data/save.txt\"\n", "save.txt", true, true,
         "Could not save \"data/save.txt\". ("},
        {"replaced in place", save_big + "\"data/" + long_name + "\"\n", long_name, true, false,
         "Could not save \"data/" + long_name + "\". ("},
        {"appended", append_big + "\"data/append.csv\"\n", "append.csv", true, false,
         "Could not append to \"data/append.csv\". ("},
        {"appended to a missing file", append_big + "\"data/append.csv\"\n", "append.csv", false, false,
         "Could not append to \"data/append.csv\". ("},
        {"copied over a file", "copy \"data/big.txt\" to \"data/notes.txt\"\n", "notes.txt", true, true,
         "Could not copy \"data/big.txt\". ("},
        {"copied over a file in place", "copy \"data/big.txt\" to \"data/" + long_name + "\"\n", long_name, true,
         false, "Could not copy \"data/big.txt\". ("},
        {"copied to a new name", "copy \"data/big.txt\" to \"data/notes.txt\"\n", "notes.txt", false, false,
         "Could not copy \"data/big.txt\". ("},
        {"moved over a file from another file system", "move \"{far}/big.txt\" to \"data/notes.txt\"\n",
         "notes.txt", true, true, "Could not move \"{far}/big.txt\". ("},
        {"moved to a new name from another file system", "move \"{far}/big.txt\" to \"data/notes.txt\"\n",
         "notes.txt", false, false, "Could not move \"{far}/big.txt\". ("},
    };
    // The same, each name of data/ written from the root.
    std::vector<Case> cases(std::begin(relative_cases), std::end(relative_cases));
    for (const Case& c : relative_cases) {
        Case absolute = c;
        absolute.what = "from the root, " + c.what;
        for (std::string* text : {&absolute.program, &absolute.said})
            for (size_t at; (at = text->find("\"data/")) != std::string::npos;) text->replace(at + 1, 4, data.string());
        cases.push_back(absolute);
    }
    enum class Way { Run, Embedded, Native };
    int n = 0;
    for (Way way : {Way::Run, Way::Embedded, Way::Native}) {
        const std::string way_name = way == Way::Run ? "vexlor run, " : way == Way::Embedded ? "embedded, " : "native, ";
        // The other file system as the program names it: a Linux name, or the same through wine's drive Z:.
        const std::string far_name = !far ? "" : way == Way::Run ? far->string() : "Z:" + far->string();
        for (const Case& c : cases) {
            const bool moves = c.program.find("{far}") != std::string::npos;
            if (moves && !far) continue;  // no second file system here: the moves are left out
            auto far_in = [&](std::string text) {
                if (size_t at = text.find("{far}"); at != std::string::npos) text.replace(at, 5, far_name);
                return text;
            };
            const std::string what = way_name + c.what;
            fs::remove_all(data);
            fs::create_directories(data);
            write_all(data / "big.txt", big);
            if (moves) write_all(*far / "big.txt", big);
            if (c.existed) {
                write_all(data / c.name, old_text);
                fs::last_write_time(data / c.name, long_ago);
            }
            const std::string program = far_in(c.program);
            const std::string name = "big" + std::to_string(n++);
            ProcessResult r;
            if (way == Way::Run) {
                write_all(folder_ / (name + ".vx"), program);
                r = run_with_small_files({VEXLOR_BINARY, "run", (folder_ / (name + ".vx")).string(), "--lang", "en"},
                                         folder_);
            } else {
                r = run_with_small_files(way == Way::Native ? build_native(program, Lang::En, name)
                                                            : build(program, Lang::En, name),
                                         folder_);
            }
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_NE(r.err.find(far_in(c.said)), std::string::npos) << what << ": " << r.err;
            if (c.existed) {
                EXPECT_EQ(read_all(data / c.name), old_text) << what;
            }
            if (c.untouched && way == Way::Run) {
                EXPECT_EQ(fs::last_write_time(data / c.name), long_ago) << what;
            }
            std::set<std::string> names;
            for (const auto& e : fs::directory_iterator(data)) names.insert(e.path().filename().string());
            std::set<std::string> expected = {"big.txt"};
            if (c.existed) expected.insert(c.name);
            EXPECT_EQ(names, expected) << what;  // no temporary file left, and no cut file
            EXPECT_EQ(read_all(data / "big.txt"), big) << what;
            if (moves) {
                EXPECT_EQ(read_all(*far / "big.txt"), big) << what;
            }
        }
        // What fits is written the same way, in place too.
        fs::remove_all(data);
        fs::create_directories(data);
        for (const std::string& file : {std::string("save.txt"), long_name, std::string("append.csv")})
            write_all(data / file, old_text);
        write_all(data / "small.txt", "new");
        const std::string small =
            "save \"new\" to \"data/save.txt\"\nsave \"new\" to \"data/" + long_name +
            "\"\nappend \"new\" to \"data/append.csv\"\nappend \"new\" to \"data/added.csv\"\n"
            "copy \"data/small.txt\" to \"data/copied.txt\"\ncopy \"data/small.txt\" to \"data/copied.txt\"\n";
        ProcessResult r;
        if (way == Way::Run) {
            write_all(folder_ / "small.vx", small);
            r = run_with_small_files({VEXLOR_BINARY, "run", (folder_ / "small.vx").string(), "--lang", "en"}, folder_);
        } else {
            r = run_with_small_files(way == Way::Native ? build_native(small, Lang::En, "small") : build(small, Lang::En, "small"),
                                     folder_);
        }
        EXPECT_EQ(r.status, 0) << way_name << r.err;
        EXPECT_EQ(read_all(data / "save.txt"), "new") << way_name;
        EXPECT_EQ(read_all(data / long_name), "new") << way_name;
        EXPECT_EQ(read_all(data / "append.csv"), old_text + "new\n") << way_name;
        EXPECT_EQ(read_all(data / "added.csv"), "new\n") << way_name;
        EXPECT_EQ(read_all(data / "copied.txt"), "new") << way_name;
    }
    if (far) fs::remove_all(*far);
}

TEST_F(Runner, RowsAppendedToACsvFileGoUnderItsHeaderAlikeInAllThreeWays) {
    // An append reads the file's header from a first piece of its start (then from longer pieces) and
    // looks at its last byte for a line feed: files at the edges of both, each appended to in every way,
    // are left as `vexlor run` leaves them.
    std::string wide;  // a header longer than the first piece
    for (int i = 0; wide.size() < 5000; ++i) wide += "c" + std::to_string(i) + ",";
    wide += "a";
    std::string rows = "b,a\n";
    while (rows.size() < 6000) rows += "5,6\n";
    const std::string bom = "\xEF\xBB\xBF";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"empty.csv", ""},
        {"blank.csv", "\n\n"},
        {"short.csv", "b,a\n5,6\n"},
        {"unended.csv", "b,a\n5,6"},
        {"header_alone.csv", "b,a"},
        {"bom.csv", bom + "b,a\n5,6\n"},
        {"bom_alone.csv", bom},
        {"long_unended.csv", rows + "5,6"},
        {"wide.csv", wide + "\n1\n"},
        {"wide_alone.csv", wide},
        {"bom_wide.csv", bom + wide + "\n"},
        {"header_ends_the_piece.csv", std::string(4093, 'h') + ",a\n5,6\n"},   // its line feed the 4,096th byte
        {"header_just_past_the_piece.csv", std::string(4094, 'h') + ",a\n5,6\n"},
        {"quoted_line_feed.csv", "\"x\ny\",a\n5,6\n"},
    };
    std::string source;
    for (const auto& [name, bytes] : files) source += "append {a: 1, b: 2} to \"data/" + name + "\"\n";
    write_all(folder_ / "append.vx", source);
    const fs::path data = folder_ / "data";
    std::map<std::string, std::string> by_command;
    for (const char* way : {"vexlor run", "embedded", "native"}) {
        fs::remove_all(data);
        fs::create_directories(data);
        for (const auto& [name, bytes] : files) write_all(data / name, bytes);
        const std::string w = way;
        const ProcessResult r =
            w == "vexlor run" ? test::run_process({VEXLOR_BINARY, "run", (folder_ / "append.vx").string(), "--lang", "en"}, "",
                                                  folder_.string())
            : w == "embedded" ? run(build(source, Lang::En, "append_embedded"))
                              : run(build_native(source, Lang::En, "append_native"));
        EXPECT_EQ(r.status, 0) << way << r.err;
        EXPECT_EQ(r.out + r.err, "") << way;
        std::map<std::string, std::string> left;
        for (const auto& [name, bytes] : files) left[name] = read_all(data / name);
        if (w == "vexlor run") {
            by_command = left;
            EXPECT_EQ(left["empty.csv"], "a,b\n1,2\n");
            EXPECT_EQ(left["unended.csv"], "b,a\n5,6\n2,1\n");
            EXPECT_EQ(left["bom.csv"], bom + "b,a\n5,6\n2,1\n");
            EXPECT_EQ(left["wide_alone.csv"].substr(0, wide.size() + 1), wide + "\n");  // its row ended first
            EXPECT_EQ(left["header_just_past_the_piece.csv"], files[12].second + ",1,2\n");  // b has no column
            continue;
        }
        for (const auto& [name, bytes] : files) EXPECT_EQ(left[name], by_command[name]) << way << ", " << name;
    }
}

TEST_F(Runner, AFailedSaveTakesAwayTheFoldersItMadeAndNoOther) {
    // A folder the program made itself, then a save below it that makes two more and does not fit:
    // those two go again, the program's own folder stays.
    const std::string source = "make folder \"keep\"\nsave \"" + std::string(8192, 'x') + "\" to \"keep/a/b/f.txt\"\n";
    for (bool native : {false, true}) {
        fs::remove_all(folder_ / "keep");
        const fs::path exe = native ? build_native(source, Lang::En, "kept") : build(source, Lang::En, "kept");
        ProcessResult r = run_with_small_files(exe, folder_);
        EXPECT_EQ(r.status, 1) << native;
        EXPECT_NE(r.err.find("Could not save \"keep/a/b/f.txt\". ("), std::string::npos) << native << ": " << r.err;
        EXPECT_TRUE(fs::is_directory(folder_ / "keep")) << native;
        EXPECT_FALSE(fs::exists(folder_ / "keep" / "a")) << native;
    }
}

// What `vexlor run` itself (the command, on its own thread) makes of a program.
ProcessResult vexlor_run(const std::string& source, Lang lang, const fs::path& folder) {
    const fs::path file = folder / "deep.vx";
    write_all(file, source);
    return test::run_process({VEXLOR_BINARY, "run", file.string(), "--lang", lang == Lang::Ja ? "ja" : "en"}, "");
}

// The names made directly in a folder while it is watched.
class Watch {
public:
    explicit Watch(const fs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE);
    }
    ~Watch() {
        if (fd_ >= 0) ::close(fd_);
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    bool watching() const { return fd_ >= 0; }
    std::set<std::string> made() {
        std::set<std::string> names;
        alignas(struct inotify_event) char events[65536];
        for (ssize_t n; (n = ::read(fd_, events, sizeof events)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const struct inotify_event*>(events + at);
                if (e->len > 0) names.insert(e->name);
                at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
            }
        }
        return names;
    }

private:
    int fd_;
};

TEST_F(Runner, ADeepNameIsRefusedBeforeAFolderIsMadeInAllThreeWays) {
    // A save 60 and 120 folders deep makes them in every way; 1,200 folders deep (about 6 KB) is longer
    // than any of these systems takes a name: refused with the system's reason before the first folder
    // is made (one made and taken away again is seen here too; a program stopped meanwhile would have
    // left it, and under wine the folders on the way took a minute).
    auto deep = [](int levels) {
        std::string name;
        for (int i = 0; i < levels; ++i) name += "abcd/";
        return name + "f.txt";
    };
    for (int levels : {60, 120, 1200}) {
        const std::string source = "save \"hi\" to \"" + deep(levels) + "\"\n";
        const fs::path program = folder_ / "deep.vx";
        write_all(program, source);
        const fs::path embedded = build(source, Lang::En, "deep-embedded");
        const fs::path native = build_native(source, Lang::En, "deep-native");
        for (const char* way : {"vexlor run", "embedded", "native"}) {
            const std::string what = std::string(way) + ", " + std::to_string(levels) + " levels";
            fs::remove_all(folder_ / "abcd");
            Watch watch(folder_);
            ASSERT_TRUE(watch.watching());
            const ProcessResult r =
                way[0] == 'v' ? test::run_process({VEXLOR_BINARY, "run", program.string(), "--lang", "en"}, "")
                              : run(way[0] == 'e' ? embedded : native);
            const std::set<std::string> made = watch.made();
            if (levels < 1200) {
                EXPECT_EQ(r.status, 0) << what << ": " << r.err;
                EXPECT_EQ(read_all(folder_ / deep(levels)), "hi") << what;
                continue;
            }
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_NE(r.err.find("Could not save \"abcd/abcd/"), std::string::npos) << what << ": " << r.err;
            const char* reason = way[0] == 'v' ? "(File name too long (os error 36))" : "(os error 206))";
            EXPECT_NE(r.err.find(reason), std::string::npos) << what << ": " << r.err.substr(r.err.size() - 200);
            EXPECT_EQ(made, std::set<std::string>{}) << what;
            EXPECT_FALSE(fs::exists(folder_ / "abcd")) << what;
        }
    }
}

TEST_F(Runner, NestingAtTheBoundsIsTakenOrRefusedAsVexlorRunDoes) {
    // Each shape at the deepest nesting that is taken and one level deeper, which gets the report
    // about nesting. The program thread's stack (its bounds read from the system) holds every one.
    struct Case {
        const char* what;
        std::string taken;
        std::string refused;
        Lang lang;
        bool bound_follows_stack;  // in `vexlor run` of a build with large frames, sooner than here
    };
    // "say" and the value around the brackets take two levels of the line's nesting; a sum of n
    // terms is n - 1 levels high below the line's own.
    const Case cases[] = {
        {"brackets", test::brackets(MAX_PARSE_NESTING - 2), test::brackets(MAX_PARSE_NESTING - 1), Lang::En, true},
        {"lists", test::lists(MAX_PARSE_NESTING - 2), test::lists(MAX_PARSE_NESTING - 1), Lang::En, true},
        {"blocks", test::blocks(MAX_BLOCK_DEPTH), test::blocks(MAX_BLOCK_DEPTH + 1), Lang::En, false},
        {"blocks, Japanese", test::blocks_ja(MAX_BLOCK_DEPTH), test::blocks_ja(MAX_BLOCK_DEPTH + 1), Lang::Ja, false},
        {"a long sum", test::long_sum(MAX_EXPR_HEIGHT - 1), test::long_sum(MAX_EXPR_HEIGHT), Lang::En, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        if (VEXLOR_LARGE_FRAMES && c.bound_follows_stack) continue;
        for (bool taken : {true, false}) {
            const std::string& source = taken ? c.taken : c.refused;
            ProcessResult expected = vexlor_run(source, c.lang, folder_);
            // The pair stands at the edge: one level more is one too many.
            ASSERT_EQ(expected.status, taken ? 0 : 1) << c.what << expected.err.substr(0, 300);
            const char* nesting_hint = c.lang == Lang::Ja ? "入れ子が深すぎます" : "nested too deeply";
            if (!taken) {
                ASSERT_NE(expected.err.find(nesting_hint), std::string::npos) << c.what;
            }
            // The builder refuses a program with a check error; both files are made by hand here.
            const std::string name = "deep" + std::to_string(n++) + ".exe";
            ProcessResult r = run(with_tail(embed::payload_and_trailer(source, c.lang, true), name));
            expect_same(r, expected, std::string(c.what) + (taken ? ", taken" : ", refused"));
        }
    }
}

TEST_F(Runner, OpeningAMissingFileGivesTheSystemsReason) {
    ProcessResult r = run(build("open \"missing.pdf\"\n", Lang::En));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Could not open \"missing.pdf\". ("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" (os error 2))"), std::string::npos) << r.err;
}

// The site the fetch test reads from, on the loopback address.
std::string site(const std::string& path) {
    if (path == "/page")
        return LocalHttpServer::answer(200, "OK", "Content-Type: text/html; charset=utf-8\r\n",
                                       "<html><head><title> Local  page </title></head>"
                                       "<body><h1>Hello</h1><p>one &amp; two</p><a href='next'>n</a></body></html>");
    if (path == "/gzip")
        return LocalHttpServer::answer(200, "OK", "Content-Type: text/html\r\nContent-Encoding: gzip\r\n", test::kPackedTextGzip);
    if (path == "/deflate")
        return LocalHttpServer::answer(200, "OK", "Content-Type: text/html\r\nContent-Encoding: deflate\r\n",
                                       test::kPackedTextDeflate);
    if (path == "/json")
        return LocalHttpServer::answer(200, "OK", "Content-Type: application/json\r\n",
                                       "{\"name\":\"Vexlor\",\"n\":[1,2.5,true,null]}");
    if (path.rfind("/hop/", 0) == 0) {
        int left = std::atoi(path.c_str() + 5);
        if (left <= 0) return site("/page");
        return LocalHttpServer::answer(301, "Moved", "Location: /hop/" + std::to_string(left - 1) + "\r\n", "moved");
    }
    if (path == "/missing") return LocalHttpServer::answer(404, "Not Found", "Content-Type: text/html\r\n", "<p>no</p>");
    if (path == "/to-file") return LocalHttpServer::answer(302, "Found", "Location: file:///C:/windows/win.ini\r\n", "");
    return LocalHttpServer::answer(500, "Error", "", "unexpected");
}

TEST_F(Runner, FetchesOverHttpAsVexlorRunDoes) {
    LocalHttpServer server(site);
    const std::string base = server.url("");
    struct Case {
        const char* name;
        std::string source;
        int status;  // of both runs
    };
    const Case cases[] = {
        {"page", "page = fetch \"" + base + "/page\"\nsay page.title\nsay page\nsay page.links\n", 0},
        {"gzip", "say fetch \"" + base + "/gzip\"\n", 0},
        {"deflate", "say fetch \"" + base + "/deflate\"\n", 0},
        {"json", "say fetch \"" + base + "/json\"\nsay (fetch \"" + base + "/json\").data.n\n", 0},
        {"five redirects, links against the last address", "say (fetch \"" + base + "/hop/5\").links\n", 0},
        {"six redirects are too many", "say fetch \"" + base + "/hop/6\"\n", 1},
        {"status 404", "say fetch \"" + base + "/missing\"\n", 1},
        {"a redirect to a file is not followed", "say fetch \"" + base + "/to-file\"\n", 1},
        {"no web address at all", "say fetch \"file:///C:/windows/win.ini\"\n", 1},
    };
    for (const Case& c : cases) {
        ProcessResult expected = run_here(c.source, Lang::En);
        EXPECT_EQ(expected.status, c.status) << c.name << expected.err;
        ProcessResult r = run(build(c.source, Lang::En));
        expect_same(r, expected, c.name);
    }
    // Every request of both sides asked for gzip and named the client.
    for (const std::string& head : server.requests()) {
        EXPECT_NE(head.find("\r\nAccept-Encoding: gzip\r\n"), std::string::npos) << head;
        EXPECT_NE(head.find("\r\nUser-Agent: Vexlor/0.1\r\n"), std::string::npos) << head;
    }
}

// Runs the executable on a terminal of its own, as Explorer would start it (its console has this one
// process), with standard input and output redirected to files; what it wrote on standard output.
// Standard error stays on the terminal: with all three streams redirected, wine gives the program
// no console at all.
ProcessResult run_on_terminal(const fs::path& exe, const fs::path& folder, const std::vector<std::string>& env) {
    write_all(folder / "in.txt", "\n");
    auto quoted = [](const fs::path& p) { return "'" + p.string() + "'"; };
    std::string command =
        "cd " + quoted(folder) + " && exec " + quoted(VEXLOR_WINE) + " " + quoted(exe) + " <in.txt >out.txt";
    ProcessResult r = test::run_process({"/usr/bin/script", "-qec", command, "/dev/null"}, "", folder.string(), env);
    r.out = read_all(folder / "out.txt");
    return r;
}

TEST_F(Runner, WaitsForEnterOnlyWhereItsConsoleWouldCloseWithIt) {
    const fs::path ja = build("「はい」と表示\n", Lang::Ja, "ja");
    const fs::path en = build("say \"yes\"\n", Lang::En, "en");
    const fs::path failing = with_tail(embed::payload_and_trailer("say x\n", Lang::En, true), "failing.exe");
    const std::string wait_ja = "\nEnter を押すと閉じます…";
    const std::string wait_en = "\nPress Enter to close...";
    struct Case {
        const char* name;
        fs::path exe;
        std::vector<std::string> env;
        std::string out;
    };
    const Case cases[] = {
        {"Japanese", ja, {}, "はい\n" + wait_ja},
        {"English", en, {}, "yes\n" + wait_en},
        {"after an error too", failing, {}, wait_en},
        {"VEXLOR_NO_PAUSE=1", en, {"VEXLOR_NO_PAUSE=1"}, "yes\n"},
        {"VEXLOR_NO_PAUSE=yes", en, {"VEXLOR_NO_PAUSE=yes"}, "yes\n"},
        {"VEXLOR_NO_PAUSE=0", en, {"VEXLOR_NO_PAUSE=0"}, "yes\n" + wait_en},
        {"VEXLOR_NO_PAUSE empty", en, {"VEXLOR_NO_PAUSE="}, "yes\n" + wait_en},
        {"unreadable: in Japanese", with_tail(le64(2) + kMagicBytes, "short.exe"), {}, wait_ja},
    };
    ::unsetenv("VEXLOR_NO_PAUSE");  // each case sets it or not
    for (const Case& c : cases) {
        ProcessResult r = run_on_terminal(c.exe, folder_, c.env);
        EXPECT_EQ(r.out, c.out) << c.name;
    }
    // With its streams on pipes the console is not its own, and it never waits (every other test).
    EXPECT_EQ(run(en).out, "yes\n");
    // Started on its own, without a program, it does not wait either: it ends at once with status 2.
    ProcessResult bare = run_on_terminal(with_tail("", "bare.exe"), folder_, {});
    EXPECT_EQ(bare.out, "");
    EXPECT_EQ(bare.status, 2);
}

TEST_F(Runner, AnExecutableDeepInsideFoldersFindsItsProgramAndItsFiles) {
    // Its full path is over 330 characters, beyond the 260 that old Windows programs make room for.
    fs::path deep = folder_;
    for (char c : std::string("abc")) deep /= std::string(110, c);
    fs::create_directories(deep);
    write_all(deep / "note.txt", "found");
    const fs::path exe = build("say read \"note.txt\"\nsave \"made\" to \"new.txt\"\n", Lang::En, "deep");
    fs::rename(exe, deep / "deep.exe");
    ASSERT_GT((deep / "deep.exe").string().size(), 330u);
    ProcessResult r = run(deep / "deep.exe");  // started from the test's own, short folder
    EXPECT_EQ(r.out, "found\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_all(deep / "new.txt"), "made");
}

// What a terminal shows, without the control sequences that wine's console adds around the text (the
// window title, the cursor hidden and shown) and without the carriage returns before line feeds.
std::string shown_on_terminal(const std::string& raw) {
    std::string out;
    for (size_t i = 0; i < raw.size();) {
        if (raw[i] == '\x1b' && i + 1 < raw.size() && raw[i + 1] == ']') {  // ESC ] ... BEL
            const size_t end = raw.find('\a', i);
            i = end == std::string::npos ? raw.size() : end + 1;
        } else if (raw[i] == '\x1b' && i + 1 < raw.size() && raw[i + 1] == '[') {  // ESC [ parameters letter
            i += 2;
            while (i < raw.size() && !std::isalpha(static_cast<unsigned char>(raw[i]))) ++i;
            ++i;
        } else if (raw[i] == '\r') {
            ++i;
        } else {
            out += raw[i++];
        }
    }
    return out;
}

TEST_F(Runner, OnARealConsoleEveryCharacterIsShown) {
    // Standard output is the console itself (a terminal of its own), so the runner writes through the
    // console's own calls rather than as bytes into a pipe. (Wine's terminal shows a character beyond
    // the first 65,536 as two replacement marks, whoever writes it: there is none here.)
    const fs::path exe = build("say \"hello\"\nsay \"こんにちは é\"\nsay 1, 2.5, yes\nsay \"the end\"\n", Lang::En, "console");
    const std::string command = "exec '" + std::string(VEXLOR_WINE) + "' '" + exe.string() + "'";
    auto on_terminal = [&] {
        return test::run_process({"/usr/bin/script", "-qec", command, "/dev/null"}, "", folder_.string(),
                                 {"VEXLOR_NO_PAUSE=1"});
    };
    ProcessResult r = on_terminal();
    // With every core busy the terminal now and then shows nothing of the run at all (wine's console
    // host, a process of its own, writes there; which step loses it is not known). Such a run is made
    // once more; a run that shows anything at all is judged as it is.
    if (r.status == 0 && shown_on_terminal(r.out).empty()) {
        std::cerr << "the terminal showed nothing: run again\n";
        r = on_terminal();
    }
    EXPECT_EQ(shown_on_terminal(r.out), "hello\nこんにちは é\n1 2.5 yes\nthe end\n") << r.out;
    EXPECT_EQ(r.status, 0);
}


// ---- the three ways alike: `vexlor run`, and the executables the native and the embedded way make

// The answers of a site at the edges of what a fetch takes: pages in other encodings, and answers whose
// framing is broken.
std::string edge_site(const std::string& path) {
    auto raw = [](const std::string& head_lines, const std::string& body) {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + head_lines + "\r\n" + body;
    };
    if (path == "/invalid-utf8")
        return LocalHttpServer::answer(200, "OK", "Content-Type: text/html\r\n",
                                       "A\xff\xfe\xc3(\xe2\x82" "B\xed\xa0\x80" "C\xf4\x90\x80\x80" "D\xc0\xaf" "E");
    if (path == "/shift-jis")
        return LocalHttpServer::answer(200, "OK", "Content-Type: text/html; charset=Shift_JIS\r\n",
                                       "<title>\x93\xfa\x96\x7b\x8c\xea</title><p>\x82\xa0</p>");
    if (path == "/cut-short") return raw("Content-Length: 1000\r\n", "0123456789");
    if (path == "/too-long") return raw("Content-Length: 5\r\n", std::string(100, 'x'));
    if (path == "/negative") return raw("Content-Length: -5\r\n", "hello");
    if (path == "/chunks") return raw("Transfer-Encoding: chunked\r\n", "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
    if (path == "/huge-chunk") return raw("Transfer-Encoding: chunked\r\n", "FFFFFFFFFFFFFFFFFFFF\r\nabc");
    if (path == "/chunk-cut") return raw("Transfer-Encoding: chunked\r\n", "10\r\nabc");
    if (path == "/64-mib-header") return raw("X-Big: " + std::string(64 << 20, 'y') + "\r\n", "ok");
    if (path == "/not-gzip") return raw("Content-Encoding: gzip\r\nContent-Length: 8\r\n", "not gzip");
    // Compressed bodies that end before their streams do, each sent whole as its length says.
    const std::string page = test::page_of_800();
    auto half = [](const std::string& s) { return s.substr(0, s.size() / 2); };
    if (path == "/gzip-cut") return LocalHttpServer::answer(200, "OK", "Content-Encoding: gzip\r\n", half(test::packed(page, test::kGzipWindow)));
    if (path == "/deflate-cut")
        return LocalHttpServer::answer(200, "OK", "Content-Encoding: deflate\r\n", half(test::packed(page, test::kZlibWindow)));
    if (path == "/bare-deflate-cut")
        return LocalHttpServer::answer(200, "OK", "Content-Encoding: deflate\r\n", half(test::packed(page, test::kBareWindow)));
    if (path == "/gzip-whole") return LocalHttpServer::answer(200, "OK", "Content-Encoding: gzip\r\n", test::packed(page, test::kGzipWindow));
    if (path == "/brotli") return LocalHttpServer::answer(200, "OK", "Content-Type: text/html\r\nContent-Encoding: br\r\n", test::kBrotliPacked);
    // Lengths that cannot be read, before five bytes and the end of the connection.
    if (path == "/length-26-digits") return raw("Content-Length: 99999999999999999999999999\r\n", "hello");
    if (path == "/length-2-to-the-64") return raw("Content-Length: 18446744073709551615\r\n", "hello");
    if (path == "/kept-open-empty") return raw("Content-Length: 0\r\n", "");
    if (path == "/chunk-17-digits") return raw("Transfer-Encoding: chunked\r\n", "00000000000000003\r\nabc\r\n0\r\n\r\n");
    if (path == "/chunk-16-digits") return raw("Transfer-Encoding: chunked\r\n", "0000000000000003\r\nabc\r\n0\r\n\r\n");
    if (path == "/missing-cut-short")
        return "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 1000\r\n\r\n<p>not</p>";
    if (path == "/bare-deflate-of-one-byte")
        return LocalHttpServer::answer(200, "OK", "Content-Encoding: deflate\r\n",
                                       test::packed(std::string(1000010, 'a'), test::kBareWindow));
    // Heads at the edges of HTTP/1.1's grammar, and heads cut by the end of the connection.
    const std::string hello = "Content-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello";
    const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
    const std::pair<const char*, std::string> heads[] = {
        {"/lower-case-version", "http/1.1 200 OK\r\n" + hello},
        {"/no-blank-before-the-reason", "HTTP/1.1 200OK\r\n" + hello},
        {"/version-1.2", "HTTP/1.2 200 OK\r\n" + hello},
        {"/version-3", "HTTP/3 200 OK\r\n" + hello},
        {"/version-0.9", "HTTP/0.9 200 OK\r\n" + hello},
        {"/status-099", "HTTP/1.1 099 Low\r\n" + hello},
        {"/status-600", "HTTP/1.1 600 Beyond\r\n" + hello},
        {"/line-without-a-colon", "HTTP/1.1 200 OK\r\nJust words\r\n" + hello},
        {"/nul-in-a-header", std::string("HTTP/1.1 200 OK\r\nX-A: a\0b\r\n", 27) + hello},
        {"/folded-header", "HTTP/1.1 200 OK\r\nContent-Type:\r\n text/plain\r\nContent-Length: 5\r\n\r\nhello"},
        {"/chunk-size-0x5", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0x5\r\nhello\r\n0\r\n\r\n"},
        {"/chunked-then-identity",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n\r\n5\r\nhello\r\n0\r\n\r\n"},
        {"/interim-heads-too-large", "HTTP/1.1 100 Continue\r\nX-A: " + std::string(90000, 'a') + "\r\nX-B: " +
                                         std::string(90000, 'b') + "\r\n\r\nHTTP/1.1 200 OK\r\nX-C: " +
                                         std::string(100000, 'c') + "\r\nX-D: " + std::string(100000, 'd') + "\r\n" + hello},
        {"/an-interim-answer", interim + "HTTP/1.1 200 OK\r\n" + hello},
        {"/empty-location", "HTTP/1.1 302 Found\r\nLocation: \r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nmoved"},
        {"/cut-inside-a-header", "HTTP/1.1 200 OK\r\nContent-Type: text/ht"},
        {"/a-status-line-alone", "HTTP/1.1 200 OK\r\n"},
        {"/lines-ending-in-carriage-returns", "HTTP/1.1 200 OK\rContent-Type: text/plain\rContent-Length: 5\r\rhello"},
    };
    for (const auto& [name, raw] : heads)
        if (path == name) return raw;
    if (path == "/many-interim-answers") {
        std::string raw;
        for (int i = 0; i < 50000; ++i) raw += interim;
        return raw + "HTTP/1.1 200 OK\r\n" + hello;
    }
    if (path == "/to-credentials")
        return LocalHttpServer::answer(302, "Found", "Location: http://name:secret@127.0.0.1:1/echo\r\n", "");
    // What was asked for, as the server read it off the request line.
    if (path.rfind("/echo", 0) == 0 || path == "/etc") return LocalHttpServer::answer(200, "OK", "Content-Type: text/plain\r\n", path);
    return LocalHttpServer::answer(500, "Error", "", "unexpected " + path);
}

// A program that fetches, run in all three ways; `slow` gives it the short deadline of the tests of
// slow servers.
struct FetchCase {
    const char* name;
    std::string source;
    int status;  // of every way
    bool slow = false;
    std::string said = {};  // when given: the output, or on status 1 a part of the report
};

// Slow servers are given a deadline of 1.5 s instead of 30 (each way has the setting for it); a server
// that sends a byte every 100 ms goes on for ever, so a way that keeps no deadline never ends (and is
// stopped after a minute). Only they: on a busy machine an answer that comes at once can take longer
// than 1.5 s to be read, and would fail by the deadline. What is held is what the deadline makes of the
// fetch (its status and its report), not how soon: the time a run takes is the machine's.
constexpr uint64_t kSlowServerDeadlineMs = 1500;

// Every way gives what `vexlor run` gives, and a failed fetch is the fetch's own report.
void Runner::expect_alike_in_all_three_ways(const std::vector<FetchCase>& cases) {
    const std::string shorter = std::string(os::kFetchDeadlineVariable) + "=" + std::to_string(kSlowServerDeadlineMs);
    int n = 0;
    for (const FetchCase& c : cases) {
        const std::string tag = std::to_string(n++);
        const fs::path file = folder_ / ("fetch" + tag + ".vx");
        write_all(file, c.source);
        const std::vector<std::string> env = c.slow ? std::vector<std::string>{shorter} : std::vector<std::string>{};
        const ProcessResult by_command =
            test::run_process({VEXLOR_BINARY, "run", file.string(), "--lang", "en"}, "", folder_.string(), env);
        const ProcessResult native_way = c.slow ? run(build_native(c.source, Lang::En, "native" + tag, kSlowServerDeadlineMs))
                                                : run(build_native(c.source, Lang::En, "native" + tag));
        const ProcessResult embedded_way = run(build(c.source, Lang::En, "embedded" + tag), "", env);
        EXPECT_EQ(by_command.status, c.status) << c.name << by_command.err;
        if (c.status == 1) {
            EXPECT_NE(by_command.err.find("Could not connect to \""), std::string::npos) << c.name << by_command.err;
            EXPECT_NE(by_command.err.find(c.said), std::string::npos) << c.name << by_command.err;
        } else if (!c.said.empty()) {
            EXPECT_EQ(by_command.out, c.said) << c.name;
        }
        expect_same(native_way, by_command, std::string(c.name) + ", the native way");
        expect_same(embedded_way, by_command, std::string(c.name) + ", the embedded way");
    }
}

TEST_F(Runner, AFetchGivesTheSameResultInAllThreeWays) {
    // A Content-Length of 0 on a connection that stays open: the answer must end there, not when the
    // connection does (a way that waits for the close fails by its deadline).
    LocalHttpServer site(edge_site, [](const std::string& path) { return path == "/kept-open-empty"; });
    DripHttpServer slow_head(std::chrono::milliseconds(100), DripHttpServer::Drip::Head);
    DripHttpServer slow_body(std::chrono::milliseconds(100));
    expect_alike_in_all_three_ways({
        {"a head that comes a byte at a time", "say fetch \"" + slow_head.url("/") + "\"\n", 1, true},
        {"a body that comes a byte at a time", "say fetch \"" + slow_body.url("/") + "\"\n", 1, true},
        {"invalid UTF-8", "p = fetch \"" + site.url("/invalid-utf8") + "\"\nsay p\nsay length of p.html\n", 0},
        {"a title in Shift_JIS", "say (fetch \"" + site.url("/shift-jis") + "\").title\n", 0},
        {"a body cut short of its length", "say fetch \"" + site.url("/cut-short") + "\"\n", 1},
        {"a body longer than its length", "say fetch \"" + site.url("/too-long") + "\"\n", 0},
        {"a negative length", "say fetch \"" + site.url("/negative") + "\"\n", 1},
        {"a length of 26 digits", "say fetch \"" + site.url("/length-26-digits") + "\"\n", 1},
        {"a length of 2^64 - 1", "say fetch \"" + site.url("/length-2-to-the-64") + "\"\n", 1},
        {"a length of 0, the connection kept open", "say \"[\" + (fetch \"" + site.url("/kept-open-empty") + "\") + \"]\"\n", 0},
        {"a header of 64 MiB", "say fetch \"" + site.url("/64-mib-header") + "\"\n", 1},
        {"a missing page cut short", "say fetch \"" + site.url("/missing-cut-short") + "\"\n", 1},
    });
}

TEST_F(Runner, ChunkedAndCompressedBodiesGiveTheSameResultInAllThreeWays) {
    LocalHttpServer site(edge_site);
    expect_alike_in_all_three_ways({
        {"chunks", "say fetch \"" + site.url("/chunks") + "\"\n", 0},
        {"a chunk size of 16 digits", "say fetch \"" + site.url("/chunk-16-digits") + "\"\n", 0},
        {"a chunk size of 17 digits", "say fetch \"" + site.url("/chunk-17-digits") + "\"\n", 1},
        {"a chunk size of twenty digits", "say fetch \"" + site.url("/huge-chunk") + "\"\n", 1},
        {"a chunk cut short", "say fetch \"" + site.url("/chunk-cut") + "\"\n", 1},
        {"a body that says it is packed and is not", "say fetch \"" + site.url("/not-gzip") + "\"\n", 1},
        {"a whole gzip stream", "p = fetch \"" + site.url("/gzip-whole") + "\"\nsay length of p.text\n", 0},
        {"the first half of a gzip stream", "p = fetch \"" + site.url("/gzip-cut") + "\"\nsay length of p.text\n", 1},
        {"the first half of zlib data", "p = fetch \"" + site.url("/deflate-cut") + "\"\nsay length of p.text\n", 1},
        {"the first half of bare deflate data", "p = fetch \"" + site.url("/bare-deflate-cut") + "\"\nsay p\n", 1},
        {"a coding that was not asked for", "say fetch \"" + site.url("/brotli") + "\"\n", 1},
    });
}

// Answers that are pages are fetched by one program, each refused one by a program of its own: a
// refused fetch ends the program.
TEST_F(Runner, AnAnswerIsReadByOneGrammarInAllThreeWays) {
    LocalHttpServer site(edge_site);
    auto say = [&](const std::string& path) { return "say fetch \"" + site.url(path) + "\"\n"; };
    expect_alike_in_all_three_ways({
        {"pages: HTTP/1.2 (read as 1.1), a folded header, an interim answer, a redirect with an empty "
         "Location, 1,000,010 bytes of one byte in bare deflate",
         say("/version-1.2") + say("/folded-header") + say("/an-interim-answer") + say("/empty-location") +
             "say length of (fetch \"" + site.url("/bare-deflate-of-one-byte") + "\").text\n",
         0, false, "hello\nhello\nhello\nmoved\n1000010\n"},
        {"a version in lower case", say("/lower-case-version"), 1},
        {"no blank before the reason", say("/no-blank-before-the-reason"), 1},
        {"HTTP/3", say("/version-3"), 1},
        {"HTTP/0.9", say("/version-0.9"), 1},
        {"a status of 099", say("/status-099"), 1},
        {"a status of 600", say("/status-600"), 1},
        {"a head line without a colon", say("/line-without-a-colon"), 1},
        {"a NUL in a header", say("/nul-in-a-header"), 1},
        {"a chunk size written 0x5", say("/chunk-size-0x5"), 1},
        {"chunked, then identity", say("/chunked-then-identity"), 1},
        {"an interim head and a final one, over the limit together", say("/interim-heads-too-large"), 1},
        {"50,000 interim answers", say("/many-interim-answers"), 1},
        {"a head cut inside a header", say("/cut-inside-a-header"), 1},
        {"a status line alone", say("/a-status-line-alone"), 1},
        {"lines ending in carriage returns alone", say("/lines-ending-in-carriage-returns"), 1},
    });
}

TEST_F(Runner, AnAddressMakesTheSameRequestInAllThreeWays) {
    LocalHttpServer site(edge_site);
    const std::string base = site.url("");
    const std::string with_credentials = "http://name:secret@127.0.0.1:" + std::to_string(site.port()) + "/echo";
    expect_alike_in_all_three_ways({
        {"a space, a tab, a space in the path and a fragment, dot segments",
         "say fetch \"" + base + "/echo?q=hello world\"\nsay fetch \"" + base + "/echo?q=a\tb\"\nsay fetch \"" + base +
             "/echo/a b#c d\"\nsay fetch \"" + base + "/echo/../../etc\"\n",
         0, false, "/echo?q=hello%20world\n/echo?q=a%09b\n/echo/a%20b\n/etc\n"},
        {"a name and password", "say fetch \"" + with_credentials + "\"\n", 1, false,
         "A name and password written in an address (\"name:password@\" before the host) are never sent."},
        {"a redirect to an address with a name and password", "say fetch \"" + base + "/to-credentials\"\n", 1},
        {"a space in the host", "say fetch \"http://127.0.0 .1:" + std::to_string(site.port()) + "/echo\"\n", 1},
    });
    // The name and password never reached the server.
    for (const std::string& head : site.requests()) {
        EXPECT_EQ(head.find("secret"), std::string::npos) << head;
        EXPECT_EQ(head.find("Authorization"), std::string::npos) << head;
    }
}

// ---- what a write keeps of the file it writes

// All a user sees of a file from the Linux side: its kind (a link's target, a device's numbers), how
// many names it has, its owner, group and mode, its extended attributes, and a file's bytes.
struct Seen {
    std::string kind;
    nlink_t names = 0;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    std::map<std::string, std::string> attributes;
    std::string bytes;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
    out << s.kind << ", " << s.names << " names, " << s.owner << ":" << s.group << ", mode " << std::oct << s.mode
        << std::dec;
    for (const auto& [name, value] : s.attributes) out << ", " << name << "=" << value;
    return out << (s.kind == "file" ? ", \"" + s.bytes + "\"" : "");
}

Seen seen(const fs::path& path) {
    Seen s;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        s.kind = "nothing";
        return s;
    }
    s.names = st.st_nlink;
    s.owner = st.st_uid;
    s.group = st.st_gid;
    s.mode = st.st_mode & 07777;
    switch (st.st_mode & S_IFMT) {
        case S_IFREG: s.kind = "file", s.bytes = read_all(path); break;
        case S_IFDIR: s.kind = "folder"; break;
        case S_IFLNK: s.kind = "link to " + fs::read_symlink(path).string(); break;
        case S_IFIFO: s.kind = "FIFO"; break;
        case S_IFCHR:
            s.kind = "character device " + std::to_string(major(st.st_rdev)) + "," + std::to_string(minor(st.st_rdev));
            break;
        default: s.kind = "something else"; break;
    }
    char names[4096];
    const ssize_t length = ::llistxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        char value[4096];
        const ssize_t n = ::lgetxattr(path.c_str(), names + at, value, sizeof value);
        s.attributes[names + at] = n < 0 ? "?" : std::string(value, static_cast<size_t>(n));
    }
    return s;
}

// What stands in the folder (its folders' contents too), by name, and at each path of `also`.
std::map<std::string, Seen> seen_in(const fs::path& folder, const std::vector<fs::path>& also = {}) {
    std::map<std::string, Seen> all;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        all[e.path().lexically_relative(folder).generic_string()] = seen(e.path());  // a link as a link
    for (const fs::path& path : also) all[path.string()] = seen(path);
    return all;
}

// Another user than root (nobody, 65534), for what only a user without root's rights meets. Wine runs
// only in a prefix of the user's own: this one's prefix and home are made on first use (about 7 s) and
// kept beside the build's own; a wine server of its own serves the test (about a second to start).
class OtherUser {
public:
    static constexpr uid_t kId = 65534;

    OtherUser() : dir_(VEXLOR_OTHER_USER_WINE) {}
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;
    ~OtherUser() {
        if (started_) quietly({VEXLOR_WINESERVER, "-k"});
    }

    // Makes what is missing and starts the session (a failure fails the test); false when the user
    // cannot be had here: only root can be another user.
    bool start() {
        if (::geteuid() != 0) return false;
        for (const fs::path& folder : {dir_, dir_ / "home", dir_ / "tmp"}) {
            fs::create_directories(folder);
            EXPECT_EQ(::chown(folder.c_str(), kId, kId), 0) << folder;
        }
        if (!fs::exists(dir_ / "prefix" / "system.reg")) {
            const auto began = std::chrono::steady_clock::now();
            EXPECT_EQ(quietly({VEXLOR_WINE_PROGRAM, "wineboot", "-i"}, std::chrono::seconds(240)), 0) << log();
            EXPECT_EQ(quietly({VEXLOR_WINESERVER, "-w"}), 0) << log();
            std::cerr << "made the other user's wine prefix in "
                      << std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() << " s\n";
        }
        // The server first (status 2: one that a run cut short left serves as well), then the session
        // booted by a program whose streams its services keep open.
        const int server = quietly({VEXLOR_WINESERVER, "-p"});
        started_ = (server == 0 || server == 2) && quietly({VEXLOR_WINE_PROGRAM, "wineboot"}) == 0;
        EXPECT_TRUE(started_) << "the other user's wine session did not start: " << log();
        return started_;
    }

    // The command as this user runs it, in its own wine session.
    std::vector<std::string> as_user(const std::vector<std::string>& argv) const {
        std::vector<std::string> all = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kId), "--regid=" + std::to_string(kId),
                                        "--clear-groups", "/usr/bin/env", "HOME=" + (dir_ / "home").string(),
                                        "XDG_DATA_HOME=" + (dir_ / "home" / "data").string(),
                                        "WINEPREFIX=" + (dir_ / "prefix").string(), "TMPDIR=" + (dir_ / "tmp").string(),
                                        "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml="};
        all.insert(all.end(), argv.begin(), argv.end());
        return all;
    }

private:
    // Runs the command as this user with its streams on a log of its own: the wine services a command
    // starts keep them open as long as the session lasts.
    int quietly(const std::vector<std::string>& argv, std::chrono::seconds limit = test::kProcessTimeLimit) const {
        std::vector<std::string> command = {"/bin/sh", "-c", "exec \"$@\" </dev/null >>\"$0\" 2>&1", log()};
        const std::vector<std::string> user = as_user(argv);
        command.insert(command.end(), user.begin(), user.end());
        return test::run_process(command, "", "", {}, limit).status;
    }
    std::string log() const { return (dir_ / "session.log").string(); }

    fs::path dir_;
    bool started_ = false;
};

TEST_F(Runner, AWriteKeepsWhatTheFileIsInAllThreeWays) {
    // A save, an append, a copy or a move, run by `vexlor run`, natively built and embedded: after
    // each, all a user sees of every file from the Linux side is as it was but for the bytes written:
    // a device or a FIFO is written as any program writes one, never replaced; a file's other names, a
    // link, an owner, a mode and extended attributes stay; a folder never takes a file's place nor a
    // file a folder's; no new file is left beside them. Some need root to be set up (CI runs as root),
    // some run as another user. A FIFO without a reader is not here: `vexlor run` waits for one, as any
    // Linux program does, and under wine a program can neither wait for one nor tell that none came
    // (README).
    using Make = std::function<void(const fs::path&)>;
    auto file = [](const fs::path& path, const std::string& bytes, mode_t mode) {
        write_all(path, bytes);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    };
    struct Case {
        const char* what;
        std::string program;                       // names below the test's folder, in keep/
        Make make;                                 // what stands in keep/ before
        std::map<std::string, std::string> bytes = {};  // the files whose bytes change, and to what
        std::string said = {};                          // how the report starts; none: the program ends well
        bool needs_root = false;
        bool other_user = false;                        // run as another user (keep/ is theirs to write in)
        std::string fifo_gets = {};                     // what a reader of keep/fifo reads meanwhile
        std::vector<fs::path> also = {};           // other paths to look at
        // Whether `vexlor run` runs it too: not as root with the system's own /dev/null, which a program
        // that replaced it would replace for the whole machine (the device node shows the same safely).
        bool by_command = true;
        std::string out = {};             // what the program says
        std::vector<std::string> gone = {};  // what is not there after it
    };
    const Make two_names = [&](const fs::path& keep) {
        file(keep / "a.txt", "old", 0644);
        fs::create_hard_link(keep / "a.txt", keep / "b.txt");
    };
    const Make folder_and_file = [&](const fs::path& keep) {
        fs::create_directories(keep / "box");
        file(keep / "box" / "in.txt", "in", 0644);
        file(keep / "notes.txt", "notes", 0644);
    };
    const Make file_and_folder = [&](const fs::path& keep) {
        file(keep / "a.txt", "a", 0644);
        fs::create_directories(keep / "box" / "a.txt");
    };
    const Case cases[] = {
        {"a device node", "say exists \"keep/null\"\nsave \"x\" to \"keep/null\"\n",
         [](const fs::path& keep) { ASSERT_EQ(::mknod((keep / "null").c_str(), S_IFCHR | 0644, makedev(1, 3)), 0); }, {}, "",
         true, false, "", {}, true, "yes\n"},
        {"a file moved onto a device node", "move \"keep/a.txt\" to \"keep/null\"\n",
         [&](const fs::path& keep) {
             ASSERT_EQ(::mknod((keep / "null").c_str(), S_IFCHR | 0644, makedev(1, 3)), 0);
             file(keep / "a.txt", "a", 0644);
         },
         {}, "", true, false, "", {}, true, "", {"a.txt"}},
        {"/dev/null", "save \"x\" to \"/dev/null\"\n", [](const fs::path&) {}, {}, "", false, false, "", {"/dev/null"},
         ::geteuid() != 0},
        {"a FIFO with a reader, saved to", "say exists \"keep/fifo\"\nsave \"x\" to \"keep/fifo\"\n",
         [](const fs::path& keep) { ASSERT_EQ(::mkfifo((keep / "fifo").c_str(), 0644), 0); }, {}, "", false, false, "x", {},
         true, "yes\n"},
        {"a FIFO with a reader, appended to", "append \"x\" to \"keep/fifo\"\n",
         [](const fs::path& keep) { ASSERT_EQ(::mkfifo((keep / "fifo").c_str(), 0644), 0); }, {}, "", false, false, "x\n"},
        {"a file with another name", "save \"NEW\" to \"keep/a.txt\"\n", two_names, {{"a.txt", "NEW"}, {"b.txt", "NEW"}}},
        {"a file with another name, copied over", "copy \"keep/src.txt\" to \"keep/a.txt\"\n",
         [&](const fs::path& keep) {
             two_names(keep);
             file(keep / "src.txt", "new", 0600);
         },
         {{"a.txt", "new"}, {"b.txt", "new"}}},
        {"a link", "save \"NEW\" to \"keep/link.txt\"\n",
         [&](const fs::path& keep) {
             file(keep / "target.txt", "old", 0644);
             fs::create_symlink("target.txt", keep / "link.txt");
         },
         {{"target.txt", "NEW"}}},
        {"another user's file with extended attributes", "save \"NEW\" to \"keep/other.txt\"\n",
         [&](const fs::path& keep) {
             file(keep / "other.txt", "old", 0640);
             ASSERT_EQ(::chown((keep / "other.txt").c_str(), OtherUser::kId, OtherUser::kId), 0);
             ASSERT_EQ(::setxattr((keep / "other.txt").c_str(), "user.note", "kept", 4, 0), 0);
         },
         {{"other.txt", "NEW"}}, "", true},
        {"files of mode 600, 755 and 2755",
         "save \"NEW\" to \"keep/secret.txt\"\nsave \"NEW\" to \"keep/script.sh\"\nsave \"NEW\" to \"keep/shared.sh\"\n",
         [&](const fs::path& keep) {
             file(keep / "secret.txt", "old", 0600);
             file(keep / "script.sh", "old", 0755);
             file(keep / "shared.sh", "old", 02755);
         },
         {{"secret.txt", "NEW"}, {"script.sh", "NEW"}, {"shared.sh", "NEW"}}},
        {"a copy onto a file of mode 600", "copy \"keep/src.txt\" to \"keep/secret.txt\"\n",
         [&](const fs::path& keep) {
             file(keep / "secret.txt", "old", 0600);
             file(keep / "src.txt", "new", 0644);
         },
         {{"secret.txt", "new"}}},
        {"a folder moved onto a file", "move \"keep/box\" to \"keep/notes.txt\"\n", folder_and_file, {},
         "Could not move \"keep/box\". ("},
        {"a folder copied onto a file", "copy \"keep/box\" to \"keep/notes.txt\"\n", folder_and_file, {},
         "Could not copy \"keep/box\". ("},
        {"a file moved onto a folder", "move \"keep/a.txt\" to \"keep/box\"\n", file_and_folder, {},
         "Could not move \"keep/a.txt\". ("},
        {"a file copied onto a folder", "copy \"keep/a.txt\" to \"keep/box\"\n", file_and_folder, {},
         "Could not copy \"keep/a.txt\". ("},
        {"a file another user may write, in a sticky folder", "save \"NEW\" to \"keep/shared.txt\"\n",
         [&](const fs::path& keep) { file(keep / "shared.txt", "old", 0666); }, {{"shared.txt", "NEW"}}, "", true, true},
        {"/dev/null, as a user", "save \"x\" to \"/dev/null\"\n", [](const fs::path&) {}, {}, "", true, true, "",
         {"/dev/null"}},
    };
    OtherUser other;
    const bool other_user = other.start();
    const fs::path keep = folder_ / "keep";
    enum class Way { Run, Native, Embedded };
    int n = 0;
    for (const Case& c : cases) {
        if ((c.needs_root || c.other_user) && ::geteuid() != 0) {
            std::cerr << "left out, it needs root: " << c.what << "\n";
            continue;
        }
        if (c.other_user && !other_user) continue;  // failed already
        for (Way way : {Way::Run, Way::Native, Way::Embedded}) {
            if (way == Way::Run && !c.by_command) continue;
            const std::string what = std::string(way == Way::Run ? "vexlor run, " : way == Way::Native ? "native, " : "embedded, ") + c.what;
            fs::remove_all(keep);
            fs::create_directories(keep);
            if (c.other_user) {
                ASSERT_EQ(::chmod(keep.c_str(), 01777), 0);  // a sticky folder anyone may write in
            }
            c.make(keep);
            const std::map<std::string, Seen> before = seen_in(keep, c.also);
            const std::string name = "kept" + std::to_string(n++);
            std::vector<std::string> command;
            if (way == Way::Run) {
                write_all(folder_ / (name + ".vx"), c.program);
                command = {VEXLOR_BINARY, "run", (folder_ / (name + ".vx")).string(), "--lang", "en"};
            } else {
                const fs::path exe = way == Way::Native ? build_native(c.program, Lang::En, name) : build(c.program, Lang::En, name);
                command = {c.other_user ? VEXLOR_WINE_PROGRAM : VEXLOR_WINE, exe.string()};
            }
            // A reader of the FIFO from the start, which never waits for a writer: what is written stays
            // in the FIFO until it is read here.
            const int reader = c.fifo_gets.empty() ? -1 : ::open((keep / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            const ProcessResult r = test::run_process(c.other_user ? other.as_user(command) : command, "", folder_.string());
            if (reader >= 0) {
                std::string got;
                char buffer[256];
                for (ssize_t k; (k = ::read(reader, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(k));
                ::close(reader);
                EXPECT_EQ(got, c.fifo_gets) << what;
            }
            EXPECT_EQ(r.out, c.out) << what;
            if (c.said.empty()) {
                EXPECT_EQ(r.status, 0) << what << ": " << r.err;
            } else {
                EXPECT_EQ(r.status, 1) << what;
                EXPECT_NE(r.err.find(c.said), std::string::npos) << what << ": " << r.err;
            }
            std::map<std::string, Seen> expected = before;
            for (const auto& [changed, bytes] : c.bytes) expected[changed].bytes = bytes;
            for (const std::string& name : c.gone) expected.erase(name);
            const std::map<std::string, Seen> after = seen_in(keep, c.also);
            for (const auto& [path, s] : after) {
                auto it = expected.find(path);
                if (it == expected.end()) {
                    ADD_FAILURE() << what << ": left " << path << " (" << s << ")";
                } else {
                    EXPECT_EQ(s, it->second) << what << ": " << path;
                }
            }
            for (const auto& [path, s] : expected) {
                if (!after.count(path)) ADD_FAILURE() << what << ": " << path << " is gone";
            }
        }
    }
}

// A disk of its own (a small tmpfs) mounted at a folder for the test, taken away at its end; only root
// may mount one.
class SmallDisk {
public:
    explicit SmallDisk(fs::path folder) : folder_(std::move(folder)) {
        fs::create_directories(folder_);
        mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=1m,mode=0755") == 0;
        EXPECT_TRUE(mounted_) << "cannot mount a disk at " << folder_ << ": " << std::strerror(errno);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    ~SmallDisk() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    fs::path folder_;
    bool mounted_ = false;
};

TEST_F(Runner, AMoveReplacesTheNameItMovesOntoInAllThreeWays) {
    // `move "src.txt" to "DISK/notes.txt"`, run by `vexlor run`, natively built and embedded, onto
    // another disk (where the move copies) and onto the test's own (where it renames): whatever the name
    // notes.txt is, afterwards it names a regular file of one name with the moved bytes, as a rename
    // leaves it. A link is replaced, not written through (the file it led to keeps its bytes); another
    // name of the file it named keeps the old bytes. The source goes to the trash. What a move never
    // does stays so: a device is written into, not replaced; a read-only file is refused, and the source
    // stays; nothing is left beside. A source that was copied (onto the other disk, into a device) is in
    // the trash.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can mount a disk of its own and make a device";
    using Make = std::function<void(const fs::path& disk)>;
    struct Case {
        const char* what;
        Make make;              // what stands at DISK/notes.txt (DISK/other/ stands, empty)
        bool replaced;          // notes.txt names the moved file afterwards; else all of DISK stays as it was
        std::string said = {};  // how the report starts; none: the program ends well
        const char* other_name = nullptr;  // another name of the file notes.txt named, which has one name fewer
    };
    const Case cases[] = {
        {"a link to a file in another folder",
         [](const fs::path& disk) {
             write_all(disk / "other" / "precious.txt", "precious");
             fs::create_symlink("other/precious.txt", disk / "notes.txt");
         },
         true},
        {"a name of a file with another name",
         [](const fs::path& disk) {
             write_all(disk / "notes.txt", "shared");
             fs::create_hard_link(disk / "notes.txt", disk / "other" / "second.txt");
         },
         true, "", "other/second.txt"},
        {"a file", [](const fs::path& disk) { write_all(disk / "notes.txt", "old"); }, true},
        {"no file", [](const fs::path&) {}, true},
        {"a device",
         [](const fs::path& disk) { ASSERT_EQ(::mknod((disk / "notes.txt").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); },
         false},
        {"a read-only file",
         [](const fs::path& disk) {
             write_all(disk / "notes.txt", "kept");
             ASSERT_EQ(::chmod((disk / "notes.txt").c_str(), 0444), 0);
         },
         false, "Could not move \"src.txt\". ("},
    };
    SmallDisk usb(folder_ / "usb");
    if (!usb.mounted()) return;
    const char* data_home = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data_home, nullptr);
    const fs::path trash = fs::path(data_home) / "Trash" / "files";
    // Whether the trash holds a file of these bytes (under the source's name, or one made of it).
    auto trashed = [&](const std::string& bytes) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(trash, ec))
            if (entry.is_regular_file() && read_all(entry.path()) == bytes) return true;
        return false;
    };
    const std::string run_mark = std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
    enum class Way { Run, Native, Embedded };
    int n = 0;
    for (const char* disk_name : {"usb", "same"}) {
        const fs::path disk = folder_ / disk_name;
        const bool other_disk = disk_name == std::string("usb");
        const std::string where = other_disk ? "onto another disk, " : "on one disk, ";
        const std::string program = "move \"src.txt\" to \"" + std::string(disk_name) + "/notes.txt\"\n";
        write_all(folder_ / (std::string(disk_name) + ".vx"), program);
        const fs::path native = build_native(program, Lang::En, std::string(disk_name) + "_native");
        const fs::path embedded = build(program, Lang::En, std::string(disk_name) + "_embedded");
        for (const Case& c : cases)
            for (Way way : {Way::Run, Way::Native, Way::Embedded}) {
                const std::string what = where + (way == Way::Run ? "vexlor run, " : way == Way::Native ? "native, " : "embedded, ") + c.what;
                fs::create_directories(disk);
                for (const auto& entry : fs::directory_iterator(disk)) fs::remove_all(entry.path());
                fs::create_directories(disk / "other");
                c.make(disk);
                const std::string moved = "moved " + std::to_string(n++) + " of run " + run_mark;
                write_all(folder_ / "src.txt", moved);
                ASSERT_EQ(::chmod((folder_ / "src.txt").c_str(), 0640), 0);
                const std::map<std::string, Seen> before = seen_in(disk);
                const ProcessResult r =
                    way == Way::Run
                        ? test::run_process({VEXLOR_BINARY, "run", (folder_ / (std::string(disk_name) + ".vx")).string(), "--lang", "en"},
                                            "", folder_.string())
                        : run(way == Way::Native ? native : embedded);
                if (c.said.empty()) {
                    EXPECT_EQ(r.status, 0) << what << ": " << r.err;
                    EXPECT_FALSE(fs::exists(folder_ / "src.txt")) << what;
                    EXPECT_EQ(trashed(moved), other_disk || !c.replaced) << what << ": the source in the trash";
                } else {
                    EXPECT_EQ(r.status, 1) << what;
                    EXPECT_NE(r.err.find(c.said), std::string::npos) << what << ": " << r.err;
                    EXPECT_EQ(read_all(folder_ / "src.txt"), moved) << what;
                }
                std::map<std::string, Seen> expected = before;
                std::map<std::string, Seen> after = seen_in(disk);
                if (c.replaced) {
                    const Seen now = after["notes.txt"];
                    EXPECT_EQ(now.kind, "file") << what;
                    EXPECT_EQ(now.names, 1u) << what;
                    EXPECT_EQ(now.bytes, moved) << what;
                    // The moved file's mode, as a rename keeps it (a Windows program under wine makes a
                    // new file of the mode wine gives it).
                    if (way == Way::Run) {
                        EXPECT_EQ(now.mode, 0640u) << what;
                    }
                    expected.erase("notes.txt");
                    after.erase("notes.txt");
                    if (c.other_name) --expected[c.other_name].names;
                }
                // Everything else as it was, and nothing left beside.
                EXPECT_EQ(after, expected) << what;
            }
    }
}

TEST_F(Runner, AReadOnlyFileIsRefusedInAllThreeWays) {
    // A file that no one may write (mode 444) is neither written, nor replaced, nor moved over, by
    // `vexlor run`, natively built and embedded executables alike, whoever runs them: root too, whom
    // Linux (and so wine) would let write it, as Windows refuses such a file to everyone. The file stays
    // as it was (the same file, its bytes and mode), the source of a copy or a move stays, and nothing is
    // left beside them.
    struct Case {
        const char* what;
        std::string program;
        const char* file;   // the read-only file in keep/
        std::string said;   // how the report starts
    };
    const Case cases[] = {
        {"save", "save \"NEW\" to \"keep/f.txt\"\n", "f.txt", "Could not save \"keep/f.txt\". ("},
        {"append", "append \"NEW\" to \"keep/f.txt\"\n", "f.txt", "Could not append to \"keep/f.txt\". ("},
        {"copy", "copy \"keep/src.txt\" to \"keep/f.txt\"\n", "f.txt", "Could not copy \"keep/src.txt\". ("},
        {"move", "move \"keep/src.txt\" to \"keep/f.txt\"\n", "f.txt", "Could not move \"keep/src.txt\". ("},
        {"JSON save", "save {a: 1} to \"keep/f.json\"\n", "f.json", "Could not save \"keep/f.json\". ("},
        {"CSV save", "save [{a: 1}] to \"keep/f.csv\"\n", "f.csv", "Could not save \"keep/f.csv\". ("},
        {"CSV rows appended", "append {a: 2} to \"keep/f.csv\"\n", "f.csv", "Could not append to \"keep/f.csv\". ("},
    };
    const fs::path keep = folder_ / "keep";
    enum class Way { Run, Native, Embedded };
    int n = 0;
    for (const Case& c : cases)
        for (Way way : {Way::Run, Way::Native, Way::Embedded}) {
            const std::string what = std::string(way == Way::Run ? "vexlor run, " : way == Way::Native ? "native, " : "embedded, ") + c.what;
            fs::remove_all(keep);
            fs::create_directories(keep);
            write_all(keep / c.file, "a\n1\n");
            ASSERT_EQ(::chmod((keep / c.file).c_str(), 0444), 0);
            write_all(keep / "src.txt", "NEW");
            const std::map<std::string, Seen> before = seen_in(keep);
            struct stat was;
            ASSERT_EQ(::stat((keep / c.file).c_str(), &was), 0);
            const std::string name = "read_only" + std::to_string(n++);
            ProcessResult r;
            if (way == Way::Run) {
                write_all(folder_ / (name + ".vx"), c.program);
                r = test::run_process({VEXLOR_BINARY, "run", (folder_ / (name + ".vx")).string(), "--lang", "en"}, "",
                                      folder_.string());
            } else {
                r = run(way == Way::Native ? build_native(c.program, Lang::En, name) : build(c.program, Lang::En, name));
            }
            EXPECT_EQ(r.status, 1) << what;
            // The system's reason: Linux's, or the one Windows gives a file that may not be written.
            const std::string reason = way == Way::Run ? "Permission denied (os error 13))" : "(os error 5))";
            EXPECT_NE(r.err.find(c.said), std::string::npos) << what << ": " << r.err;
            EXPECT_NE(r.err.find(reason), std::string::npos) << what << ": " << r.err;
            EXPECT_EQ(seen_in(keep), before) << what;
            struct stat now;
            ASSERT_EQ(::stat((keep / c.file).c_str(), &now), 0) << what;
            EXPECT_EQ(now.st_ino, was.st_ino) << what << ": another file took its place";
        }
}

// ---- output that cannot be written

TEST_F(Runner, AWriteThatFailsEndsTheProgramInEveryWay) {
    const std::string endless = "while yes\n  say \"y\"\nend\n";
    const std::string on_full_disk = "say \"x\"\nsave \"after\" to \"after.txt\"\n";
    const fs::path file = folder_ / "full.vx";
    write_all(file, on_full_disk);
    const std::string wine = VEXLOR_WINE;
    struct Way {
        const char* name;
        fs::path endless, full;
    };
    const Way ways[] = {
        {"the native way", build_native(endless, Lang::En, "native_endless"), build_native(on_full_disk, Lang::En, "native_full")},
        {"the embedded way", build(endless, Lang::En, "embedded_endless"), build(on_full_disk, Lang::En, "embedded_full")},
    };
    // `vexlor run` on a full disk: its report, on standard error, and status 1.
    const ProcessResult by_command =
        test::run_process({"/bin/sh", "-c", "exec \"$0\" run \"$1\" --lang en > /dev/full", VEXLOR_BINARY, file.string()}, "");
    EXPECT_EQ(by_command.status, 1);
    const std::string report = "vexlor: could not write to standard output (";
    EXPECT_EQ(by_command.err.rfind(report, 0), 0u) << by_command.err;
    for (const Way& w : ways) {
        // The reader of the pipe goes away after one line: the program ends then, as `vexlor run` does.
        const ProcessResult piped = test::run_process({"/bin/sh", "-c", "\"$0\" \"$1\" | head -1", wine, w.endless.string()},
                                                      "", folder_.string());
        EXPECT_EQ(piped.out, "y\n") << w.name;
        EXPECT_EQ(piped.status, 0) << w.name;
        // A full disk: the report, with the system's reason, and status 1; nothing after the write runs.
        fs::remove(folder_ / "after.txt");
        const ProcessResult full = test::run_process({"/bin/sh", "-c", "exec \"$0\" \"$1\" > /dev/full", wine, w.full.string()},
                                                     "", folder_.string());
        EXPECT_EQ(full.status, 1) << w.name;
        EXPECT_EQ(full.err.rfind(report, 0), 0u) << w.name << ": " << full.err;
        EXPECT_NE(full.err.find(" (os error 112))\n"), std::string::npos) << w.name << ": " << full.err;
        EXPECT_FALSE(fs::exists(folder_ / "after.txt")) << w.name;
    }
}

// ---- what is left, and what is said, when the system refuses

TEST_F(Runner, AFailedSaveLeavesNoFoldersInEveryWay) {
    std::string too_deep;
    for (int i = 0; i < 30; ++i) too_deep.append(200, 'd').push_back('/');
    const std::string source = "save \"x\" to \"" + too_deep + "f.txt\"\n";
    for (const fs::path& exe : {build_native(source, Lang::En, "native"), build(source, Lang::En, "embedded")}) {
        const fs::path away = folder_ / "run";
        fs::create_directories(away);
        fs::copy_file(exe, away / exe.filename());
        ProcessResult r = run(away / exe.filename());
        EXPECT_EQ(r.status, 1) << exe.filename() << r.err;
        EXPECT_NE(r.err.find("Could not save \"" + too_deep.substr(0, 20)), std::string::npos) << r.err;
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(away)) left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{exe.filename().string()}) << exe.filename();
        fs::remove_all(away);
    }
}

TEST_F(Runner, TheSystemsReasonIsInTheProgramsLanguageInEveryWay) {
    // Saving to no name opens the program's own folder as a file, which the system refuses.
    const std::string source = "「x」を「」に保存\n";
    const std::string said = "「」を保存することができませんでした。（アクセスが拒否されました。 (os error 5)）\n";
    for (const fs::path& exe : {build_native(source, Lang::Ja, "native"), build(source, Lang::Ja, "embedded")}) {
        ProcessResult r = run(exe);
        EXPECT_EQ(r.status, 1) << exe.filename();
        EXPECT_NE(r.err.find(said), std::string::npos) << exe.filename() << ": " << r.err;
    }
}

// ---- deleting and moving a link

// Tags of runs: each begins every name its run may put in the trash that the session shares ("{t}" in
// a text stands for it), by which its entries there are found.
class RunTags {
public:
    // The tag of the next run.
    std::string next() { return "t" + token_ + "n" + std::to_string(count_++) + "-"; }

private:
    const std::string token_ =
        std::to_string(std::chrono::system_clock::now().time_since_epoch().count() % 1000000007);
    int count_ = 0;
};

// The text with every "{t}" made the tag.
std::string with_tag(std::string text, const std::string& tag) {
    for (size_t at; (at = text.find("{t}")) != std::string::npos;) text.replace(at, 3, tag);
    return text;
}

// Calls `each(c, way, what, tag)` for every case in each of the three ways, `what` naming the way and
// the case (its `what`), `tag` a tag of the run's own.
template <typename Cases, typename Each>
void each_tagged_run(const Cases& cases, Each each) {
    RunTags tags;
    for (const auto& c : cases)
        for (Runner::Way way : {Runner::Way::Run, Runner::Way::Native, Runner::Way::Embedded})
            each(c, way, Runner::way_name(way) + ", " + c.what, tags.next());
}

// What the trash holds under names that begin with the tag (Seen's kinds).
std::vector<std::string> trashed_with_tag(const std::string& tag) {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    EXPECT_NE(data_home, nullptr);
    std::vector<std::string> kinds;
    if (!data_home) return kinds;
    for (const auto& e : fs::directory_iterator(fs::path(data_home) / "Trash" / "files"))
        if (e.path().filename().string().rfind(tag, 0) == 0) kinds.push_back(seen(e.path()).kind);
    return kinds;
}

TEST_F(Runner, DeletingALinkNeverTrashesWhatItLeadsToInAllThreeWays) {
    // `vexlor run` moves a link itself to the trash and leaves what it leads to. An executable under
    // wine cannot: wine shows a Windows program no link to a file at all, and its recycle bin, as every
    // call on the link, takes the file or folder the link leads to instead (tools/wine_links.sh). There
    // the program ends with the report, and the link and what it leads to stay as they were. A name
    // that only passes through a linked folder, a file of two names and a folder named with a separator
    // after it go to the trash in every way. Every name begins with a tag of its own run ({t}), by which
    // its entry in the trash that the session shares is found.
    using Make = std::function<void(const fs::path& keep, const std::string& tag)>;
    struct Case {
        const char* what;
        std::string program;     // names in keep/
        Make make;               // what stands in keep/ before
        std::string gone;        // what leaves keep/ in a way that trashes it
        std::string trashed;     // what the trash then holds of it (Seen's kind)
        bool link;               // a link: the executables refuse it
    };
    const Case cases[] = {
        {"a link to a file", "delete \"keep/{t}link.txt\"\n",
         [](const fs::path& keep, const std::string& t) {
             write_all(keep / (t + "target.txt"), "target");
             fs::create_symlink(t + "target.txt", keep / (t + "link.txt"));
         },
         "{t}link.txt", "link to {t}target.txt", true},
        {"a link to a folder", "delete \"keep/{t}link\"\n",
         [](const fs::path& keep, const std::string& t) {
             fs::create_directories(keep / (t + "box"));
             write_all(keep / (t + "box") / "in.txt", "in");
             fs::create_symlink(t + "box", keep / (t + "link"));
         },
         "{t}link", "link to {t}box", true},
        {"a file in a linked folder", "delete \"keep/{t}link/{t}in.txt\"\n",
         [](const fs::path& keep, const std::string& t) {
             fs::create_directories(keep / "box");
             write_all(keep / "box" / (t + "in.txt"), "in");
             fs::create_symlink("box", keep / (t + "link"));
         },
         "box/{t}in.txt", "file", false},
        {"a file of two names", "delete \"keep/{t}a.txt\"\n",
         [](const fs::path& keep, const std::string& t) {
             write_all(keep / (t + "a.txt"), "a");
             fs::create_hard_link(keep / (t + "a.txt"), keep / "b.txt");
         },
         "{t}a.txt", "file", false},
        {"a folder named with a separator after it", "delete \"keep/{t}box/\"\n",
         [](const fs::path& keep, const std::string& t) {
             fs::create_directories(keep / (t + "box"));
             write_all(keep / (t + "box") / "in.txt", "in");
         },
         "{t}box", "folder", false},
    };
    const fs::path keep = folder_ / "keep";
    each_tagged_run(cases, [&](const Case& c, Way way, const std::string& what, const std::string& tag) {
        auto tagged = [&](const std::string& text) { return with_tag(text, tag); };
        fs::remove_all(keep);
        fs::create_directories(keep);
        c.make(keep, tag);
        const std::map<std::string, Seen> before = seen_in(keep);
        const std::string program = tagged(c.program);
        const ProcessResult r = run_in(way, program, Lang::En, "gone" + tag);
        const bool refused = c.link && way != Way::Run;
        std::map<std::string, Seen> expected = before;
        std::string in_trash;
        if (refused) {
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_NE(r.err.find("Could not move to the trash \"" + program.substr(8, program.size() - 10) +
                                 "\". (it is a link, which this system cannot move to the recycle bin itself: "
                                 "the file or folder it leads to would go instead)"),
                      std::string::npos)
                << what << ": " << r.err;
        } else {
            EXPECT_EQ(r.status, 0) << what << ": " << r.err;
            expected.erase(tagged(c.gone));
            for (auto it = expected.begin(); it != expected.end();)  // what a trashed folder held
                it = it->first.rfind(tagged(c.gone) + "/", 0) == 0 ? expected.erase(it) : std::next(it);
            in_trash = tagged(c.trashed);
        }
        EXPECT_EQ(seen_in(keep), expected) << what;
        EXPECT_EQ(trashed_with_tag(tag), in_trash.empty() ? std::vector<std::string>{} : std::vector<std::string>{in_trash})
            << what;
    });
}

TEST_F(Runner, MovingALinkNeverMovesWhatItLeadsToInAllThreeWays) {
    // `vexlor run` moves a link itself: on one disk it renames the link, as `mv` does; onto another disk
    // it copies the bytes the link leads to into the new name and puts the link in the trash (a link to
    // a folder is refused there). An executable under wine cannot: wine shows a Windows program no link,
    // and its rename of one renames the file or folder it leads to (tools/wine_links.sh). There a move of
    // a link ends with the report before anything is copied or renamed: the link, what it leads to and
    // the destination stay as they were, and the trash holds nothing of it. A copy follows the link in
    // every way, as `cp` does. In each run keep/{t}link.txt leads to ../far/{t}precious.txt and
    // keep/{t}boxlink to ../far/{t}box; usb/ is a disk of its own. Every name that can reach the trash
    // that the session shares begins with a tag of its own run ({t}).
    if (::geteuid() != 0) GTEST_SKIP() << "only root can mount a disk of its own";
    struct Outcome {
        std::string said;     // how the report starts; none: the program ends well
        std::string at_to;    // what stands at the destination afterwards (Seen's kind; a file: the target's bytes)
        bool link_stays;      // the link that was moved or copied
        std::string trashed;  // what the trash holds of the run (Seen's kind); none: nothing
    };
    const std::string refused_en = "(it is a link, which this system cannot move itself: the file or folder it "
                                   "leads to would move instead)";
    const std::string refused_ja = "（リンクです。このシステムではリンクそのものを移せず、リンク先のファイルやフォルダーが移ってしまいます）";
    const Outcome moved_link{"", "link to ../far/{t}precious.txt", false, ""};
    const Outcome copied_bytes{"", "file", true, ""};
    const Outcome link_refused{"Could not move \"keep/{t}link.txt\". " + refused_en, "nothing", true, ""};
    const Outcome copied_and_trashed{"", "file", false, "link to ../far/{t}precious.txt"};
    struct Case {
        const char* what;
        Lang lang;
        std::string program;  // names under the test's folder
        std::string from, to;
        Outcome run, executables;
    };
    const Case cases[] = {
        {"a link to a file, moved on one disk", Lang::En, "move \"keep/{t}link.txt\" to \"keep/{t}moved.txt\"\n",
         "keep/{t}link.txt", "keep/{t}moved.txt", moved_link, link_refused},
        {"a link to a file, moved onto another disk", Lang::En, "move \"keep/{t}link.txt\" to \"usb/{t}moved.txt\"\n",
         "keep/{t}link.txt", "usb/{t}moved.txt", copied_and_trashed, link_refused},
        {"a link to a file, moved into a folder on another disk", Lang::En, "move \"keep/{t}link.txt\" to \"usb\"\n",
         "keep/{t}link.txt", "usb/{t}link.txt", copied_and_trashed, link_refused},
        {"a link to a folder, moved on one disk", Lang::Ja, "「keep/{t}boxlink」を「keep/{t}moved」に移動\n",
         "keep/{t}boxlink", "keep/{t}moved", {"", "link to ../far/{t}box", false, ""},
         {"「keep/{t}boxlink」を移すことができませんでした。" + refused_ja, "nothing", true, ""}},
        {"a link to a folder, moved onto another disk", Lang::En, "move \"keep/{t}boxlink\" to \"usb/{t}moved\"\n",
         "keep/{t}boxlink", "usb/{t}moved", {"Could not move \"keep/{t}boxlink\". (", "nothing", true, ""},
         {"Could not move \"keep/{t}boxlink\". " + refused_en, "nothing", true, ""}},
        {"a link to a file, copied on one disk", Lang::En, "copy \"keep/{t}link.txt\" to \"keep/{t}copy.txt\"\n",
         "keep/{t}link.txt", "keep/{t}copy.txt", copied_bytes, copied_bytes},
        {"a link to a file, copied onto another disk", Lang::En, "copy \"keep/{t}link.txt\" to \"usb/{t}copy.txt\"\n",
         "keep/{t}link.txt", "usb/{t}copy.txt", copied_bytes, copied_bytes},
    };
    SmallDisk usb(folder_ / "usb");
    if (!usb.mounted()) return;
    // All a user sees of the three folders.
    auto everything = [&] {
        std::map<std::string, Seen> all;
        for (const char* part : {"keep", "far", "usb"})
            for (auto& [name, s] : seen_in(folder_ / part)) all[std::string(part) + "/" + name] = s;
        return all;
    };
    each_tagged_run(cases, [&](const Case& c, Way way, const std::string& what, const std::string& tag) {
        auto tagged = [&](const std::string& text) { return with_tag(text, tag); };
        for (const char* part : {"keep", "far"}) fs::remove_all(folder_ / part);
        for (const auto& entry : fs::directory_iterator(folder_ / "usb")) fs::remove_all(entry.path());
        fs::create_directories(folder_ / "keep");
        fs::create_directories(folder_ / "far" / (tag + "box"));
        write_all(folder_ / "far" / (tag + "precious.txt"), "precious");
        write_all(folder_ / "far" / (tag + "box") / "in.txt", "in");
        fs::create_symlink("../far/" + tag + "precious.txt", folder_ / "keep" / (tag + "link.txt"));
        fs::create_symlink("../far/" + tag + "box", folder_ / "keep" / (tag + "boxlink"));
        const std::map<std::string, Seen> before = everything();
        const ProcessResult r = run_in(way, tagged(c.program), c.lang, "moves" + tag);
        const Outcome& o = way == Way::Run ? c.run : c.executables;
        if (o.said.empty()) {
            EXPECT_EQ(r.status, 0) << what << ": " << r.err;
        } else {
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_NE(r.err.find(tagged(o.said)), std::string::npos) << what << ": " << r.err;
        }
        // The destination, the link, and everything else as it was: what the link leads to above all.
        const Seen at_to = seen(folder_ / tagged(c.to));
        EXPECT_EQ(at_to.kind, tagged(o.at_to)) << what;
        if (o.at_to == "file") {
            EXPECT_EQ(at_to.bytes, "precious") << what;
        }
        std::map<std::string, Seen> expected = before, after = everything();
        after.erase(tagged(c.to));
        if (!o.link_stays) expected.erase(tagged(c.from));
        EXPECT_EQ(after, expected) << what;
        EXPECT_EQ(trashed_with_tag(tag),
                  o.trashed.empty() ? std::vector<std::string>{} : std::vector<std::string>{tagged(o.trashed)})
            << what;
    });
}

// ---- programs that append to one file at once

TEST_F(Runner, ProgramsAppendingToOneFileAtOnceKeepEveryLine) {
    // Two programs append numbered lines of their own to one file at the same time, each at least
    // kLines of them and on until the other has too, so that they overlap from the first line to the
    // last: natively built beside natively built, beside an embedded one and beside `vexlor run`, and an
    // embedded one beside `vexlor run`. Both end well, and the file holds every line of each once, whole
    // and in its order. Under wine an append lands at the end wine found a moment before, over what
    // another program appended meanwhile (os/append_lock.h): lines were lost and run into each other,
    // and two executables that opened the file without sharing its writing stopped each other.
    constexpr int kLines = 1000;
    enum class Way { Native, Embedded, Run };
    const auto way_name = [](Way w) { return w == Way::Native ? "native" : w == Way::Embedded ? "embedded" : "vexlor run"; };
    const std::pair<Way, Way> pairs[] = {
        {Way::Native, Way::Native}, {Way::Native, Way::Embedded}, {Way::Native, Way::Run}, {Way::Embedded, Way::Run}};
    // A long line and a short one, so that one overwritten by the other shows either way.
    const std::map<char, std::string> text = {{'A', std::string(60, 'A')}, {'B', std::string(7, 'B')}};
    // Says it is ready, waits for the word to go, then appends.
    auto program = [&](char me, char other) {
        const std::string n = std::to_string(kLines);
        return "save \"ready\" to \"ready-" + std::string(1, me) + ".txt\"\n"
               "while not exists \"go.txt\"\n  wait 0.01\nend\n"
               "i = 0\n"
               "while i < " + n + " or not exists \"done-" + std::string(1, other) + ".txt\"\n"
               "  i = i + 1\n"
               "  append \"" + text.at(me) + " {i}\" to \"shared.txt\"\n"
               "  if i == " + n + "\n    save \"done\" to \"done-" + std::string(1, me) + ".txt\"\n  end\n"
               "end\n";
    };
    int n = 0;
    for (const auto& [first, second] : pairs) {
        const std::string what = std::string(way_name(first)) + " beside " + way_name(second);
        const std::string pair = "at_once" + std::to_string(n++);
        const fs::path folder = folder_ / pair;
        fs::create_directories(folder);
        write_all(folder / "shared.txt", "");
        std::map<char, std::vector<std::string>> command;
        for (const auto& [me, way] : {std::pair{'A', first}, std::pair{'B', second}}) {
            const std::string source = program(me, me == 'A' ? 'B' : 'A');
            const std::string name = pair + "/" + me;
            if (way == Way::Run) {
                write_all(folder / (std::string(1, me) + ".vx"), source);
                command[me] = {VEXLOR_BINARY, "run", (folder / (std::string(1, me) + ".vx")).string(), "--lang", "en"};
            } else {
                command[me] = {VEXLOR_WINE, (way == Way::Native ? build_native(source, Lang::En, name)
                                                                : build(source, Lang::En, name)).string()};
            }
        }
        // Each thread writes its own entry, made here: neither inserts into the map while the other does.
        std::map<char, ProcessResult> result = {{'A', {}}, {'B', {}}};
        auto start = [&](char me) {
            return std::thread([&, me] {
                ProcessResult r = test::run_process(command.at(me), "", folder.string());
                // Wine, on a machine with every core busy, now and then ends a program with status 1 before
                // it has written a thing: such a program is started once more.
                const fs::path ready = folder / ("ready-" + std::string(1, me) + ".txt");
                if (r.status == 1 && r.out.empty() && r.err.empty() && !fs::exists(ready))
                    r = test::run_process(command.at(me), "", folder.string());
                result.at(me) = r;
                // One that stopped early (refused by the system) keeps the other waiting no longer.
                write_all(folder / ("done-" + std::string(1, me) + ".txt"), "");
            });
        };
        std::thread a = start('A'), b = start('B');
        // Both at their start (or one ended already, which the checks below tell), then the word to go.
        const auto deadline = std::chrono::steady_clock::now() + test::kProcessTimeLimit;
        while ((!fs::exists(folder / "ready-A.txt") || !fs::exists(folder / "ready-B.txt")) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        write_all(folder / "go.txt", "");
        a.join();
        b.join();
        for (char me : {'A', 'B'}) {
            EXPECT_EQ(result[me].status, 0) << what << ", " << me << ": " << result[me].err;
            EXPECT_EQ(result[me].out + result[me].err, "") << what << ", " << me;
        }
        // Each line whole and each program's lines in their order, from 1 on.
        const std::string shared = read_all(folder / "shared.txt");
        EXPECT_TRUE(shared.empty() || shared.back() == '\n') << what;
        std::map<char, int> last = {{'A', 0}, {'B', 0}};
        std::vector<std::string> wrong;
        std::istringstream lines(shared);
        for (std::string line; std::getline(lines, line);) {
            const char me = line.empty() ? '?' : line[0];
            if (!text.count(me) || line != text.at(me) + " " + std::to_string(last[me] + 1)) {
                if (wrong.size() < 5) wrong.push_back(line);
                continue;
            }
            ++last[me];
        }
        EXPECT_EQ(wrong, std::vector<std::string>{}) << what << ": lines whole and in order, without a gap";
        EXPECT_GE(last['A'], kLines) << what;
        EXPECT_GE(last['B'], kLines) << what;
    }
}

}  // namespace
}  // namespace vexlor
