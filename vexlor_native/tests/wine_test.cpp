// Natively built executables run under wine64: what they print, what they report on standard error and
// how they exit. CTest starts one wine server for the whole run (the native_wine fixture).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>

#include "big_stack.h"
#include "deep_programs.h"
#include "native_test_util.h"
#include "parser/blocks.h"
#include "parser/parser.h"
#include "tool_run.h"
#include "web_test_server.h"
#include "zone_offset.h"

using namespace vexlor;
using namespace vexlor::native;
using vexlor::test::DripHttpServer;
using vexlor::test::LocalHttpServer;

namespace {

struct ExeRun {
    std::string out, err;
    int status = -1;
};

std::map<std::string, std::string> wine_env(std::map<std::string, std::string> extra = {}) {
    const char* prefix = std::getenv("WINEPREFIX");
    extra.emplace("WINEPREFIX", prefix ? prefix : VEXLOR_WINE_PREFIX);
    extra.emplace("WINEDEBUG", "-all");
    return extra;
}

ExeRun build_and_run(const std::string& name, const std::string& source, Lang lang, bool pause = false,
                  std::map<std::string, std::string> env = {}, const std::string& input = "") {
    const std::string path = testing::TempDir() + "/" + name + ".exe";
    // Built on the stack that programs get everywhere, so that nesting is judged as by `vexlor run`.
    test::on_big_stack([&] { testing_util::build_exe(source, path, lang, pause); });
    ToolResult r = run_tool({VEXLOR_WINE64, path}, wine_env(env), input, 120);
    // Wine, on a machine with every core busy, now and then ends a program with status 1 before it has
    // written a thing; no program of ours fails without a report. Such a run is made once more.
    if (r.status == 1 && r.out.empty() && r.err.empty()) {
        std::cerr << name << " ended with status 1 and wrote nothing: run again\n";
        r = run_tool({VEXLOR_WINE64, path}, wine_env(std::move(env)), input, 120);
    }
    EXPECT_FALSE(r.timed_out) << name;
    return ExeRun{r.out, r.err, r.status};
}

struct Case {
    const char* name;
    std::string source;
    Lang lang;
    std::string out;
    std::string err;
    int status;
};

std::string wide_command(const char* name, int locals, const char* result) {
    std::string s = std::string("to ") + name + "(n)\n";
    for (int i = 0; i < locals; ++i) s += "  v" + std::to_string(i) + " = n + " + std::to_string(i) + "\n";
    return s + "  return " + result + "\nend\n";
}

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"empty", "", Lang::Ja, "", "", 0},
        {"say_sum", "say 1 + 2\n", Lang::En, "3\n", "", 0},
        {"say_sum_ja", "1 + 2 を表示\n", Lang::Ja, "3\n", "", 0},
        {"calls", "to fib(n)\n  if n < 2\n    return n\n  end\n  return fib(n - 1) + fib(n - 2)\nend\nsay fib(20)\n",
         Lang::En, "6765\n", "", 0},
        {"loops",
         "total = 0\nfor i from 1 to 10\n  total += i % 3\nend\nsay total\nrepeat 2\n  say total\nend\n"
         "for j from 3 to 1\n  say j\nend\n",
         Lang::En, "10\n10\n10\n3\n2\n1\n", "", 0},
        {"numbers",
         "say 9223372036854775807 + 1\nsay 7 / 2, 6 / 3, -9223372036854775807 - 1\nsay 0.1 + 0.2, 1.5 + 1.5\n"
         "say -(2.5), -(-9223372036854775807 - 1)\nsay 10 % 3, -7 % 3, 7.5 % -2, 7 % -3\n"
         "say (1 < 2), (2 == 2.0), (3 != 3), (2 >= 3)\nsay 2 * 3, 4611686018427387904 * 4\n"
         "x = 5\nx -= 7\nx *= 3\nx /= 4\nsay x\nsay not yes, nothing\n",
         Lang::Ja,
         "9.223372036854776e18\n3.5 2 -9223372036854775808\n0.3 3\n-2.5 9.223372036854776e18\n1 2 -0.5 1\n"
         "はい はい いいえ いいえ\n6 1.8446744073709552e19\n-1.5\nいいえ なし\n",
         "", 0},
        {"divide_by_zero_en", "say 1\nsay 1 / 0\nsay 2\n", Lang::En, "1\n",
         "\nI got stuck on line 2\n  2 | say 1 / 0\n          ^^^^^\nTried to divide by 0.\n"
         "Hint: Make sure the number you divide by is not 0.\n",
         1},
        {"divide_by_zero_ja", "say 1 / 0\n", Lang::Ja, "",
         "\n1 行目でつまずきました\n  1 | say 1 / 0\n          ^^^^^\n0 で割ろうとしました。\n"
         "ヒント：割る数が 0 にならないようにしてください。\n",
         1},
        {"too_big", "big = 1.5\nrepeat 1100\n  big *= 2\nend\nsay big\n", Lang::En, "",
         "\nI got stuck on line 3\n  3 |   big *= 2\n        ^^^^^^^^\nThe number or value is too big to handle.\n"
         "Hint: Use a smaller number.\n",
         1},
        {"not_comparable", "say 5 < yes\n", Lang::En, "",
         "\nI got stuck on line 1\n  1 | say 5 < yes\n          ^^^^^^^\n5 and yes cannot be compared by size.\n"
         "Hint: Compare numbers with numbers, or text with text.\n",
         1},
        {"deep_recursion", "to down(n)\n  return down(n + 1)\nend\nsay down(1)\n", Lang::En, "",
         "\nI got stuck on line 2\n  2 |   return down(n + 1)\n               ^^^^^^^^^^^\n"
         "A command called itself too many times and could not stop.\n"
         "Hint: Check that the command has an \"if\" that stops calling itself.\n",
         1},
        {"global_not_made_yet", "to show()\n  say x\nend\nshow()\nx = 1\n", Lang::En, "",
         "\nI got stuck on line 2\n  2 |   say x\n            ^\n\"x\" has not been made yet.\n"
         "Hint: Make sure \"x = ...\" runs before this line.\n",
         1},
        // The number displays at the edges of the fixed and the exponent forms, and of the floats.
        {"number_displays",
         "say 1 / 3, 2 / 3\nsay 2 ^ 63\nsay 10.0 ^ 16, 2.0 ^ 60\n"
         "say number \"1.7976931348623157e308\", number \"1e16\"\nsay 0.1 + 0.2\nsay -0.0, 0 * -1.5, -(0.0)\n"
         "say (-8) ^ 0.5, (-8) ^ (1 / 3)\nsay 0 ^ -1, -(0 ^ -1)\n",
         Lang::En,
         "0.3333333333 0.6666666667\n9.223372036854776e18\n1e16 1.152921504606847e18\n"
         "1.7976931348623157e308 1e16\n0.3\n0 0 0\nNaN NaN\n∞ -∞\n",
         "", 0},
        // 100,000 calls below the top level still run; one more is too deep.
        {"recursion_100001_deep",
         "to down(n)\n  if n > 0\n    return down(n - 1)\n  end\n  return 0\nend\nsay down(99998)\nsay down(99999)\n",
         Lang::Ja, "0\n",
         "\n3 行目でつまずきました\n  3 |     return down(n - 1)\n                 ^^^^^^^^^^^\n"
         "やること が自分を何度も呼びすぎて、止まらなくなりました。\n"
         "ヒント：やること の中に、自分を呼ぶのをやめる「もし」があるか確かめてください。\n",
         1},
        // Texts, lists and tables, made, changed, walked and shown.
        {"values",
         "t = {name: \"たろう\", n: 2}\nt.n += 1\nt[\"x\"] = [1, \"a\", nothing]\nsay t\n"
         "xs = split \"b a c\"\nsort xs\nsay join xs by \"-\"\nfor each k in t\n  say k + \": \" + t[k]\nend\n"
         "say length of \"こんにちは\", \"こんにちは\" contains \"にち\", \"ab\" * 3, 1 + \"2\"\n"
         "say t.height\n",
         Lang::En,
         "{name: たろう, n: 3, x: [1, a, nothing]}\na-b-c\nname: たろう\nn: 3\nx: [1, a, nothing]\n"
         "5 yes ababab 12\n",
         "\nI got stuck on line 12\n 12 | say t.height\n          ^^^^^^^^\nA table has nothing called \"height\".\n"
         "Hint: It has: name, n, x\n",
         1},
        // A builtin's name written as a property or a position: a table's own value first; a builtin that
        // computes a value of its argument alone applies to the object; any other gives nothing.
        {"builtin_names_as_properties",
         "x = [3, 1, 2]\nx の 合計 を表示\nx の 今 を表示\nt = {今: 1}\nt の 今 を表示\nt[\"長さ\"] を表示\n"
         "t[\"今日\"] を表示\nt[\"ファイル一覧\"] を表示\nt[\"合計\"] を表示\n",
         Lang::Ja, "6\nなし\n1\n1\nなし\nなし\n",
         "\n9 行目でつまずきました\n  9 | t[\"合計\"] を表示\n      ^^^^^^^^^\n"
         "「合計」には リスト をわたしてください（表 がわたされました）。\nヒント：書き方の例：[1, 2, 3] の 合計 を表示\n",
         1},
        // Frames of two pages (probed store by store) and of nine and more (probed in a loop).
        {"frame_of_two_pages", wide_command("wide", 300, "v299") + "say wide(1)\n", Lang::En, "300\n", "", 0},
        {"frame_of_many_pages", wide_command("wide", 2200, "v2199") + "say wide(1) + wide(2)\n", Lang::En, "4401\n", "", 0},
    };
    return table;
}

class Programs : public testing::TestWithParam<size_t> {};

// The same as `vexlor run`: output, report (after a line feed, in both ways) and status.
void expect_as_vexlor_run(const std::string& name, const std::string& source, Lang lang, const ExeRun& r) {
    const std::string path = testing::TempDir() + "/" + name + ".vx";
    testing_util::write_bytes(path, source);
    // The limit only ends a run that hangs: a fetch of 50 MB on a machine with every core busy may take
    // minutes.
    ToolResult vm = run_tool({VEXLOR_BINARY, "run", path, "--lang", lang == Lang::En ? "en" : "ja"}, {}, "", 600);
    EXPECT_FALSE(vm.timed_out) << name;
    EXPECT_EQ(vm.out, r.out) << name;
    EXPECT_EQ(vm.err, r.err) << name;
    EXPECT_EQ(vm.status, r.status) << name;
}

TEST_P(Programs, RunUnderWine) {
    const Case& c = cases()[GetParam()];
    ExeRun r = build_and_run(c.name, c.source, c.lang);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
    expect_as_vexlor_run(c.name, c.source, c.lang, r);
}

INSTANTIATE_TEST_SUITE_P(Native, Programs, testing::Range<size_t>(0, cases().size()),
                         [](const testing::TestParamInfo<size_t>& info) { return std::string(cases()[info.param].name); });

TEST(NativeNesting, ProgramsAtTheNestingBoundsRunAsVexlorRunRunsThem) {
    // The deepest program of each shape that the checker takes: its code, and the values it makes, as
    // deep as a program can nest them. ("say" and the value around the brackets take two levels of the
    // line's nesting; a sum of n terms is n - 1 levels high.)
    struct Deep {
        const char* name;
        std::string source;
        Lang lang;
        std::string first_line;
    };
    const Deep programs[] = {
        {"deep_brackets", test::brackets(MAX_PARSE_NESTING - 2), Lang::En, "1\n"},
        {"deep_lists", test::lists(MAX_PARSE_NESTING - 2), Lang::En, "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[…"},
        {"deep_blocks", test::blocks_ja(MAX_BLOCK_DEPTH), Lang::Ja, "1\n"},
        {"long_sum", test::long_sum(MAX_EXPR_HEIGHT - 1), Lang::En, std::to_string(MAX_EXPR_HEIGHT - 1) + "\n"},
    };
    for (const Deep& d : programs) {
        ExeRun r = build_and_run(d.name, d.source, d.lang);
        EXPECT_EQ(r.out.rfind(d.first_line, 0), 0u) << d.name << ": " << r.out.substr(0, 200);
        EXPECT_EQ(r.status, 0) << d.name << ": " << r.err.substr(0, 300);
        expect_as_vexlor_run(d.name, d.source, d.lang, r);
    }
}

TEST(NativeStack, LargeFramesMeetTheStackLimitBeforeTheDepthLimit) {
    // Each frame is over 35 KB, so a few thousand calls exhaust the stack long before 100,000.
    const std::string source = wide_command("deep", 2200, "deep(n + 1)") + "say deep(1)\n";
    ExeRun r = build_and_run("frames_exhaust_stack", source, Lang::En);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("A command called itself too many times and could not stop.\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("\nI got stuck on line 2202\n", 0), 0u) << r.err;
}

TEST(NativePause, TheVariableTurnsThePauseOff) {
    ExeRun r = build_and_run("pause_off", "say 1 + 2\n", Lang::En, true, {{"VEXLOR_NO_PAUSE", "1"}});
    EXPECT_EQ(r.out, "3\n");
    EXPECT_EQ(r.status, 0);
}

TEST(NativePause, WithoutAConsoleOfItsOwnTheProgramNeverWaits) {
    // Started from a pipe, the program does not own a console window alone: it ends at once, with the
    // status of the program, whatever the variable says.
    for (const char* value : {"", "0"}) {
        ExeRun r = build_and_run(std::string("pause_on_") + value, "say 1 + 2\n", Lang::Ja, true, {{"VEXLOR_NO_PAUSE", value}});
        EXPECT_EQ(r.out, "3\n") << value;
        EXPECT_EQ(r.status, 0);
    }
    ExeRun failed = build_and_run("pause_after_error", "say 1 / 0\n", Lang::Ja, true, {{"VEXLOR_NO_PAUSE", "0"}});
    EXPECT_EQ(failed.status, 1);
}

// File routines: each program runs natively from a folder of its own, started elsewhere, and with
// `vexlor run` from a copy of the same files; both print the same and leave the same files, which
// are those the case lists (a name with no bytes: the file is gone).
TEST(NativeFiles, NamesLeadNextToTheExecutableAndBothWaysLeaveTheSameFiles) {
    namespace fs = std::filesystem;
    struct FileCase {
        const char* name;
        std::map<std::string, std::string> given;
        std::string source;
        std::string out;
        std::map<std::string, std::optional<std::string>> left;
    };
    const FileCase cases[] = {
        {"number_saved_then_appended", {}, "save 12 to \"n.txt\"\nappend 12 to \"n.txt\"\n", "",
         {{"n.txt", "1212\n"}}},
        {"empty_text_appended_is_a_line", {}, "append \"\" to \"e.txt\"\n", "", {{"e.txt", "\n"}}},
        {"rows_appended_under_one_header", {},
         "append [{a: 1, b: 2}] to \"log.csv\"\nappend [{a: 3, b: 4}] to \"log.csv\"\n", "",
         {{"log.csv", "a,b\n1,2\n3,4\n"}}},
        {"rows_appended_under_the_files_own_header", {{"old.csv", "b,a\n5,6"}},
         "append {a: 1, b: 2} to \"old.csv\"\nsay read \"old.csv\"\n", "[{b: 5, a: 6}, {b: 2, a: 1}]\n",
         {{"old.csv", "b,a\n5,6\n2,1\n"}}},
        {"byte_order_mark_dropped", {{"bom.txt", "\xEF\xBB\xBFhi"}}, "say read \"bom.txt\"\n", "hi\n", {}},
        {"folders_beside_the_program", {},
         "make folder \"out\"\nmake folder \"out\"\nsave \"x\" to \"out/a.txt\"\nsay exists \"out\"\n"
         "say files in \"out\"\n",
         "yes\n[a.txt]\n", {{"out/a.txt", "x"}}},
        {"deleted_file_is_gone", {{"d.txt", "x"}}, "delete \"d.txt\"\nsay exists \"d.txt\"\n", "no\n",
         {{"d.txt", std::nullopt}}},
        {"json_saved_and_read", {}, "save [1, {k: \"v\"}] to \"v.json\"\nsay read \"v.json\"\n",
         "[1, {k: v}]\n", {{"v.json", "[\n  1,\n  {\n    \"k\": \"v\"\n  }\n]"}}},
    };
    for (const FileCase& c : cases) {
        const fs::path root = fs::path(testing::TempDir()) / "native_files" / c.name;
        fs::remove_all(root);
        for (const char* way : {"exe", "vm"}) {
            fs::create_directories(root / way);
            for (const auto& [file, bytes] : c.given) testing_util::write_bytes((root / way / file).string(), bytes);
        }
        testing_util::build_exe(c.source, (root / "exe" / "prog.exe").string());
        testing_util::write_bytes((root / "vm" / "prog.vx").string(), c.source);
        // Started from the test's own folder: relative names must still lead beside the executable.
        ToolResult exe = run_tool({VEXLOR_WINE64, (root / "exe" / "prog.exe").string()}, wine_env(), "", 120);
        ToolResult vm = run_tool({VEXLOR_BINARY, "run", (root / "vm" / "prog.vx").string(), "--lang", "en"});
        EXPECT_EQ(exe.out, c.out) << c.name << "\n" << exe.err;
        EXPECT_EQ(exe.status, 0) << c.name;
        EXPECT_EQ(vm.out, exe.out) << c.name;
        EXPECT_EQ(vm.status, exe.status) << c.name;
        for (const auto& [file, bytes] : c.left) {
            for (const char* way : {"exe", "vm"}) {
                const fs::path at = root / way / file;
                if (!bytes) {
                    EXPECT_FALSE(fs::exists(at)) << c.name << ": " << at;
                    continue;
                }
                const std::vector<uint8_t> held = testing_util::read_bytes(at.string());
                EXPECT_EQ(std::string(held.begin(), held.end()), *bytes) << c.name << ": " << at;
            }
        }
    }
}

// VEXLOR_TZ_OFFSET is read as vexlor run reads it, through the wide environment (the narrow one maps
// full-width digits to ASCII): a sign and ASCII digits with white space around, nothing else. The
// system's zone reads UTC under wine.
TEST(WineRun, TheOffsetVariableIsReadAsVexlorRunReadsIt) {
    const std::string exe = testing::TempDir() + "/zone.exe";
    test::on_big_stack([&] { testing_util::build_exe(test::kMinuteOfDayProgram, exe, Lang::En); });
    for (auto [value, offset] : {std::pair{"540", 540L}, std::pair{" +540\u3000", 540L}, std::pair{"\uFF15\uFF14\uFF10", 0L},
                                 std::pair{"\uFF0D\uFF13\uFF10\uFF10", 0L}, std::pair{"540.0", 0L}, std::pair{"1e3", 0L},
                                 std::pair{"5_40", 0L}, std::pair{"1,000", 0L}}) {
        std::optional<long> seen = test::zone_offset_seen([&] {
            return run_tool({VEXLOR_WINE64, exe}, wine_env({{"VEXLOR_TZ_OFFSET", value}}), "", 120).out;
        });
        EXPECT_EQ(seen, offset) << value;
    }
}

// ---- fetching: what a fetch may take, as in a run in the studio

// n zero bytes, gzip-compressed (a thousandth of their size).
std::string gzip_of_zeros(size_t n) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
    const std::string zeros(1 << 20, '\0');
    std::string out;
    char buffer[1 << 16];
    for (size_t done = 0; done <= n; done += zeros.size()) {
        const bool last = done + zeros.size() > n;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = static_cast<uInt>(last ? n - done : zeros.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
        if (last) break;
    }
    deflateEnd(&z);
    return out;
}

// Built with the time one fetch may take shortened to `deadline_ms`, and run.
ExeRun build_with_deadline_and_run(const std::string& name, const std::string& source, uint64_t deadline_ms) {
    const std::string path = testing::TempDir() + "/" + name + ".exe";
    Program program = testing_util::compile_ok(source, Lang::En);
    Result<std::vector<uint8_t>, NativeError> image =
        build_native_image(program, NativeOptions{source, Lang::En, false, deadline_ms});
    EXPECT_TRUE(image.ok()) << name;
    if (!image.ok()) return {};
    testing_util::write_bytes(path, std::string(image->begin(), image->end()));
    ToolResult r = run_tool({VEXLOR_WINE64, path}, wine_env(), "", deadline_ms / 1000 + 120);
    EXPECT_FALSE(r.timed_out) << name;
    return ExeRun{r.out, r.err, r.status};
}

TEST(NativeFetch, TakesNoMoreThanARunInTheStudioTakes) {
    const std::string bomb = gzip_of_zeros(64 << 20);
    const std::string large(kMaxFetchBodyBytes + 4096, 'a');
    LocalHttpServer site([&](const std::string& path) {
        if (path == "/bomb")
            return LocalHttpServer::answer(200, "OK", "Content-Type: text/plain\r\nContent-Encoding: gzip\r\n", bomb);
        if (path == "/large") return LocalHttpServer::answer(200, "OK", "Content-Type: text/plain\r\n", large);
        if (path == "/links")
            return LocalHttpServer::answer(200, "OK", "Content-Type: text/html\r\n",
                                           "<title>t</title><p><a href='a'>1</a> <a href='/a'>2</a> <a href='b'>3</a>"
                                           "<a href='#top'>4</a> <a href='a'>5</a></p><img src='b'><img src='/b'>");
        if (path.rfind("/hop/", 0) == 0) {
            const int left = std::atoi(path.c_str() + 5);
            if (left > 0)
                return LocalHttpServer::answer(302, "Found", "Location: /hop/" + std::to_string(left - 1) + "\r\n", "");
            return LocalHttpServer::answer(200, "OK", "Content-Type: text/plain\r\n", "arrived");
        }
        return LocalHttpServer::answer(404, "Not Found", "", "");
    });
    const std::string cap = std::to_string(kMaxFetchBodyBytes) + "\n";
    struct FetchCase {
        const char* name;
        std::string path;
        std::string out;  // empty: the fetch fails
    };
    const FetchCase cases[] = {
        {"fetch_inflated_past_the_cap", "/bomb", cap},
        {"fetch_past_the_cap", "/large", cap},
        {"fetch_five_redirects", "/hop/5", "7\n"},
        {"fetch_six_redirects", "/hop/6", ""},
    };
    // A page read part by part, each part more than once: the links and images each once, in order.
    const std::string page_source = "p = fetch \"" + site.url("/links") +
                                    "\"\nsay p.links\nsay p.text\nsay p.images\nsay p.links\nsay p.title\n";
    ExeRun page = build_and_run("fetch_page_parts", page_source, Lang::En);
    EXPECT_EQ(page.out, "[" + site.url("/a") + ", " + site.url("/b") + "]\n1 2 34 5\n[" + site.url("/b") + "]\n[" +
                            site.url("/a") + ", " + site.url("/b") + "]\nt\n");
    expect_as_vexlor_run("fetch_page_parts", page_source, Lang::En, page);
    for (const FetchCase& c : cases) {
        const std::string source = "say length of (fetch \"" + site.url(c.path) + "\").text\n";
        // What is cut at the cap is the size, not the time: a busy machine's wine gets as long as it needs.
        ExeRun r = c.out.empty() || c.path.rfind("/hop/", 0) == 0 ? build_and_run(c.name, source, Lang::En)
                                                                  : build_with_deadline_and_run(c.name, source, 600000);
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.status, c.out.empty() ? 1 : 0) << c.name << r.err;
        if (!c.out.empty()) {
            expect_as_vexlor_run(c.name, source, Lang::En, r);
            continue;
        }
        // The same failure as `vexlor run`'s.
        EXPECT_NE(r.err.find("Could not connect to \"" + site.url(c.path) + "\".\n"), std::string::npos) << c.name << r.err;
        expect_as_vexlor_run(c.name, source, Lang::En, r);
    }
}

TEST(NativeFetch, ABodyThatComesTooSlowlyEndsAtTheDeadline) {
    // A body without end, a byte every 200 ms: a fetch that keeps no deadline never ends.
    DripHttpServer slow(std::chrono::milliseconds(200));
    const std::string source = "say length of (fetch \"" + slow.url("/") + "\").text\n";
    ExeRun r = build_with_deadline_and_run("fetch_too_slow", source, 2000);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Could not connect to \"" + slow.url("/") + "\"."), std::string::npos) << r.err;
}

}  // namespace
