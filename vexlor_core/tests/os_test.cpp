#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "file_look.h"
#include "os/os.h"
#include "os/wait_stop.h"
#include "runtime/time.h"

namespace fs = std::filesystem;
using namespace vexlor;

namespace {

// One folder for the whole program; the trash lives inside it. GLib reads XDG_DATA_HOME once, on
// its first use, so it is set before any test runs.
fs::path g_root;

class HostEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        char tmpl[] = "/tmp/vexlor-host-XXXXXX";
        char* made = ::mkdtemp(tmpl);
        ASSERT_NE(made, nullptr);
        g_root = made;
        fs::create_directories(g_root / "data");
        ::setenv("XDG_DATA_HOME", (g_root / "data").c_str(), 1);
        // No desktop files anywhere: no application is registered for anything.
        fs::create_directories(g_root / "apps");
        ::setenv("XDG_DATA_DIRS", (g_root / "apps").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (g_root / "config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (g_root / "config").c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(g_root, ec);
    }
};

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new HostEnvironment);

fs::path trash_files() { return g_root / "data" / "Trash" / "files"; }

// The error text of an operation, or none when it worked.
std::optional<std::string> error_of(const HostStatus& status) {
    if (status.ok()) return std::nullopt;
    return status.error();
}

// A fresh folder per test.
fs::path scratch(const std::string& name) {
    fs::path p = g_root / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

bool in_trash(const std::string& name) { return fs::exists(trash_files() / name); }

}  // namespace

TEST(HostFiles, WriteReplacesOrAppendsAndCreatesParents) {
    fs::path dir = scratch("write");
    struct Case {
        const char* before;  // nullptr: no file yet
        const char* text;
        bool append;
        const char* after;
    };
    const Case cases[] = {
        {nullptr, "x", false, "x"},
        {"hello", "x", false, "x"},
        {"hello", "x", true, "hellox"},
        {nullptr, "x", true, "x"},
        {"hello", "", false, ""},
        {"a\r\n", "b\nc\r\n", true, "a\r\nb\nc\r\n"},
        {nullptr, "日本語", false, "日本語"},
    };
    int n = 0;
    for (const Case& c : cases) {
        fs::path file = dir / ("f" + std::to_string(n++) + ".txt");
        if (c.before) put(file, c.before);
        EXPECT_EQ(error_of(os::write_file(file, c.text, c.append)), std::nullopt) << file;
        EXPECT_EQ(slurp(file), c.after) << file;
    }
    fs::path deep = dir / "a" / "b" / "c" / "out.txt";
    EXPECT_EQ(error_of(os::write_file(deep, "deep", false)), std::nullopt);
    EXPECT_EQ(slurp(deep), "deep");
    auto read = os::read_file(deep);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value(), "deep");
}

// Files may grow only up to `bytes` while it lives, as on a disk that is almost full; writes past it
// fail with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        struct rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit saved_;
};

TEST(HostFiles, AWriteThatDoesNotFitLeavesTheFileAsItWas) {
    // Every operation that writes a file: the file that was there keeps its bytes, and where there was
    // none, none is left; the source of a copy or a move stays as it was. Named from the folder and
    // from within it.
    fs::path dir = scratch("full");
    const std::string old_text = "name,age\nAnn,30\n";
    const std::string big(4096, 'x');
    // A name so long that no temporary name beside it fits the folder: the file is written in place.
    const std::string long_name = std::string(240, 'n') + ".csv";
    // A file replaced through a new one is not even touched: it keeps the time it was last written.
    const fs::file_time_type long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    enum class Op { Save, Append, Copy, MoveByCopy };
    struct Case {
        const char* what;
        Op op;
        std::string name;
        bool existed;
        bool untouched;
        bool second_name = false;  // the file has another name too: it is written in place
    };
    const Case cases[] = {
        {"replaced through a new file", Op::Save, "save.csv", true, true},
        {"replaced in place", Op::Save, long_name, true, false},
        {"replaced in place, a file of two names", Op::Save, "save.csv", true, false, true},
        {"a new file", Op::Save, "new.csv", false, false},
        {"appended", Op::Append, "append.csv", true, false},
        {"appended to a missing file", Op::Append, "append.csv", false, false},
        {"copied over a file", Op::Copy, "copy.csv", true, true},
        {"copied over a file in place", Op::Copy, long_name, true, false},
        {"copied over a file of two names", Op::Copy, "copy.csv", true, false, true},
        {"copied to a new name", Op::Copy, "copy.csv", false, false},
        {"moved over a file by a copy", Op::MoveByCopy, "move.csv", true, true},
        {"moved to a new name by a copy", Op::MoveByCopy, "move.csv", false, false},
    };
    const fs::path source = dir / "source.txt";
    fs::path named_from;  // the folder, or nothing: named from within it
    // Writes the text to the case's file, as the case's operation does (a copy or a move takes it from
    // the source, written first).
    auto apply = [&](const Case& c, const std::string& text, const std::function<void()>& limit) {
        const fs::path file = named_from / c.name;
        const fs::path source = named_from / "source.txt";
        if (c.op == Op::Copy || c.op == Op::MoveByCopy) put(source, text);
        limit();
        switch (c.op) {
            case Op::Save: return error_of(os::write_file(file, text, false));
            case Op::Append: return error_of(os::write_file(file, text, true));
            case Op::Copy: return error_of(os::copy_file(source, file));
            case Op::MoveByCopy: return error_of(os::move_by_copy(source, file));
        }
        return std::optional<std::string>("no such operation");
    };
    const fs::path was = fs::current_path();
    for (const bool relative : {false, true}) {
        for (const Case& base_case : cases) {
            Case c = base_case;
            const std::string what = std::string(c.what) + (relative ? ", a relative name" : "");
            c.what = what.c_str();
            fs::current_path(g_root);
            fs::remove_all(dir);
            fs::create_directories(dir);
            named_from = relative ? fs::path() : dir;
            if (relative) fs::current_path(dir);
            const fs::path file = dir / c.name;
            if (c.existed) {
                put(file, old_text);
                fs::last_write_time(file, long_ago);
            }
            if (c.second_name) {
                ASSERT_EQ(::link(file.c_str(), (dir / "second").c_str()), 0);
            }
            std::optional<FileSizeLimit> limit;
            // the process lives on: the limit's signal is ignored
            std::optional<std::string> written = apply(c, big, [&] { limit.emplace(1024); });
            limit.reset();
            EXPECT_EQ(written, "File too large (os error 27)") << c.what;
            if (c.existed) {
                EXPECT_EQ(slurp(file), old_text) << c.what;
            }
            if (c.untouched) {
                EXPECT_EQ(fs::last_write_time(file), long_ago) << c.what;
            }
            std::set<std::string> names;
            for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
            std::set<std::string> expected;
            if (c.existed) expected.insert(c.name);
            if (c.second_name) expected.insert("second");
            if (c.op == Op::Copy || c.op == Op::MoveByCopy) {
                expected.insert("source.txt");
                EXPECT_EQ(slurp(source), big) << c.what;
            }
            EXPECT_EQ(names, expected) << c.what;  // no temporary file left, and no cut file
            // Within the limit the same write works, in place too.
            EXPECT_EQ(apply(c, "new\n", [] {}), std::nullopt) << c.what;
            EXPECT_EQ(slurp(file), c.op == Op::Append && c.existed ? old_text + "new\n" : "new\n") << c.what;
            if (c.second_name) {
                EXPECT_EQ(slurp(dir / "second"), "new\n") << c.what;
                EXPECT_EQ(fs::hard_link_count(file), 2u) << c.what;
            }
        }
    }
    fs::current_path(was);
}

TEST(HostFiles, AFailedSaveTakesAwayTheFoldersItMadeAndNoOther) {
    // A folder the program made itself, then a save below it that makes two more and does not fit:
    // those two go again, the program's own folder stays (empty as it is).
    fs::path dir = scratch("kept");
    ASSERT_EQ(error_of(os::make_dir((dir / "keep").string())), std::nullopt);
    std::optional<std::string> written;
    {
        FileSizeLimit limit(1024);
        written = error_of(os::write_file((dir / "keep" / "a" / "b" / "f.txt").string(), std::string(4096, 'x'), false));
    }
    EXPECT_EQ(written, "File too large (os error 27)");
    EXPECT_TRUE(fs::is_directory(dir / "keep"));
    EXPECT_FALSE(fs::exists(dir / "keep" / "a"));
}

TEST(HostFiles, ANameLongerThanTheSystemTakesIsRefusedBeforeAnythingIsMade) {
    // The longest name the system takes (PATH_MAX bytes with the closing zero, each component at most
    // what the file system takes) is made by every operation; one byte more is refused with the
    // system's reason before a folder is made.
    fs::path dir = scratch("long");
    const std::string base = dir.string() + "/";
    // A name of `length` bytes below the folder: folders of 200 bytes, then the last component.
    auto name_of = [&](size_t length, char last) {
        std::string name = base;
        while (length - name.size() > 201) name += std::string(200, 'd') + "/";
        return name + std::string(length - name.size(), last);
    };
    const size_t name_max = static_cast<size_t>(::pathconf(dir.c_str(), _PC_NAME_MAX));
    struct Operation {
        const char* what;
        HostStatus (*apply)(const std::string& path, const std::string& source);
        bool folders_stand;  // a copy or a move makes no folder: the one it goes into stands already
    };
    const Operation operations[] = {
        {"save", [](const std::string& p, const std::string&) { return os::write_file(p, "x", false); }, false},
        {"append", [](const std::string& p, const std::string&) { return os::write_file(p, "x", true); }, false},
        {"make folder", [](const std::string& p, const std::string&) { return os::make_dir(p); }, false},
        {"copy", [](const std::string& p, const std::string& s) { return os::copy_file(s, p); }, true},
        {"move", [](const std::string& p, const std::string& s) { return os::move_file(s, p); }, true},
    };
    struct NameCase {
        const char* what;
        std::string path;
        bool fits;
    };
    const NameCase names[] = {
        {"the longest name", name_of(PATH_MAX - 1, 'f'), true},
        {"one byte longer", name_of(PATH_MAX, 'f'), false},
        {"the longest component", base + "new/" + std::string(name_max, 'c'), true},
        {"a component one byte longer", base + "new/" + std::string(name_max + 1, 'c') + "/x", false},
    };
    for (const Operation& op : operations) {
        for (const NameCase& n : names) {
            fs::remove_all(dir);
            fs::create_directories(dir);
            const std::string source = base + "source.txt";
            put(source, "source");
            const std::string folder = n.path.substr(0, n.path.rfind('/'));
            if (op.folders_stand && n.fits) fs::create_directories(folder);
            size_t entries_before = 0;
            for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
                ++entries_before;
            // Whatever the operation makes, it makes first in the folder: watched, a folder made and
            // taken away again is seen too (a program stopped in between would have left it).
            const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            ASSERT_GE(watch, 0);
            ASSERT_GE(::inotify_add_watch(watch, dir.c_str(), IN_CREATE), 0);
            const std::optional<std::string> said = error_of(op.apply(n.path, source));
            alignas(struct inotify_event) char events[4096];
            const ssize_t seen = ::read(watch, events, sizeof events);
            ::close(watch);
            if (n.fits) {
                EXPECT_EQ(said, std::nullopt) << op.what << ", " << n.what;
                EXPECT_TRUE(fs::exists(n.path)) << op.what << ", " << n.what;
                continue;
            }
            EXPECT_EQ(said, "File name too long (os error 36)") << op.what << ", " << n.what;
            EXPECT_LE(seen, 0) << op.what << ", " << n.what << ": something was made meanwhile";
            size_t entries_after = 0;
            for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
                ++entries_after;
            EXPECT_EQ(entries_after, entries_before) << op.what << ", " << n.what;
            EXPECT_EQ(slurp(source), "source") << op.what << ", " << n.what;
        }
    }
}

TEST(HostFiles, FailuresAreSystemTextsWithTheCode) {
    fs::path dir = scratch("fail");
    auto missing = os::read_file(dir / "nope.txt");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    auto folder = os::read_file(dir);
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error(), "Is a directory (os error 21)");
    // A file where a parent folder should be.
    put(dir / "plain", "x");
    auto blocked = error_of(os::write_file(dir / "plain" / "in.txt", "y", false));
    ASSERT_TRUE(blocked.has_value());
    EXPECT_NE(blocked->find("(os error 20)"), std::string::npos) << *blocked;
    auto listed = os::list_dir(dir / "gone");
    ASSERT_FALSE(listed.ok());
    EXPECT_EQ(listed.error(), "No such file or directory (os error 2)");
}

TEST(HostFiles, APieceOfAFileItsSizeAndItsLastByte) {
    fs::path dir = scratch("part");
    put(dir / "f.txt", "0123456789");
    struct Case {
        uint64_t offset;
        size_t length;
        const char* bytes;
    };
    const Case cases[] = {{0, 4, "0123"}, {8, 4, "89"}, {9, 1, "9"}, {10, 5, ""}, {99, 1, ""}, {0, 0, ""}};
    for (const Case& c : cases) {
        auto part = os::read_file_part(dir / "f.txt", c.offset, c.length);
        ASSERT_TRUE(part.ok()) << c.offset;
        EXPECT_EQ(part.value().bytes, c.bytes) << c.offset;
        EXPECT_EQ(part.value().size, 10u) << c.offset;
        EXPECT_EQ(part.value().last, '9') << c.offset;
    }
    put(dir / "empty.txt", "");
    auto empty = os::read_file_part(dir / "empty.txt", 0, 4);
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty.value().size, 0u);
    EXPECT_EQ(empty.value().last, 0);
    auto missing = os::read_file_part(dir / "nope.txt", 0, 1);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    auto folder = os::read_file_part(dir, 0, 1);
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error(), "Is a directory (os error 21)");
}

TEST(HostFiles, ListingIsSortedByBytes) {
    fs::path dir = scratch("list");
    for (const char* name : {"b.txt", "A.txt", "a.txt", "10", "9", "é"}) put(dir / name, "");
    fs::create_directory(dir / "Z");
    auto names = os::list_dir(dir);
    ASSERT_TRUE(names.ok()) << names.error();
    EXPECT_EQ(names.value(), (std::vector<std::string>{"10", "9", "A.txt", "Z", "a.txt", "b.txt", "é"}));
    auto empty = os::list_dir(scratch("list-empty"));
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.value().empty());
}

TEST(HostFiles, ExistenceAndFolders) {
    fs::path dir = scratch("exist");
    put(dir / "f", "");
    EXPECT_TRUE(os::file_exists(dir / "f"));
    EXPECT_FALSE(os::is_dir(dir / "f"));
    EXPECT_TRUE(os::file_exists(dir));
    EXPECT_TRUE(os::is_dir(dir));
    EXPECT_FALSE(os::file_exists(dir / "g"));
    EXPECT_FALSE(os::is_dir(dir / "g"));

    EXPECT_EQ(error_of(os::make_dir(dir / "x" / "y")), std::nullopt);
    EXPECT_TRUE(fs::is_directory(dir / "x" / "y"));
    EXPECT_EQ(error_of(os::make_dir(dir / "x" / "y")), std::nullopt);  // already there
    auto onto_file = error_of(os::make_dir(dir / "f"));
    ASSERT_TRUE(onto_file.has_value());
    EXPECT_NE(onto_file->find("(os error"), std::string::npos) << *onto_file;
}

TEST(HostFiles, DeleteMovesFilesAndFoldersToTheTrash) {
    fs::path dir = scratch("delete");
    put(dir / "gone-file.txt", "keep me");
    fs::create_directories(dir / "gone-folder" / "inner");
    put(dir / "gone-folder" / "inner" / "x.txt", "x");

    EXPECT_EQ(error_of(os::delete_path(dir / "gone-file.txt")), std::nullopt);
    EXPECT_FALSE(fs::exists(dir / "gone-file.txt"));
    ASSERT_TRUE(in_trash("gone-file.txt"));
    EXPECT_EQ(slurp(trash_files() / "gone-file.txt"), "keep me");

    EXPECT_EQ(error_of(os::delete_path(dir / "gone-folder")), std::nullopt);
    EXPECT_FALSE(fs::exists(dir / "gone-folder"));
    EXPECT_EQ(slurp(trash_files() / "gone-folder" / "inner" / "x.txt"), "x");

    auto missing = error_of(os::delete_path(dir / "never-there"));
    EXPECT_TRUE(missing.has_value());
}

TEST(HostFiles, CopyReplacesAndNeverDestroysItsSource) {
    fs::path dir = scratch("copy");
    put(dir / "src", "new");
    put(dir / "dst", "old content");
    EXPECT_EQ(error_of(os::copy_file(dir / "src", dir / "dst")), std::nullopt);
    EXPECT_EQ(slurp(dir / "dst"), "new");
    EXPECT_EQ(slurp(dir / "src"), "new");

    // Onto itself: by the same name, through a symbolic link and through a hard link.
    put(dir / "self", "precious");
    fs::create_symlink(dir / "self", dir / "sym");
    fs::create_hard_link(dir / "self", dir / "hard");
    for (const char* other : {"self", "sym", "hard"}) {
        EXPECT_EQ(error_of(os::copy_file(dir / "self", dir / other)), std::nullopt) << other;
        EXPECT_EQ(slurp(dir / "self"), "precious") << other;
    }

    // A new copy has its source's permissions; a file copied over keeps its own, as with cp.
    ::chmod((dir / "src").c_str(), 0640);
    ::chmod((dir / "dst").c_str(), 0600);
    for (auto [copy, mode] : {std::pair{"dst", 0600u}, std::pair{"new-dst", 0640u}}) {
        EXPECT_EQ(error_of(os::copy_file(dir / "src", dir / copy)), std::nullopt) << copy;
        struct stat st;
        ASSERT_EQ(::stat((dir / copy).c_str(), &st), 0) << copy;
        EXPECT_EQ(st.st_mode & 07777, mode) << copy;
    }

    auto folder = error_of(os::copy_file(dir, dir / "x"));
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(*folder, "Is a directory (os error 21)");
    auto missing = error_of(os::copy_file(dir / "nope", dir / "x"));
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(*missing, "No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(dir / "x"));
}

TEST(HostFiles, MoveRenamesAndReplaces) {
    fs::path dir = scratch("move");
    put(dir / "a", "A");
    put(dir / "b", "B");
    EXPECT_EQ(error_of(os::move_file(dir / "a", dir / "b")), std::nullopt);
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_EQ(slurp(dir / "b"), "A");
    EXPECT_EQ(error_of(os::move_file(dir / "b", dir / "b")), std::nullopt);
    EXPECT_EQ(slurp(dir / "b"), "A");
    auto missing = error_of(os::move_file(dir / "nope", dir / "c"));
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(*missing, "No such file or directory (os error 2)");
}

TEST(HostFiles, MoveByCopyPutsTheSourceInTheTrash) {
    fs::path dir = scratch("move-copy");
    put(dir / "by-copy.txt", "content");
    EXPECT_EQ(error_of(os::move_by_copy(dir / "by-copy.txt", dir / "moved.txt")), std::nullopt);
    EXPECT_EQ(slurp(dir / "moved.txt"), "content");
    EXPECT_FALSE(fs::exists(dir / "by-copy.txt"));
    EXPECT_EQ(slurp(trash_files() / "by-copy.txt"), "content");

    // One file under two names: nothing is copied and nothing goes to the trash.
    put(dir / "one", "only copy");
    fs::create_hard_link(dir / "one", dir / "two");
    EXPECT_EQ(error_of(os::move_by_copy(dir / "one", dir / "two")), std::nullopt);
    EXPECT_EQ(slurp(dir / "one"), "only copy");
    EXPECT_FALSE(in_trash("one"));

    // A copy that fails leaves the source where it was.
    put(dir / "stays", "s");
    auto failed = error_of(os::move_by_copy(dir / "stays", dir / "no-folder" / "x"));
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(slurp(dir / "stays"), "s");
    EXPECT_FALSE(in_trash("stays"));
}

// The copy a move makes (onto another file system) takes the place of the name it moves onto, as a
// rename does, whatever that name is: a link is replaced, not written through, and another name of
// the file it named keeps the old bytes.
TEST(HostFiles, AMoveByCopyReplacesTheNameItMovesOnto) {
    const fs::path dir = scratch("move-copy-name");
    fs::create_directories(dir / "other");
    put(dir / "other" / "precious.txt", "precious");
    fs::create_symlink("other/precious.txt", dir / "link.txt");
    put(dir / "shared.txt", "shared");
    fs::create_hard_link(dir / "shared.txt", dir / "other" / "second.txt");
    for (const char* onto : {"link.txt", "shared.txt"}) {
        put(dir / "src.txt", std::string("moved onto ") + onto);
        ASSERT_EQ(::chmod((dir / "src.txt").c_str(), 0640), 0);
        EXPECT_EQ(error_of(os::move_by_copy(dir / "src.txt", dir / onto)), std::nullopt) << onto;
        struct stat st;
        ASSERT_EQ(::lstat((dir / onto).c_str(), &st), 0) << onto;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << onto;
        EXPECT_EQ(st.st_nlink, 1u) << onto;
        EXPECT_EQ(st.st_mode & 07777, 0640u) << onto;
        EXPECT_EQ(slurp(dir / onto), std::string("moved onto ") + onto);
        EXPECT_FALSE(fs::exists(dir / "src.txt")) << onto;
    }
    EXPECT_EQ(slurp(dir / "other" / "precious.txt"), "precious");
    EXPECT_EQ(slurp(dir / "other" / "second.txt"), "shared");
    EXPECT_EQ(test::entries(dir), (std::set<std::string>{"link.txt", "other", "shared.txt"}));  // nothing beside
}

// A file that no one may write keeps its bytes whatever is written, copied or moved onto it, as on
// Windows (and whoever runs the program, root too, who could write it), and the source stays.
TEST(HostFiles, AReadOnlyFileIsNeitherWrittenNorReplaced) {
    fs::path dir = scratch("read-only");
    const fs::path source = dir / "source.txt";
    struct Case {
        const char* what;
        std::function<HostStatus(const std::string&)> onto;
    };
    const Case cases[] = {
        {"save", [](const std::string& p) { return os::write_file(p, "new", false); }},
        {"append", [](const std::string& p) { return os::write_file(p, "new", true); }},
        {"copy", [&](const std::string& p) { return os::copy_file(source, p); }},
        {"move", [&](const std::string& p) { return os::move_file(source, p); }},
        {"move by copy", [&](const std::string& p) { return os::move_by_copy(source, p); }},
    };
    const fs::path kept = dir / "kept.txt";
    for (const Case& c : cases) {
        put(source, "new");
        put(kept, "protected");
        ASSERT_EQ(::chmod(kept.c_str(), 0444), 0);
        EXPECT_EQ(error_of(c.onto(kept)), "Permission denied (os error 13)") << c.what;
        EXPECT_EQ(slurp(kept), "protected") << c.what;
        EXPECT_EQ(slurp(source), "new") << c.what;
        ASSERT_EQ(::chmod(kept.c_str(), 0644), 0);
        // Once its owner may write it again, it is replaced as any other.
        EXPECT_EQ(error_of(c.onto(kept)), std::nullopt) << c.what;
        EXPECT_EQ(slurp(kept), c.what == std::string_view("append") ? "protectednew" : "new") << c.what;
        fs::remove(kept);
    }
    // No new file was left beside it.
    for (const fs::directory_entry& left : fs::directory_iterator(dir)) EXPECT_EQ(left.path(), source);
}

// ---- what a write keeps of a file

namespace {

using test::entries;
using test::keeps_user_attributes;
using test::look;
using test::Look;

bool root() { return ::geteuid() == 0; }

// The three ways a program writes a file, each giving the target the bytes "NEW" (an append adds
// them); a copy takes them from `source`.
struct Write {
    const char* what;
    std::function<HostStatus(const std::string& target, const std::string& source)> apply;
    bool appends;
};
const Write kWrites[] = {
    {"save", [](const std::string& t, const std::string&) { return os::write_file(t, "NEW", false); }, false},
    {"append", [](const std::string& t, const std::string&) { return os::write_file(t, "NEW", true); }, true},
    {"copy", [](const std::string& t, const std::string& s) { return os::copy_file(s, t); }, false},
};

// What a target of a write is: `make` makes "t" in the folder, and `file` names the file that holds
// its bytes ("old" where it has any), "t" itself or another name of it.
struct Target {
    const char* what;
    std::function<void(const fs::path& dir)> make;
    const char* file;
    bool as_root = false;  // needs root to be made
};

void expect_every_write_keeps(const std::vector<Target>& targets) {
    const fs::path dir = g_root / "kinds";
    const fs::path source = scratch("kinds-source") / "source.txt";
    put(source, "NEW");
    for (const Target& target : targets)
        for (const Write& write : kWrites) {
            const std::string what = std::string(write.what) + " onto " + target.what;
            fs::remove_all(dir);
            fs::create_directories(dir);
            target.make(dir);
            const Look before = look(dir / "t");
            const bool device = S_ISCHR(before.kind);
            const std::string old = device || before.kind == 0 ? "" : slurp(dir / target.file);
            std::set<std::string> names = entries(dir);
            EXPECT_EQ(error_of(write.apply((dir / "t").string(), source.string())), std::nullopt) << what;
            const Look after = look(dir / "t");
            if (before.kind == 0) {
                // A link that leads nowhere: the file it names is made, and the link stays.
                EXPECT_EQ(after.link, before.link) << what;
                EXPECT_EQ(after.kind, S_IFREG) << what;
            } else {
                EXPECT_EQ(after, before) << what;
            }
            if (!device) {
                EXPECT_EQ(slurp(dir / target.file), write.appends ? old + "NEW" : "NEW") << what;
            }
            names.insert(target.file);
            EXPECT_EQ(entries(dir), names) << what;  // nothing left beside it
        }
}

}  // namespace

// A save, an append or a copy gives a file new bytes and leaves everything else a user sees of it as
// it was: the link the name is, the file's other names, its owner, group, mode and attributes.
TEST(HostFiles, AWriteKeepsWhatTheFileIs) {
    if (!keeps_user_attributes(g_root)) GTEST_SKIP() << "the test folder's file system keeps no user.* attributes";
    auto with = [](const char* name, mode_t mode) {
        return [name, mode](const fs::path& dir) {
            put(dir / name, "old");
            ASSERT_EQ(::chmod((dir / name).c_str(), mode), 0);
        };
    };
    expect_every_write_keeps({
        {"a file of one name, 0640, with an attribute",
         [&](const fs::path& dir) {
             with("t", 0640)(dir);
             ASSERT_EQ(::setxattr((dir / "t").c_str(), "user.note", "kept", 4, 0), 0);
         },
         "t"},
        {"a private file, 0600", with("t", 0600), "t"},
        {"a script, 0755", with("t", 0755), "t"},
        {"a file of two names",
         [&](const fs::path& dir) {
             with("t", 0644)(dir);
             ASSERT_EQ(::link((dir / "t").c_str(), (dir / "other").c_str()), 0);
         },
         "other"},
        {"a link",
         [&](const fs::path& dir) {
             with("real", 0644)(dir);
             fs::create_symlink("real", dir / "t");
         },
         "real"},
        {"a chain of links",
         [&](const fs::path& dir) {
             with("real", 0644)(dir);
             fs::create_symlink(dir / "real", dir / "middle");
             fs::create_symlink("middle", dir / "t");
         },
         "real"},
        {"a link that leads nowhere", [](const fs::path& dir) { fs::create_symlink("real", dir / "t"); }, "real"},
    });
}

// As root, the file of another user stays theirs, with its attributes in every namespace (trusted.*
// and security.* where the file system keeps them), a set-group-id program keeps its bit (a write in
// place by another user takes it away, as the system does whoever writes), and a device is written,
// not replaced.
TEST(HostFiles, AWriteAsRootKeepsAnotherUsersFileAndADevice) {
    if (!root()) GTEST_SKIP() << "only root can give a file to another user and make a device";
    if (!keeps_user_attributes(g_root)) GTEST_SKIP() << "the test folder's file system keeps no user.* attributes";
    expect_every_write_keeps({
        {"another user's file",
         [](const fs::path& dir) {
             const fs::path t = dir / "t";
             put(t, "old");
             ASSERT_EQ(::chown(t.c_str(), 65534, 65534), 0);
             ASSERT_EQ(::chmod(t.c_str(), 02640), 0);
             ASSERT_EQ(::setxattr(t.c_str(), "user.note", "kept", 4, 0), 0);
             for (const char* name : {"trusted.note", "security.note"}) (void)::setxattr(t.c_str(), name, "kept", 4, 0);
         },
         "t"},
        {"a set-group-id program, 2755",
         [](const fs::path& dir) {
             put(dir / "t", "old");
             ASSERT_EQ(::chmod((dir / "t").c_str(), 02755), 0);
         },
         "t"},
        {"a device that takes everything (c 1 3)",
         [](const fs::path& dir) { ASSERT_EQ(::mknod((dir / "t").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0); }, "t"},
    });
}

namespace {

// Whether the thread `tid` of this process waits in the system call `number`, as /proc says.
bool waits_in(pid_t tid, long number) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long now = -1;
    return in >> now && now == number;
}

// Whether it waits in openat (a pipe's open waits there for a reader).
bool waits_in_open(pid_t tid) { return waits_in(tid, SYS_openat); }

// A folder with a source file holding "NEW" and the name of a pipe in it, made anew before each write.
struct PipeScene {
    explicit PipeScene(const std::string& name)
        : dir(scratch(name)), pipe(dir / "pipe"), source(dir / "source.txt") {
        put(source, "NEW");
    }
    // Whether a fresh pipe now stands at `pipe`.
    bool fresh_pipe() const {
        fs::remove(pipe);
        return ::mkfifo(pipe.c_str(), 0644) == 0;
    }
    fs::path dir, pipe, source;
};

}  // namespace

// A pipe is written as any program writes it, never replaced: with a reader the bytes reach it; without
// one the write waits for one, as `echo x > pipe` does, and the bytes reach the reader that comes.
TEST(HostFiles, APipeIsWrittenAndNeverReplaced) {
    const PipeScene scene("pipe");
    const fs::path& dir = scene.dir;
    const fs::path& pipe = scene.pipe;
    const fs::path& source = scene.source;
    for (const Write& write : kWrites) {
        ASSERT_TRUE(scene.fresh_pipe());
        // A reader already there (opened for reading and writing, so that it never sees the end).
        const int reader = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        EXPECT_EQ(error_of(write.apply(pipe.string(), source.string())), std::nullopt) << write.what;
        char got[16];
        const ssize_t n = ::read(reader, got, sizeof got);
        ::close(reader);
        EXPECT_EQ(n > 0 ? std::string(got, static_cast<size_t>(n)) : "(nothing)", "NEW") << write.what << ", a reader";
        EXPECT_EQ(look(pipe).kind, S_IFIFO) << write.what << ", a reader";

        // No reader: the write waits in its open until one comes.
        std::atomic<pid_t> writer_tid{0};
        std::atomic<bool> finished{false};
        std::optional<std::string> said;
        std::thread writer([&] {
            writer_tid = static_cast<pid_t>(::syscall(SYS_gettid));
            said = error_of(write.apply(pipe.string(), source.string()));
            finished = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!finished && !(writer_tid != 0 && waits_in_open(writer_tid)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_FALSE(finished) << write.what << ": done without a reader, " << said.value_or("no error");
        EXPECT_EQ(look(pipe).kind, S_IFIFO) << write.what << ", no reader yet";
        std::string read;
        if (!finished) {
            const int late = ::open(pipe.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(late, 0);
            char buf[16];
            for (ssize_t m; (m = ::read(late, buf, sizeof buf)) > 0;) read.append(buf, static_cast<size_t>(m));
            ::close(late);
        }
        writer.join();
        EXPECT_EQ(said, std::nullopt) << write.what;
        EXPECT_EQ(read, "NEW") << write.what << ", a reader that came later";
        EXPECT_EQ(look(pipe).kind, S_IFIFO) << write.what;
        EXPECT_EQ(entries(dir), (std::set<std::string>{"pipe", "source.txt"})) << write.what;
    }
}

namespace {

// Whether the thread `tid` waits in poll (as a stoppable wait does, in steps).
bool waits_in_poll(pid_t tid) { return waits_in(tid, SYS_poll); }

// Runs `operation` on a thread of its own under a wait stop, as a running program's file operations
// run, and (unless `reads` says it never waits: a device without end) waits until that thread is seen
// waiting in poll: the operation, its stop flag and its result, to be joined.
struct StoppableWait {
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::atomic<pid_t> tid{0};
    std::optional<std::string> said;
    std::thread thread;

    explicit StoppableWait(std::function<HostStatus()> operation, bool reads = false) {
        thread = std::thread([this, operation = std::move(operation)] {
            tid = static_cast<pid_t>(::syscall(SYS_gettid));
            const os::ScopedWaitStop scope(&stop);
            said = error_of(operation());
            finished = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!finished && !(tid != 0 && (reads || waits_in_poll(tid))) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    ~StoppableWait() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
};

}  // namespace

// A running program's wait for another program (a pipe without a reader or a writer, a device without
// end) goes on until the other comes, or until the program is stopped (Stop in the studio, as Ctrl+C
// ends `echo x > pipe` in a terminal); then it ends with "Interrupted system call", the pipe still a
// pipe and nothing left beside it.
TEST(HostFiles, AWaitForAPipeEndsWhenTheProgramIsStopped) {
    const PipeScene scene("pipe-stop");
    const fs::path& dir = scene.dir;
    const fs::path& pipe = scene.pipe;
    const fs::path& source = scene.source;
    for (const Write& write : kWrites) {
        ASSERT_TRUE(scene.fresh_pipe());
        {
            // A reader that comes later gets the text.
            StoppableWait writer([&] { return write.apply(pipe.string(), source.string()); });
            EXPECT_FALSE(writer.finished) << write.what << ": done without a reader, " << writer.said.value_or("no error");
            const int late = ::open(pipe.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(late, 0);
            std::string read;
            char buf[16];
            for (ssize_t m; (m = ::read(late, buf, sizeof buf)) > 0;) read.append(buf, static_cast<size_t>(m));
            ::close(late);
            writer.thread.join();
            EXPECT_EQ(writer.said, std::nullopt) << write.what;
            EXPECT_EQ(read, "NEW") << write.what << ", a reader that came later";
        }
        {
            // No reader comes: stopped.
            StoppableWait writer([&] { return write.apply(pipe.string(), source.string()); });
            EXPECT_FALSE(writer.finished) << write.what << ": done without a reader, " << writer.said.value_or("no error");
            writer.stop = true;
            writer.thread.join();
            EXPECT_NE(writer.said.value_or("").find("Interrupted system call"), std::string::npos)
                << write.what << ": " << writer.said.value_or("no error");
        }
        EXPECT_EQ(look(pipe).kind, S_IFIFO) << write.what;
        EXPECT_EQ(entries(dir), (std::set<std::string>{"pipe", "source.txt"})) << write.what;
    }
    // Reading: a pipe whose writer comes later, one that never comes, and a device without end.
    {
        StoppableWait reader([&]() -> HostStatus {
            auto got = os::read_file(pipe.string());
            if (!got.ok()) return err(got.error());
            return got.value() == "LATE" ? HostStatus(std::monostate{}) : err("read " + got.value());
        });
        EXPECT_FALSE(reader.finished) << "done without a writer: " << reader.said.value_or("no error");
        const int late = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(late, 0);
        ASSERT_EQ(::write(late, "LATE", 4), 4);
        ::close(late);
        reader.thread.join();
        EXPECT_EQ(reader.said, std::nullopt);
    }
    for (const char* endless : {"pipe", "/dev/zero"}) {
        // A device gives bytes without end: the read is stopped while it reads, not in a wait.
        const bool device = std::string(endless) == "/dev/zero";
        const std::string path = device ? endless : pipe.string();
        StoppableWait reader(
            [&]() -> HostStatus {
                auto got = os::read_file(path);
                return got.ok() ? HostStatus(std::monostate{}) : err(got.error());
            },
            device);
        EXPECT_FALSE(reader.finished) << endless;
        reader.stop = true;
        reader.thread.join();
        EXPECT_NE(reader.said.value_or("").find("Interrupted system call"), std::string::npos)
            << endless << ": " << reader.said.value_or("no error");
    }
}

// A folder never takes a file's place, nor a file a folder's, by a move or a copy: refused as the
// system refuses it, both kept.
TEST(HostFiles, AFolderNeverTakesAFilesPlaceNorAFileAFolders) {
    const fs::path dir = scratch("kinds-meet");
    using Apply = HostStatus (*)(const std::string& from, const std::string& to);
    const std::pair<const char*, Apply> operations[] = {
        {"move", [](const std::string& f, const std::string& t) { return os::move_file(f, t); }},
        {"move by copy", [](const std::string& f, const std::string& t) { return os::move_by_copy(f, t); }},
        {"copy", [](const std::string& f, const std::string& t) { return os::copy_file(f, t); }},
    };
    for (const auto& [what, apply] : operations)
        for (const auto& [from, to] : {std::pair{"box", "notes.txt"}, std::pair{"notes.txt", "empty"},
                                       std::pair{"notes.txt", "box"}}) {
            fs::remove_all(dir);
            fs::create_directories(dir / "box");
            fs::create_directories(dir / "empty");
            put(dir / "box" / "inside.txt", "inside");
            put(dir / "notes.txt", "notes");
            const std::optional<std::string> said = error_of(apply((dir / from).string(), (dir / to).string()));
            EXPECT_TRUE(said == "Is a directory (os error 21)" || said == "Not a directory (os error 20)")
                << what << " " << from << " onto " << to << ": " << said.value_or("done");
            EXPECT_EQ(slurp(dir / "notes.txt"), "notes") << what << " " << from << " onto " << to;
            EXPECT_EQ(slurp(dir / "box" / "inside.txt"), "inside") << what << " " << from << " onto " << to;
            EXPECT_EQ(entries(dir), (std::set<std::string>{"box", "empty", "notes.txt"})) << what << " " << from;
            EXPECT_TRUE(fs::is_empty(dir / "empty")) << what << " " << from << " onto " << to;
        }
}

// A file moved onto a device is written into it, as a copy is, and goes to the trash: the device stays.
TEST(HostFiles, AMoveOntoADeviceLeavesTheDevice) {
    if (!root()) GTEST_SKIP() << "only root can make a device";
    const fs::path dir = scratch("move-device");
    ASSERT_EQ(::mknod((dir / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    put(dir / "gone.txt", "gone");
    const Look before = look(dir / "null");
    EXPECT_EQ(error_of(os::move_file(dir / "gone.txt", dir / "null")), std::nullopt);
    EXPECT_EQ(look(dir / "null"), before);
    EXPECT_FALSE(fs::exists(dir / "gone.txt"));
    EXPECT_EQ(slurp(trash_files() / "gone.txt"), "gone");
}

TEST(HostFiles, MoveAcrossFileSystems) {
    // /dev/shm is a separate memory file system on most machines; without it the copy path is
    // covered by MoveByCopyPutsTheSourceInTheTrash.
    struct stat a, b;
    if (::stat("/dev/shm", &b) != 0 || ::stat(g_root.c_str(), &a) != 0 || a.st_dev == b.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system";
    fs::path dir = scratch("cross");
    put(dir / "cross.txt", "far");
    fs::path target = fs::path("/dev/shm") / ("vexlor-host-" + std::to_string(::getpid()) + ".txt");
    EXPECT_EQ(error_of(os::move_file(dir / "cross.txt", target)), std::nullopt);
    EXPECT_EQ(slurp(target), "far");
    EXPECT_FALSE(fs::exists(dir / "cross.txt"));
    EXPECT_EQ(slurp(trash_files() / "cross.txt"), "far");
    fs::remove(target);
}

TEST(HostOpen, MissingFileIsAnErrorAndNoShellSeesTheTarget) {
    fs::path dir = scratch("open");
    fs::path marker = dir / "PWNED";
    fs::path was = fs::current_path();
    fs::current_path(dir);  // where a shell would run its commands
    // Shell syntax in a target is part of a file name, never a command.
    for (std::string target : {(dir / "nope.txt").string(), (dir / "x; touch PWNED").string(),
                               dir.string() + "/$(touch PWNED)", dir.string() + "/`touch PWNED`"}) {
        auto result = error_of(os::open_external(target));
        ASSERT_TRUE(result.has_value()) << target;
        EXPECT_EQ(*result, "No such file or directory (os error 2)");
    }
    fs::current_path(was);
    EXPECT_FALSE(fs::exists(marker));
}

TEST(HostOpen, NothingToOpenWithIsAnError) {
    fs::path dir = scratch("open-none");
    put(dir / "a.txt", "x");
    for (std::string target : {(dir / "a.txt").string(), std::string("https://example.invalid/"),
                               std::string("nosuchscheme://x")}) {
        auto result = error_of(os::open_external(target));
        ASSERT_TRUE(result.has_value()) << target;
        EXPECT_FALSE(result->empty()) << target;
    }
}

TEST(HostTime, OffsetVariableForms) {
    struct Case {
        const char* text;
        std::optional<int32_t> offset;
    };
    const Case cases[] = {
        {"540", 540},
        {"  540\t", 540},
        {"-300", -300},
        {"+0", 0},
        {"-0", 0},
        {"99999", 99999},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"9:00", std::nullopt},
        {"+09:00", std::nullopt},
        {"5.5", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"1 2", std::nullopt},
        {"++1", std::nullopt},
        {"\xef\xbc\x95", std::nullopt},  // a full-width digit
        {"5\xff", std::nullopt},         // not UTF-8
    };
    for (const Case& c : cases) EXPECT_EQ(parse_tz_offset(c.text), c.offset) << "'" << c.text << "'";
}

TEST(HostTime, OffsetComesFromTheVariableFirstThenTheSystem) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ::setenv("VEXLOR_TZ_OFFSET", " 540 ", 1);
    EXPECT_EQ(os::tz_offset_minutes(), 540);
    ::setenv("VEXLOR_TZ_OFFSET", "-300", 1);
    EXPECT_EQ(os::tz_offset_minutes(), -300);
    for (const char* rejected : {"+09:00", "", "+", "abc"}) {
        ::setenv("VEXLOR_TZ_OFFSET", rejected, 1);
        EXPECT_EQ(os::tz_offset_minutes(), 0) << rejected;
    }
    ::unsetenv("VEXLOR_TZ_OFFSET");
    ::setenv("TZ", "Asia/Tokyo", 1);
    ::tzset();
    if (fs::exists("/usr/share/zoneinfo/Asia/Tokyo")) {
        EXPECT_EQ(os::tz_offset_minutes(), 540);
    }
    // A fixed rule whose daylight saving time is in force all year.
    ::setenv("TZ", "XST5XDT,J1/0,J365/24", 1);
    ::tzset();
    EXPECT_EQ(os::tz_offset_minutes(), -240);
    ::unsetenv("TZ");
    ::tzset();
}

TEST(HostTime, ClockAndRandom) {
    int64_t before = os::now_ms();
    EXPECT_GT(before, int64_t{1'600'000'000'000});
    EXPECT_GE(os::now_ms(), before);
    std::set<uint64_t> seen;
    for (int i = 0; i < 64; ++i) seen.insert(os::random_u64());
    EXPECT_EQ(seen.size(), 64u);
}

TEST(HostSleep, NothingToWaitForAndStopEndsTheWait) {
    std::atomic<bool> stop{false};
    for (double s : {0.0, -1.0, std::nan("")}) os::sleep_seconds(s, stop);  // returns at once
    stop = true;
    os::sleep_seconds(1e12, stop);  // ends at the first look at the flag
    SUCCEED();
}
