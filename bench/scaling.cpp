// How the time of what programs do grows with the size of what they do it to, printed as the ratio of
// the time at one size to the time at half that size ("per doubling": 2 is linear, 4 square):
// - in `vexlor run` and in a natively built program (run in this process as an image: the machine code
//   of the program and the runtime, without wine), a text built by appends of a literal, of an
//   expression and of a longer sum in each shape of loop, at the top level and in a command, up to
//   3,200,000 appends; texts of up to 1,000,000 characters, ASCII and Japanese, walked by position;
//   every key of a table and every item of a list removed one by one; a list made by putting each item
//   at its front, and one emptied by taking its middle item again and again (both square in any way);
//   up to 100,000 tables saved to a JSON file and read back, and up to 8,000 rows appended to a CSV
//   file one call at a time;
// - reading the text of a page made of character references, appending rows to a CSV file one call at
//   a time, and checking a program whose every name is used misspelt, one of commands each with a
//   misspelt word and one line of kana pasted into it, each at a size and four times it;
// - and the time and peak memory of the native build of one long list literal at three sizes, of
//   integers and of reads of one name (each read can fail, so each has its place in the image), with
//   the size of the image, each build in a process of its own.
// Each shape is timed at its top size and at a half and a quarter of it; a program too quick to time
// alone runs as many times at every size as make a second at the top. Every shape whose ratio is above
// its bound (2.5 for linear work, 4.5 for square) is named at the end, and so is every shape slower
// natively than in `vexlor run`. Prints the figures and always exits 0: they are for reading, not a
// pass/fail check.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hosted_image.h"
#include "native_build.h"
#include "os/console.h"
#include "os/memory.h"
#include "pipeline/pipeline.h"
#include "run.h"
#include "utf8.h"
#include "runtime/builtins_dispatch.h"
#include "runtime/context.h"
#include "runtime/html.h"
#include "value/page.h"

extern char** environ;

using namespace vexlor;
namespace fs = std::filesystem;

namespace {

// The best of a few runs, in seconds.
// The processor time of this process so far (all its threads: a native program runs on one of its own),
// in seconds: other work on a busy machine stretches wall time, not this.
double processor_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The best of a few runs, in seconds of processor time.
double best_seconds(const std::function<void()>& work, int rounds = 3) {
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        const double start = processor_seconds();
        work();
        best = std::min(best, processor_seconds() - start);
    }
    return best;
}

void page_of_references(size_t count) {
    std::string body = "<p>";
    for (size_t i = 0; i < count; ++i) body += "&amp";
    body += "</p>";
    auto page = std::make_unique<Page>();
    page->content_type = "text/html";
    page->body = std::move(body);
    if (page_text(*page).size() != count * 4) std::puts("page text: wrong result");
}

void csv_rows_one_by_one(const fs::path& folder, size_t rows) {
    fs::path file = folder / "rows.csv";
    fs::remove(file);
    std::ostringstream out;
    std::istringstream in;
    ConsoleHost host(out, in);
    RunContext cx{folder.string(), host, make_stop_flag(), Lang::En};
    for (size_t i = 0; i < rows; ++i) {
        Table fields = table_new();
        table_insert(fields, "n", Value::integer(static_cast<int64_t>(i)));
        table_insert(fields, "s", text_value_from_str("abcdefghij"));
        Value args[] = {table_value(std::move(fields)), text_value_from_str("rows.csv")};
        if (!call_builtin(cx, Builtin::Append, args).is_done()) std::puts("append: failed");
    }
}

// Checks a program that makes n names and then uses each misspelt, so that every use gets its "Did you
// mean".
void misspelt_names(size_t n) {
    std::string source;
    for (size_t i = 0; i < n; ++i) source += "value_" + std::to_string(100000 + i) + " = " + std::to_string(i) + "\n";
    for (size_t i = 0; i < n; ++i) source += "say valeu_" + std::to_string(100000 + i) + "\n";
    if (check_reports(source, Lang::En).size() != n) std::puts("misspelt names: wrong result");
}

// Checks a program of one line of n kana without a break: one word, far longer than every word it
// could be a misspelling of.
void one_long_word(size_t n) {
    std::string source;
    for (size_t i = 0; i < n; ++i) source += "\u3042";
    source += "\n";
    if (check_reports(source, Lang::Ja).size() != 1) std::puts("one long word: wrong result");
}

// Checks a program of n commands, each with a misspelt word ("sya", or its misspelt end) that the check
// offers a word for once its line, read again with that word, reads.
void misspelt_in_commands(size_t n) {
    std::string source;
    for (size_t i = 0; i < n; ++i) {
        const std::string name = "f" + std::to_string(i);
        source += "to " + name + "()\n" + (i % 2 == 0 ? "  sya \"hi\"\nend\n" : "  say \"hi\"\nedn\n");
    }
    if (check_reports(source, Lang::En).size() != n) std::puts("misspelt words in commands: wrong result");
}

// Checks a program of one line of n kana picked at random, as a paragraph pasted into the editor: words
// the language does not know, many a letter away from one of its own.
void pasted_kana(size_t n) {
    std::u32string line;
    uint32_t state = 12345;
    for (size_t i = 0; i < n; ++i) {
        state = state * 1103515245u + 12345u;
        line += static_cast<char32_t>(0x3041 + (state >> 16) % 83);
    }
    if (check_reports(utf8_encode(line) + "\n", Lang::Ja).empty()) std::puts("pasted kana: wrong result");
}

// The peak resident memory of this process since it started (its own, not its parent's before it ran
// this program), in MB; 0 when the system does not say.
double peak_megabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string row; std::getline(status, row);)
        if (row.rfind("VmHWM:", 0) == 0) return std::stod(row.substr(6)) / 1024.0;
    return 0;
}

// The builder's work on a program of one list literal of n integers (or n reads of one name), as a
// build does it: the check, the compile and the native image; its time, the process's peak memory and
// the image's size, printed.
int native_build_of_literal(size_t n, bool reads) {
    std::string source = reads ? "x = 5\nxs = [" : "xs = [";
    for (size_t i = 0; i < n; ++i) source += (i ? ", " : "") + (reads ? std::string("x") : std::to_string(i));
    source += "]\nsay length of xs\n";
    auto start = std::chrono::steady_clock::now();
    const bool clean = check_reports(source, Lang::En).empty();
    Result<Program, Diagnostic> program = compile_source(source, Lang::En);
    bool ok = clean && program.ok();
    double image_megabytes = 0;
    if (ok) {
        native::NativeOptions options{source, Lang::En, true};
        auto image = native::build_native_image(program.value(), options);
        ok = image.ok();
        if (ok) image_megabytes = static_cast<double>(image.value().size()) / 1e6;
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%-40s %9zu %9.3f s   %9.1f MB   image %6.1f MB%s\n",
                reads ? "native build of a list of name reads" : "native build of a list literal", n, took.count(),
                peak_megabytes(), image_megabytes, ok ? "" : "   (failed)");
    return ok ? 0 : 1;
}

// Runs this program again to build the literal of n items, so that the peak memory is the build's alone.
void native_build_figures(const char* self, size_t n, bool reads) {
    const std::string count = std::to_string(n);
    char* argv[] = {const_cast<char*>(self), const_cast<char*>("--native-build"), const_cast<char*>(count.c_str()),
                    const_cast<char*>(reads ? "reads" : "integers"), nullptr};
    std::fflush(stdout);
    pid_t child = 0;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, environ) != 0) {
        std::puts("native build: cannot start");
        return;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
}

// ---- the shapes timed both ways

// What a doubling of the size may cost a shape whose work grows with the size (with a margin for
// caches and the allocator), and one whose work grows with its square.
constexpr double kLinearBound = 2.5;
constexpr double kSquareBound = 4.5;

// One program of a shape at size n: its source, and what it says.
struct Made {
    std::string source;
    std::string says;
};

struct Shape {
    std::string what;
    size_t top;                              // the largest size
    std::function<Made(size_t n)> program;
    double bound = kLinearBound;             // the most a doubling may cost it
};

// The text's appends: `form` in the loop `loop` ("@" stands for the body), inside a command or at the
// top level; each append adds `adds` bytes, and `w` is the text "ab".
Shape append_shape(const std::string& loop_name, const std::string& form_name, const std::string& form, size_t adds,
                   bool in_command) {
    return Shape{std::string(in_command ? "command, " : "top, ") + loop_name + ": " + form_name, 3'200'000,
                 [=](size_t count) {
                     const std::string n = std::to_string(count);
                     std::string loop;
                     if (loop_name == "repeat") loop = "repeat " + n + "\n  w = \"ab\"\n@end\n";
                     if (loop_name == "for") loop = "for k from 1 to " + n + "\n  w = \"ab\"\n@end\n";
                     if (loop_name == "while") loop = "k = 0\nwhile k < " + n + "\n  k = k + 1\n  w = \"ab\"\n@end\n";
                     if (loop_name == "while length")
                         loop = "while length of x < " + std::to_string(count * adds) + "\n  w = \"ab\"\n@end\n";
                     if (loop_name == "for each") loop = "for each w in ws\n@end\n";
                     if (loop_name == "nested")
                         loop = "repeat " + std::to_string(count / 1000) + "\n  repeat 1000\n    w = \"ab\"\n  @  end\nend\n";
                     loop.replace(loop.find('@'), 1, "  " + form + "\n");
                     std::string setup = "ws = []\n";
                     if (loop_name == "for each") setup += "repeat " + n + "\n  add \"ab\" to ws\nend\n";
                     const std::string code = "x = \"\"\n" + loop;
                     std::string source = in_command ? setup + "to build(ws)\n" + code + "return x\nend\nsay length of build(ws)\n"
                                                     : setup + code + "say length of x\n";
                     return Made{source, std::to_string(count * adds) + "\n"};
                 }};
}

// A text of n characters (one block made by a join, ASCII or Japanese) walked by position.
Shape walk_shape(const std::string& text_name, const std::string& walk_name, bool in_command) {
    return Shape{std::string(in_command ? "command, " : "top, ") + "walk " + text_name + " by position, " + walk_name,
                 1'000'000, [=](size_t count) {
                     const char* c = text_name == "ASCII" ? "a" : "あ";
                     std::string code = "parts = []\nrepeat " + std::to_string(count) + "\n  add \"" + c +
                                        "\" to parts\nend\ntext = join parts with \"\"\ncount = 0\n";
                     const std::string test = std::string("  if text[i] == \"") + c + "\"\n    count += 1\n  end\n";
                     if (walk_name == "for") code += "for i from 1 to length of text\n" + test + "end\n";
                     else code += "i = 1\nwhile i <= length of text\n" + test + "  i += 1\nend\n";
                     std::string source = in_command ? "to work()\n" + code + "return count\nend\nsay work()\n"
                                                     : code + "say count\n";
                     return Made{source, std::to_string(count) + "\n"};
                 }};
}

// Every key of a table of n keys, or every item of a list of n items, removed one by one; and the keys
// only added, to compare with.
Shape removal_shape(const std::string& what) {
    // Tables are timed at sizes that stay within the processor's caches: past them, each key found in
    // a scattered order costs more as the table grows (adding the keys alone shows it), which tells
    // where the memory lies rather than how much work is done. A table rebuilt on every removal gave 3.6
    // per doubling from 5,000 keys on.
    return Shape{"top, " + what, 64'000, [=](size_t count) {
                     const std::string n = std::to_string(count);
                     std::string code;
                     if (what.rfind("table", 0) == 0) {
                         code = "t = {}\nfor i from 1 to " + n + "\n  t[\"k{i}\"] = i\nend\n";
                         std::string key = "i";
                         if (what == "table keys removed in reverse") key = n + " - i + 1";
                         if (what == "table keys removed spread") key = "(i * 7919) % " + n + " + 1";
                         if (what != "table keys only added")
                             code += "for i from 1 to " + n + "\n  remove \"k{" + key + "}\" from t\nend\n";
                     } else {
                         code = "t = []\nrepeat " + n + "\n  add 1 to t\nend\nrepeat " + n + "\n  remove 1 from t\nend\n";
                     }
                     const std::string left = what == "table keys only added" ? n : "0";
                     return Made{code + "say length of t\n", left + "\n"};
                 }};
}

// A list made by putting each item at its front (`xs = [i] + xs`: every step copies the list, so the
// shape is square in any way; per doubling 4), or emptied by removing its middle item again and again
// (every removal moves the nearer half of the items by one place: 4 again).
Shape list_shape(const std::string& what) {
    const bool front = what == "list items put at the front";
    return Shape{"top, " + what, front ? size_t{40'000} : size_t{160'000}, [=](size_t count) {
                     const std::string n = std::to_string(count);
                     if (front)
                         return Made{"xs = []\nfor i from 1 to " + n + "\n  xs = [i] + xs\nend\n"
                                     "say length of xs\nsay first of xs\nsay last of xs\n",
                                     n + "\n" + n + "\n1\n"};
                     return Made{"xs = []\nfor i from 1 to " + n + "\n  add i to xs\nend\n"
                                 "while length of xs > 0\n  remove item floor((length of xs + 1) / 2) from xs\nend\n"
                                 "say length of xs\n",
                                 "0\n"};
                 },
                 kSquareBound};
}

// Files: tables saved to a JSON file (and read back), and rows appended to a CSV file one call at a
// time, each of them opening the file again. The tables are timed at up to 40,000, as the tables above
// and for the same reason: the documents of more outgrow the processor's caches (bench/native times
// 100,000 against `vexlor run`).
Shape file_shape(const std::string& what) {
    const bool json = what.rfind("JSON", 0) == 0;
    return Shape{"top, " + what, json ? size_t{40'000} : size_t{8'000}, [=](size_t count) {
                     const std::string n = std::to_string(count);
                     if (!json)
                         return Made{"save [] to \"rows.csv\"\nfor i from 1 to " + n +
                                         "\n  append {n: i, s: \"abcdefghij\"} to \"rows.csv\"\nend\n"
                                         "rows = read \"rows.csv\"\nsay length of rows\n",
                                     n + "\n"};
                     std::string code = "tables = []\nfor i from 1 to " + n +
                                        "\n  add {id: i, name: \"name {i}\", score: i % 100, ratio: i / 8, done: i % 2 == 0} "
                                        "to tables\nend\nsave tables to \"tables.json\"\n";
                     if (what.find("read") != std::string::npos) code += "tables = read \"tables.json\"\n";
                     return Made{code + "say length of tables\n", n + "\n"};
                 }};
}

std::vector<Shape> shapes() {
    std::vector<Shape> out;
    for (bool in_command : {false, true}) {
        for (const char* loop : {"repeat", "for", "while", "while length", "for each", "nested"}) {
            out.push_back(append_shape(loop, "x += \"a\"", "x += \"a\"", 1, in_command));
            out.push_back(append_shape(loop, "x += w + \",\"", "x += w + \",\"", 3, in_command));
            out.push_back(append_shape(loop, "x = x + w + \",\"", "x = x + w + \",\"", 3, in_command));
        }
        for (const char* text : {"ASCII", "Japanese"}) {
            for (const char* walk : {"for", "while"}) out.push_back(walk_shape(text, walk, in_command));
        }
    }
    for (const char* what : {"table keys only added", "table keys removed in order", "table keys removed in reverse",
                             "table keys removed spread", "list items removed from the front"})
        out.push_back(removal_shape(what));
    for (const char* what : {"list items put at the front", "list items removed from the middle"})
        out.push_back(list_shape(what));
    for (const char* what : {"JSON file of tables saved", "JSON file of tables saved and read back",
                             "CSV file of rows appended one at a time"})
        out.push_back(file_shape(what));
    return out;
}

// The folder the programs' files are in: `vexlor run` takes relative names from it, and an image has it
// as drive C: (its files in C:\prog, beside the image).
fs::path files_folder;

// One run of a program in `vexlor run` (in this process) or as an image; false when it said something
// other than `says`.
bool run_by_engine(const Made& m) {
    std::ostringstream out;
    std::istringstream in;
    ConsoleHost host(out, in);
    SourceRunOutcome r = run_source(m.source, host, make_stop_flag(), (files_folder / "prog").string(), Lang::En);
    return r.kind == SourceRunOutcome::Kind::Ended && out.str() == m.says;
}

std::vector<uint8_t> image_of(const Made& m) {
    Result<Program, Diagnostic> program = compile_source(m.source, Lang::En);
    if (!program) return {};
    native::NativeOptions options{m.source, Lang::En, false};
    Result<std::vector<uint8_t>, native::NativeError> image = native::build_native_image(program.value(), options);
    return image ? image.value() : std::vector<uint8_t>{};
}

bool run_image(const std::vector<uint8_t>& image, const Made& m) {
    native::hosted::HostOptions options;
    options.drive_c = files_folder;
    native::hosted::HostedRun r = native::hosted::run_image(image, options);
    return r.status == 0 && r.out == m.says;
}

// A natively built program slower than `vexlor run` by more than this is named at the end (the margin
// covers the difference between the two allocators), unless `vexlor run` took less than the least time
// compared: mapping the image and setting up its run costs a few milliseconds of its own.
constexpr double kNativeOverRunBound = 1.1;
constexpr double kLeastTimeCompared = 0.05;
// A shape whose time at a size goes beyond this is not timed at the next.
constexpr double kGiveUpSeconds = 30.0;
// The processor time the runs at the top size take at least, in all.
constexpr double kTopSeconds = 1.0;

struct Timing {
    std::vector<double> seconds;  // per size, smallest first; missing where the shape was given up
    bool wrong = false;
};

// Each size's time is the least of many single runs, the sizes taken in turn round after round, so
// that whatever else the machine does at one moment weighs on every size alike.
Timing time_shape(const Shape& shape, bool native) {
    const size_t sizes[] = {shape.top / 4, shape.top / 2, shape.top};
    std::vector<Made> made;
    std::vector<std::vector<uint8_t>> images;
    for (size_t n : sizes) {
        made.push_back(shape.program(n));
        if (native) images.push_back(image_of(made.back()));
    }
    Timing t;
    auto once = [&](size_t k) {
        const double start = processor_seconds();
        bool ok = native ? run_image(images[k], made[k]) : run_by_engine(made[k]);
        if (!ok) t.wrong = true;
        return processor_seconds() - start;
    };
    // Rounds enough for the top size to take a second in all, from one run of the smallest size and,
    // unless that shows the top would take far too long, one of the top.
    const double smallest = once(0);
    const size_t timed = smallest * 16 > kGiveUpSeconds ? 2 : 3;
    const double top = timed == 3 ? once(2) : smallest * 16;
    const int rounds = static_cast<int>(std::clamp(std::ceil(kTopSeconds / std::max(top, 1e-6)), 3.0, 1000.0));
    t.seconds.assign(timed, 1e300);
    for (int r = 0; r < rounds; ++r) {
        for (size_t k = 0; k < timed; ++k) t.seconds[k] = std::min(t.seconds[k], once(k));
    }
    return t;
}

void line(const char* what, const char* small, double a, const char* large, double b) {
    std::printf("%-44s %9s %9.3f s   %9s %9.3f s   per doubling %5.2f\n", what, small, a, large, b,
                std::sqrt(b / a));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--native-build")
        return native_build_of_literal(std::stoul(argv[2]), std::string(argv[3]) == "reads");
    // With a word, only the shapes whose names hold it.
    const std::string only = argc == 2 ? argv[1] : "";
    // The allocator keeps what programs free, as the `vexlor` command has it do.
    keep_freed_memory();
    std::vector<std::string> above, slower;
    files_folder = fs::temp_directory_path() / ("vexlor-scaling-files-" + std::to_string(::getpid()));
    fs::create_directories(files_folder / "prog");
    if (only.empty()) {
    std::puts("processor time at n and at 4n, and the ratio per doubling (2: linear, 4: square)");
    auto input_driven = [&](const char* what, const char* small, double a, const char* large, double b) {
        line(what, small, a, large, b);
        if (std::sqrt(b / a) > 2.5) above.push_back(what);
    };
    double a = best_seconds([] { page_of_references(250'000); });
    double b = best_seconds([] { page_of_references(1'000'000); });
    input_driven("page text of \"&amp\" repeated", "1 MB", a, "4 MB", b);

    fs::path folder = fs::temp_directory_path() / ("vexlor-scaling-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    double c = best_seconds([&] { csv_rows_one_by_one(folder, 2'000); }, 1);
    double d = best_seconds([&] { csv_rows_one_by_one(folder, 8'000); }, 1);
    input_driven("append CSV rows one at a time", "2000", c, "8000", d);
    // A check of programs made at a size n and at 4n.
    auto check_at = [&](const char* what, void (*check)(size_t), size_t n, int rounds) {
        const double small = best_seconds([&] { check(n); }, rounds);
        const double large = best_seconds([&] { check(4 * n); }, rounds);
        input_driven(what, std::to_string(n).c_str(), small, std::to_string(4 * n).c_str(), large);
    };
    check_at("check of names used misspelt", misspelt_names, 8'000, 1);
    check_at("check of one line of kana without a break", one_long_word, 25'000, 3);
    check_at("check of commands, each with a misspelt word", misspelt_in_commands, 8'000, 1);
    check_at("check of one line of kana picked at random", pasted_kana, 25'000, 3);
    fs::remove_all(folder);
    std::puts("");
    }

    std::puts("processor time of one run at n/4, n/2 and n (the least of as many runs as make a second at n, and");
    std::puts("three at least), and the ratios per doubling (2: linear, 4: square); vexlor run, then the natively");
    std::puts("built program with its time over vexlor run's at the largest size both reached (compared from");
    std::puts("0.05 s of vexlor run's: an image takes milliseconds to start)");
    std::printf("%-52s %-6s %9s %9s %9s %9s   %s\n", "shape", "way", "n", "n/4 s", "n/2 s", "n s", "per doubling");
    for (const Shape& shape : shapes()) {
        if (shape.what.find(only) == std::string::npos) continue;
        std::vector<double> run_seconds;
        for (bool native : {false, true}) {
            Timing t = time_shape(shape, native);
            std::string ratios;
            double worst = 0;
            for (size_t k = 1; k < t.seconds.size(); ++k) {
                double r = t.seconds[k] / t.seconds[k - 1];
                worst = std::max(worst, r);
                char buf[16];
                std::snprintf(buf, sizeof buf, "%s%.2f", k > 1 ? " " : "", r);
                ratios += buf;
            }
            char times[64] = "";
            for (size_t k = 0; k < 3; ++k) {
                char cell[16];
                if (k < t.seconds.size()) std::snprintf(cell, sizeof cell, " %9.3f", t.seconds[k]);
                else std::snprintf(cell, sizeof cell, " %9s", "-");
                std::strcat(times, cell);
            }
            const char* way = native ? "native" : "run";
            const bool given_up = t.seconds.size() < 3;
            char against_run[48] = "";
            double over_run = 0;
            if (native) {
                const size_t both = std::min(t.seconds.size(), run_seconds.size());
                if (both > 0) {
                    over_run = t.seconds[both - 1] / run_seconds[both - 1];
                    std::snprintf(against_run, sizeof against_run, "   native/run %.2f", over_run);
                    if (run_seconds[both - 1] < kLeastTimeCompared) over_run = 0;
                }
            } else {
                run_seconds = t.seconds;
            }
            std::printf("%-52s %-6s %9zu%s   %s%s%s%s\n", shape.what.c_str(), way, shape.top, times, ratios.c_str(),
                        against_run, given_up ? "  (too slow for n)" : "", t.wrong ? "  (wrong result)" : "");
            std::fflush(stdout);
            if (worst > shape.bound || given_up || t.wrong) above.push_back(shape.what + " (" + way + ")");
            if (over_run > kNativeOverRunBound) slower.push_back(shape.what);
        }
    }

    if (only.empty()) {
        std::puts("");
        std::puts("time and peak memory of the native build, and the image's size (goal for 200000 items: under 5 s");
        std::puts("and 300 MB; the image grows with the items)");
        for (bool reads : {false, true})
            for (size_t n : {25'000, 100'000, 200'000}) native_build_figures(argv[0], n, reads);
    }

    std::puts("");
    if (above.empty()) {
        std::puts("no shape grows by more than its bound per doubling (2.5 where the work is linear, 4.5 square)");
    } else {
        std::puts("shapes that grow by more than their bound per doubling (2.5 where the work is linear, 4.5 square), "
                  "or were too slow to time, or went wrong:");
        for (const std::string& what : above) std::printf("  %s\n", what.c_str());
    }
    fs::remove_all(files_folder);
    if (slower.empty()) {
        std::printf("no shape is more than %.1f times slower natively than in vexlor run\n", kNativeOverRunBound);
    } else {
        std::printf("shapes more than %.1f times slower natively than in vexlor run:\n", kNativeOverRunBound);
        for (const std::string& what : slower) std::printf("  %s\n", what.c_str());
    }
    return 0;
}
