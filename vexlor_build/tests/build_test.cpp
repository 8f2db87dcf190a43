// The build of an executable: which file it writes, the bytes of the embedded way, the texts of a
// refused build, the native way's seam, and that a failed or racing build never leaves a broken or
// half-written file behind.
#include "build.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "built_exe_json.h"
#include "embedded_program.h"
#include "messages/internal_error.h"
#include "pipeline/pipeline.h"
#include "runner_image.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace vexlor {
namespace {

using test::read_all;
using test::write_all;

// Every test builds inside the folder this returns, under the test framework's temporary
// directory. The tests that compare names_in with an exact set rely on the folder holding nothing
// from an earlier test.
fs::path fresh_folder() { return test::fresh_folder(fs::path(testing::TempDir()) / "vexlor-build"); }

// The names in a folder, to see that no temporary file is left.
std::set<std::string> names_in(const fs::path& folder) {
    // A std::set, so the order in which the directory lists its entries does not matter.
    // directory_iterator reads only the top level, so a nested folder shows up as one name.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// The exact bytes the embedded way must write: the runner image, then the payload and trailer
// built with pause at exit set to true, as build() asks for. Comparing a whole file with this
// checks both parts and their order.
std::string embedded_file(const std::string& source, Lang lang) {
    return std::string(runner_image()) + embed::payload_and_trailer(source, lang, true);
}

TEST(BuildOutputPath, ExtensionRules) {
    struct Case {
        const char* requested;
        const char* written;
    };
    // Traces: "a.tar.vx" has its last dot before "vx", so it becomes "a.tar.exe". In ".vx" the dot
    // is at the start of the name, so there is no extension. In "dir.vx/prog" the last dot lies
    // before the last "/". "a." has an empty extension. "a.exe " has the four-letter extension
    // "exe ". The byte \xff is not lowered and matches nothing.
    const Case cases[] = {
        {"a.exe", "a.exe"},         {"a.EXE", "a.EXE"},           {"a.Exe", "a.Exe"},
        {"a.vx", "a.exe"},          {"a.Vx", "a.exe"},            {"prog.VX", "prog.exe"},
        {"a.txt", "a.txt.exe"},     {"a", "a.exe"},               {".vx", ".vx.exe"},
        {"dir/.exe", "dir/.exe.exe"}, {"dir.vx/prog", "dir.vx/prog.exe"}, {"a.vx.txt", "a.vx.txt.exe"},
        {"a.tar.vx", "a.tar.exe"},  {"a.", "a..exe"},             {"a.\xff", "a.\xff.exe"},
        {"/tmp/x/b.vx", "/tmp/x/b.exe"}, {"a.exe ", "a.exe .exe"},
    };
    for (const Case& c : cases) EXPECT_EQ(exe_output_path(c.requested), c.written) << c.requested;
}

// fallback_note keeps everything up to the end of the last character that is not white space. A
// trailing U+3000 and trailing newlines are cut, but a leading space and a newline in the middle
// stay. An empty reason never enters the loop, so end stays 0 and the brackets hold nothing.
TEST(BuildNote, ReasonWithoutTrailingWhiteSpaceInsideTheSentence) {
    EXPECT_EQ(fallback_note("line 3: x\n\n \u3000", Lang::Ja),
              "（このプログラムはまだ直接の機械語にできないので、埋め込み方式で作りました：line 3: x）");
    EXPECT_EQ(fallback_note(" two\nlines\t", Lang::En),
              "(This program cannot be made into native machine code yet, so it was made the embedded way:  two\nlines)");
    EXPECT_EQ(fallback_note("", Lang::En),
              "(This program cannot be made into native machine code yet, so it was made the embedded way: )");
}

TEST(BuildEmbedded, TheFileIsTheRunnerImageThenThePayloadThenTheTrailer) {
    // A check that a real Windows image, starting with "MZ", is linked in rather than an empty
    // one.
    ASSERT_GT(runner_image().size(), 1000u);
    EXPECT_EQ(runner_image().substr(0, 2), "MZ");
    const fs::path folder = fresh_folder();
    struct Case {
        const char* name;
        std::string source;
        Lang lang;
    };
    const Case cases[] = {
        {"hello", "say \"hello\"\n", Lang::En},
        {"japanese", "「こんにちは」と表示\n", Lang::Ja},
        {"empty", "", Lang::Ja},
        {"warnings only", "say \"a」\nprint \"b\"\n", Lang::En},
    };
    for (const Case& c : cases) {
        // A ".vx" request must come back as ".exe", so each case also runs exe_output_path through
        // the whole build.
        const std::string out = (folder / c.name).string() + ".vx";
        // An empty NativeWay makes try_native_way return false without setting a note, so the
        // embedded way runs and note stays empty. The "warnings only" case still builds, because
        // build() stops only for Severity::Error reports.
        Result<BuiltExe, BuildError> built = build_exe_worker(BuildRequest{c.source, out, c.lang}, NativeWay());
        ASSERT_TRUE(built.ok()) << c.name << ": " << built.error().text;
        const fs::path written = (folder / c.name).string() + ".exe";
        EXPECT_EQ(built->path, written.string()) << c.name;
        EXPECT_EQ(built->method, "embedded") << c.name;
        EXPECT_EQ(built->note, std::nullopt) << c.name;
        const std::string bytes = read_all(written);
        EXPECT_EQ(bytes, embedded_file(c.source, c.lang)) << c.name;
        EXPECT_EQ(built->size, bytes.size()) << c.name;
        // size comes from stat after the write; it must agree both with the bytes read back and
        // with std::filesystem.
        EXPECT_EQ(built->size, fs::file_size(written)) << c.name;
    }
    // The empty program: the image and 24 bytes, whose trailer holds the length 4.
    const std::string empty = read_all(folder / "empty.exe");
    EXPECT_EQ(empty.size(), runner_image().size() + 24);
    EXPECT_EQ(empty.substr(empty.size() - 20, 8), std::string("\x04\0\0\0\0\0\0\0", 8));
    // The empty program still gets its file, and the exact set shows that no temporary file is
    // left beside the outputs.
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"empty.exe", "hello.exe", "japanese.exe", "warnings only.exe"}));
}

// The two missing levels are made by create_directories in make_parent_folder before the embedded
// write.
TEST(BuildEmbedded, TheFolderOfTheOutputIsMade) {
    const fs::path folder = fresh_folder();
    const fs::path out = folder / "new" / "deeper" / "prog.exe";
    Result<BuiltExe, BuildError> built = build_exe_worker(BuildRequest{"say 1\n", out.string(), Lang::Ja}, NativeWay());
    ASSERT_TRUE(built.ok()) << built.error().text;
    EXPECT_EQ(read_all(out), embedded_file("say 1\n", Lang::Ja));
}

// prog.exe.tmp is a file that already exists. The build must neither overwrite it nor delete it,
// while prog.exe itself is replaced as a whole.
TEST(BuildEmbedded, AnExistingFileIsReplacedAndAFileNamedLikeTheOldTemporaryOneIsLeftAlone) {
    const fs::path folder = fresh_folder();
    write_all(folder / "prog.exe", "an older build");
    write_all(folder / "prog.exe.tmp", "somebody's notes");
    Result<BuiltExe, BuildError> built =
        build_exe_worker(BuildRequest{"say 2\n", (folder / "prog.exe").string(), Lang::En}, NativeWay());
    ASSERT_TRUE(built.ok()) << built.error().text;
    EXPECT_EQ(read_all(folder / "prog.exe"), embedded_file("say 2\n", Lang::En));
    EXPECT_EQ(read_all(folder / "prog.exe.tmp"), "somebody's notes");
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"prog.exe", "prog.exe.tmp"}));
}

// On a file system that allows at most 255 bytes per name, the 255-byte name leaves no room for a
// suffix. So a temporary name made by lengthening the target's name could not be created here.
TEST(BuildEmbedded, NamesAsLongAsAFileNameMayBeAreWrittenThroughTheirTemporaryFile) {
    const fs::path folder = fresh_folder();
    std::string japanese;
    for (int i = 0; i < 80; ++i) japanese += "あ";
    const std::string names[] = {
        std::string(249, 'a') + ".exe",  // 253 bytes
        std::string(251, 'b') + ".exe",  // 255 bytes, the most a name may have
        japanese + ".exe",               // 80 characters, 244 bytes
        "x.exe",
    };
    std::set<std::string> made;
    for (const std::string& name : names) {
        Result<BuiltExe, BuildError> built =
            build_exe_worker(BuildRequest{"say 1\n", (folder / name).string(), Lang::En}, NativeWay());
        ASSERT_TRUE(built.ok()) << name.size() << " bytes: " << built.error().text;
        EXPECT_EQ(read_all(folder / name), embedded_file("say 1\n", Lang::En)) << name.size() << " bytes";
        made.insert(name);
        // made grows by one name each round, so each round checks every earlier output plus the
        // new one, and nothing else.
        EXPECT_EQ(names_in(folder), made);  // no temporary file left beside it
    }
}

// The NUL check in build() comes before any folder is made or file written. An OS call given the
// NUL-ended string would stop at the NUL and name the existing file "a", which must stay "kept".
TEST(BuildRefused, ANulInTheOutputPathIsRefusedAndNothingIsWritten) {
    const fs::path folder = fresh_folder();
    write_all(folder / "a", "kept");
    const std::string out = (folder / "a").string() + std::string(1, '\0') + "b.exe";
    for (Lang lang : {Lang::Ja, Lang::En}) {
        Result<BuiltExe, BuildError> built = build_exe_worker(BuildRequest{"say 1\n", out, lang}, NativeWay());
        ASSERT_FALSE(built.ok());
        EXPECT_EQ(built.error().kind, BuildError::Kind::CannotCreate);
        const std::string shown = (folder / "a").string() + "\u2400b.exe";
        // Cuts the text at its second newline, keeping the "could not create" line and the
        // bracketed reason but not the hint. The NUL shows as U+2400 there.
        EXPECT_EQ(built.error().text.substr(0, built.error().text.find('\n', built.error().text.find('\n') + 1)),
                  lang == Lang::En ? "Could not create \"" + shown +
                                         "\".\n(the name holds the character NUL (U+0000), which no file name can hold)"
                                   : "「" + shown + "」を作れませんでした。\n（名前に NUL（U+0000）の文字が入っていて、ファイルの名前にできません）");
    }
    EXPECT_EQ(read_all(folder / "a"), "kept");
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"a"}));
}

TEST(BuildRefused, ErrorsAreReportedWithTheirCountAndNothingIsWritten) {
    const fs::path folder = fresh_folder();
    const std::string source = "say x\nsay \"ok\"\nsay y\n";
    struct Case {
        Lang lang;
        const char* closing;
    };
    const Case cases[] = {
        {Lang::Ja, "プログラムに 2 個の間違いがあるので、exe を作るのをやめました。\n直してから、もう一度作ってください。"},
        {Lang::En, "Found 2 mistake(s), so the exe was not made.\nFix them and try again."},
    };
    for (const Case& c : cases) {
        // check_reports gives two reports for this source; the build turns each one with error
        // severity into part of the text.
        std::vector<Diagnostic> reports = check_reports(source, c.lang);
        ASSERT_EQ(reports.size(), 2u);
        Result<BuiltExe, BuildError> built =
            build_exe_worker(BuildRequest{source, (folder / "prog.vx").string(), c.lang}, NativeWay());
        ASSERT_FALSE(built.ok());
        EXPECT_EQ(built.error().kind, BuildError::Kind::HasErrors);
        // Each report is followed by a blank line, then the closing sentence with the count 2, as
        // has_errors assembles it.
        EXPECT_EQ(built.error().text, reports[0].rendered + "\n\n" + reports[1].rendered + "\n\n" + c.closing);
    }
    // Errors stop the build before any folder is made or file written, so the fresh folder stays
    // empty.
    EXPECT_TRUE(names_in(folder).empty());
}

TEST(BuildRefused, AFileThatCannotBeMadeNamesTheOutputAndLeavesEverythingAsItWas) {
    const fs::path folder = fresh_folder();
    write_all(folder / "plain", "a file where a folder should be");
    fs::create_directories(folder / "taken.exe" / "inside");
    struct Case {
        const char* name;
        fs::path out;
    };
    // In the first case the parent is a plain file. The first make_parent_folder call in build()
    // fails quietly, and the second, made before the embedded write, returns the reason. In the
    // second case the folder can be made but the write onto a directory fails.
    const Case cases[] = {
        {"folder cannot be made", folder / "plain" / "prog.exe"},
        {"a folder stands at the output path", folder / "taken.exe"},
    };
    for (const Case& c : cases) {
        for (Lang lang : {Lang::Ja, Lang::En}) {
            Result<BuiltExe, BuildError> built =
                build_exe_worker(BuildRequest{"say 1\n", c.out.string(), lang}, NativeWay());
            ASSERT_FALSE(built.ok()) << c.name;
            EXPECT_EQ(built.error().kind, BuildError::Kind::CannotCreate) << c.name;
            const std::string& text = built.error().text;
            const std::string head = lang == Lang::En ? "Could not create \"" + c.out.string() + "\".\n("
                                                      : "「" + c.out.string() + "」を作れませんでした。\n（";
            EXPECT_TRUE(text.starts_with(head)) << c.name << ": " << text;
            // Both failure paths are expected to put an OS error reason, marked "(os error ",
            // inside the brackets.
            EXPECT_NE(text.find("(os error "), std::string::npos) << c.name << ": " << text;
            const std::string hint = lang == Lang::En
                                         ? ")\nHint: if an exe with the same name is still running, close it. Try a "
                                           "folder you can write to (Desktop, Documents, ...)."
                                         : "）\nヒント：同じ名前の exe が動いたままなら閉じてください。書き込めるフォルダ"
                                           "（デスクトップやドキュメントなど）を選んでみてください。";
            EXPECT_TRUE(text.ends_with(hint)) << c.name << ": " << text;
        }
    }
    EXPECT_EQ(read_all(folder / "plain"), "a file where a folder should be");
    // A refused build removes nothing: the plain file keeps its text, and the directory standing
    // at the output path keeps its contents.
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"plain", "taken.exe"}));
    EXPECT_EQ(names_in(folder / "taken.exe"), (std::set<std::string>{"inside"}));
}

TEST(BuildRace, TwoBuildsOfOneTargetNeverMixTheirBytes) {
    const fs::path folder = fresh_folder();
    const std::string out = (folder / "prog.exe").string();
    const std::string sources[2] = {"say \"first\"\n", "say \"second\"\n"};
    std::vector<std::thread> builders;
    // Four threads run three rounds each, 12 builds of one path, alternating two sources by i % 2.
    // Any interleaving of two writers' bytes would make the final file match neither source.
    for (int i = 0; i < 4; ++i) {
        builders.emplace_back([&, i] {
            for (int round = 0; round < 3; ++round)
                EXPECT_TRUE(build_exe_worker(BuildRequest{sources[i % 2], out, Lang::En}, NativeWay()).ok());
        });
    }
    for (std::thread& t : builders) t.join();
    const std::string bytes = read_all(out);
    EXPECT_TRUE(bytes == embedded_file(sources[0], Lang::En) || bytes == embedded_file(sources[1], Lang::En));
    // The exact set shows that no temporary file from any of the 12 builds is left.
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"prog.exe"}));
}

TEST(BuildNativeWay, EachAnswerOfTheNativeWay) {
    const fs::path folder = fresh_folder();
    const std::string source = "say 1 + 2\n";
    const fs::path out = folder / "prog.exe";
    int calls = 0;
    // calls is captured by reference so it counts across all the NativeWays made here. The answer
    // is captured by copy, so each lambda returns its own answer.
    auto answering = [&](NativeAnswer answer) {
        return NativeWay([&calls, answer](const Program& program, std::string_view text, Lang, bool pause) {
            ++calls;
            EXPECT_FALSE(program.functions.empty());
            EXPECT_EQ(text, "say 1 + 2\n");
            EXPECT_TRUE(pause);  // a built program always waits for Enter when its console would close
            return answer;
        });
    };

    // An image: written as it is.
    Result<BuiltExe, BuildError> built =
        build_exe_worker(BuildRequest{source, out.string(), Lang::En}, answering(NativeImage{"MZ native"}));
    ASSERT_TRUE(built.ok());
    EXPECT_EQ(built->method, "native");
    EXPECT_EQ(built->note, std::nullopt);
    // 9 is the length of "MZ native", the image written unchanged.
    EXPECT_EQ(built->size, 9u);
    EXPECT_EQ(read_all(out), "MZ native");

    // Not supported: the embedded way, and the reason in the note.
    for (Lang lang : {Lang::Ja, Lang::En}) {
        built = build_exe_worker(BuildRequest{source, out.string(), lang},
                                 answering(NativeUnsupported{"1 行目：組み込み命令「引く」（CallBuiltin）\n"}));
        ASSERT_TRUE(built.ok());
        EXPECT_EQ(built->method, "embedded");
        // The trailing "\n" of the unsupported text is gone from the note because fallback_note
        // trims trailing white space.
        EXPECT_EQ(built->note, fallback_note("1 行目：組み込み命令「引く」（CallBuiltin）", lang));
        EXPECT_EQ(read_all(out), embedded_file(source, lang));
    }

    // A fault of the native code generator refuses the build; the earlier file stays.
    built = build_exe_worker(BuildRequest{source, out.string(), Lang::Ja}, answering(NativeInternal{"倍率は 1/2/4/8"}));
    ASSERT_FALSE(built.ok());
    EXPECT_EQ(built.error().kind, BuildError::Kind::Internal);
    EXPECT_EQ(built.error().text, internal_error_diagnostic(Lang::Ja, "build_exe").rendered);
    // The file left from the previous build stays; that build was the En round, the last of the
    // loop.
    EXPECT_EQ(read_all(out), embedded_file(source, Lang::En));
    // Four calls: one image, two unsupported and one internal fault.
    EXPECT_EQ(calls, 4);

    // A program with errors never reaches the native way.
    built = build_exe_worker(BuildRequest{"say x\n", out.string(), Lang::Ja}, answering(NativeImage{"MZ"}));
    EXPECT_FALSE(built.ok());
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"prog.exe"}));
}

TEST(BuildInternal, AFaultAnywhereInTheBuildIsTheInternalReport) {
    const fs::path folder = fresh_folder();
    // Any exception from the native way, not only NativeInternal, ends in the same internal report
    // through build_exe_worker's catch.
    NativeWay throwing = [](const Program&, std::string_view, Lang, bool) -> NativeAnswer {
        throw std::runtime_error("anything");
    };
    for (Lang lang : {Lang::Ja, Lang::En}) {
        Result<BuiltExe, BuildError> built =
            build_exe_worker(BuildRequest{"say 1\n", (folder / "p.exe").string(), lang}, throwing);
        ASSERT_FALSE(built.ok());
        EXPECT_EQ(built.error().kind, BuildError::Kind::Internal);
        EXPECT_EQ(built.error().text, internal_error_diagnostic(lang, "build_exe").rendered);
    }
    // The throw comes before any write; the parent folder already exists, so nothing new appears.
    EXPECT_TRUE(names_in(folder).empty());
}

TEST(BuildResult, JsonHasItsFourFieldsInOrder) {
    // ordered_json keeps insertion order, so dump lists path, size, method, note. An empty note
    // dumps as null, and the non-ASCII note is dumped as UTF-8 without escapes.
    EXPECT_EQ(built_exe_json(BuiltExe{"C:/a.exe", 12, "embedded", std::nullopt}).dump(),
              R"({"path":"C:/a.exe","size":12,"method":"embedded","note":null})");
    EXPECT_EQ(built_exe_json(BuiltExe{"a.exe", 3, "embedded", "（理由）"}).dump(),
              R"({"path":"a.exe","size":3,"method":"embedded","note":"（理由）"})");
}

}  // namespace
}  // namespace vexlor
