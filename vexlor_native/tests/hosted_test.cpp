// Natively built programs run in this process (hosted_image.h) beside the studio's engine: the machine
// code of the program, the runtime routines and the runtime library in the language must give the same
// output, the same report and the same exit status as `vexlor run`, and leave the same files, at the
// edges of every builtin. No wine: a fault anywhere in the native way shows here in milliseconds.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>

#include <unistd.h>

#include "hosted_image.h"
#include "native_test_util.h"
#include "os/console.h"
#include "packed_bodies.h"
#include "sanitizers.h"
#include "web_test_server.h"

using namespace vexlor;
using namespace vexlor::native;

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

struct Outcome {
    std::string out, err;
    int status = -1;
    Files files;  // every file of the program's folder afterwards, by name
};

// Each test runs in a process of its own, maybe beside the others: a folder of its own too.
fs::path process_folder() { return fs::path(testing::TempDir()) / ("hosted-" + std::to_string(::getpid())); }

fs::path fresh_folder(const std::string& name) {
    const fs::path folder = process_folder() / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

void put_files(const fs::path& folder, const Files& files) {
    for (const auto& [name, bytes] : files) testing_util::write_bytes((folder / name).string(), bytes);
}

Files files_of(const fs::path& folder) {
    Files files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        const std::vector<uint8_t> bytes = testing_util::read_bytes(e.path().string());
        files[fs::relative(e.path(), folder).generic_string()] = std::string(bytes.begin(), bytes.end());
    }
    return files;
}

// The studio's engine, as `vexlor run` runs it: a report follows a line feed, as the command writes it.
Outcome by_engine(const std::string& source, Lang lang, const std::string& input, const Files& files) {
    const fs::path folder = fresh_folder("engine");
    put_files(folder, files);
    std::ostringstream out;
    std::istringstream in(input);
    ConsoleHost host(out, in);
    const SourceRunOutcome outcome = run_source(source, host, make_stop_flag(), folder.string(), lang);
    Outcome o;
    o.out = out.str();
    o.status = outcome.kind == SourceRunOutcome::Kind::Failed ? 1 : 0;
    if (o.status) o.err = "\n" + console_failure_text(outcome) + "\n";
    o.files = files_of(folder);
    return o;
}

std::vector<uint8_t> image_of(const std::string& source, Lang lang) {
    Program program = testing_util::compile_ok(source, lang);
    NativeOptions options;
    options.source = source;
    options.lang = lang;
    options.pause_at_exit = false;
    Result<std::vector<uint8_t>, NativeError> image = build_native_image(program, options);
    if (!image) {
        ADD_FAILURE() << native_error_text(image.error(), Lang::En);
        return {};
    }
    return image.value();
}

// The image would be mapped where a sanitizer keeps its own memory: only a sanitizer build skips.
#if defined(VEXLOR_ADDRESS_SANITIZER)
constexpr bool kImageAddressMayBeTaken = true;
#else
constexpr bool kImageAddressMayBeTaken = false;
#endif

// The executable, on drive C: whose folder C:\prog holds it and the program's files.
hosted::HostedRun by_image(const std::vector<uint8_t>& image, hosted::HostOptions options, const fs::path& drive_c) {
    options.drive_c = drive_c;
    hosted::HostedRun r = hosted::run_image(image, options);
    EXPECT_EQ(r.unexpected, "");
    return r;
}

Outcome by_image(const std::string& source, Lang lang, const std::string& input, const Files& files,
                 const test::LocalHttpServer::Handler& site = nullptr) {
    const fs::path drive = fresh_folder("image");
    fs::create_directories(drive / "prog");
    put_files(drive / "prog", files);
    hosted::HostOptions options;
    options.input = input;
    options.site = site;
    hosted::HostedRun r = by_image(image_of(source, lang), options, drive);
    return Outcome{r.out, r.err, r.status, files_of(drive / "prog")};
}

class Hosted : public testing::Test {
protected:
    void SetUp() override {
        if (kImageAddressMayBeTaken) GTEST_SKIP() << "the sanitizer keeps the image's load address for itself";
    }
    void TearDown() override { fs::remove_all(process_folder()); }
};

struct Case {
    const char* name;
    std::string source;
    Lang lang = Lang::En;
    std::string input = "";
    Files files = {};
};

// The site both sides fetch from: the engine over the loopback network, the executable through the
// stand-ins of the web functions.
void expect_same_as_engine(const Case& c, const test::LocalHttpServer::Handler& site = nullptr) {
    const Outcome want = by_engine(c.source, c.lang, c.input, c.files);
    const Outcome got = by_image(c.source, c.lang, c.input, c.files, site);
    EXPECT_EQ(got.out, want.out) << c.name;
    EXPECT_EQ(got.err, want.err) << c.name;
    EXPECT_EQ(got.status, want.status) << c.name;
    EXPECT_EQ(got.files, want.files) << c.name;
}

TEST_F(Hosted, TextBuiltinsAtTheirEdges) {
    const Case cases[] = {
        {"letters at both ends of the alphabet, and the signs beside them",
         "say upper \"az AZ xyz XYZ @[`{{ 09 _\"\nsay lower \"AZ az XYZ xyz @[`{{ 09 _\"\n"
         "say upper 1.5, lower [\"QZ\", yes]\n"},
        {"empty texts", "say length of \"\", first of \"\", last of \"\", reverse \"\", sort \"\"\n"
                        "say join [] with \",\", split \"\", split \"\" by \",\", upper \"\"\n"
                        "say replace \"\" with \"x\" in \"abc\", replace \"a\" with \"\" in \"aaa\"\n"
                        "say \"abc\" contains \"\", \"\" contains \"\"\n"},
        {"carriage returns and line feeds",
         "r = read \"cr.txt\"\nt = \"a\" + r + \"\\nb\" + r + \"\\n\" + r + \"\\nc\" + r\nsay length of t\n"
         "say split t by \"\\n\"\nsay split t\nsay split \"x\" + r + \"y\" by r\nsay split \"\\n\" by \"\\n\"\n"
         "say length of (split (r + \"\\n\") by \"\\n\"), length of (split (\"\\n\" + r) by \"\\n\")\n"
         "say replace r with \"CR\" in t\nsay t contains r, upper t == t, first of r == r\n",
         Lang::En, "", {{"cr.txt", "\r"}}},
        {"splitting", "say split \"  a  b\\tc \"\nsay split \"a,,b,\" by \",\"\nsay split \"abc\" by \"\"\n"
                      "say split \"abab\" by \"ab\"\nsay split \"あいう\" by \"い\"\nsay split 1.25 by \".\"\n"},
        {"characters of several bytes", "t = \"aé𠮷う\"\nsay length of t, first of t, last of t, reverse t, sort t\n"
                                        "say t[2], t[3], t[4]\nfor each c in t\n  say c\nend\n"},
        {"replacing", "say replace \"aa\" with \"b\" in \"aaa\"\nsay replace 1 with \"one\" in [1, \"1\", 1.0, 2]\n"
                      "say replace \"-\" with \"+\" in \"-1-\"\nsay replace 1.5 with 2 in \"1.5 + 1.5\"\n"},
        {"joining", "say join [\"a\"] with \", \"\nsay join [1, -2.5, nothing, yes, [1]] with \"|\"\n"
                    "say join [\"a\", \"b\"]\nsay join \"ab\" with \",\"\n"},
        {"texts of values", "say text (0.1 + 0.2), text (1 / 3), text (2 / 3), text -1.5, text (0 - 0.0)\n"
                            "say text 10000000000000000.0, text 9999999999999998.0, text 0.00000000001, text 0.0000000001\n"
                            "say text [1, \"a\", nothing, [], {}], text {a: -1, b: \"x\"}\n"},
        {"numbers out of texts", "for each t in [\"0.5\", \"-0.5\", \".5\", \"1.\", \"1e3\", \"-0\", \"+5\", \"1_000\", "
                                 "\"1,000\", \" ４２ \", \"9223372036854775808\", \"1e-400\", \"-9223372036854775808\"]\n"
                                 "  n = number t\n  say n, n + 1\nend\nsay number \"0x10\"\n"},
        {"in Japanese", "「az AZ」の 大文字 を表示\n「AZ az」の 小文字 を表示\n「」の 長さ を表示\n", Lang::Ja},
    };
    for (const Case& c : cases) expect_same_as_engine(c);
}

// A long text keeps where its characters start: whether it is all ASCII and, once it is not, a mark
// every 32 characters. Texts whose ASCII part ends on a mark (0, 32 and 64 characters, then numbered
// characters of one to four bytes, so that no two stretches of 32 read alike) read at every position
// forwards and backwards, made in one piece or grown after their length was read; and many long texts
// made, read and dropped again and again, so that new texts take the places of freed ones, whose
// positions must be forgotten with them (each read from both ends and at the place where ASCII and the
// rest meet).
TEST_F(Hosted, LongTextsAreReadAtEveryPosition) {
    const std::string read_every_position =
        "  out = \"\"\n  for i from 1 to length of t\n    out += t[i]\n  end\n"
        "  back = \"\"\n  for i from length of t to 1\n    back += t[i]\n  end\n"
        "  say start, length of t, out == t, back == reverse t, t[start + 1], t[start + 34], last of t\n";
    const Case cases[] = {
        {"made in one piece",
         "parts = []\nfor k from 1 to 40\n  add \"あ{k}𠮷\" to parts\nend\nfor each start in [0, 32, 64, 31, 33]\n"
         "  t = \"a\" * start + (join parts with \"é\")\n" + read_every_position + "end\n"},
        {"grown after their length was read",
         "for each start in [0, 32, 64, 96]\n  t = \"a\" * start\n  say length of t\n  t += \"é\"\n  say length of t\n"
         "  for k from 1 to 40\n    t += \"{k}あ𠮷é\"\n  end\n" + read_every_position + "end\n"},
        {"many made, read and dropped",
         "kept = []\nrepeat 300\n  add \"\" to kept\nend\nsum = 0\nwrong = 0\nfor round from 1 to 20\n"
         "  for k from 1 to 300\n    n = 40 + (k * 7 + round * 13) % 61\n    if (k + round) % 2 == 0\n"
         "      t = \"a\" * n + \"é\" * n\n      inner = \"a\"\n    else\n      t = \"é\" * n + \"a\" * n\n"
         "      inner = \"é\"\n    end\n    kept[k] = t\n    sum += length of t\n"
         "    if t[n] != inner or t[1] != inner or t[2 * n] == inner or last of t == inner\n      wrong += 1\n    end\n"
         "  end\n  for each t in kept\n    sum += length of t\n    if t[length of t] != last of t\n      wrong += 1\n"
         "    end\n  end\nend\nsay sum, wrong\n"},
    };
    for (const Case& c : cases) expect_same_as_engine(c);
}

TEST_F(Hosted, NumberBuiltinsAtTheirEdges) {
    const Case cases[] = {
        {"rounding both ways", "for each x in [2.5, -2.5, 0.5, -0.5, 2.4999, -1.5, 1.2, -1.2, 0, -0.0, 9500000000000000.0, -9500000000000000.5]\n"
                               "  say round x, floor x, ceil x, abs x\nend\n"},
        {"absolute values and roots", "say abs (-9223372036854775807 - 1), abs -2.5, abs \"-4\", abs -0.0\n"
                                      "say sqrt 2, sqrt 16, sqrt 0, sqrt 0.25\nsay sqrt -1\n"},
        {"sums of negatives and fractions", "say sum [], sum [-1, 0.5], sum [yes, \"2\", -3]\n"
                                            "say sum [9223372036854775807, 1], sum [-9223372036854775807, -2]\n"
                                            "say average [-1, -2], average [0.1, 0.2], average [1, 2, 2]\n"},
        {"the largest and the smallest", "say max [-3, -1, -2], min [-3, -1, -2], max [0.5, -0.5], min [0.5, -0.5]\n"
                                         "say max [3, 7, 7.0], min [\"10\", \"9\"], max [\"b\", \"a\"]\nsay max []\n"},
        {"averages of nothing", "say average []\n"},
        {"an unorderable pair", "say min [1, \"a\"]\n"},
        {"arithmetic at the ends of the integers",
         "a = 9223372036854775807\nb = -9223372036854775807 - 1\nsay a + 1, b - 1, a * 2, b * -1, -b, b / -1\n"
         "say -7 % 3, 7 % -3, -7 / 2, 7.5 % -2, 2 ^ 63, 2 ^ -1, (-2) ^ 3, 0 ^ 0\n"},
        {"dividing by zero", "say 1\nsay 5 % 0\n"},
        {"numbers in Japanese", "-2.5 を四捨五入 を表示\n[-1, -2] の 平均 を表示\n[] の 最大 を表示\n", Lang::Ja},
    };
    for (const Case& c : cases) expect_same_as_engine(c);
}

TEST_F(Hosted, ComparisonsOfSignedValues) {
    // Each operator on pairs whose order differs between signed and unsigned readings, through variables
    // (compiled code compares two integers itself, without a routine).
    std::string source = "pairs = [[-1, 1], [1, -1], [-1, -1], [0, -1], [-9223372036854775807 - 1, 9223372036854775807], "
                         "[-0.5, 0.5], [-1, 0.5], [\"-1\", \"1\"], [\"10\", \"9\"], [\"b\", \"a\"], [-2, -2.0]]\n"
                         "for each p in pairs\n  a = p[1]\n  b = p[2]\n"
                         "  say a < b, a <= b, a > b, a >= b, a == b, a != b\n"
                         "  if a >= b\n    say \"ge\"\n  end\n  if a < b\n    say \"lt\"\n  end\nend\n"
                         "x = -3\ny = 2\nsay x >= y, x > y, y <= x, y < x\n"
                         "for i from 2 to -2\n  say i\nend\nfor i from -2 to 0\n  say i\nend\n";
    expect_same_as_engine({"signed orders", source});
}

TEST_F(Hosted, ListBuiltinsAtTheirEdges) {
    const Case cases[] = {
        {"sorting and reversing", "x = [3, -1, 0.5, -0.5, \"b\", \"a\", 10, \"9\"]\nsort x\nsay x\nreverse x\nsay x\n"
                                  "e = []\nsort e\nreverse e\nsay e, first of [1], last of [1, 2]\n"},
        {"taking items out", "x = [\"a\", \"b\", \"c\"]\nsay remove item 3 from x, x\nsay remove item 1 from x, x\n"
                             "t = {a: 1, b: 2}\nsay remove item \"z\" from t, t\nsay remove item 0 from x\n"},
        {"positions", "x = [1, 2, 3]\nx[4] = 4\nsay x, x[1], x[-1 + 5]\nt = {}\nt[1] = \"one\"\nt[\"a\"] = 2\nsay t, keys of t, values of t\n"
                      "say x[0]\n"},
        {"a position one too far", "x = [1, 2, 3]\nx[5] = 5\n"},
        {"a fractional position", "x = [1, 2, 3]\nsay x[1.5]\n"},
        {"the first of nothing", "say first of []\n"},
        {"counted walks", "repeat -1\n  say \"never\"\nend\nrepeat 2.9\n  say \"twice\"\nend\nfor each i in 0\n  say i\nend\n"
                          "for i from 0.5 to 2\n  say i\nend\nfor each k in {b: 1, a: 2}\n  say k\nend\nfor each i in -1\n  say i\nend\n"},
        {"lengths and contents", "say length of [], length of {}, length of [[]], [1, 2] contains 2.0, {a: 1} contains \"a\"\n"
                                 "say length of 5\n"},
    };
    for (const Case& c : cases) expect_same_as_engine(c);
}

// The builtin of a wrong-kind error is named by the word the failing instruction's line writes, when
// it is one of the builtin's names in the message's language, as `vexlor run` names it.
TEST_F(Hosted, AWrongKindNamesTheBuiltinAsWritten) {
    struct WordCase {
        std::string source;
        Lang lang;
        std::string message;
    };
    const WordCase cases[] = {
        {"say count of 5\n", Lang::En, "\"count\" needs text or a list (but got a number)."},
        {"say size of 5\n", Lang::En, "\"size\" needs text or a list (but got a number)."},
        // Full-width letters are the word's own, as the lexer folds them.
        {"say ｃｏｕｎｔ of 5\n", Lang::En, "\"count\" needs text or a list (but got a number)."},
        {"say length of 5\n", Lang::En, "\"length\" needs text or a list (but got a number)."},
        {"x = 5\nsay x.count\n", Lang::En, "\"count\" needs text or a list (but got a number)."},
        {"x = 5\nx の 個数 を表示\n", Lang::Ja, "「個数」には 文字かリスト をわたしてください（数 がわたされました）。"},
        {"x = 5\nx の 長さ を表示\n", Lang::Ja, "「長さ」には 文字かリスト をわたしてください（数 がわたされました）。"},
        {"x = 5\nx を 並べかえる\n", Lang::Ja, "「並べかえる」には リスト をわたしてください（数 がわたされました）。"},
        // A word of the other language is named by the message language's own first word.
        {"x = 5\nx の 個数 を表示\n", Lang::En, "\"length\" needs text or a list (but got a number)."},
        {"say count of 5\n", Lang::Ja, "「長さ」には 文字かリスト をわたしてください（数 がわたされました）。"},
        {"x = 5\nx の 「count」 を表示\n", Lang::En, "\"count\" needs text or a list (but got a number)."},
        // A table's position reaches a builtin by the name in the brackets.
        {"t = {}\nsay t[\"mean\"]\n", Lang::En, "\"mean\" needs a list (but got a table)."},
        {"t = {}\nt[「平均値」] を表示\n", Lang::Ja, "「平均値」には リスト をわたしてください（表 がわたされました）。"},
        // Each instruction of a line by its own word: the one that fails writes the first word.
        {"say count of \"ab\", length of 5\n", Lang::En, "\"length\" needs text or a list (but got a number)."},
        {"say count of \"ab\", total 5\n", Lang::En, "\"total\" needs a list (but got a number)."},
    };
    for (const WordCase& c : cases) {
        const Outcome got = by_image(c.source, c.lang, "", {});
        EXPECT_NE(got.err.find("\n" + c.message + "\n"), std::string::npos) << c.source << got.err;
        EXPECT_EQ(got.err, by_engine(c.source, c.lang, "", {}).err) << c.source;
        EXPECT_EQ(got.status, 1) << c.source;
    }
}

TEST_F(Hosted, RandomNumbersReachBothEndsOfTheirRange) {
    // A die that never showed 1 or 6 in 3,000 rolls is broken, not unlucky (the chance is below 1e-230).
    const std::string source =
        "for each range in [[1, 6], [-3, -1], [0.5, 2.5], [5, 5]]\n"
        "  low = range[1]\n  high = range[2]\n  bottom = 0\n  top = 0\n  outside = 0\n"
        "  repeat 3000\n    r = random low to high\n"
        "    if r == ceil low\n      bottom += 1\n    end\n"
        "    if r == floor high\n      top += 1\n    end\n"
        "    if r < ceil low or r > floor high\n      outside += 1\n    end\n  end\n"
        "  say bottom > 0, top > 0, outside\nend\nsay random 6 to 1\n";
    const Outcome got = by_image(source, Lang::En, "", {});
    EXPECT_EQ(got.out, "yes yes 0\nyes yes 0\nyes yes 0\nyes yes 0\n");
    expect_same_as_engine({"the same report for a range upside down", source});
}

TEST_F(Hosted, CsvFilesAtTheirEdges) {
    const Case cases[] = {
        {"fields that need quotes, and those that do not",
         "r = read \"cr.txt\"\n"
         "rows = [{a: \"x\" + r + \"y\", b: \"p,q\", c: \"say \\\"hi\\\"\", d: \"l1\\nl2\", e: \"\", f: nothing, g: 0.5, h: -1, "
         "i: \"007\", j: \"a\\tb\", k: \" s \"}]\n"
         "save rows to \"w.csv\"\nsave [[1, \"a\" + r + \"b\"], [-2.5, \"\"], []] to \"l.csv\"\nsave {k: \"v\" + r, n: -0.5} to \"t.csv\"\n"
         "append {a: r, z: 1} to \"w.csv\"\nsave r to \"one.csv\"\nsay read \"w.csv\"\n",
         Lang::En, "", {{"cr.txt", "\r"}}},
        {"cells that are numbers and cells that stay texts",
         "for each r in read \"r.csv\"\n  say r.name, r.v, r.v + 1\nend\n",
         Lang::En, "",
         {{"r.csv", "name,v\r\na,0.5\r\nb,-0.5\r\nc,007\r\nd,0\r\ne, 42 \r\nf,\r\ng,0.\r\nh,.5\r\ni,-07\r\nj,1e3\r\n"
                    "k,\"x\r\ny\"\r\nl,\"q\"\"r\"\r\nm,a\"b\"c\r\nn,0.5e1\r\no,00\r\n\r\np\r\n"}}},
        {"a header with holes and repeats", "say read \"h.csv\"\n", Lang::En, "", {{"h.csv", ",x,x,\n1,2,3,4,5\n6\n"}}},
        {"names and cells with white space of every width around them", "say read \"s.csv\"\n", Lang::En, "",
         {{"s.csv", " a\u3000,b\u00a0 ,\u2003c\u2003\u3000, d\u00e9\u00a0,\u3000\n 1\u3000,\u00a0x\u00a0, \u2003 ,\u3000\u00e9,007\u3000\n"}}},
        {"a file without a final line end", "say read \"n.csv\"\nsay read \"e.csv\"\n", Lang::En, "",
         {{"n.csv", "a,b\n1,2"}, {"e.csv", ""}}},
    };
    for (const Case& c : cases) expect_same_as_engine(c);
}

TEST_F(Hosted, JsonFilesAtTheirEdges) {
    const Case cases[] = {
        {"writing", "save {a: \"t\\tq\\\"\\\\\\r\\n\", b: [1, -0.5, nothing, yes, no], c: {}, d: [], e: \"é\", f: 10000000000000000.0} to \"o.json\"\n"
                    "save [] to \"e.json\"\nsave -0.5 to \"n.json\"\n"},
        {"reading", "say read \"v.json\"\n", Lang::En, "",
         {{"v.json", "{\"l\": [-0.5, 1e2, 0, -0, 1.5E-3, \"\\u00e9\\ud83d\\ude00\\n\"], \"a\": 1, \"a\": 2, \"b\": {\"c\": null, \"d\": true}, \"z\": [0e999, -0.0E+999, 1e-400]}"}}},
        {"written and read back", "r = read \"c.txt\"\nt = {k: \"a\" + r + \"\\\"/\\\\\", n: [[], {}, [[1]]], big: 10 ^ 300}\n"
                                  "t[\"\"] = 0\nremove \"n\" from t\nt[\"late\"] = [-0.0, 1 / 3, -(10 ^ -7), nothing]\n"
                                  "save [t, t, \"x\" + r] to \"t.json\"\nsay read \"t.json\"\nsave 0 / 0 to \"nan.json\"\n"
                                  "save [1 / 0, -1 / 0, 0 / 0] to \"odd.json\"\nsay read \"odd.json\"\n",
         Lang::En, "", {{"c.txt", std::string("\x01\x1f\b\f\t\r\n\x7f\xc3\xa9", 11)}}},
        {"a list inside itself", "l = [1]\nadd l to l\nsave [l] to \"l.json\"\n"},
        {"a table inside itself, deeper down", "t = {a: [1]}\nadd t to t.a\nsave {top: t} to \"t.json\"\n", Lang::Ja},
        {"the same list twice is no list inside itself", "l = [1, 2]\nsave [l, {x: l}] to \"twice.json\"\n"},
        {"nested 512 deep", "x = 1\nrepeat 511\n  x = [x]\nend\nsave [x] to \"deep.json\"\nsave [[x]] to \"deeper.json\"\n"},
    };
    for (const Case& c : cases) expect_same_as_engine(c);
    const std::pair<const char*, std::string> broken[] = {
        {"trailing comma", "[1, 2,]"},
        {"a colon missing", "{\"a\" 1}"},
        {"a leading zero", "01"},
        {"a key that is no string", "{\"a\": 1,\n 2: 3}"},
        {"a word cut short", "[true, nul"},
        {"a word misspelt", "[fals]"},
        {"an escape that is none", "[\"a\\qb\"]"},
        {"a surrogate pair cut", "\"\\ud83d\\u00e9\""},
        {"a string without its end", "{\"a\": \"b"},
        {"an exponent without digits", "[1e+]"},
        {"a fraction without digits", "[1.]"},
        {"a list without its end", "[1,\n2"},
        {"a number cut after its point", "[1."},
        {"two values", "1 2"},
        {"a lone surrogate", "\"\\ud800\""},
        {"too deep", std::string(129, '[')},
        {"out of range", "1e400"},
        {"a control character", "\"a\tb\""},
        {"nothing at all", "  "},
    };
    for (const auto& [name, text] : broken)
        expect_same_as_engine({name, "say read \"b.json\"\n", Lang::En, "", {{"b.json", text}}});
}

TEST_F(Hosted, ConsoleAndFileBuiltins) {
    const Case cases[] = {
        {"printing, clearing and waiting", "say\nsay 1, \"a\", yes, nothing, -0.5\nclear\nwait -1\nwait 0\nsay \"done\"\n"},
        {"files and folders",
         "make folder \"d\"\nmake folder \"d\"\nsay exists \"d\", exists \"d/x.txt\", exists \"nowhere\"\n"
         "save \"one\" to \"d/x.txt\"\nappend \"two\" to \"d/x.txt\"\nappend \"three\" to \"new.txt\"\nsay read \"d/x.txt\"\n"
         "save \"\" to \"empty.txt\"\nsay \"[\" + (read \"empty.txt\") + \"]\"\ncopy \"d/x.txt\" to \"y.txt\"\n"
         "copy \"new.txt\" to \"y.txt\"\nmove \"y.txt\" to \"d/z.txt\"\nsay files in \"d\", exists \"y.txt\", read \"d/z.txt\"\n"
         "say read \"missing.txt\"\n"},
        {"a missing file, in Japanese", "「ない.txt」を読む を表示\n", Lang::Ja},
    };
    for (const Case& c : cases) expect_same_as_engine(c);
}

// A site of pages at the edges of what the runtime library reads out of them.
std::string edge_site(const std::string& path) {
    using test::LocalHttpServer;
    const std::string html = "Content-Type: text/html; charset=utf-8\r\n";
    if (path.rfind("/a/b", 0) == 0)
        return LocalHttpServer::answer(
            200, "OK", html,
            "\xEF\xBB\xBF<html><head><title> Hello\n  World </title><script>if (a<b) x=\"</p>\"</script></head><body>"
            "<h1>One</h1><h2></h2><h4>Four &amp; more</h4><p>a &amp; b</p><p>c</p>x < y <b>z</b>"
            "<p>&#x41;&#66;&copy;&nbsp;&bogus;&</p><P>UPPER <BR>case</P>"
            "<a href='/x/../y'>1</a><a href='#top'>2</a><a href='mailto:q'>3</a><a href='?p=1'>4</a>"
            "<a href='doc'>5</a><a href='//cdn/x'>6</a><a HREF=\"./z?q=1#f\">7</a><a>none</a>"
            "<img src='i.png'><img alt='no source'><img src=\"/j.gif\" alt=x>"
            "<table><tr><th>n</th><th></th></tr><tr><td>1</td></tr><tr><td>2</td><td>b</td><td>extra</td></tr></table>"
            "<table><tr><td>never closed</td></tr>"
            "</body></html>");
    if (path == "/plain") return LocalHttpServer::answer(200, "OK", "Content-Type: text/plain\r\n", "  [1, 2.5, -0.5]");
    if (path == "/words") return LocalHttpServer::answer(200, "OK", "Content-Type: text/plain\r\n", "  line one\n\n  line two  ");
    if (path == "/json")
        return LocalHttpServer::answer(200, "OK", "Content-Type: application/json\r\n",
                                       "{\"name\": \"Vexlor\", \"n\": [1, 2.5, true, null, -0.5], \"t\": \"\\u00e9\"}");
    if (path == "/gzip") return LocalHttpServer::answer(200, "OK", html + "Content-Encoding: gzip\r\n", test::kPackedTextGzip);
    if (path == "/deflate") return LocalHttpServer::answer(200, "OK", html + "Content-Encoding: deflate\r\n", test::kPackedTextDeflate);
    if (path == "/empty") return LocalHttpServer::answer(200, "OK", "", "");
    if (path == "/missing") return LocalHttpServer::answer(404, "Not Found", html, "<p>no</p>");
    return LocalHttpServer::answer(500, "Error", "", "unexpected " + path);
}

TEST_F(Hosted, PagesAtTheirEdges) {
    test::LocalHttpServer server(edge_site);
    const std::string base = "base = \"" + server.url("") + "\"\n";
    const Case cases[] = {
        {"an HTML page", base + "p = fetch base + \"/a/b?c\"\nsay p.title\nsay p\nsay p.text\nsay p.headings\nsay p.links\n"
                                "say p.images\nsay p.tables\nsay fetch(base + \"/a/b\", \"title\")\nsay length of p.text\n"},
        {"data", base + "p = fetch base + \"/plain\"\nsay p.data, p.data[3] + 1\nsay p\nj = fetch base + \"/json\"\n"
                        "say j.data, j.data.n[5]\nsay j\nsay fetch base + \"/words\"\nsay (fetch base + \"/words\").data\n"},
        {"pages saved as JSON", base + "j = fetch base + \"/json\"\nh = fetch base + \"/a/b\"\nsave j to \"j.json\"\n"
                                       "save [j, {page: h}, fetch base + \"/plain\"] to \"pages.json\"\n"},
        {"packed pages and an empty one", base + "say fetch base + \"/gzip\"\nsay fetch base + \"/deflate\"\n"
                                                 "e = fetch base + \"/empty\"\nsay \"[\" + e + \"]\", e.title, e.links, e.tables\n"},
        {"a page the server does not have", base + "say fetch base + \"/missing\"\n"},
        {"a part a page does not have", base + "say (fetch base + \"/a/b\").colour\n"},
        {"pages in Japanese", base + "p = base + \"/a/b\" を取ってくる\np の タイトル を表示\np の リンク を表示\n", Lang::Ja},
        {"lists of a page changed by the program", base + "p = fetch base + \"/a/b\"\nl = p.links\nadd \"x\" to l\nh = p.headings\n"
                                                       "h[1] = \"changed\"\ni = p.images\nremove item 1 from i\n"
                                                       "say l, h, i\nsay p.links, p.headings, p.images\n"},
    };
    for (const Case& c : cases) expect_same_as_engine(c, edge_site);
}

// A walk sees the items its list had when it started, whether or not the loop changes the list (a loop
// that cannot change one reads the list where it is).
// Sums of lists copy the items of both, each item held once more by the new list; removals close up
// the nearer side, by block moves long and short (of every length modulo the widest step), and the room
// left at the front is taken back as the list grows again.
TEST_F(Hosted, ListsPutTogetherAndTakenApart) {
    const Case cases[] = {
        {"sums of lists that hold texts, lists and tables, one with itself, kept after the parts are dropped",
         "a = [\"x\" + \"y\", [1, 2], {k: \"v\"}]\nb = a + a\nc = [a] + b + []\na[2] = 0\na = nothing\n"
         "say b, c\nremove 1 from b\nb[2][1] = 5\nsay b, c, [] + [], length of (c + c)\n"},
        {"items put at the front, then taken from the middle and the front while others are added",
         "xs = []\nfor i from 1 to 50\n  xs = [\"t{i}\"] + xs\nend\nsay xs\nfor i from 1 to 40\n"
         "  remove item floor((length of xs + 1) / 2) from xs\n  remove 1 from xs\n  add \"n{i}\" to xs\n"
         "  xs = xs + [i]\nend\nsay xs, length of xs\n"},
        {"a long list taken down from near its middle",
         "xs = []\nfor i from 1 to 700\n  add i to xs\nend\ncheck = 0\nwhile length of xs > 0\n"
         "  p = floor((length of xs + 1) / 2)\n  if length of xs % 3 == 0\n    p = floor(length of xs / 3) + 1\n"
         "  end\n  if length of xs % 5 == 0\n    p = length of xs - floor(length of xs / 3)\n  end\n"
         "  v = remove item p from xs\n  check = (check * 31 + v * (length of xs + 1)) % 1000000007\nend\nsay check\n"},
    };
    for (const Case& c : cases) expect_same_as_engine(c);
}

TEST_F(Hosted, AWalkSeesTheItemsItsListHadAtTheStart) {
    const Case cases[] = {
        {"a loop that only reads, nested over the same list, left early",
         "items = [1, 2.5, \"a\", [3]]\ntotal = 0\nlog = \"\"\nfor each x in items\n  for each y in items\n    if y = \"a\"\n"
         "      break\n    end\n    total = total + 1\n  end\n  log = log + \"{x}:{total} \"\nend\nsay log, total, items\n"},
        {"a command walking the list it is given and returning from inside",
         "to first_b(list)\n  for each x in list\n    if x = \"b\"\n      return x\n    end\n  end\n"
         "  return nothing\nend\nsay first_b([1, \"b\", \"c\"]), first_b([])\n"},
        {"items set while the list is walked",
         "items = [1, 2, 3]\nseen = 0\nfor each x in items\n  items[2] = 99\n  seen = seen * 100 + x\nend\nsay seen, items\n"},
        {"sums and appends with += while the list is walked",
         "items = [1, 2]\ntotal = 0\nfor each x in items\n  total += x\n  if x < 5\n    items += [x * 10]\n  end\nend\nsay total, items\n"},
        {"items set and said while the list is walked", "items = [1, 2, 3]\nfor each x in items\n  items[2] = 99\n  say x\nend\n"},
        {"items added while the list is walked",
         "items = [1, 2]\nfor each x in items\n  add x * 10 to items\n  say x\nend\nsay items\n"},
        {"the list sorted and cut by a command while it is walked",
         "to change(list)\n  sort list\n  remove 3 from list\nend\nitems = [3, 1, 2]\nfor each x in items\n  change(items)\n  say x\nend\nsay items\n"},
    };
    for (const Case& c : cases) expect_same_as_engine(c);
}

// The shell's and the web's DLLs are loaded by the programs that call into them, once each, and by no
// other program: the image imports from KERNEL32 alone. A fetch over http goes through connections of
// the runtime's own (ws2_32), one over https through WinHTTP.
TEST_F(Hosted, OnlyTheProgramsThatCallIntoADllLoadIt) {
    struct LoadCase {
        const char* name;
        std::string source;
        std::vector<std::string> libraries;
    };
    const LoadCase cases[] = {
        {"files, numbers and texts", "save \"a\" to \"x.txt\"\nsay read \"x.txt\", 1 / 3, upper \"b\"\n", {}},
        {"two fetches", "say fetch \"http://site/plain\"\nsay (fetch \"http://site/json\").data\n", {"ws2_32.dll"}},
        {"two fetches over https", "say fetch \"https://site/plain\"\nsay (fetch \"site/json\").data\n", {"winhttp.dll"}},
        {"two files to the recycle bin", "save \"a\" to \"x.txt\"\nsave \"b\" to \"y.txt\"\ndelete \"x.txt\"\ndelete \"y.txt\"\n"
                                         "say exists \"x.txt\"\n", {"shell32.dll"}},
        {"a fetch, then a file to the recycle bin",
         "say fetch \"http://site/plain\"\nsave \"a\" to \"x.txt\"\ndelete \"x.txt\"\nsay fetch \"https://site/words\"\n",
         {"ws2_32.dll", "shell32.dll", "winhttp.dll"}},
    };
    for (const LoadCase& c : cases) {
        const fs::path drive = fresh_folder("image");
        fs::create_directories(drive / "prog");
        hosted::HostOptions options;
        options.site = edge_site;
        const hosted::HostedRun r = by_image(image_of(c.source, Lang::En), options, drive);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.libraries, c.libraries) << c.name;
    }
}

TEST_F(Hosted, FoldersListTheirNamesByTheirBytes) {
    expect_same_as_engine({"names in byte order", "make folder \"d\"\nfor each n in [\"b\", \"B\", \"a10\", \"a9\", \"_\", \"é\"]\n"
                                                  "  save n to \"d/\" + n + \".txt\"\nend\nsay files in \"d\"\n"});
}

TEST_F(Hosted, QuestionsAtTheirEdges) {
    const Case cases[] = {
        {"number questions", "a = ask number \"n?\"\nb = ask number \"\"\nsay a, b, a + b\n", Lang::En, "x\n\n -0.5 \r\n４２\n"},
        {"text questions", "a = ask \"\"\nb = ask \"name?\"\nsay \"[\" + a + \"][\" + b + \"]\"\nc = ask \"more?\"\nsay \"never\"\n",
         Lang::En, "\r\n  taro \r\r\n"},
        {"the last line without its line end", "a = ask \"a?\"\nsay a\n", Lang::En, "last"},
    };
    for (const Case& c : cases) expect_same_as_engine(c);
}

TEST_F(Hosted, TheClockFollowsTheZoneTheSystemReports) {
    // 2025-03-07 00:30:00 UTC. Windows gives biases in minutes west of UTC and says which of them is in
    // force: 0 unknown (the bias alone), 1 standard time, 2 daylight time, anything else a failure.
    struct ZoneCase {
        const char* name;
        uint32_t answer;
        int32_t bias, standard, daylight;
        std::string offset_variable;  // VEXLOR_TZ_OFFSET, or empty for none
        const char* shown;
    };
    const ZoneCase cases[] = {
        {"unknown: the bias alone", 0, -540, 0, -60, "", "2025-03-07 09:30:00 9"},
        {"standard time", 1, 300, 0, -60, "", "2025-03-06 19:30:00 19"},
        {"standard time with a bias of its own", 1, 300, 60, -60, "", "2025-03-06 18:30:00 18"},
        {"daylight time", 2, 300, 0, -60, "", "2025-03-06 20:30:00 20"},
        {"daylight time east of UTC", 2, -60, 0, -60, "", "2025-03-07 02:30:00 2"},
        {"a failed query", 0xFFFFFFFFu, 300, 0, -60, "", "2025-03-06 19:30:00 19"},
        {"the variable wins", 2, 300, 0, -60, "540", "2025-03-07 09:30:00 9"},
        {"an unreadable variable falls back", 2, 300, 0, -60, "5.5", "2025-03-06 20:30:00 20"},
    };
    const std::vector<uint8_t> image = image_of("d = now\nsay d, d.hour\nsay today\n", Lang::En);
    for (const ZoneCase& c : cases) {
        hosted::HostOptions options;
        options.file_time = 116444736000000000ull + 1741307400ull * 10000000ull;
        options.zone_answer = c.answer;
        options.zone_bias = c.bias;
        options.standard_bias = c.standard;
        options.daylight_bias = c.daylight;
        if (!c.offset_variable.empty()) options.env["VEXLOR_TZ_OFFSET"] = c.offset_variable;
        const hosted::HostedRun r = by_image(image, options, fresh_folder("clock"));
        const std::string shown(c.shown);
        EXPECT_EQ(r.out, shown + "\n" + shown.substr(0, 10) + "\n") << c.name;
    }
}

TEST_F(Hosted, AnExecutableInALongPathFindsItsFiles) {
    // A folder path of 330 characters, far beyond the 260 of old Windows programs.
    const fs::path drive = fresh_folder("long");
    std::u16string exe = u"C:";
    fs::path folder = drive;
    for (char c : std::string("abc")) {
        const std::string part(110, c);
        folder /= part;
        exe += u"\\" + std::u16string(part.begin(), part.end());
    }
    fs::create_directories(folder);
    testing_util::write_bytes((folder / "note.txt").string(), "found");
    hosted::HostOptions options;
    options.exe_path = exe + u"\\prog.exe";
    ASSERT_GT(options.exe_path.size(), 330u);
    const hosted::HostedRun r = by_image(image_of("say read \"note.txt\"\nsave \"made\" to \"new.txt\"\n", Lang::En), options, drive);
    EXPECT_EQ(r.out, "found\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(folder / "new.txt"));
}

}  // namespace

namespace {

// ---- what the executable does when the system refuses, and what it says then

// The system's messages the stand-ins give: English, Japanese, and a system that has English only.
std::map<uint32_t, std::map<uint32_t, std::u16string>> system_messages(bool japanese = true) {
    std::map<uint32_t, std::map<uint32_t, std::u16string>> m;
    m[0x0409] = {{5, u"Access denied."}, {112, u"There is not enough space on the disk."},
                 {206, u"File name is too long."},
                 {32, u"The process cannot access the file because it is being used by another process."}};
    if (japanese)
        m[0x0411] = {{5, u"アクセスが拒否されました。"}, {112, u"ディスクの空き領域が不足しています。"},
                     {206, u"ファイル名が長すぎます。"}};
    return m;
}

}  // namespace

TEST_F(Hosted, AFailedWriteToStandardOutputEndsTheProgram) {
    // What fits is written; then a full disk is reported as `vexlor run` reports it, and a pipe whose
    // reader has gone ends the program without a word. Either way nothing after it runs.
    const std::string source = "say \"first\"\nrepeat 3\n  say \"more\"\nend\nsave \"x\" to \"after.txt\"\n";
    struct WriteCase {
        const char* name;
        Lang lang;
        uint32_t error;
        std::string err;
    };
    const WriteCase cases[] = {
        {"a full disk", Lang::En, 112,
         "vexlor: could not write to standard output (There is not enough space on the disk. (os error 112))\n"},
        {"a full disk, in Japanese", Lang::Ja, 112,
         "vexlor: 標準出力に書けませんでした（ディスクの空き領域が不足しています。 (os error 112)）\n"},
        {"a pipe closed by its reader", Lang::En, 232, ""},
        {"a broken pipe", Lang::En, 109, ""},
    };
    for (const WriteCase& c : cases) {
        const fs::path drive = fresh_folder("image");
        fs::create_directories(drive / "prog");
        hosted::HostOptions options;
        options.out_error = c.error;
        options.out_room = 6;
        options.messages = system_messages();
        const hosted::HostedRun r = by_image(image_of(source, c.lang), options, drive);
        EXPECT_EQ(r.out, "first\n") << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_FALSE(fs::exists(drive / "prog" / "after.txt")) << c.name;
    }
}

TEST_F(Hosted, TheSystemsReasonIsGivenInItsOwnWords) {
    struct ReasonCase {
        const char* name;
        std::string source;
        Lang lang;
        bool japanese_on_the_system;
        std::string message;
    };
    const ReasonCase cases[] = {
        {"saving to no name, which is the program's folder", "save \"x\" to \"\"\n", Lang::En, true,
         "Could not save \"\". (Access denied. (os error 5))"},
        {"in the program's language", "「x」を「」に保存\n", Lang::Ja, true,
         "「」を保存することができませんでした。（アクセスが拒否されました。 (os error 5)）"},
        {"in the system's language where it has no other", "「x」を「」に保存\n", Lang::Ja, false,
         "「」を保存することができませんでした。（Access denied. (os error 5)）"},
        {"reading a folder", "make folder \"d\"\nsay read \"d\"\n", Lang::En, true,
         "Could not read \"d\". (Access denied. (os error 5))"},
    };
    for (const ReasonCase& c : cases) {
        const fs::path drive = fresh_folder("image");
        fs::create_directories(drive / "prog");
        hosted::HostOptions options;
        options.messages = system_messages(c.japanese_on_the_system);
        const hosted::HostedRun r = by_image(image_of(c.source, c.lang), options, drive);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    }
    // A zero in a name is refused before the system sees it, with the reason `vexlor run` gives.
    const Files named = {{"name.txt", std::string("a\0b.txt", 7)}};
    expect_same_as_engine({"a zero in a name to save to", "save \"x\" to read \"name.txt\"\n", Lang::En, "", named});
    expect_same_as_engine({"a zero in a folder's name", "make folder read \"name.txt\"\n", Lang::Ja, "", named});
}

TEST_F(Hosted, AFailedSaveLeavesNoFoldersBehind) {
    // The folders a save made on the way go again when the file cannot be written after all: a path too
    // long for the system part of the way down, and a file name too long once the folders stand.
    std::string too_deep;
    for (int i = 0; i < 30; ++i) too_deep.append(200, 'd').push_back('/');
    const std::string long_name = "made/on/the/way/" + std::string(300, 'f');
    // A folder made with the folders above it goes the same way when its own name is too long.
    const std::string sources[] = {"save \"x\" to \"" + too_deep + "f.txt\"\n", "save \"x\" to \"" + long_name + ".txt\"\n",
                                   "make folder \"" + long_name + "\"\n"};
    for (const std::string& what : sources) {
        const std::string source = "make folder \"kept\"\n" + what;
        const std::string path = what.substr(0, 60);
        const Outcome engine = by_engine(source, Lang::En, "", {});
        const Outcome image = by_image(source, Lang::En, "", {});
        EXPECT_EQ(image.status, 1) << path.substr(0, 40);
        EXPECT_EQ(engine.status, 1) << path.substr(0, 40);
        for (const fs::path& folder : {process_folder() / "engine", process_folder() / "image" / "prog"}) {
            std::vector<std::string> left;
            for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename().string());
            EXPECT_EQ(left, std::vector<std::string>{"kept"}) << folder << " " << path.substr(0, 40);
        }
    }
}

// Every file and folder below the folder, by its name relative to it (folders end with "/"), with the
// bytes of each file.
Files tree_of(const fs::path& folder) {
    Files tree;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(e.path(), folder).generic_string();
        if (e.is_directory()) {
            tree[name + "/"] = "";
        } else {
            const std::vector<uint8_t> bytes = testing_util::read_bytes(e.path().string());
            tree[name] = std::string(bytes.begin(), bytes.end());
        }
    }
    return tree;
}

TEST_F(Hosted, AFullDiskLeavesEveryFileAsItWasAndSaysSo) {
    // The disk has room for a few hundred bytes more than the program's folder holds at the start: what
    // does not fit is refused with the system's reason, the file that was there keeps its bytes (and a
    // file replaced through a new one is not even touched), nothing new is left, and neither are the
    // folders made on the way: a folder the program itself made before stays. The source of a copy, or
    // of a move from another volume (drive D:), stays as it was.
    const std::string old_text = "name,age\nAnn,30\n";
    const std::string big(8192, 'x');
    const std::string long_name = std::string(240, 'n') + ".txt";  // no new file's name beside it fits
    const fs::file_time_type long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    struct DiskCase {
        const char* name;
        std::string source;
        Files before;  // besides the executable's folder itself
        Files after;
        std::string said;
        bool untouched;  // the old file keeps even the time it was last written
        Files far = {};  // on drive D:, before and after
        bool by_name = false;  // put in place by its name, under wine too (a move's copy): not even touched
    };
    const Files big_file = {{"big.txt", big}};
    auto with_big = [&](Files files) {
        files["big.txt"] = big;
        return files;
    };
    const DiskCase cases[] = {
        {"a file replaced through a new one", "save \"" + big + "\" to \"save.txt\"\n", {{"save.txt", old_text}},
         {{"save.txt", old_text}}, "Could not save \"save.txt\".", true},
        {"a file replaced where it is", "save \"" + big + "\" to \"" + long_name + "\"\n", {{long_name, old_text}},
         {{long_name, old_text}}, "Could not save \"" + long_name + "\".", false},
        {"a file appended to", "append \"" + big + "\" to \"log.csv\"\n", {{"log.csv", old_text}},
         {{"log.csv", old_text}}, "Could not append to \"log.csv\".", false},
        {"a missing file appended to", "append \"" + big + "\" to \"log.csv\"\n", {}, {},
         "Could not append to \"log.csv\".", false},
        {"a new file", "save \"" + big + "\" to \"new.txt\"\n", {}, {}, "Could not save \"new.txt\".", false},
        {"a new file in new folders below a folder the program made",
         "make folder \"keep\"\nsave \"" + big + "\" to \"keep/a/b/new.txt\"\n", {}, {{"keep/", ""}},
         "Could not save \"keep/a/b/new.txt\".", false},
        {"a file copied over", "copy \"big.txt\" to \"notes.txt\"\n", with_big({{"notes.txt", old_text}}),
         with_big({{"notes.txt", old_text}}), "Could not copy \"big.txt\".", true},
        {"a file copied over where it is", "copy \"big.txt\" to \"" + long_name + "\"\n",
         with_big({{long_name, old_text}}), with_big({{long_name, old_text}}), "Could not copy \"big.txt\".", false},
        {"a file copied to a new name", "copy \"big.txt\" to \"notes.txt\"\n", big_file, big_file,
         "Could not copy \"big.txt\".", false},
        {"a file moved over from another volume", "move \"D:/big.txt\" to \"notes.txt\"\n", {{"notes.txt", old_text}},
         {{"notes.txt", old_text}}, "Could not move \"D:/big.txt\".", true, big_file, true},
        {"a file moved to a new name from another volume", "move \"D:/big.txt\" to \"notes.txt\"\n", {}, {},
         "Could not move \"D:/big.txt\".", false, big_file},
    };
    // On Windows a file is replaced through a new one; under wine every file is written in place (a
    // rename would lose what a Windows program cannot see of a Linux file), but where a move puts the
    // file in the name's place.
    for (const DiskCase& c : cases) {
        for (bool wine : {false, true}) {
            const std::string what = std::string(c.name) + (wine ? ", under wine" : ", on Windows");
            const fs::path drive = fresh_folder("image");
            const fs::path drive_d = fresh_folder("image-d");
            fs::create_directories(drive / "prog");
            put_files(drive / "prog", c.before);
            put_files(drive_d, c.far);
            for (const auto& [name, bytes] : c.before) fs::last_write_time(drive / "prog" / name, long_ago);
            hosted::HostOptions options;
            options.messages = system_messages();
            options.drive_d = drive_d;
            options.names = wine ? hosted::HostOptions::Names::Wine : hosted::HostOptions::Names::LongNames;
            const std::vector<uint8_t> image = image_of(c.source, Lang::En);
            // the executable is not on the disk here: only what the program writes is
            options.disk_size = 700;
            for (const auto& [name, bytes] : c.before) options.disk_size += bytes.size();
            const hosted::HostedRun r = by_image(image, options, drive);
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_NE(r.err.find(c.said + " (There is not enough space on the disk. (os error 112))"), std::string::npos)
                << what << ": " << r.err;
            EXPECT_TRUE(tree_of(drive / "prog") == c.after) << what;
            EXPECT_TRUE(tree_of(drive_d) == c.far) << what;
            if (c.untouched) {
                // not even touched where it was replaced; written and put back where it was written in place
                for (const auto& [name, bytes] : c.before) {
                    if (name == "big.txt") continue;  // the source of a copy
                    EXPECT_EQ(fs::last_write_time(drive / "prog" / name) == long_ago, !wine || c.by_name) << what;
                }
            }
        }
    }
}

TEST_F(Hosted, ANewFileTakesAFilesPlaceOnlyWhereItCanBeGivenAllTheOldOneHas) {
    // A save or a copy over a file goes through a new file renamed over it only where the new one can
    // be given what the old one has: on Windows, a file of one name whose owner the program may give;
    // anywhere else the file is written in place, and stays the file it was (its other names with it).
    struct PlaceCase {
        const char* name;
        std::string source;
        hosted::HostOptions::Names names;
        bool owner_given;
        bool other_name;  // b.txt is a second name of a.txt
        bool replaced;
    };
    using Names = hosted::HostOptions::Names;
    const std::string save = "save \"new\" to \"a.txt\"\n", copy = "copy \"src.txt\" to \"a.txt\"\n";
    const PlaceCase cases[] = {
        {"a file of one name, on Windows", save, Names::LongNames, true, false, true},
        {"a file copied over, on Windows", copy, Names::ShortNames, true, false, true},
        {"another user's file, on Windows", save, Names::LongNames, false, false, false},
        {"another user's file copied over, on Windows", copy, Names::LongNames, false, false, false},
        {"a file with another name, on Windows", save, Names::LongNames, true, true, false},
        {"a file copied over that has another name, on Windows", copy, Names::LongNames, true, true, false},
        {"a file of one name, under wine", save, Names::Wine, true, false, false},
        {"a file copied over, under wine", copy, Names::Wine, true, false, false},
    };
    for (const PlaceCase& c : cases) {
        const fs::path drive = fresh_folder("image");
        fs::create_directories(drive / "prog");
        put_files(drive / "prog", {{"a.txt", "old"}, {"src.txt", "new"}});
        if (c.other_name) fs::create_hard_link(drive / "prog" / "a.txt", drive / "prog" / "b.txt");
        struct stat before;
        ASSERT_EQ(::stat((drive / "prog" / "a.txt").c_str(), &before), 0);
        hosted::HostOptions options;
        options.names = c.names;
        options.owner_given = c.owner_given;
        const hosted::HostedRun r = by_image(image_of(c.source, Lang::En), options, drive);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        struct stat after;
        ASSERT_EQ(::stat((drive / "prog" / "a.txt").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino != before.st_ino, c.replaced) << c.name;
        EXPECT_EQ(after.st_nlink, c.other_name ? 2u : 1u) << c.name;
        Files expected = {{"a.txt", "new"}, {"src.txt", "new"}};
        if (c.other_name) expected["b.txt"] = "new";
        EXPECT_TRUE(files_of(drive / "prog") == expected) << c.name;  // and no new file left beside it
    }
}

TEST_F(Hosted, AnAppendOpensItsFileOnceAndCallsTheSystemAFewTimes) {
    // Appending one row or line at a time costs the system calls of one append each time, whatever the
    // file holds: one opening of the file, its lock against other programs' appends (under wine, as
    // here), what its header and its end need read through that handle, one write and the closing. Counted as the difference between a program that appends once and
    // one that appends many times more, so that what the program does once (start, end) drops out.
    // Each file is larger than the first piece of a CSV file read for its header.
    std::string rows = "n,s\n";
    while (rows.size() < 100000) rows += std::to_string(rows.size()) + ",abcdefghij\n";
    std::string long_header;
    for (int i = 0; long_header.size() < 10000; ++i) long_header += "name" + std::to_string(i) + ",";
    long_header += "n\n1\n";
    struct AppendCase {
        const char* name;
        std::string each;  // one append, `i` its number
        Files files;
        int most;          // calls of the system per append, at most
    };
    const AppendCase cases[] = {
        {"CSV rows to a file with a header", "append {n: i, s: \"abcdefghij\"} to \"rows.csv\"", {{"rows.csv", rows}}, 8},
        {"CSV rows to a file that does not end its last line", "append {n: i, s: \"x\"} to \"rows.csv\"",
         {{"rows.csv", rows + "1,unended"}}, 8},
        {"CSV rows to a file whose header is longer than a piece", "append {n: i} to \"wide.csv\"",
         {{"wide.csv", long_header}}, 13},
        {"CSV rows to a file that starts with a byte order mark", "append {s: \"x\", n: i} to \"bom.csv\"",
         {{"bom.csv", "\xEF\xBB\xBFn,s\n1,a\n"}}, 7},
        {"lines of text", "append \"line \" + i to \"log.txt\"", {{"log.txt", rows}}, 5},
        {"lines of text to a missing file", "append \"line \" + i to \"new.txt\"", {}, 5},
    };
    constexpr int kMore = 50;
    for (const AppendCase& c : cases) {
        // one image, which appends as many times as its count file says
        const std::string source = "for i from 1 to read \"count.json\"\n  " + c.each + "\nend\n";
        const std::vector<uint8_t> image = image_of(source, Lang::En);
        std::map<std::string, int> calls[2];
        for (int k = 0; k < 2; ++k) {
            Files files = c.files;
            files["count.json"] = std::to_string(1 + k * kMore);
            const fs::path drive = fresh_folder("image");
            fs::create_directories(drive / "prog");
            put_files(drive / "prog", files);
            const hosted::HostedRun r = by_image(image, {}, drive);
            calls[k] = r.file_calls;
            if (k == 0) continue;
            // what it leaves is what `vexlor run` leaves
            const Outcome want = by_engine(source, Lang::En, "", files);
            EXPECT_EQ(r.out + r.err, want.out + want.err) << c.name;
            EXPECT_EQ(r.status, want.status) << c.name;
            EXPECT_TRUE(files_of(drive / "prog") == want.files) << c.name;
        }
        int each = 0;
        std::string said;
        for (const auto& [function, n] : calls[1]) {
            const int more = n - calls[0][function];
            each += more;
            said += " " + function + " " + std::to_string(more);
        }
        EXPECT_EQ(calls[1]["CreateFileW"] - calls[0]["CreateFileW"], kMore) << c.name << ":" << said;
        EXPECT_LE(each, c.most * kMore) << c.name << ":" << said;
    }
}

TEST_F(Hosted, WhatAnotherProgramHoldsIsNeitherTakenNorCopiedAndTheProgramSaysSo) {
    // A file that another program holds open without sharing it: the system refuses to put it in the
    // recycle bin, to move it and to read it, and each builtin ends the program with its own report and
    // the system's reason; the file stays where it was, and nothing is made.
    struct HeldCase {
        const char* name;
        std::string source;
        std::string said;
    };
    const HeldCase cases[] = {
        {"delete", "delete \"held.txt\"\nsay \"after\"\n", "Could not move to the trash \"held.txt\"."},
        {"move", "move \"held.txt\" to \"moved.txt\"\nsay \"after\"\n", "Could not move \"held.txt\"."},
        {"copy", "copy \"held.txt\" to \"copied.txt\"\nsay \"after\"\n", "Could not copy \"held.txt\"."},
        {"copy over a file", "copy \"held.txt\" to \"old.txt\"\nsay \"after\"\n", "Could not copy \"held.txt\"."},
    };
    const Files files = {{"held.txt", "held"}, {"old.txt", "old"}};
    for (const HeldCase& c : cases) {
        const fs::path drive = fresh_folder("image");
        fs::create_directories(drive / "prog");
        put_files(drive / "prog", files);
        hosted::HostOptions options;
        options.messages = system_messages();
        options.locked = {"prog\\held.txt"};
        const hosted::HostedRun r = by_image(image_of(c.source, Lang::En), options, drive);
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.said + " (The process cannot access the file because it is being used by another process. (os error 32))"),
                  std::string::npos)
            << c.name << ": " << r.err;
        EXPECT_TRUE(tree_of(drive / "prog") == files) << c.name;
    }
}

TEST_F(Hosted, ANameLongerThanTheSystemTakesIsRefusedBeforeAnythingIsMade) {
    // Each system's longest name for a file or folder, and one more character: the longest is made, the
    // longer one refused with the system's reason before a folder is made, by every builtin that makes
    // one or puts a file there. Relative names start at the executable's folder, C:\prog.
    using Names = hosted::HostOptions::Names;
    const fs::path drive = process_folder() / "image";
    struct SystemCase {
        const char* name;
        Names names;
        size_t longest;  // of the relative name, in characters
    };
    const SystemCase systems[] = {
        // wine: the Linux name, the folder that stands for C: and "/prog/" in front, in PATH_MAX bytes
        {"wine", Names::Wine, 4095 - drive.string().size() - 6},
        // "C:\prog\" in front, in MAX_PATH units with the closing zero
        {"Windows", Names::ShortNames, 259 - 8},
        // the same in 32,767 units: more than this machine's files take, so only the longer name is tried
        {"Windows with long names", Names::LongNames, 32766 - 8},
    };
    // A relative name of `length` characters: folders of 200, then the last name.
    auto name_of = [](size_t length) {
        std::string name;
        while (length - name.size() > 201) name += std::string(200, 'd') + "/";
        return name + std::string(length - name.size(), 'f');
    };
    struct Operation {
        const char* verb;
        const char* program;  // {0} the name; the folder it is in stands already for a copy or a move
        bool into_a_folder;
    };
    const Operation operations[] = {
        {"save", "save \"x\" to \"{0}\"\n", false},
        {"append to", "append \"x\" to \"{0}\"\n", false},
        {"make", "make folder \"{0}\"\n", false},
        {"copy", "copy \"src.txt\" to \"{0}\"\n", true},
        {"move", "move \"src.txt\" to \"{0}\"\n", true},
    };
    for (const SystemCase& system : systems) {
        for (const Operation& op : operations) {
            for (size_t length : {system.longest, system.longest + 1}) {
                const bool fits = length == system.longest;
                if (system.names == Names::LongNames && fits) continue;
                const std::string name = name_of(length);
                std::string source = op.program;
                source.replace(source.find("{0}"), 3, name);
                const std::string what = std::string(system.name) + ", " + op.verb + ", " + std::to_string(length);
                fresh_folder("image");
                fs::create_directories(drive / "prog");
                put_files(drive / "prog", {{"src.txt", "source"}});
                if (fits && op.into_a_folder && name.rfind('/') != std::string::npos)
                    fs::create_directories(drive / "prog" / name.substr(0, name.rfind('/')));
                const Files before = tree_of(drive / "prog");
                hosted::HostOptions options;
                options.names = system.names;
                options.messages = system_messages();
                const hosted::HostedRun r = by_image(image_of(source, Lang::En), options, drive);
                const Files after = tree_of(drive / "prog");
                if (fits) {
                    EXPECT_EQ(r.status, 0) << what << ": " << r.err.substr(0, 300);
                    EXPECT_EQ(after.count(op.into_a_folder || op.verb[0] != 'm' ? name : name + "/"), 1u) << what;
                    continue;
                }
                EXPECT_EQ(r.status, 1) << what;
                const std::string quoted = op.into_a_folder ? "src.txt" : name;
                EXPECT_NE(r.err.find("Could not " + std::string(op.verb) + " \"" + quoted +
                                     "\". (File name is too long. (os error 206))"),
                          std::string::npos)
                    << what << ": " << r.err.substr(0, 300);
                EXPECT_TRUE(after == before) << what << ": " << after.size() << " files and folders, not " << before.size();
                EXPECT_EQ(r.folders_made, 0) << what;  // not even for a while
            }
        }
    }
    // One component may have 255 characters, and under wine 255 bytes of UTF-8: not one more.
    std::string japanese_85;
    for (int i = 0; i < 85; ++i) japanese_85 += "あ";
    struct ComponentCase {
        std::string name;
        Names names;
        bool made;
    };
    const ComponentCase components[] = {
        {std::string(255, 'c'), Names::LongNames, true}, {std::string(256, 'c'), Names::LongNames, false},
        {std::string(255, 'c'), Names::Wine, true},      {std::string(256, 'c'), Names::Wine, false},
        {japanese_85, Names::Wine, true},                {japanese_85 + "あ", Names::Wine, false},
    };
    for (const ComponentCase& c : components) {
        fresh_folder("image");
        fs::create_directories(drive / "prog");
        hosted::HostOptions options;
        options.names = c.names;
        options.messages = system_messages();
        const hosted::HostedRun r = by_image(image_of("make folder \"" + c.name + "/inside\"\n", Lang::En), options, drive);
        EXPECT_EQ(r.status, c.made ? 0 : 1) << c.name.size() << ": " << r.err.substr(0, 200);
        EXPECT_EQ(tree_of(drive / "prog").size(), c.made ? 2u : 0u) << c.name.size();
        EXPECT_EQ(r.folders_made, c.made ? 2 : 0) << c.name.size();
    }
}

// ---- pages in other encodings, and answers whose framing is broken, taken as `vexlor run` takes them

namespace {

std::string raw_answer(const std::string& head_lines, const std::string& body) {
    return "HTTP/1.1 200 OK\r\n" + head_lines + "\r\n" + body;
}

// A head of exactly `bytes` bytes, status line and blank line included, in lines of 100,007 bytes and
// one of what is left.
std::string head_of(size_t bytes) {
    std::string lines;
    size_t left = bytes - 17 - 2;
    for (char c = 'A'; left > 100007 + 7; ++c, left -= 100007) lines += std::string("X-") + c + ": " + std::string(100000, 'a') + "\r\n";
    return lines + "X-Z: " + std::string(left - 7, 'z') + "\r\n";
}

std::string framing_site(const std::string& path) {
    const std::string text = "Content-Type: text/plain\r\n";
    if (path == "/invalid-utf8")
        return test::LocalHttpServer::answer(200, "OK", "Content-Type: text/html\r\n",
                                             "A\xff\xfe\xc3(\xe2\x82" "B\xed\xa0\x80" "C\xf4\x90\x80\x80" "D\xc0\xaf" "E");
    if (path == "/shift-jis")
        return test::LocalHttpServer::answer(200, "OK", "Content-Type: text/html; charset=Shift_JIS\r\n",
                                             "<title>\x93\xfa\x96\x7b\x8c\xea</title><p>\x82\xa0</p>");
    if (path == "/cut-short") return raw_answer(text + "Content-Length: 1000\r\n", "0123456789");
    if (path == "/too-long") return raw_answer(text + "Content-Length: 5\r\n", std::string(100, 'x'));
    if (path == "/negative") return raw_answer(text + "Content-Length: -5\r\n", "hello");
    if (path == "/no-number") return raw_answer(text + "Content-Length: five\r\n", "hello");
    if (path == "/plus-and-more") return raw_answer(text + "Content-Length: +3 bytes\r\n", "hello");
    if (path == "/beyond-the-range") return raw_answer(text + "Content-Length: 99999999999999999999\r\n", "all of it");
    if (path == "/chunks")
        return raw_answer(text + "Transfer-Encoding: chunked\r\nContent-Length: 2\r\n",
                          "3;ext=1\r\nabc\r\n10\r\n0123456789abcdef\r\n0\r\nTrailer: x\r\n\r\nafter");
    if (path == "/huge-chunk") return raw_answer(text + "Transfer-Encoding: chunked\r\n", "FFFFFFFFFFFFFFFFFFFF\r\nabc");
    if (path == "/chunk-past-the-range")
        return raw_answer(text + "Transfer-Encoding: chunked\r\n", "8000000000000000\r\nabc");
    if (path == "/chunk-cut") return raw_answer(text + "Transfer-Encoding: chunked\r\n", "10\r\nabc");
    if (path == "/chunk-not-hex") return raw_answer(text + "Transfer-Encoding: chunked\r\n", "zz\r\nabc\r\n0\r\n\r\n");
    if (path == "/chunk-run-on") return raw_answer(text + "Transfer-Encoding: chunked\r\n", "3\r\nabcdef\r\n0\r\n\r\n");
    if (path == "/no-last-chunk") return raw_answer(text + "Transfer-Encoding: chunked\r\n", "3\r\nabc\r\n");
    if (path == "/line-at-the-limit") return raw_answer(text + "X-Big: " + std::string(102390, 'y') + "\r\n", "ok");
    if (path == "/line-past-the-limit") return raw_answer(text + "X-Big: " + std::string(102391, 'y') + "\r\n", "ok");
    if (path == "/head-at-the-limit") return "HTTP/1.1 200 OK\r\n" + head_of(307200 - 17) + "\r\nok";
    if (path == "/head-past-the-limit") return "HTTP/1.1 200 OK\r\n" + head_of(307201 - 17) + "\r\nok";
    if (path == "/64-mib-header") return raw_answer(text + "X-Big: " + std::string(64 << 20, 'y') + "\r\n", "ok");
    if (path == "/no-status-line") return "hello there\r\n\r\nbody";
    if (path == "/interim") return "HTTP/1.1 100 Continue\r\n\r\n" + raw_answer(text + "Content-Length: 2\r\n", "ok");
    if (path == "/line-feeds-only") return "HTTP/1.1 200 OK\nContent-Type: text/plain\nContent-Length: 2\n\nok";
    if (path == "/no-content") return "HTTP/1.1 204 No Content\r\n\r\n";
    if (path == "/not-gzip") return raw_answer(text + "Content-Encoding: gzip\r\nContent-Length: 8\r\n", "not gzip");
    const std::string page = test::page_of_800();
    auto packed_answer = [&](const char* coding, const std::string& body) {
        return test::LocalHttpServer::answer(200, "OK", "Content-Type: text/html\r\nContent-Encoding: " + std::string(coding) + "\r\n", body);
    };
    auto half = [](const std::string& s) { return s.substr(0, s.size() / 2); };
    if (path == "/gzip-whole") return packed_answer("gzip", test::packed(page, test::kGzipWindow) + test::packed(page, test::kGzipWindow));
    if (path == "/gzip-cut") return packed_answer("gzip", half(test::packed(page, test::kGzipWindow)));
    if (path == "/deflate-whole") return packed_answer("deflate", test::packed(page, test::kBareWindow));
    if (path == "/deflate-cut") return packed_answer("Deflate", half(test::packed(page, test::kZlibWindow)));
    if (path == "/bare-deflate-cut") return packed_answer("deflate", half(test::packed(page, test::kBareWindow)));
    if (path == "/brotli") return packed_answer("br", test::kBrotliPacked);
    if (path == "/two-codings") return packed_answer("gzip, gzip", test::packed(test::packed(page, test::kGzipWindow), test::kGzipWindow));
    if (path == "/length-26-digits") return raw_answer(text + "Content-Length: 99999999999999999999999999\r\n", "hello");
    if (path == "/length-2-to-the-64") return raw_answer(text + "Content-Length: 18446744073709551615\r\n", "hello");
    if (path == "/chunk-17-digits")
        return raw_answer(text + "Transfer-Encoding: chunked\r\n", "00000000000000003\r\nabc\r\n0\r\n\r\n");
    if (path == "/missing-cut-short") return "HTTP/1.1 404 Not Found\r\nContent-Length: 1000\r\n\r\n<p>not</p>";
    return test::LocalHttpServer::answer(500, "Error", "", "unexpected " + path);
}

}  // namespace

TEST_F(Hosted, PagesInOtherEncodingsAndBrokenFramingAreTakenAsVexlorRunTakesThem) {
    test::LocalHttpServer server(framing_site);
    const std::string base = "base = \"" + server.url("") + "\"\n";
    const Case cases[] = {
        {"invalid UTF-8", base + "p = fetch base + \"/invalid-utf8\"\nsay p\nsay p.html, length of p.html\n"},
        {"a title in Shift_JIS", base + "p = fetch base + \"/shift-jis\"\nsay p.title\nsay p\n"},
        {"a body cut short", base + "say fetch base + \"/cut-short\"\n"},
        {"a body longer than it says", base + "say fetch base + \"/too-long\"\n"},
        {"a negative length", base + "say fetch base + \"/negative\"\n"},
        {"a length that is no number", base + "say fetch base + \"/no-number\"\n"},
        {"a length with a sign and more after it", base + "say fetch base + \"/plus-and-more\"\n"},
        {"a length beyond the range", base + "say fetch base + \"/beyond-the-range\"\n"},
        {"chunks", base + "say fetch base + \"/chunks\"\n"},
        {"a chunk size of twenty digits", base + "say fetch base + \"/huge-chunk\"\n"},
        {"a chunk size beyond the range", base + "say fetch base + \"/chunk-past-the-range\"\n"},
        {"a chunk cut short", base + "say fetch base + \"/chunk-cut\"\n"},
        {"a chunk size that is no number", base + "say fetch base + \"/chunk-not-hex\"\n"},
        {"a chunk longer than it says", base + "say fetch base + \"/chunk-run-on\"\n"},
        {"no last chunk", base + "say fetch base + \"/no-last-chunk\"\n"},
        {"a head line at the limit", base + "say fetch base + \"/line-at-the-limit\"\n"},
        {"a head line past the limit", base + "say fetch base + \"/line-past-the-limit\"\n"},
        {"a head at the limit", base + "say fetch base + \"/head-at-the-limit\"\n"},
        {"a head past the limit", base + "say fetch base + \"/head-past-the-limit\"\n"},
        {"a header of 64 MiB", base + "say fetch base + \"/64-mib-header\"\n"},
        {"no status line", base + "say fetch base + \"/no-status-line\"\n"},
        {"an interim answer first", base + "say fetch base + \"/interim\"\n"},
        {"line feeds alone", base + "say fetch base + \"/line-feeds-only\"\n"},
        {"no content", base + "say \"[\" + (fetch base + \"/no-content\") + \"]\"\n"},
        {"a body that says it is packed and is not", base + "say fetch base + \"/not-gzip\"\n"},
        {"two gzip members", base + "say length of (fetch base + \"/gzip-whole\")\n"},
        {"the first half of a gzip stream", base + "p = fetch base + \"/gzip-cut\"\nsay length of p.text\n"},
        {"bare deflate data", base + "say length of (fetch base + \"/deflate-whole\")\n"},
        {"the first half of zlib data", base + "say fetch base + \"/deflate-cut\"\n"},
        {"the first half of bare deflate data", base + "say fetch base + \"/bare-deflate-cut\"\n"},
        {"a coding that was not asked for", base + "say fetch base + \"/brotli\"\n"},
        {"two codings", base + "say fetch base + \"/two-codings\"\n"},
        {"a length of 26 digits", base + "say fetch base + \"/length-26-digits\"\n"},
        {"a length of 2^64 - 1", base + "say fetch base + \"/length-2-to-the-64\"\n"},
        {"a chunk size of 17 digits", base + "say fetch base + \"/chunk-17-digits\"\n"},
        {"a missing page cut short", base + "say fetch base + \"/missing-cut-short\"\n"},
        {"a title in Shift_JIS, in Japanese", base + "(base + \"/shift-jis\" を取ってくる) の 題名 を表示\n", Lang::Ja},
    };
    for (const Case& c : cases) expect_same_as_engine(c, framing_site);
}

TEST_F(Hosted, APageIsReadOnceHoweverManyOfItsPartsAreRead) {
    // The body is read into its pieces by the first part asked for, and the pieces are kept with the
    // page; so is its readable text once made. The body here is a megabyte of text in a few pieces: each
    // reading of it, and each making of its text, takes a block of that size from the system's heap,
    // whereas walking its few pieces for the title takes next to nothing. Reading the title or the text
    // thirty times must cost what reading it once does.
    const std::string body = "<html><head><title>Many</title></head><body><p>" + std::string(1 << 20, 'x') +
                             "</p><h1>h</h1></body></html>";
    const auto site = [&](const std::string&) {
        return test::LocalHttpServer::answer(200, "OK", "Content-Type: text/html\r\n", body);
    };
    for (const char* part : {"title", "text"}) {
        auto heap_bytes = [&](int reads) {
            const std::string source = "p = fetch \"http://site/page\"\nrepeat " + std::to_string(reads) + "\n  t = p." +
                                       part + "\nend\nsay length of t, p.headings\n";
            const fs::path drive = fresh_folder("image");
            fs::create_directories(drive / "prog");
            hosted::HostOptions options;
            options.site = site;
            const hosted::HostedRun r = by_image(image_of(source, Lang::En), options, drive);
            EXPECT_EQ(r.out, std::string(part) == "title" ? "4 [h]\n" : "1048578 [h]\n") << part << " " << reads;
            return r.heap_bytes;
        };
        const uint64_t once = heap_bytes(1);
        const uint64_t thirty = heap_bytes(30);
        EXPECT_LT(thirty - std::min(thirty, once), body.size()) << part << ": once " << once << ", thirty times " << thirty;
    }
}
