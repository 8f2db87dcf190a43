// A file that no one may write (mode 444) is refused by every caller of the one writer
// (os/file_writing.h), whoever writes: a program's save, append, copy, move, JSON and CSV saves and CSV
// rows appended, run by the vexlor command, and the studio's save and save-as, through the text-file
// code that the window's page saves with; as the file's owner, as root (who could write it) and as
// another user. Each refusal leaves the file as it was and nothing beside it.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "messages/io_error.h"
#include "text_files.h"

namespace vexlor::studio {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path& p, const std::string& bytes, mode_t mode, uid_t owner) {
    std::ofstream(p, std::ios::binary) << bytes;
    ASSERT_EQ(::chmod(p.c_str(), mode), 0) << p;
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(p.c_str(), owner, owner), 0) << p;
    }
}

std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// What `f` says, said by a process of the user `uid`: this one when it is that user already, else a
// child that has become it first.
std::string as_user(uid_t uid, const std::function<std::string()>& f) {
    if (uid == ::geteuid()) return f();
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        const std::string said =
            ::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0 ? f() : "could not become the user";
        const ssize_t written = ::write(pipe_ends[1], said.data(), said.size());
        ::_exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
    }
    ::close(pipe_ends[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? said : "the child failed: " + said;
}

TEST(ReadOnlyFiles, EveryCallerRefusesOneWhoeverWrites) {
    // A folder every user may enter (the test's own temporary folder may lie below one another user
    // cannot), with the command in it; the files in a folder anyone may write in but only owners change
    // (1777), so that a new file could be made beside one and renamed over it.
    char name[] = "/tmp/vexlor-read-only-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const fs::path dir = name;
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    const fs::path vexlor = dir / "vexlor";
    fs::copy_file(VEXLOR_BINARY, vexlor);
    ASSERT_EQ(::chmod(vexlor.c_str(), 0755), 0);
    const fs::path box = dir / "box";
    fs::create_directory(box);
    ASSERT_EQ(::chmod(box.c_str(), 01777), 0);

    struct Caller {
        const char* what;
        const char* file;     // the read-only file in box/
        std::string program;  // run by the vexlor command; none: the studio saves, as below
        std::string said;     // the report's line (a program), the failure's text (the studio)
        bool save_as = false;  // the studio's save as, without the stamp of the file as it was read
    };
    const std::string denied = io_error_text(EACCES);
    const Caller callers[] = {
        {"save", "f.txt", "save \"NEW\" to \"f.txt\"\n", "Could not save \"f.txt\". (" + denied + ")"},
        {"append", "f.txt", "append \"NEW\" to \"f.txt\"\n", "Could not append to \"f.txt\". (" + denied + ")"},
        {"copy", "f.txt", "copy \"src.txt\" to \"f.txt\"\n", "Could not copy \"src.txt\". (" + denied + ")"},
        {"move", "f.txt", "move \"src.txt\" to \"f.txt\"\n", "Could not move \"src.txt\". (" + denied + ")"},
        {"JSON save", "f.json", "save {a: 1} to \"f.json\"\n", "Could not save \"f.json\". (" + denied + ")"},
        {"CSV save", "f.csv", "save [{a: 1}] to \"f.csv\"\n", "Could not save \"f.csv\". (" + denied + ")"},
        {"CSV rows appended", "f.csv", "append {a: 2} to \"f.csv\"\n", "Could not append to \"f.csv\". (" + denied + ")"},
        {"the studio's save", "f.vx", "", denied},
        {"the studio's save as", "f.vx", "", denied, true},
    };
    struct Who {
        const char* what;
        uid_t owner;    // of the read-only file
        uid_t runs_as;  // who writes
    };
    const bool root = ::geteuid() == 0;
    std::vector<Who> whos = {{"its owner", root ? kNobody : ::geteuid(), root ? kNobody : ::geteuid()}};
    if (root) {
        whos.push_back({"root", 0, 0});
        whos.push_back({"another user", 0, kNobody});
    } else {
        std::cerr << "as root and as another user: left out, only root can be them\n";
    }
    const std::string old = "a\n1\n";
    for (const Who& who : whos)
        for (const Caller& caller : callers) {
            const std::string what = std::string(caller.what) + ", as " + who.what;
            for (const auto& e : fs::directory_iterator(box)) fs::remove_all(e.path());
            put(box / caller.file, old, 0444, who.owner);
            put(box / "src.txt", "NEW", 0644, 0);
            struct stat was;
            ASSERT_EQ(::stat((box / caller.file).c_str(), &was), 0);
            const std::set<std::string> names = entries(box);
            if (!caller.program.empty()) {
                put(box / "program.vx", caller.program, 0644, 0);
                const std::string as = who.runs_as == ::geteuid() ? "" : "setpriv --reuid=" + std::to_string(who.runs_as) +
                                                                           " --regid=" + std::to_string(who.runs_as) + " --clear-groups ";
                const std::string command = "cd '" + box.string() + "' && " + as + "'" + vexlor.string() +
                                            "' run program.vx --lang en </dev/null >'" + (dir / "out.txt").string() +
                                            "' 2>'" + (dir / "err.txt").string() + "'";
                const int raw = std::system(command.c_str());
                fs::remove(box / "program.vx");
                EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << what;
                const std::string err = slurp(dir / "err.txt");
                EXPECT_NE(err.find(caller.said), std::string::npos) << what << ": " << err;
                EXPECT_EQ(slurp(box / "src.txt"), "NEW") << what << ": the source is kept";
            } else {
                const std::string path = (box / caller.file).string();
                const std::string said = as_user(who.runs_as, [&] {
                    std::optional<std::string> expected;
                    if (!caller.save_as) {
                        auto stamp = file_stamp(path);
                        if (!stamp) return "no stamp: " + stamp.error();
                        expected = *stamp;
                    }
                    auto written = write_text_file(path, "NEW\n", expected);
                    return written ? std::string(written->written ? "written" : "not written") : written.error();
                });
                EXPECT_EQ(said, caller.said) << what;
            }
            struct stat now;
            ASSERT_EQ(::stat((box / caller.file).c_str(), &now), 0) << what;
            EXPECT_EQ(slurp(box / caller.file), old) << what;
            EXPECT_EQ(now.st_ino, was.st_ino) << what << ": another file took its place";
            EXPECT_EQ(now.st_mode, was.st_mode) << what;
            EXPECT_EQ(now.st_uid, was.st_uid) << what;
            EXPECT_EQ(entries(box), names) << what << ": something was left beside it";
        }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace vexlor::studio
