// What a program run by a user other than root (nobody, 65534) does to files it may write but that
// are not its own, run as a user runs it: the vexlor command with root's rights dropped. Root makes
// the files; the test is skipped when it does not run as root, as then every other test of files
// runs as a user already.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../../vexlor_core/tests/file_look.h"

namespace vexlor {
namespace {

namespace fs = std::filesystem;
using test::entries;
using test::look;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path& p, const std::string& text, mode_t mode) {
    std::ofstream(p, std::ios::binary) << text;
    ASSERT_EQ(::chmod(p.c_str(), mode), 0);
}

class AsAnotherUser : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "only root can make files of another user and drop its rights";
        // A folder every user may enter: the test's own temporary folder may lie below one nobody
        // cannot, and so may the command, which is copied into it.
        char name[] = "/tmp/vexlor-as-user-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir_ = name;
        ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
        fs::copy_file(VEXLOR_BINARY, dir_ / "vexlor");
        ASSERT_EQ(::chmod((dir_ / "vexlor").c_str(), 0755), 0);
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }

    struct Ran {
        int status;
        std::string out;
        std::string err;
    };
    // Runs the program as nobody, from the folder.
    Ran run_as_nobody(const std::string& program) {
        put(dir_ / "program.vx", program, 0644);
        const std::string command = "cd '" + dir_.string() +
                                    "' && setpriv --reuid=65534 --regid=65534 --clear-groups ./vexlor run program.vx "
                                    "--lang en </dev/null >out.txt 2>err.txt";
        const int raw = std::system(command.c_str());
        Ran ran{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir_ / "out.txt"), slurp(dir_ / "err.txt")};
        fs::remove(dir_ / "out.txt");
        fs::remove(dir_ / "err.txt");
        return ran;
    }

    fs::path dir_;
};

TEST_F(AsAnotherUser, WritesWhatItMayWriteAsItIsAndLeavesTheRest) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& folder)> make;  // makes the folder's "f.txt", owned by root
        const char* program;
        int status;
        std::string said;  // the output, or for status 1 a part of the report
        std::string after;  // f.txt's bytes after the run
    };
    // Whether the file system keeps security.* attributes, which root may give and a user may not.
    const fs::path probe = dir_ / "probe";
    put(probe, "", 0644);
    const bool keeps_security = ::setxattr(probe.c_str(), "security.note", "kept", 4, 0) == 0;
    fs::remove(probe);
    std::vector<Case> cases = {
        {"a file one may write, of another user, in a folder anyone may write but only owners change (1777)",
         [](const fs::path& folder) {
             ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
             put(folder / "f.txt", "old", 0666);
             ASSERT_EQ(::setxattr((folder / "f.txt").c_str(), "user.note", "kept", 4, 0), 0);
         },
         "save \"NEW\" to \"box/f.txt\"\nappend \"more\" to \"box/f.txt\"\nsay \"done\"\n", 0, "done\n", "NEWmore\n"},
        {"a private file of another user, in a folder anyone may write",
         [](const fs::path& folder) {
             ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
             put(folder / "f.txt", "secret", 0600);
         },
         "save \"NEW\" to \"box/f.txt\"\n", 1, "Permission denied", "secret"},
        {"a private file of another user, copied onto",
         [](const fs::path& folder) {
             ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
             put(folder / "f.txt", "secret", 0600);
             put(folder / "source.txt", "NEW", 0644);
         },
         "copy \"box/source.txt\" to \"box/f.txt\"\n", 1, "Permission denied", "secret"},
    };
    if (keeps_security)
        cases.push_back(
        {"a file of its own with an attribute it may read but not give (security.*)",
         [](const fs::path& folder) {
             ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
             put(folder / "f.txt", "old", 0640);
             ASSERT_EQ(::chown((folder / "f.txt").c_str(), 65534, 65534), 0);
             ASSERT_EQ(::setxattr((folder / "f.txt").c_str(), "security.note", "kept", 4, 0), 0);
         },
         "save \"NEW\" to \"box/f.txt\"\n", 0, "", "NEW"});
    else
        std::cerr << "the file system keeps no security.* attributes: that case is left out\n";
    if (!test::keeps_user_attributes(dir_)) GTEST_SKIP() << "the test folder's file system keeps no user.* attributes";
    for (const Case& c : cases) {
        const fs::path folder = dir_ / "box";
        fs::remove_all(folder);
        fs::create_directory(folder);
        c.make(folder);
        const std::set<std::string> names = entries(folder);
        const test::Look before = look(folder / "f.txt");
        struct stat was;
        ASSERT_EQ(::stat((folder / "f.txt").c_str(), &was), 0);
        const Ran ran = run_as_nobody(c.program);
        EXPECT_EQ(ran.status, c.status) << c.what << "\n" << ran.err;
        if (c.status == 0) {
            EXPECT_EQ(ran.out, c.said) << c.what;
        } else {
            EXPECT_NE(ran.err.find(c.said), std::string::npos) << c.what << "\n" << ran.err;
        }
        EXPECT_EQ(slurp(folder / "f.txt"), c.after) << c.what;
        // Written where it is, if at all: the same file, all of it as it was.
        EXPECT_EQ(look(folder / "f.txt"), before) << c.what;
        struct stat now;
        ASSERT_EQ(::stat((folder / "f.txt").c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, was.st_ino) << c.what;
        EXPECT_EQ(entries(folder), names) << c.what;  // nothing left beside it
    }
}

// The null device takes every byte, from any user, and stays what it is.
TEST_F(AsAnotherUser, TheNullDeviceTakesASaveAndAnAppend) {
    const test::Look before = look("/dev/null");
    const Ran ran = run_as_nobody("save \"x\" to \"/dev/null\"\nappend \"y\" to \"/dev/null\"\nsay \"done\"\n");
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "done\n");
    EXPECT_EQ(look("/dev/null"), before);
    EXPECT_EQ(before.kind, S_IFCHR);
}

}  // namespace
}  // namespace vexlor
