/*
 * Tests the file builtins through call_builtin, each test in a fresh temporary folder that serves
 * as the program's working folder. A call builds a RunContext from that folder, a host and a new
 * stop flag. It then compares the shown outcome: "nothing nothing" for success, or an error code
 * with its bracketed arguments. After that it checks what is left on disk with bytes(), put() and
 * names(). FolderHost uses the real file system but only records trash and open requests.
 * RefusingHost fails every file call with one reason, and CountingHost measures how much Append
 * reads of a file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "os/console.h"
#include "runtime/builtins_dispatch.h"
#include "vm/vm.h"
#include "vm_test_support.h"

using namespace vexlor;
using namespace vexlor::test;
namespace fs = std::filesystem;

namespace {

// The console host on the real file system, except that nothing goes to the desktop's trash or
// opens an application: those calls are recorded.
class FolderHost : public ConsoleHost {
public:
    // Console output and input go to private string streams, so nothing a test prints reaches the
    // terminal.
    FolderHost() : ConsoleHost(out_, in_) {}
    // Paths handed to delete_path, in call order; tests expect the working folder joined to the
    // name as the program wrote it, unnormalized.
    std::vector<std::string> trashed;
    std::vector<std::string> opened;

    // Records the path, then removes it for real so later checks see it gone; a removal error
    // stays in ec and success is still reported.
    HostStatus delete_path(const std::string& path) override {
        trashed.push_back(path);
        std::error_code ec;
        fs::remove_all(path, ec);
        return std::monostate{};
    }
    // Records the target and reports success without starting anything.
    HostStatus open_external(const std::string& target) override {
        opened.push_back(target);
        return std::monostate{};
    }

private:
    std::ostringstream out_;
    std::istringstream in_;
};

// A system that refuses everything a program asks of its files, for one reason, while it still says
// what is there.
class RefusingHost : public FolderHost {
public:
    // Tests expect this text verbatim as the last part of every E0305 report the refusing host
    // causes.
    static constexpr std::string_view kReason = "Permission denied (os error 13)";
    static Err<std::string> refused() { return err(std::string(kReason)); }

    // Each file operation fails with the same reason, but the existence check is inherited from
    // FolderHost. A builtin that first looks for the name therefore finds it and goes on to meet
    // the refusal, instead of stopping with E0304.
    Result<std::string, std::string> read_file(const std::string&) override { return refused(); }
    Result<FilePart, std::string> read_file_part(const std::string&, uint64_t, size_t) override { return refused(); }
    HostStatus write_file(const std::string&, std::string_view, bool) override { return refused(); }
    Result<std::vector<std::string>, std::string> list_dir(const std::string&) override { return refused(); }
    HostStatus delete_path(const std::string&) override { return refused(); }
    HostStatus make_dir(const std::string&) override { return refused(); }
    HostStatus copy_file(const std::string&, const std::string&) override { return refused(); }
    HostStatus move_file(const std::string&, const std::string&) override { return refused(); }
    HostStatus open_external(const std::string&) override { return refused(); }
};

class FileBuiltins : public ::testing::Test {
protected:
    // The process id plus a counter that rises with each test gives every test its own folder.
    // remove_all clears whatever a crashed earlier run left under the same name.
    void SetUp() override {
        static int counter = 0;
        dir_ = fs::temp_directory_path() /
               ("vexlor-files-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A fresh RunContext per call shares host_ but gets a new stop flag; lang chooses the language
    // of verbs and messages in reports.
    BuiltinOutcome call(Builtin b, std::vector<Value> args, Lang lang = Lang::En) {
        RunContext cx{dir_.string(), host_, make_stop_flag(), lang};
        return call_builtin(cx, b, args);
    }
    // shown renders the outcome as text, e.g. "nothing nothing" for a call that gives nothing
    // back, or "E0304 [name]".
    std::string run(Builtin b, std::vector<Value> args, Lang lang = Lang::En) { return shown(call(b, std::move(args), lang)); }

    // Binary reading keeps line ends and byte order marks. "(missing)" lets an expectation tell an
    // absent file from an empty one.
    std::string bytes(const std::string& name) const {
        std::ifstream f(dir_ / name, std::ios::binary);
        if (!f) return "(missing)";
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // Parent folders are made first, so names such as "box/b.txt" can be put directly.
    void put(const std::string& name, const std::string& content) const {
        fs::create_directories((dir_ / name).parent_path());
        std::ofstream(dir_ / name, std::ios::binary) << content;
    }
    // Sorted so comparisons do not depend on the order the directory lists entries in.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // The working folder of every call, and the place bytes, put and names look in.
    fs::path dir_;
    // One host for the whole test, so trashed and opened pile up across calls in order.
    FolderHost host_;
};

TEST_F(FileBuiltins, SaveAndAppendPlainTextWriteExactBytes) {
    struct Step {
        Builtin builtin;
        Value value;
        Lang lang;
        const char* file_after;
    };
    // Every step writes the same a.txt, so each file_after builds on the one before. Save writes
    // the text with no line feed, and Append adds one only when the text lacks it. Nothing is
    // saved as the run language's word for nothing, and a list as its shown form.
    const Step steps[] = {
        {Builtin::Save, text("hello"), Lang::En, "hello"},
        {Builtin::Append, text("hello"), Lang::En, "hellohello\n"},
        {Builtin::Append, text(""), Lang::En, "hellohello\n\n"},
        {Builtin::Append, text("line\n"), Lang::En, "hellohello\n\nline\n"},
        {Builtin::Save, integer(5), Lang::En, "5"},
        {Builtin::Save, Value(), Lang::En, "nothing"},
        {Builtin::Save, Value(), Lang::Ja, "なし"},
        {Builtin::Save, list({integer(1), text("a")}), Lang::En, "[1, a]"},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(run(s.builtin, {s.value, text("a.txt")}, s.lang), "nothing nothing");
        EXPECT_EQ(bytes("a.txt"), s.file_after);
    }
    EXPECT_EQ(names(), std::vector<std::string>{"a.txt"});  // nothing left beside it
}

TEST_F(FileBuiltins, SaveMakesMissingFoldersAndTrimsTheName) {
    // The spaces around the name are trimmed, and both missing folders, sub and deeper, are made
    // before writing.
    EXPECT_EQ(run(Builtin::Save, {text("x"), text("  sub/deeper/b.txt ")}), "nothing nothing");
    EXPECT_EQ(bytes("sub/deeper/b.txt"), "x");
}

TEST_F(FileBuiltins, ReadDecodesAndChoosesTheFormatByExtension) {
    // Only one byte order mark is taken off; the second stays in the text, and the CR LF line end
    // is kept as is.
    put("bom.txt", "\xEF\xBB\xBF\xEF\xBB\xBFhi\r\nthere");
    EXPECT_EQ(run(Builtin::Read, {text("bom.txt")}), "text \xEF\xBB\xBFhi\r\nthere");
    // The invalid byte before "(" becomes the three-byte replacement character, and the bytes
    // around it are kept.
    put("bad.txt", "a\xC3(b");
    EXPECT_EQ(run(Builtin::Read, {text("bad.txt")}), "text a\xEF\xBF\xBD(b");
    // The upper-case extension still selects CSV, and the mark before the header is dropped. The
    // shown results have "30" read as an integer and "007" kept as text, so its leading zeros
    // survive.
    put("people.CSV", "\xEF\xBB\xBFname,age\nAnn,30\nBob,007\n");
    Value people = call(Builtin::Read, {text("people.CSV")}).value();
    auto rows = *read_list(people);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(shown(*table_get(*read_table(rows[0]), "age")), "int 30");
    EXPECT_EQ(shown(*table_get(*read_table(rows[1]), "age")), "text 007");
    // Object keys keep the file's order (b before a), and null becomes nothing.
    put("data.json", "{\"b\": [1, 2.5], \"a\": null}");
    EXPECT_EQ(run(Builtin::Read, {text("data.json")}), "table {b: [1, 2.5], a: nothing}");
    // Only the last extension counts, so this file is read as plain text.
    put("notes.csv.txt", "a,b\n");
    EXPECT_EQ(run(Builtin::Read, {text("notes.csv.txt")}), "text a,b\n");
}

TEST_F(FileBuiltins, ReadFailures) {
    put("empty.json", "");
    EXPECT_EQ(run(Builtin::Read, {text("empty.json")}),
              "E0316 [empty.json, JSON, EOF while parsing a value at line 1 column 0]");
    put("comma.json", "[\n  1,\n  2,\n]");
    EXPECT_EQ(run(Builtin::Read, {text("comma.json")}), "E0316 [comma.json, JSON, trailing comma at line 4 column 1]");
    // The report shows the name as the program wrote it, spaces included.
    EXPECT_EQ(run(Builtin::Read, {text(" missing.txt ")}), "E0304 [ missing.txt ]");
    fs::create_directories(dir_ / "folder");
    // The folder exists but cannot be read as a file. The system's reason after the verb differs
    // between systems, so only the prefix is compared, with the verb in the run's language.
    EXPECT_EQ(run(Builtin::Read, {text("folder")}).rfind("E0305 [folder, read, ", 0), 0u);
    EXPECT_EQ(run(Builtin::Read, {text("folder")}, Lang::Ja).rfind("E0305 [folder, 読む, ", 0), 0u);
}

TEST_F(FileBuiltins, CsvSaveAndAppend) {
    // Columns are the keys in first-seen order: name and note from Ann, then age from Bob. A
    // missing field stays empty. Fields with a comma, quote or line feed are quoted, with inner
    // quotes doubled.
    Value rows = list({table({{"name", text("Ann")}, {"note", text("a,b")}}),
                       table({{"name", text("Bob")}, {"age", text("007")}, {"note", text("say \"hi\"\nbye")}})});
    EXPECT_EQ(run(Builtin::Save, {rows, text("out.csv")}), "nothing nothing");
    EXPECT_EQ(bytes("out.csv"), "name,note,age\nAnn,\"a,b\",\nBob,\"say \"\"hi\"\"\nbye\",007\n");

    // Appending to a missing file writes the header too; to a file with a header only rows, under
    // the file's own column order.
    Value more = list({table({{"age", integer(40)}, {"name", text("Cy")}})});
    EXPECT_EQ(run(Builtin::Append, {more, text("new.csv")}), "nothing nothing");
    EXPECT_EQ(bytes("new.csv"), "age,name\n40,Cy\n");
    EXPECT_EQ(run(Builtin::Append, {more, text("out.csv")}), "nothing nothing");
    EXPECT_EQ(bytes("out.csv"), "name,note,age\nAnn,\"a,b\",\nBob,\"say \"\"hi\"\"\nbye\",007\nCy,,40\n");

    // A file with nothing in it counts as having no header, so the header is written, taken from
    // the row's own key order.
    put("empty.csv", "");
    EXPECT_EQ(run(Builtin::Append, {more, text("empty.csv")}), "nothing nothing");
    EXPECT_EQ(bytes("empty.csv"), "age,name\n40,Cy\n");

    // A last line without its line feed is ended before the new rows.
    put("open.csv", "name,age\nAnn,30");
    EXPECT_EQ(run(Builtin::Append, {more, text("open.csv")}), "nothing nothing");
    EXPECT_EQ(bytes("open.csv"), "name,age\nAnn,30\nCy,40\n");

    // Read back: the appended row sits under its own names.
    Value back = call(Builtin::Read, {text("open.csv")}).value();
    EXPECT_EQ(value_to_text(back, Lang::En), "[{name: Ann, age: 30}, {name: Cy, age: 40}]");
}

// Counts what Append reads of a file: every byte that reaches the program from the host.
class CountingHost : public FolderHost {
public:
    // Calls of read_file; Append should make none when parts can be read.
    size_t whole_reads = 0;
    size_t part_reads = 0;
    size_t bytes_read = 0;
    bool pieces = true;  // false: the interface's own read_file_part, which reads the whole file

    // Counts every successful whole read and the bytes it returned.
    Result<std::string, std::string> read_file(const std::string& path) override {
        ++whole_reads;
        auto r = FolderHost::read_file(path);
        if (r.ok()) bytes_read += r.value().size();
        return r;
    }
    Result<FilePart, std::string> read_file_part(const std::string& path, uint64_t offset, size_t length) override {
        // With pieces false, the base Host's read_file_part serves the call, and nothing is
        // counted, since only the written result is checked then.
        auto r = pieces ? FolderHost::read_file_part(path, offset, length) : Host::read_file_part(path, offset, length);
        if (r.ok() && pieces) {
            ++part_reads;
            bytes_read += r.value().bytes.size();
            // the last byte, unless the piece ends there
            if (r.value().size > 0 && offset + r.value().bytes.size() < r.value().size) ++bytes_read;
        }
        return r;
    }
};

// About 50,000 short rows make the file hundreds of kilobytes long. A whole read would therefore
// break the 4,097-byte bound the long.csv case allows.
TEST_F(FileBuiltins, AppendingRowsReadsOnlyTheHeaderAndTheLastByte) {
    std::string rows = "id,note\n";
    for (int i = 0; i < 50'000; ++i) rows += std::to_string(i) + ",some text\n";
    // A header longer than the first piece read, with a quoted line break in it.
    std::string wide = "\xEF\xBB\xBF\"first\nname\"," + std::string(100'000, 'w') + ",last\n1,2,3";
    struct Case {
        const char* name;
        std::string content;
        std::string appended;  // what the file gains
        size_t most_read;      // of the file's bytes
        size_t readings;       // of parts of it
    };
    // The wide header has three columns, none of them id or note. The appended text first ends the
    // open line, leaves three empty fields, and then puts the row's values. blank.csv counts as
    // headerless, so the header is written. In header.csv the values follow the file's order, note
    // before id, after the missing line feed is added.
    const Case cases[] = {
        {"long.csv", rows, "50000,new\n", 4'096 + 1, 1},  // one piece of the start, the last byte
        {"wide.csv", wide, "\n,,,50000,new\n", wide.size() + 6, 6},  // the last byte with each piece
        {"blank.csv", "\n\n", "id,note\n50000,new\n", 2, 1},
        {"header.csv", "note,id", "\nnew,50000\n", 7, 1},
    };
    Value row = list({table({{"id", integer(50'000)}, {"note", text("new")}})});
    // The second pass reads through whole-file fallbacks; its result must be identical, but the
    // counters are not checked.
    for (bool pieces : {true, false}) {
        for (const Case& c : cases) {
            // A new host per case starts the counts at zero, and put restores the file's content
            // for the second pass.
            CountingHost host;
            host.pieces = pieces;
            put(c.name, c.content);
            RunContext cx{dir_.string(), host, make_stop_flag(), Lang::En};
            Value args[] = {row, text(c.name)};
            EXPECT_EQ(shown(call_builtin(cx, Builtin::Append, args)), "nothing nothing") << c.name;
            EXPECT_EQ(bytes(c.name), c.content + c.appended) << c.name << (pieces ? "" : " (whole file)");
            if (pieces) {
                EXPECT_EQ(host.whole_reads, 0u) << c.name;
                EXPECT_LE(host.bytes_read, c.most_read) << c.name;
                EXPECT_EQ(host.part_reads, c.readings) << c.name;
            }
        }
    }
}

TEST_F(FileBuiltins, JsonSaveReadBackAndAppend) {
    const double nan = std::nan("");
    Value doc = table({{"n", num(0.3)}, {"big", num(1e16)}, {"bad", num(nan)}, {"list", list({integer(1), Value()})}});
    // Saved JSON is indented by two spaces, numbers take their shortest forms 0.3 and 1e16, and
    // NaN is written as the string "NaN".
    EXPECT_EQ(run(Builtin::Save, {doc, text("d.json")}), "nothing nothing");
    const std::string expected = "{\n  \"n\": 0.3,\n  \"big\": 1e16,\n  \"bad\": \"NaN\",\n  \"list\": [\n    1,\n    null\n  ]\n}";
    EXPECT_EQ(bytes("d.json"), expected);
    EXPECT_EQ(run(Builtin::Read, {text("d.json")}), "table {n: 0.3, big: 1e16, bad: NaN, list: [1, nothing]}");
    // Append to a JSON file adds the value's JSON and a line feed after the existing document
    // rather than merging into it.
    EXPECT_EQ(run(Builtin::Append, {integer(1), text("d.json")}), "nothing nothing");
    EXPECT_EQ(bytes("d.json"), expected + "1\n");
}

TEST_F(FileBuiltins, JsonOfAValueInsideItselfIsAnErrorAndWritesNothing) {
    Value self = list({integer(1)});
    // The list now holds itself. Save must detect this, report it with a hint, and leave no file
    // at all.
    write_list(self)->push_back(self);
    EXPECT_EQ(run(Builtin::Save, {self, text("loop.json")}),
              "E0305 [loop.json, save, a list or table holds itself, so it cannot be written as JSON] hint: "
              "Check that no list or table has been put inside itself.");
    EXPECT_EQ(bytes("loop.json"), "(missing)");
    write_list(self)->clear();
}

TEST_F(FileBuiltins, SaveReplacesAFileWholeAndKeepsItsMode) {
    put("keep.txt", "old contents");
    ::chmod((dir_ / "keep.txt").c_str(), 0640);
    EXPECT_EQ(run(Builtin::Save, {text("new"), text("keep.txt")}), "nothing nothing");
    EXPECT_EQ(bytes("keep.txt"), "new");
    struct stat st;
    ASSERT_EQ(::stat((dir_ / "keep.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(names(), std::vector<std::string>{"keep.txt"});

    // Through a link the file it names changes, and the link stays a link.
    put("target.txt", "t");
    fs::create_symlink(dir_ / "target.txt", dir_ / "link.txt");
    EXPECT_EQ(run(Builtin::Save, {text("via link"), text("link.txt")}), "nothing nothing");
    EXPECT_EQ(bytes("target.txt"), "via link");
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));

    // A folder in the way fails and stays as it was.
    fs::create_directories(dir_ / "taken.txt" / "inner");
    // The folder is neither replaced nor emptied; Save fails and its contents remain.
    EXPECT_EQ(run(Builtin::Save, {text("x"), text("taken.txt")}).rfind("E0305 [taken.txt, save, ", 0), 0u);
    EXPECT_TRUE(fs::is_directory(dir_ / "taken.txt" / "inner"));
    EXPECT_EQ(names(), (std::vector<std::string>{"keep.txt", "link.txt", "taken.txt", "target.txt"}));
}

TEST_F(FileBuiltins, FoldersAndExistence) {
    // Listing a missing folder is E0304. Making a folder twice is no error, and the missing parent
    // box is made too.
    EXPECT_EQ(run(Builtin::ListFiles, {text("nowhere")}), "E0304 [nowhere]");
    EXPECT_EQ(run(Builtin::MakeFolder, {text("box/inner")}), "nothing nothing");
    EXPECT_EQ(run(Builtin::MakeFolder, {text("box/inner")}), "nothing nothing");
    put("box/b.txt", "");
    put("box/a.txt", "");
    // Entries are sorted and include folders; a file is not a folder to list, and a folder cannot
    // be made over it.
    EXPECT_EQ(run(Builtin::ListFiles, {text("box")}), "list [a.txt, b.txt, inner]");
    EXPECT_EQ(run(Builtin::ListFiles, {text("box/a.txt")}).rfind("E0305 [box/a.txt, list, ", 0), 0u);
    EXPECT_EQ(run(Builtin::ListFiles, {text("box/a.txt")}, Lang::Ja).rfind("E0305 [box/a.txt, 見る, ", 0), 0u);
    EXPECT_EQ(run(Builtin::MakeFolder, {text("box/a.txt")}).rfind("E0305 [box/a.txt, make, ", 0), 0u);
    EXPECT_EQ(run(Builtin::Exists, {text("box")}), "bool yes");
    // Exists trims the name as the other builtins do.
    EXPECT_EQ(run(Builtin::Exists, {text(" box/a.txt ")}), "bool yes");
    EXPECT_EQ(run(Builtin::Exists, {text("box/zzz")}), "bool no");
}

TEST_F(FileBuiltins, MoveAndCopy) {
    put("a.txt", "A");
    fs::create_directories(dir_ / "backup");
    // Copying into an existing folder puts the file there under its own name; copying onto an
    // existing file replaces its content.
    EXPECT_EQ(run(Builtin::Copy, {text("a.txt"), text("backup")}), "nothing nothing");
    EXPECT_EQ(bytes("backup/a.txt"), "A");
    EXPECT_EQ(bytes("a.txt"), "A");
    put("b.txt", "old B");
    EXPECT_EQ(run(Builtin::Copy, {text("a.txt"), text("b.txt")}), "nothing nothing");
    EXPECT_EQ(bytes("b.txt"), "A");
    fs::create_directories(dir_ / "moved");
    // A target ending in a slash names the folder to move into; a plain new name renames.
    EXPECT_EQ(run(Builtin::Move, {text("b.txt"), text("moved/")}), "nothing nothing");
    EXPECT_EQ(bytes("moved/b.txt"), "A");
    EXPECT_EQ(bytes("b.txt"), "(missing)");
    EXPECT_EQ(run(Builtin::Move, {text("a.txt"), text("renamed.txt")}), "nothing nothing");
    EXPECT_EQ(bytes("renamed.txt"), "A");
    // A missing source is E0304 with the name as written, spaces included, before any copy or move
    // is tried.
    EXPECT_EQ(run(Builtin::Move, {text("gone.txt"), text("x.txt")}), "E0304 [gone.txt]");
    EXPECT_EQ(run(Builtin::Copy, {text(" gone.txt"), text("x.txt")}), "E0304 [ gone.txt]");
}

TEST_F(FileBuiltins, DeleteAndOpen) {
    // A missing file is reported before the host is asked, so nothing reaches delete_path.
    EXPECT_EQ(run(Builtin::Delete, {text("missing.txt")}), "E0304 [missing.txt]");
    EXPECT_TRUE(host_.trashed.empty());
    put("d.txt", "");
    EXPECT_EQ(run(Builtin::Delete, {text("d.txt")}), "nothing nothing");
    EXPECT_EQ(host_.trashed, std::vector<std::string>{(dir_ / "d.txt").string()});

    // A web address goes to the host unchanged, spaces and all, while a file name is joined to the
    // working folder.
    EXPECT_EQ(run(Builtin::Open, {text(" https://example.com/a b ")}), "nothing nothing");
    EXPECT_EQ(run(Builtin::Open, {text("report.pdf")}), "nothing nothing");
    EXPECT_EQ(host_.opened, (std::vector<std::string>{" https://example.com/a b ", (dir_ / "report.pdf").string()}));
}

TEST_F(FileBuiltins, TheProgramsFolderAndTheFoldersAboveItAreNeverTakenAway) {
    put("keep.txt", "keep");
    put("sub/inner.txt", "inner");
    const std::string own = dir_.string();
    const std::string parent = dir_.parent_path().string();
    struct Case {
        Builtin builtin;
        std::vector<Value> args;
        Lang lang;
        std::string expected;
    };
    const std::string here = "it is the folder the program works in";
    const std::string up = "it is a folder that holds the folder the program works in";
    // Names that are empty or blank after trimming are refused. So are names that lead to the
    // working folder itself, whether written as ".", through "..", or as an absolute path. Names
    // that lead to any folder above it, up to "/", are refused as well. Each refusal comes before
    // the host is asked, which keeps trashed empty.
    const Case cases[] = {
        {Builtin::Delete, {text("")}, Lang::En, "E0305 [, move to the trash, the name is empty]"},
        {Builtin::Delete, {text(" \xE3\x80\x80")}, Lang::En, "E0305 [ \xE3\x80\x80, move to the trash, the name is empty]"},
        {Builtin::Delete, {text("")}, Lang::Ja, "E0305 [, ごみ箱に入れる, 名前が空です]"},
        {Builtin::Delete, {text(".")}, Lang::En, "E0305 [., move to the trash, " + here + "]"},
        {Builtin::Delete, {text("sub/..")}, Lang::En, "E0305 [sub/.., move to the trash, " + here + "]"},
        {Builtin::Delete, {text(own)}, Lang::En, "E0305 [" + own + ", move to the trash, " + here + "]"},
        {Builtin::Delete, {text("..")}, Lang::En, "E0305 [.., move to the trash, " + up + "]"},
        {Builtin::Delete, {text("..")}, Lang::Ja,
         "E0305 [.., ごみ箱に入れる, プログラムが使っているフォルダーを中に含むフォルダーです]"},
        {Builtin::Delete, {text(parent)}, Lang::En, "E0305 [" + parent + ", move to the trash, " + up + "]"},
        {Builtin::Delete, {text("/")}, Lang::En, "E0305 [/, move to the trash, " + up + "]"},
        {Builtin::Move, {text(""), text("elsewhere")}, Lang::En, "E0305 [, move, the name is empty]"},
        {Builtin::Move, {text("."), text("elsewhere")}, Lang::Ja, "E0305 [., 移す, プログラムが使っているフォルダーそのものです]"},
        {Builtin::Move, {text("../"), text("elsewhere")}, Lang::En, "E0305 [../, move, " + up + "]"},
        {Builtin::Copy, {text(" "), text("elsewhere")}, Lang::En, "E0305 [ , copy, the name is empty]"},
        {Builtin::Copy, {text("./sub/.."), text("elsewhere")}, Lang::En, "E0305 [./sub/.., copy, " + here + "]"},
        {Builtin::Copy, {text(".."), text("elsewhere")}, Lang::En, "E0305 [.., copy, " + up + "]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.builtin, c.args, c.lang), c.expected) << builtin_debug_name(c.builtin);
        EXPECT_TRUE(host_.trashed.empty());
    }
    EXPECT_EQ(bytes("keep.txt"), "keep");
    EXPECT_EQ(bytes("sub/inner.txt"), "inner");
    EXPECT_EQ(names(), (std::vector<std::string>{"keep.txt", "sub"}));

    // A folder inside it, and a file named with dots, are still the program's to take away.
    EXPECT_EQ(run(Builtin::Copy, {text("keep.txt"), text("..keep")}), "nothing nothing");
    EXPECT_EQ(run(Builtin::Move, {text("..keep"), text("sub")}), "nothing nothing");
    EXPECT_EQ(bytes("sub/..keep"), "keep");
    EXPECT_EQ(run(Builtin::Delete, {text("sub/../sub")}), "nothing nothing");
    EXPECT_EQ(host_.trashed, std::vector<std::string>{(dir_ / "sub/../sub").string()});
    EXPECT_EQ(names(), std::vector<std::string>{"keep.txt"});
}

TEST_F(FileBuiltins, ASystemThatRefusesIsReportedByEveryFileBuiltin) {
    // Whatever the system refuses ends the program with the builtin's own report and the system's
    // reason; nothing goes on as if it had been done.
    put("a.txt", "keep");
    put("box/b.txt", "b");
    // One refusing host serves every case; it keeps no state between calls.
    RefusingHost refusing;
    struct Case {
        Builtin builtin;
        std::vector<Value> args;
        Lang lang;
        std::string name_and_verb;
    };
    // Save and Append are each tried on a .txt and a .csv name because the CSV forms take their
    // own path to the host. The verb is reported in the run's language.
    const Case cases[] = {
        {Builtin::Save, {text("x"), text("a.txt")}, Lang::En, "a.txt, save"},
        {Builtin::Save, {text("x"), text("a.csv")}, Lang::En, "a.csv, save"},
        {Builtin::Append, {text("x"), text("a.txt")}, Lang::En, "a.txt, append to"},
        {Builtin::Append, {text("x"), text("a.csv")}, Lang::Ja, "a.csv, 書き足す"},
        {Builtin::Read, {text("a.txt")}, Lang::En, "a.txt, read"},
        {Builtin::ListFiles, {text("box")}, Lang::En, "box, list"},
        {Builtin::Delete, {text("a.txt")}, Lang::En, "a.txt, move to the trash"},
        {Builtin::Delete, {text("box")}, Lang::Ja, "box, ごみ箱に入れる"},
        {Builtin::MakeFolder, {text("new")}, Lang::En, "new, make"},
        {Builtin::Move, {text("a.txt"), text("c.txt")}, Lang::En, "a.txt, move"},
        {Builtin::Move, {text("a.txt"), text("box")}, Lang::Ja, "a.txt, 移す"},
        {Builtin::Copy, {text("a.txt"), text("c.txt")}, Lang::En, "a.txt, copy"},
        {Builtin::Copy, {text("a.txt"), text("box")}, Lang::Ja, "a.txt, コピーする"},
        {Builtin::Open, {text("a.txt")}, Lang::En, "a.txt, open"},
        {Builtin::Open, {text("https://example.com/")}, Lang::En, "https://example.com/, open"},
    };
    for (const Case& c : cases) {
        std::vector<Value> args = c.args;
        RunContext cx{dir_.string(), refusing, make_stop_flag(), c.lang};
        EXPECT_EQ(shown(call_builtin(cx, c.builtin, args)),
                  "E0305 [" + c.name_and_verb + ", " + std::string(RefusingHost::kReason) + "]")
            << builtin_debug_name(c.builtin);
    }
    // Every refusal left the disk as it was.
    EXPECT_EQ(bytes("a.txt"), "keep");
    EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "box"}));
}

TEST_F(FileBuiltins, ANameWithAZeroCharacterReachesNoOtherFile) {
    put("a.txt", "keep");
    // The length 11 keeps the zero byte inside the name. Cut at the zero, as a C string would be,
    // the name would be "a.txt", the existing file.
    const std::string name("a.txt\0.csv", 11);
    struct Case {
        Builtin builtin;
        std::vector<Value> args;
        const char* expected_prefix;
    };
    // Each builtin must fail or answer no rather than act on a.txt. Reads report E0304 and writes
    // E0305.
    const Case cases[] = {
        {Builtin::Save, {text("x"), text(name)}, "E0305 ["},
        {Builtin::Append, {text("x"), text(name)}, "E0305 ["},
        {Builtin::Read, {text(name)}, "E0304 ["},
        {Builtin::Exists, {text(name)}, "bool no"},
        {Builtin::ListFiles, {text(name)}, "E0304 ["},
        {Builtin::Delete, {text(name)}, "E0304 ["},
        {Builtin::MakeFolder, {text(name)}, "E0305 ["},
        {Builtin::Copy, {text(name), text("b.txt")}, "E0304 ["},
        {Builtin::Copy, {text("a.txt"), text(name)}, "E0305 ["},
        {Builtin::Move, {text("a.txt"), text(name)}, "E0305 ["},
        {Builtin::Open, {text(name)}, "E0305 ["},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.builtin, c.args).rfind(c.expected_prefix, 0), 0u) << builtin_debug_name(c.builtin);
    // a.txt keeps its content, no file was added, and neither the trash nor open was reached.
    EXPECT_EQ(bytes("a.txt"), "keep");
    EXPECT_EQ(names(), std::vector<std::string>{"a.txt"});
    EXPECT_TRUE(host_.trashed.empty());
    EXPECT_TRUE(host_.opened.empty());
}

}  // namespace
