// The build driver: linking the runtime library, what write_built_exe does to the output file in every
// outcome, and the two failure channels.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "internal_failure.h"
#include "prescan.h"
#include "native_test_util.h"

using namespace vexlor;
using namespace vexlor::native;
namespace fs = std::filesystem;

namespace {

// Every builtin is made natively, so an unsupported program is one the compiler never writes: the
// program compiled, with each display turned into a call of Subtract (a builtin that compiles to other
// instructions and is never called).
Program displays_as_subtract(const std::string& source, Lang lang) {
    Program program = testing_util::compile_ok(source, lang);
    for (Instr& instr : program.functions[0].code)
        if (auto* call = std::get_if<bc::CallBuiltin>(&instr); call && call->builtin == Builtin::Say)
            call->builtin = Builtin::Subtract;
    return program;
}

fs::path fresh_folder(const std::string& name) {
    fs::path dir = fs::path(testing::TempDir()) / ("build_test_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Link, LibraryIndicesAreShifted) {
    Program user;
    user.functions.resize(2);
    user.functions[0].name = "main";
    user.functions[1].name = "nat_mine";  // a user command named like an intrinsic stays the user's
    user.constants = {int64_t{1}, std::string("a")};
    user.globals = {"x"};

    Program library;
    library.functions.resize(3);
    library.functions[0].name = "main";
    library.functions[1].name = "rt_one";
    library.functions[1].code = {bc::LoadConst{0, 1}, bc::GetProp{0, 1, 2}, bc::SetProp{0, 0, 1}, bc::LoadGlobal{0, 0},
                                 bc::StoreGlobal{1, 0}, bc::Call{0, 2, 0, 0}, bc::Return{}};
    library.functions[2].name = "rt_two";
    library.constants = {int64_t{7}, std::string("b"), std::string("c")};
    library.globals = {"g", "h"};

    const Program linked = link_program(user, &library);
    ASSERT_EQ(linked.functions.size(), 4u);
    EXPECT_EQ(linked.functions[1].name, "nat_mine");
    EXPECT_EQ(linked.functions[2].name, "rt_one");
    EXPECT_EQ(linked.functions[3].name, "rt_two");
    const std::vector<Instr>& code = linked.functions[2].code;
    EXPECT_EQ(code[0], Instr(bc::LoadConst{0, 3}));
    EXPECT_EQ(code[1], Instr(bc::GetProp{0, 1, 4}));
    EXPECT_EQ(code[2], Instr(bc::SetProp{0, 2, 1}));
    EXPECT_EQ(code[3], Instr(bc::LoadGlobal{0, 1}));
    EXPECT_EQ(code[4], Instr(bc::StoreGlobal{2, 0}));
    EXPECT_EQ(code[5], Instr(bc::Call{0, 3, 0, 0}));  // the library's function 2 is the linked function 3
    EXPECT_EQ(linked.constants.size(), 5u);
    EXPECT_EQ(linked.globals, (std::vector<std::string>{"x", "（ランタイム）g", "（ランタイム）h"}));
    EXPECT_EQ(link_program(user, nullptr), user);
}

TEST(WriteBuiltExe, NativeProgramReplacesTheTargetAndLeavesNothingElse) {
    const fs::path dir = fresh_folder("native");
    const fs::path target = dir / "prog.exe";
    testing_util::write_bytes(target.string(), "old");
    const std::string source = "say 1 + 2\n";
    Result<std::monostate, std::string> r =
        write_built_exe(testing_util::compile_ok(source), target, source, Lang::En, true);
    ASSERT_TRUE(r.ok()) << r.error();
    const std::vector<uint8_t> bytes = testing_util::read_bytes(target.string());
    ASSERT_GT(bytes.size(), 0x400u);
    EXPECT_EQ(bytes[0], 'M');
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"prog.exe"}));
}

TEST(WriteBuiltExe, UnsupportedProgramGivesTheNoteTextAndTouchesNothing) {
    const fs::path dir = fresh_folder("unsupported");
    const fs::path target = dir / "prog.exe";
    testing_util::write_bytes(target.string(), "old");
    const std::string source = "x = 1\nsay 2\nsay 3\n";
    auto unsupported = [&](Lang lang) { return displays_as_subtract(source, lang); };
    for (Lang lang : {Lang::Ja, Lang::En}) {
        Result<std::monostate, std::string> r = write_built_exe(unsupported(lang), target, source, lang, true);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), lang == Lang::Ja
                                 ? "2 行目：組み込み命令「引く」（CallBuiltin）― この命令はまだ exe にできません。（ほか 1 個）"
                                 : "line 2: the builtin \"subtract\" (CallBuiltin) - this cannot be made into an exe yet. (and 1 more)");
        NativeBuildOutcome o = native_build(unsupported(lang), target, source, lang, true);
        EXPECT_EQ(o.way, NativeBuildOutcome::Way::Fallback);
        EXPECT_EQ(o.text, r.error());
    }
    EXPECT_EQ(testing_util::read_bytes(target.string()), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"prog.exe"}));
}

TEST(WriteBuiltExe, WriteFailureLeavesTheExistingTargetAndNoTemporaryFile) {
    // The target is a folder: the rename over it fails after the temporary file was written.
    const fs::path dir = fresh_folder("blocked");
    const fs::path target = dir / "prog.exe";
    fs::create_directory(target);
    testing_util::write_bytes((target / "keep.txt").string(), "mine");
    const std::string source = "say 1\n";
    Result<std::monostate, std::string> r = write_built_exe(testing_util::compile_ok(source), target, source, Lang::En, true);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind("実行ファイルを書けませんでした：", 0), 0u) << r.error();
    EXPECT_NE(r.error().find("(os error "), std::string::npos) << r.error();
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"prog.exe"}));
    EXPECT_EQ(testing_util::read_bytes((target / "keep.txt").string()), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));

    // A missing folder: nothing can be created.
    const fs::path nowhere = dir / "missing" / "prog.exe";
    r = write_built_exe(testing_util::compile_ok(source), nowhere, source, Lang::Ja, true);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind("実行ファイルを書けませんでした：", 0), 0u);
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// Runs f as a user the folder's rights apply to: this process when it is an ordinary user; when it is
// the superuser (who writes into any folder), a child process that has become the user "nobody" first.
// What f says comes back as a text.
std::string as_ordinary_user(const std::function<std::string()>& f) {
    if (geteuid() != 0) return f();
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        constexpr uid_t kNobody = 65534;
        const std::string said =
            setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0 ? f() : "could not become nobody";
        const ssize_t written = write(pipe_ends[1], said.data(), said.size());
        _exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
    }
    close(pipe_ends[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? said : "the child failed: " + said;
}

TEST(WriteBuiltExe, AReadOnlyFolderKeepsTheOldFile) {
    // The old file itself may be written by anyone: only the folder stops a new file, so the build must
    // not fall back to writing over the old one in place.
    const fs::path dir = fresh_folder("readonly");
    const fs::path target = dir / "prog.exe";
    testing_util::write_bytes(target.string(), "old");
    chmod(target.c_str(), 0666);
    chmod(dir.c_str(), 0555);
    const std::string source = "say 1\n";
    const Program program = testing_util::compile_ok(source);
    const std::string said = as_ordinary_user([&] {
        Result<std::monostate, std::string> r = write_built_exe(program, target, source, Lang::En, true);
        return r.ok() ? std::string("written") : r.error();
    });
    chmod(dir.c_str(), 0755);
    EXPECT_EQ(said.rfind("実行ファイルを書けませんでした：", 0), 0u) << said;
    EXPECT_NE(said.find("(os error 13)"), std::string::npos) << said;
    EXPECT_EQ(testing_util::read_bytes(target.string()), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"prog.exe"}));
}

TEST(WriteBuiltExe, AProgramTheCompilerGotWrongRejectsTheBuild) {
    // A register outside the frame: lowered, it would write over the caller's frame.
    Program broken;
    FunctionProto main;
    main.name = "main";
    main.register_count = 1;
    main.code = {bc::Move{50, 0}, bc::Return{}};
    main.spans.assign(2, Span{1, 1, 2});
    broken.functions.push_back(main);
    const fs::path dir = fresh_folder("rejected");
    const fs::path target = dir / "prog.exe";
    testing_util::write_bytes(target.string(), "old");
    EXPECT_THROW(write_built_exe(broken, target, "", Lang::En, true), InternalFailure);
    NativeBuildOutcome o = native_build(broken, target, "", Lang::En, true);
    EXPECT_EQ(o.way, NativeBuildOutcome::Way::Rejected);
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"prog.exe"}));
    EXPECT_EQ(testing_util::read_bytes(target.string()), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

TEST(BuildImage, EmptyProgramIsCompleteAndTheSameEveryTime) {
    const Program empty = testing_util::compile_ok("");
    Result<std::vector<uint8_t>, NativeError> one = build_native_image(empty, NativeOptions{std::nullopt, Lang::Ja, true});
    Result<std::vector<uint8_t>, NativeError> two = build_native_image(empty, NativeOptions{std::nullopt, Lang::Ja, true});
    ASSERT_TRUE(one.ok());
    ASSERT_TRUE(two.ok());
    EXPECT_EQ(one.value(), two.value());
    Result<std::vector<uint8_t>, NativeError> english = build_native_image(empty, NativeOptions{std::nullopt, Lang::En, true});
    ASSERT_TRUE(english.ok());
    EXPECT_NE(one.value(), english.value());  // the language changes the texts emitted
}

// A program whose top level gives each builtin of the list its count of values (each nothing).
Program calling(const std::vector<std::pair<Builtin, uint32_t>>& calls) {
    Program p;
    FunctionProto main;
    main.name = "main";
    for (const auto& [builtin, count] : calls) {
        main.register_count = std::max(main.register_count, count + 1);
        for (uint32_t r = 1; r <= count; ++r) main.code.push_back(bc::LoadNone{r});
        main.code.push_back(bc::CallBuiltin{0, builtin, 1, count});
    }
    main.code.push_back(bc::Return{});
    main.spans.assign(main.code.size(), Span{1, 1, 2});
    p.functions.push_back(std::move(main));
    return p;
}

TEST(BuildImage, EveryCountOfValuesTheBuiltinTableTakesIsMadeNatively) {
    // A call passes its values in the order of the builtin's parameters and may leave off those after
    // the last required one: the counts from there up to all of them (and one more for the one that
    // takes the rest) are programs the checker lets through, and every one of them is made natively
    // (all in one program). Fewer values than that is a program the checker refuses, which the native
    // way refuses as well. The four builtins the parser writes as arithmetic are never called, and
    // never made.
    std::vector<std::pair<Builtin, uint32_t>> taken;
    for (const BuiltinDef& row : BUILTINS) {
        const bool written_as_arithmetic = row.id == Builtin::Add || row.id == Builtin::Increase ||
                                           row.id == Builtin::Decrease || row.id == Builtin::Subtract;
        const bool takes_the_rest = row.params.size() > 0 && row.params[row.params.size() - 1].rest;
        const uint32_t most = static_cast<uint32_t>(row.params.size()) + (takes_the_rest ? 1 : 0);
        for (uint32_t count = 0; count <= most; ++count) {
            bool given = true;  // every required parameter gets a value
            for (uint32_t i = count; i < row.params.size(); ++i) given = given && !row.params[i].required;
            if (given && !written_as_arithmetic) {
                taken.emplace_back(row.id, count);
                continue;
            }
            const std::string what = std::string(builtin_debug_name(row.id)) + " with " + std::to_string(count);
            EXPECT_FALSE(prescan(calling({{row.id, count}})).empty()) << what;
        }
    }
    for (const UnsupportedInstr& f : prescan(calling(taken))) ADD_FAILURE() << f.description_en;
    Result<std::vector<uint8_t>, NativeError> image =
        build_native_image(calling(taken), NativeOptions{std::nullopt, Lang::En, false});
    EXPECT_TRUE(image.ok()) << (image.ok() ? "" : native_error_text(image.error(), Lang::En));
}

TEST(BuildImage, ProgramsThatGiveABuiltinTheFewestValuesAreMadeNatively) {
    struct FewestCase {
        const char* source;
        Lang lang;
    };
    const FewestCase cases[] = {
        {"name = ask\nsay name\n", Lang::En},
        {"名前 = 聞く\n名前 を表示\n", Lang::Ja},
        {"個数 = 数で聞く\n個数 を表示\n", Lang::Ja},
        {"say split \"a b\"\nsay join [1, 2]\n", Lang::En},
        {"言葉 = 「a b」を 分ける\n言葉 を表示\n", Lang::Ja},
        {"say\nclear\nsay today, now\n", Lang::En},
        {"p = fetch \"http://localhost:1/x\"\n", Lang::En},
    };
    for (const FewestCase& c : cases) {
        Result<std::vector<uint8_t>, NativeError> image =
            build_native_image(testing_util::compile_ok(c.source, c.lang), NativeOptions{c.source, c.lang, false});
        EXPECT_TRUE(image.ok()) << c.source << (image.ok() ? "" : native_error_text(image.error(), Lang::En));
    }
}

// A line that reads one name n times, in the shape and language of the case.
struct ReadsCase {
    const char* shape;
    Lang lang;
    const char* first;      // the line's start
    const char* read;       // each read
    const char* separator;  // between reads
    const char* last;       // the line's end, and the lines after it
};

std::string line_of_reads(const ReadsCase& c, size_t n) {
    std::string source = c.lang == Lang::En ? "x = 5\n" : "点 = 5\n";
    source += c.first;
    for (size_t i = 0; i < n; ++i) source += (i ? std::string(c.separator) : "") + c.read;
    return source + c.last;
}

TEST(BuildImage, EachReadOfANameCostsTheSameBytesHoweverManyCameBeforeIt) {
    // Every read of a name can fail (a name not made yet), so each stores where it stands for the
    // report: its line, quoted once for all of them, and its own caret columns. Were the quoted line
    // stored per read, each read would cost as much as its line and the image would grow with the
    // square of the reads. The sizes stay under the few thousand registers where the analysis of what
    // the registers hold gives up on a function, which makes every read of it dearer at once.
    const ReadsCase cases[] = {
        {"sum", Lang::En, "y = ", "x", " + ", "\nsay y\n"},
        {"list", Lang::En, "y = [", "x", ", ", "]\nsay length of y\n"},
        {"text", Lang::En, "y = \"", "{x}", "", "\"\nsay length of y\n"},
        {"sum", Lang::Ja, "合計 = ", "点", " + ", "\n合計 を表示\n"},
        {"text", Lang::Ja, "文 = 「", "{点}", "", "」\n文 の 長さ を表示\n"},
    };
    constexpr size_t kReads = 200;
    // At most this many bytes per read (with the addition, for a sum): its code and its place.
    constexpr double kMostPerRead = 512;
    // The image's sections are padded to 512 bytes each: a few KiB either way are that.
    constexpr double kPadding = 4096;
    for (const ReadsCase& c : cases) {
        const std::string what = std::string(c.shape) + (c.lang == Lang::En ? " (en)" : " (ja)");
        double bytes[3] = {};
        for (size_t k = 0; k < 3; ++k) {
            const std::string source = line_of_reads(c, kReads << k);
            Result<std::vector<uint8_t>, NativeError> image =
                build_native_image(testing_util::compile_ok(source, c.lang), NativeOptions{source, c.lang, true});
            ASSERT_TRUE(image.ok()) << what << ": " << native_error_text(image.error(), Lang::En);
            bytes[k] = static_cast<double>(image.value().size());
        }
        const double first = bytes[1] - bytes[0];  // kReads reads more
        const double second = bytes[2] - bytes[1];  // twice as many more
        EXPECT_NEAR(second, 2 * first, second / 20 + kPadding) << what;
        EXPECT_LE(second / (2 * kReads), kMostPerRead) << what;
    }
}

TEST(BuildImage, UnsupportedCodeIsAValueWithEveryFinding) {
    const Program p = displays_as_subtract("say read \"a\"\nsave 1 to \"b\"\nsay 2\n", Lang::En);
    Result<std::vector<uint8_t>, NativeError> image = build_native_image(p, NativeOptions{});
    ASSERT_FALSE(image.ok());
    const auto* u = std::get_if<NativeError::UnsupportedCode>(&image.error().error);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->findings.size(), 2u);
    EXPECT_EQ(native_error_text(NativeError{NativeError::InternalFault{"x"}}, Lang::En),
              "exe を作る途中でつまずきました（中のまちがい）：x");
}

}  // namespace
