// What the vexlor command does when its output cannot be written (a full disk, a closed pipe), when
// its program file does not fit in memory, and when a program's save cannot keep a file's old bytes:
// one line (or a report) on standard error and a failed status, never a silent success or an abort.
#include "cli_harness.h"

#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "output.h"

namespace vexlor {
namespace {

namespace fs = std::filesystem;
using cli_harness::one_line;
using cli_harness::temp_file;

// A stream buffer that takes nothing, as a full disk does, and says so again when flushed (the run's
// host clears a stream's failure after each write, so that one failed write does not silence the
// next; the buffer keeps the record).
class RefusingBuffer : public std::streambuf {
protected:
    int_type overflow(int_type) override {
        refused_ = true;
        return traits_type::eof();
    }
    std::streamsize xsputn(const char*, std::streamsize size) override {
        refused_ = refused_ || size > 0;
        return 0;
    }
    int sync() override { return refused_ ? -1 : 0; }

private:
    bool refused_ = false;
};

struct Ran {
    int status;
    std::string out;
    std::string err;
};

// Runs the command in process with standard output, standard error or both refusing every byte.
Ran run_refused(std::vector<std::string_view> args, bool refuse_out, bool refuse_err) {
    std::istringstream in;
    RefusingBuffer refusing;
    std::ostringstream out_text;
    std::ostringstream err_text;
    std::streambuf* out_buffer = refuse_out ? static_cast<std::streambuf*>(&refusing) : out_text.rdbuf();
    std::streambuf* err_buffer = refuse_err ? static_cast<std::streambuf*>(&refusing) : err_text.rdbuf();
    std::ostream out(out_buffer);
    std::ostream err(err_buffer);
    int status = run_cli(args, in, out, err, Lang::En);
    return Ran{status, out_text.str(), err_text.str()};
}

struct Case {
    const char* name;
    std::vector<std::string_view> args;
    int status_when_written;  // the status when every byte can be written
};

// The programs stay in files of the test's folder; the cases only point at their names.
// CTest runs the tests of this file side by side, so each names its files after itself.
std::string own_name(const std::string& name) {
    return std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" + name;
}

struct Programs {
    std::string hello = temp_file(own_name("hello.vx"), "「こんにちは」と表示\n");
    std::string broken = temp_file(own_name("broken.vx"), "say 1\nsay 1 / 0\n");
    std::string unclosed = temp_file(own_name("unclosed.vx"), "say (1\n");
};

std::vector<Case> commands(const Programs& p) {
    const std::string& hello = p.hello;
    const std::string& broken = p.broken;
    const std::string& unclosed = p.unclosed;
    return {
        {"check", {"check", unclosed, "--lang", "en"}, kExitProblem},
        {"check --json", {"check", hello, "--json"}, kExitOk},
        {"run", {"run", hello}, kExitOk},
        {"run with an error", {"run", broken, "--lang", "en"}, kExitProblem},
        {"format", {"format", hello}, kExitOk},
        {"translate", {"translate", hello, "--to", "en"}, kExitOk},
    };
}

TEST(Output, AFailedStandardOutputIsOneLineAndAFailedStatus) {
    const Programs programs;
    for (const Case& c : commands(programs)) {
        Ran ran = run_refused(c.args, true, false);
        int expected = c.status_when_written == kExitOk ? kExitProblem : c.status_when_written;
        EXPECT_EQ(ran.status, expected) << c.name;
        std::string last_line = ran.err.substr(ran.err.rfind('\n', ran.err.size() - 2) + 1);
        EXPECT_EQ(last_line, "vexlor: could not write to standard output\n") << c.name << ": " << ran.err;
    }
}

TEST(Output, AFailedStandardErrorFailsTheStatusToo) {
    const Programs programs;
    for (const Case& c : commands(programs)) {
        Ran ran = run_refused(c.args, false, true);
        // Nothing goes to standard error on success, so nothing can fail there.
        EXPECT_EQ(ran.status, c.status_when_written) << c.name;
    }
    Ran usage = run_refused({"check", "/nonexistent/vexlor/x.vx"}, false, true);
    EXPECT_EQ(usage.status, kExitUsage);
    Ran both = run_refused({"run", programs.hello}, true, true);
    EXPECT_EQ(both.status, kExitProblem);
}

// ---- the built command, on real files --------------------------------------------------------

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Shell {
    int status;
    std::string err;
};

Shell shell(const std::string& command) {
    fs::path err = fs::path(testing::TempDir()) / own_name("shell.err");
    std::string line = command + " 2>'" + err.string() + "'";
    int raw = std::system(line.c_str());
    return Shell{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(err)};
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

TEST(Output, AFullDiskIsSaidWithTheSystemsReason) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    const std::string hello = temp_file(own_name("hello.vx"), "「こんにちは」と表示\n");
    // The messages in English whatever the machine's own language.
    const std::string vexlor = "LC_ALL=C " + quoted(VEXLOR_BINARY);
    const std::vector<std::string> commands = {
        vexlor + " run " + quoted(hello),
        vexlor + " check " + quoted(hello) + " --json",
        vexlor + " format " + quoted(hello),
        vexlor + " translate " + quoted(hello) + " --to en",
    };
    for (const std::string& command : commands) {
        Shell ran = shell(command + " </dev/null >/dev/full");
        EXPECT_EQ(ran.status, kExitProblem) << command;
        EXPECT_EQ(ran.err, "vexlor: could not write to standard output (No space left on device)\n") << command;
    }
}

TEST(Output, ABuildBeyondTheFileSizeLimitIsRefusedAndLeavesNoFile) {
    // 64 KiB: far less than either way's executable.
    const fs::path folder = fs::path(testing::TempDir()) / own_name("limited");
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string program = (folder / "uf.vx").string();
    std::ofstream(program) << "say 1\n";
    const std::string out = (folder / "uf.exe").string();
    for (const char* lang : {"en", "ja"}) {
        Shell ran = shell("ulimit -f 64; exec " + quoted(VEXLOR_BINARY) + " build " + quoted(program) + " --lang " +
                          lang + " >/dev/null");
        EXPECT_EQ(ran.status, kExitProblem) << lang << ": " << ran.err;
        const std::string head = std::string(lang) == "en" ? "Could not create \"" + out + "\".\n("
                                                          : "「" + out + "」を作れませんでした。\n（";
        EXPECT_EQ(ran.err.rfind(head + std::strerror(EFBIG), 0), 0u) << ran.err;
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"uf.vx"}) << lang;
    }
    fs::remove_all(folder);
}

TEST(Output, AProgramLargerThanMemoryIsAnUnreadableFile) {
#ifdef VEXLOR_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
#endif
    // A sparse file: three gigabytes of zeros that take no room on the disk, read under a limit of a
    // quarter of a gigabyte: ample for the command itself, and the reading fails on its way there after
    // copying far fewer bytes than under a larger limit.
    fs::path big = fs::path(testing::TempDir()) / own_name("big.vx");
    { std::ofstream(big, std::ios::binary); }
    fs::resize_file(big, 3ull << 30);
    const std::string vexlor = "env LC_ALL=C " + quoted(VEXLOR_BINARY);
    const std::vector<std::string> commands = {
        vexlor + " check " + quoted(big.string()),
        vexlor + " run " + quoted(big.string()) + " </dev/null",
        vexlor + " format - <" + quoted(big.string()),
    };
    for (const std::string& command : commands) {
        Shell ran = shell("ulimit -v 262144; exec " + command + " >/dev/null");
        EXPECT_EQ(ran.status, kExitUsage) << command;
        EXPECT_TRUE(one_line(ran.err)) << command << ": " << ran.err;
        EXPECT_NE(ran.err.find("too large to fit in memory"), std::string::npos) << ran.err;
    }
    fs::remove(big);
}

TEST(Output, ASaveInPlaceWithoutRoomToKeepTheOldBytesChangesNothing) {
#ifdef VEXLOR_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
#endif
    // A file of two names is written where it is, its old bytes kept in memory to be put back: three
    // gigabytes (sparse, no room on the disk) do not fit under a quarter of a gigabyte, and the save is
    // refused before a byte is written.
    const fs::path folder = fs::path(testing::TempDir()) / own_name("in-place");
    fs::remove_all(folder);
    fs::create_directories(folder);
    { std::ofstream(folder / "big.txt", std::ios::binary) << "old"; }
    fs::resize_file(folder / "big.txt", 3ull << 30);
    fs::create_hard_link(folder / "big.txt", folder / "other.txt");
    std::ofstream(folder / "save.vx") << "save \"x\" to \"big.txt\"\n";
    Shell ran = shell("ulimit -v 262144; exec " + quoted(VEXLOR_BINARY) + " run " + quoted((folder / "save.vx").string()) +
                      " --lang en </dev/null >/dev/null");
    EXPECT_EQ(ran.status, kExitProblem);
    EXPECT_NE(ran.err.find("Could not save \"big.txt\". (" + std::string(std::strerror(ENOMEM))), std::string::npos)
        << ran.err;
    EXPECT_EQ(fs::file_size(folder / "other.txt"), 3ull << 30);
    EXPECT_EQ(fs::hard_link_count(folder / "big.txt"), 2u);
    std::ifstream in(folder / "other.txt", std::ios::binary);
    char start[3] = {};
    in.read(start, 3);
    EXPECT_EQ(std::string(start, 3), "old");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"big.txt", "other.txt", "save.vx"}));
    fs::remove_all(folder);
}

}  // namespace
}  // namespace vexlor
