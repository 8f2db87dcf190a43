// How the time of input-driven paths grows with the size of their input: reading the text of a page
// made of character references, appending rows to a CSV file one call at a time, and checking a program
// whose every name is used misspelt, each timed at a size and at four times that size (a ratio near 4 means linear growth, near 16 square); and the native
// build of a program holding one long list literal, with its time and its peak memory at three sizes,
// each build in a process of its own. Prints the figures and always exits 0: they are for reading, not
// a pass/fail check.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/console.h"
#include "native_build.h"
#include "pipeline.h"
#include "run.h"
#include "runtime/builtins_dispatch.h"
#include "runtime/html.h"
#include "value/page.h"
#include "runtime/context.h"

extern char** environ;

using namespace vexlor;
namespace fs = std::filesystem;

namespace {

// The best of a few runs, in seconds.
double best_seconds(const std::function<void()>& work, int rounds = 3) {
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        auto start = std::chrono::steady_clock::now();
        work();
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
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

// The peak resident memory of this process since it started (its own, not its parent's before it ran
// this program), in MB; 0 when the system does not say.
double peak_megabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string row; std::getline(status, row);)
        if (row.rfind("VmHWM:", 0) == 0) return std::stod(row.substr(6)) / 1024.0;
    return 0;
}

// The builder's work on a program of one list literal of n integers, as a build does it: the check, the
// compile and the native image; its time and the process's peak memory, printed.
int native_build_of_literal(size_t n) {
    std::string source = "xs = [";
    for (size_t i = 0; i < n; ++i) source += (i ? ", " : "") + std::to_string(i);
    source += "]\nsay length of xs\n";
    auto start = std::chrono::steady_clock::now();
    const bool clean = check_reports(source, Lang::En).empty();
    Result<Program, Diagnostic> program = compile_source(source, Lang::En);
    bool ok = clean && program.ok();
    if (ok) {
        native::NativeOptions options{source, Lang::En, true};
        ok = native::build_native_image(program.value(), options).ok();
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%-34s %9zu %9.3f s   %9.1f MB%s\n", "native build of a list literal", n, took.count(),
                peak_megabytes(), ok ? "" : "   (failed)");
    return ok ? 0 : 1;
}

// Runs this program again to build the literal of n items, so that the peak memory is the build's alone.
void native_build_figures(const char* self, size_t n) {
    const std::string count = std::to_string(n);
    char* argv[] = {const_cast<char*>(self), const_cast<char*>("--native-build"), const_cast<char*>(count.c_str()),
                    nullptr};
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

void line(const char* what, const char* small, double a, const char* large, double b) {
    std::printf("%-34s %9s %9.3f s   %9s %9.3f s   ratio %5.2f\n", what, small, a, large, b, b / a);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--native-build") return native_build_of_literal(std::stoul(argv[2]));
    std::puts("time at n and at 4n (ratio near 4: linear; near 16: square)");
    double a = best_seconds([] { page_of_references(250'000); });
    double b = best_seconds([] { page_of_references(1'000'000); });
    line("page text of \"&amp\" repeated", "1 MB", a, "4 MB", b);

    fs::path folder = fs::temp_directory_path() / ("vexlor-scaling-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    double c = best_seconds([&] { csv_rows_one_by_one(folder, 2'000); }, 1);
    double d = best_seconds([&] { csv_rows_one_by_one(folder, 8'000); }, 1);
    line("append CSV rows one at a time", "2000", c, "8000", d);
    double e = best_seconds([] { misspelt_names(8'000); }, 1);
    double f = best_seconds([] { misspelt_names(32'000); }, 1);
    line("check of names used misspelt", "8000", e, "32000", f);
    fs::remove_all(folder);

    std::puts("time and peak memory of the native build (goal for 200000 items: under 5 s and 300 MB)");
    for (size_t n : {25'000, 100'000, 200'000}) native_build_figures(argv[0], n);
    return 0;
}
