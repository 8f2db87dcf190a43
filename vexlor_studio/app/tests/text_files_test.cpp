/*
 * Tests the text-file layer as the window uses it. read_text_file should give a regular file's
 * bytes with each malformed UTF-8 sequence made U+FFFD and the first line holding one, and refuse
 * folders, pipes, devices, oversized files and paths with a NUL without blocking. write_text_file
 * should change only a file's bytes, keeping links, other names, mode, owner and attributes, and
 * leave no temporary file. file_stamp should follow the bytes alone, and an expected stamp should
 * make a write stand back when the file on disk has changed.
 */
#include "text_files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "messages/io_error.h"

namespace vexlor::studio {
namespace {

namespace fs = std::filesystem;

class TextFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep concurrent runs and separate tests out of each other's
        // folders.
        dir_ = fs::temp_directory_path() / ("vexlor-text-files-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears whatever a run that stopped before TearDown left under the same name.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const char* name) const { return (dir_ / name).string(); }
    void put(const char* name, const std::string& bytes) const {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    std::string get(const char* name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Only the files a test made itself: a write leaves no temporary file behind.
    size_t entries() const {
        // Counts every entry, folders included, so tests compare it with what they made themselves
        // to show that no temporary file stayed.
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    fs::path dir_;
};

// invalid_line is 1-based and 0 when nothing was replaced. A file already holding U+FFFD counts as
// valid. In the line-2 case, the lone \xFF and the cut-off \xE3\x81 each become one U+FFFD, and
// the first follows one newline, so the result is 2.
TEST_F(TextFiles, ReadsRegularFilesAsUtf8) {
    const struct {
        const char* name;
        std::string bytes;
        std::string text;
        size_t invalid_line;
    } cases[] = {
        {"empty", "", "", 0},
        {"ascii", "say \"hi\"\n", "say \"hi\"\n", 0},
        {"japanese with CR LF and BOM kept", "\xEF\xBB\xBF「こんにちは」と表示\r\n", "\xEF\xBB\xBF「こんにちは」と表示\r\n", 0},
        {"astral", "🎉\n", "🎉\n", 0},
        {"a replacement character of its own", "\xEF\xBF\xBD\n", "\xEF\xBF\xBD\n", 0},
        {"malformed on line 2", "x\na\xFF" "b\xE3\x81" "c", "x\na\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c", 2},
        {"Shift_JIS", "\x81\x75\x82\xb1\x81\x76\n", "\xEF\xBF\xBDu\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDv\n", 1},
        {"NUL kept", std::string("a\0b", 3), std::string("a\0b", 3), 0},
    };
    // Every case reuses f.vx, and put truncates it first.
    for (const auto& c : cases) {
        put("f.vx", c.bytes);
        const auto read = read_text_file(path("f.vx"));
        ASSERT_TRUE(read.ok()) << c.name << ": " << read.error();
        EXPECT_EQ(read->text, c.text) << c.name;
        EXPECT_EQ(read->invalid_line, c.invalid_line) << c.name;
    }
}

// Each read must return within two seconds, so a pipe with no writer or the endless /dev/zero has
// to be refused before anything waits on it.
TEST_F(TextFiles, RefusesWhatIsNotARegularFileWithoutBlocking) {
    fs::create_directory(dir_ / "folder");
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    // A link to a folder is refused like the folder itself, so the check looks at what the link
    // points to, unlike the link in FollowsALinkToARegularFile.
    fs::create_symlink(dir_ / "folder", dir_ / "link-to-folder");
    const struct {
        const char* name;
        std::string path;
        std::string error;
    } cases[] = {
        {"folder", path("folder"), kNotRegularFileText},
        {"pipe without a writer", path("pipe"), kNotRegularFileText},
        {"character device", "/dev/null", kNotRegularFileText},
        {"endless device", "/dev/zero", kNotRegularFileText},
        {"link to a folder", path("link-to-folder"), kNotRegularFileText},
        {"missing", path("missing.vx"), io_error_text(ENOENT)},
        {"empty path", "", io_error_text(ENOENT)},
    };
    // The empty path fails like a missing file, with ENOENT.
    for (const auto& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        const auto read = read_text_file(c.path);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << c.name;
        ASSERT_FALSE(read.ok()) << c.name;
        EXPECT_EQ(read.error(), c.error) << c.name;
    }
}

TEST_F(TextFiles, FollowsALinkToARegularFile) {
    put("real.vx", "10回くりかえす\n");
    fs::create_symlink(dir_ / "real.vx", dir_ / "link.vx");
    const auto read = read_text_file(path("link.vx"));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->text, "10回くりかえす\n");
}

TEST_F(TextFiles, RefusesFilesAboveTheLimit) {
    // Sparse: no disk is used for the bytes.
    {
        std::ofstream(dir_ / "big.vx");
    }
    // Exactly kMaxTextFileBytes is still read, and one byte more is refused, so the limit is
    // inclusive.
    fs::resize_file(dir_ / "big.vx", kMaxTextFileBytes);
    EXPECT_TRUE(read_text_file(path("big.vx")).ok());
    fs::resize_file(dir_ / "big.vx", kMaxTextFileBytes + 1);
    const auto read = read_text_file(path("big.vx"));
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), kFileTooLargeText);
}

TEST_F(TextFiles, WritesANewFileWithTheUsualPermissions) {
    // A fixed umask of 022 makes the expected 0644 certain. The process's own mask is put back at
    // once.
    const mode_t mask = ::umask(022);
    const auto written = write_text_file(path("new.vx"), "「やあ」と表示\n");
    ::umask(mask);
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(get("new.vx"), "「やあ」と表示\n");
    EXPECT_EQ(fs::status(dir_ / "new.vx").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(TextFiles, ReplacesAnExistingFileKeepingItsPermissions) {
    // The old text is longer than the new one, so a write that left a tail of it would show.
    put("old.vx", "a much longer old text that must not survive in part\n");
    // A mode of 0600 has to survive rather than become the new-file default checked above.
    fs::permissions(dir_ / "old.vx", fs::perms::owner_read | fs::perms::owner_write);
    const auto written = write_text_file(path("old.vx"), "short\n");
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(get("old.vx"), "short\n");
    EXPECT_EQ(fs::status(dir_ / "old.vx").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(entries(), 1u);
}

// The target sits in its own folder, so a temporary file left beside it would show in the count at
// the end.
TEST_F(TextFiles, WritingThroughALinkReplacesItsTargetAndKeepsTheLink) {
    fs::create_directory(dir_ / "real");
    put("real/prog.vx", "old\n");
    fs::create_symlink(dir_ / "real" / "prog.vx", dir_ / "link.vx");
    const auto written = write_text_file(path("link.vx"), "new\n");
    ASSERT_TRUE(written.ok()) << written.error();
    // The link is still a link, and only its target holds the new text.
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.vx"));
    EXPECT_EQ(get("real/prog.vx"), "new\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "real"), fs::directory_iterator()), 1);
}

TEST_F(TextFiles, ASaveKeepsTheFilesOtherNamesOwnerModeAndAttributes) {
    // Written as a program's save is (the core's tests hold every kind of file): what a user sees of
    // the file stays, only its bytes change.
    put("a.vx", "old\n");
    // After the save, b.vx shows the new text and the link count stays 2, so the write reaches the
    // one file both names share.
    ASSERT_EQ(::link(path("a.vx").c_str(), path("b.vx").c_str()), 0);
    put("c.vx", "old\n");
    // Only root may give a file away, so owner and group are set and checked only then.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path("c.vx").c_str(), 65534, 65534), 0);
    }
    // The setgid bit is part of the mode compared with 07777 below.
    ASSERT_EQ(::chmod(path("c.vx").c_str(), 02750), 0);
    // The temporary folder's filesystem may not take user attributes, so they are checked only
    // when setting one worked.
    const bool attributes = ::setxattr(path("c.vx").c_str(), "user.note", "kept", 4, 0) == 0;
    ASSERT_TRUE(write_text_file(path("a.vx"), "new\n").ok());
    EXPECT_EQ(get("b.vx"), "new\n");
    EXPECT_EQ(fs::hard_link_count(dir_ / "a.vx"), 2u);
    ASSERT_TRUE(write_text_file(path("c.vx"), "new\n").ok());
    EXPECT_EQ(get("c.vx"), "new\n");
    struct stat st;
    ASSERT_EQ(::stat(path("c.vx").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 02750u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    if (attributes) {
        char value[8];
        const ssize_t n = ::getxattr(path("c.vx").c_str(), "user.note", value, sizeof value);
        // A missing attribute shows as "(none)" in the failure message instead of stray bytes.
        EXPECT_EQ(n > 0 ? std::string(value, static_cast<size_t>(n)) : "(none)", "kept");
    }
    // The three entries are a.vx, b.vx and c.vx.
    EXPECT_EQ(entries(), 3u);  // no temporary file left
}

TEST_F(TextFiles, NamesAsLongAsAFileNameMayBeAreWrittenAndNoPathWithANulIsRead) {
    std::string japanese;
    for (int i = 0; i < 80; ++i) japanese += "あ";
    // 80 copies of あ at 3 bytes each, plus ".vx", make 243 bytes. 255 bytes is the usual longest
    // file name, so any temporary name the write uses must fit beside it too.
    const std::string names[] = {std::string(249, 'a') + ".vx", std::string(255, 'b'), japanese + ".vx"};
    for (const std::string& name : names) {
        const auto written = write_text_file(path(name.c_str()), "say 1\n");
        ASSERT_TRUE(written.ok()) << name.size() << " bytes: " << written.error();
        EXPECT_EQ(get(name.c_str()), "say 1\n");
    }
    EXPECT_EQ(entries(), 3u);  // no temporary file left
    put("a", "a's text");
    // C calls would cut the path at the NUL and open "a". It must be refused instead of returning
    // a's text.
    const auto read = read_text_file(path("a") + std::string(1, '\0') + "b.txt");
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), kNulInPathText);
}

// Every case must fail with its own error, leave keep.vx as it was, and leave only the two entries
// made here.
TEST_F(TextFiles, FailedWritesChangeNothing) {
    fs::create_directory(dir_ / "folder");
    put("keep.vx", "kept\n");
    const struct {
        const char* name;
        std::string path;
        std::string error;
    } cases[] = {
        {"missing folder", path("no-such-folder/a.vx"), io_error_text(ENOENT)},
        {"a folder", path("folder"), kNotRegularFileText},
        {"a device", "/dev/null", kNotRegularFileText},
        {"empty path", "", io_error_text(ENOENT)},
        {"below a file", path("keep.vx/a.vx"), io_error_text(ENOTDIR)},
        {"a NUL in the path, which would cut it to keep.vx", path("keep.vx") + std::string(1, '\0') + "b.txt",
         kNulInPathText},
    };
    for (const auto& c : cases) {
        const auto written = write_text_file(c.path, "text\n");
        ASSERT_FALSE(written.ok()) << c.name;
        EXPECT_EQ(written.error(), c.error) << c.name;
    }
    EXPECT_EQ(get("keep.vx"), "kept\n");
    EXPECT_EQ(entries(), 2u);  // the folder and keep.vx, no temporary files
}

// The stamp depends on the bytes alone, not on the modification time.
TEST_F(TextFiles, AStampChangesWithTheBytesAndOnlyWithThem) {
    put("a.vx", "say \"one\"\n");
    const std::string first = file_stamp(path("a.vx")).value();
    // A read carries the same stamp that file_stamp gives.
    EXPECT_EQ(read_text_file(path("a.vx")).value().stamp, first);
    // Touched (a later time, the same bytes), and rewritten with the same text: the same stamp.
    fs::last_write_time(dir_ / "a.vx", fs::last_write_time(dir_ / "a.vx") + std::chrono::hours(1));
    EXPECT_EQ(file_stamp(path("a.vx")).value(), first);
    put("a.vx", "say \"one\"\n");
    EXPECT_EQ(file_stamp(path("a.vx")).value(), first);
    // One byte other, the size and the time kept: another stamp.
    const auto time = fs::last_write_time(dir_ / "a.vx");
    put("a.vx", "say \"One\"\n");
    // The time is put back, so only the one changed byte can make the stamp differ.
    fs::last_write_time(dir_ / "a.vx", time);
    EXPECT_NE(file_stamp(path("a.vx")).value(), first);
    // No file: empty; a folder is no text file.
    EXPECT_EQ(file_stamp(path("gone.vx")).value(), "");
    EXPECT_EQ(file_stamp(path("gone/a.vx")).value(), "");
    EXPECT_EQ(file_stamp(dir_.string()).error(), kNotRegularFileText);
}

// The write goes ahead only when the stamp on disk equals the expected one, and an empty expected
// stamp means no file should be there.
TEST_F(TextFiles, AnExpectedStampKeepsAnotherProgramsChange) {
    put("a.vx", "mine\n");
    const std::string read = file_stamp(path("a.vx")).value();
    const struct {
        const char* name;
        const char* on_disk;  // null: no file
        std::string expected;
        bool written;
    } cases[] = {
        {"unchanged", "mine\n", read, true},
        {"changed by another program", "theirs\n", read, false},
        {"removed by another program", nullptr, read, false},
        {"a new file where none was expected", "theirs\n", "", false},
        {"no file, as expected", nullptr, "", true},
    };
    for (const auto& c : cases) {
        // Each case starts from its own state on disk, not from the last case's write.
        fs::remove(dir_ / "a.vx");
        if (c.on_disk) put("a.vx", c.on_disk);
        const auto outcome = write_text_file(path("a.vx"), "new\n", c.expected);
        ASSERT_TRUE(outcome.ok()) << c.name << ": " << outcome.error();
        EXPECT_EQ(outcome->written, c.written) << c.name;
        if (c.written) {
            EXPECT_EQ(get("a.vx"), "new\n") << c.name;
            EXPECT_EQ(outcome->stamp, file_stamp(path("a.vx")).value()) << c.name;
        } else {
            // Left as the other program left it; the answer says what is there now.
            EXPECT_EQ(fs::exists(dir_ / "a.vx") ? get("a.vx") : std::string("(none)"),
                      c.on_disk ? c.on_disk : "(none)") << c.name;
            // When the write stands back, the stamp describes what is there now: stamp_of of the
            // other program's text, or empty when there is no file.
            EXPECT_EQ(outcome->stamp, c.on_disk ? stamp_of(c.on_disk) : "") << c.name;
        }
        // No temporary file remains either way, only a.vx when it exists.
        EXPECT_EQ(entries(), fs::exists(dir_ / "a.vx") ? 1u : 0u) << c.name;
    }
}

}  // namespace
}  // namespace vexlor::studio
