// Random programs run three ways: `vexlor run`, the executable the native way makes and the one the
// embedded way makes (under wine), compared by the differential tests' own scripts, so that the same
// differences are allowed and no other. Programs are made in batches: each batch is one program of
// several generated ones one after another (their names and files apart by a prefix), so that a few
// wine starts run many programs; only the last of a batch may end in a deliberate run-time error.
//
//   random_programs show SEED [en|ja]          one batch's program, to read
//   random_programs run  --seed S --programs N [--per-batch K] [--jobs J] TOOLS
//   random_programs fuzz --seconds T [--programs N] [--per-batch K] [--jobs J] --findings DIR TOOLS
//
// TOOLS: --work DIR --vexlor PATH --native-build PATH --embedded-build PATH --wine PATH
//        --native-script PATH --embedded-script PATH
// `run` compares the batches of one seed and fails on any difference. `fuzz` runs batches of a new
// seed until the time is up (or N programs have run); each difference is cut down to a small program (lines and blocks taken
// away while the difference stays) and written to the findings folder with what differed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "pipeline.h"
#include "program_tree.h"
#include "tool_run.h"
#include "translate/translate.h"

namespace fs = std::filesystem;
using namespace vexlor;
using namespace vexlor::random_programs;

namespace {

struct Tools {
    fs::path work, vexlor, native_build, embedded_build, wine, native_script, embedded_script;
};

// Longest run of each program of one comparison (many programs one after another, under wine on a
// machine that may be busy with other work), and of the whole script (a build and three runs).
constexpr int kRunSeconds = 300;
constexpr int kScriptSeconds = 4 * kRunSeconds;
// Generated programs of one batch, and their size.
constexpr int kDefaultPerBatch = 10;
constexpr int kStatementsPerProgram = 24;

uint64_t mix(uint64_t a, uint64_t b) {
    uint64_t x = a * 0x9E3779B97F4A7C15ull + b + 0x632BE59BD9B4E019ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

struct Batch {
    uint64_t seed;
    Lang lang;
    std::vector<Program> programs;
};

Batch make_batch(uint64_t seed, int count) {
    Batch b{seed, (seed & 1) ? Lang::Ja : Lang::En, {}};
    for (int i = 0; i < count; ++i) {
        Options o;
        o.prefix = "p" + std::to_string(i + 1) + "_";
        o.allow_error = i + 1 == count;
        o.statements = kStatementsPerProgram;
        b.programs.push_back(generate_program(mix(seed, static_cast<uint64_t>(i)), o));
    }
    return b;
}

std::string english_source(const std::vector<Program>& programs) {
    std::string out;
    for (size_t i = 0; i < programs.size(); ++i) {
        out += "say \"== program " + std::to_string(i + 1) + "\"\n";
        out += render(programs[i].nodes);
    }
    return out;
}

const char* lang_code(Lang lang) { return lang == Lang::Ja ? "ja" : "en"; }

// The program in the batch's language, or the errors that keep it from running.
struct Source {
    std::string text;
    std::string errors;
};

Source source_of(const std::vector<Program>& programs, Lang lang) {
    std::string en = english_source(programs);
    Source s{lang == Lang::Ja ? translate_source(en, Lang::Ja) : en, {}};
    for (const Diagnostic& d : check_reports(s.text, lang))
        if (d.severity == Severity::Error) s.errors += d.rendered + "\n";
    return s;
}

enum class Way { Native, Embedded };

struct Comparison {
    bool native_differs = false, embedded_differs = false;
    std::string report;
    bool differs() const { return native_differs || embedded_differs; }
};

// One way against vexlor run, by the differential test's script.
bool way_differs(const Tools& t, Way way, const fs::path& program, const fs::path& work, std::string& report) {
    const bool native = way == Way::Native;
    ToolResult r = run_tool({"cmake", "-DVEXLOR=" + t.vexlor.string(),
                             "-DBUILD=" + (native ? t.native_build : t.embedded_build).string(),
                             "-DWINE=" + t.wine.string(), "-DPROGRAM=" + program.string(),
                             "-DWORK_DIR=" + (work / (native ? "native" : "embedded")).string(),
                             "-DTIME_LIMIT=" + std::to_string(kRunSeconds), "-P",
                             (native ? t.native_script : t.embedded_script).string()},
                            {}, "", kScriptSeconds);
    if (r.status == 0 && !r.timed_out) return false;
    report += std::string(native ? "--- the native way" : "--- the embedded way") +
              (r.timed_out ? " (timed out)" : "") + ":\n" + r.out + r.err + "\n";
    return true;
}

Comparison compare(const Tools& t, const std::string& source, Lang lang, const fs::path& folder,
                   std::optional<Way> only = std::nullopt) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path program = folder / (std::string("batch.") + lang_code(lang) + ".vx");
    std::ofstream(program, std::ios::binary) << source;
    Comparison c;
    if (!only || *only == Way::Native) c.native_differs = way_differs(t, Way::Native, program, folder, c.report);
    if (!only || *only == Way::Embedded) c.embedded_differs = way_differs(t, Way::Embedded, program, folder, c.report);
    return c;
}

// ---- cutting a difference down

// Whether the program still checks and still differs in the way it did.
bool still_differs(const Tools& t, const std::vector<Node>& nodes, Lang lang, Way way, const fs::path& folder) {
    Program p{nodes, false};
    Source s = source_of({p}, lang);
    if (!s.errors.empty()) return false;
    return compare(t, s.text, lang, folder, way).differs();
}

// Takes lines and blocks away while the difference stays: first runs of top-level statements (halves,
// quarters, ...), then single nodes anywhere, until no single node can go.
std::vector<Node> minimise(const Tools& t, std::vector<Node> nodes, Lang lang, Way way, const fs::path& folder) {
    for (size_t chunk = nodes.size() / 2; chunk >= 1; chunk /= 2) {
        for (size_t at = 0; at + chunk <= nodes.size();) {
            std::vector<Node> shorter = nodes;
            shorter.erase(shorter.begin() + static_cast<std::ptrdiff_t>(at),
                          shorter.begin() + static_cast<std::ptrdiff_t>(at + chunk));
            if (still_differs(t, shorter, lang, way, folder)) nodes = std::move(shorter);
            else at += chunk;
        }
    }
    for (bool cut = true; cut;) {
        cut = false;
        for (size_t i = count_nodes(nodes); i-- > 0;) {
            std::vector<Node> shorter = without_node(nodes, i);
            if (count_nodes(shorter) == count_nodes(nodes)) continue;  // a kept line
            if (still_differs(t, shorter, lang, way, folder)) {
                nodes = std::move(shorter);
                cut = true;
            }
        }
    }
    return nodes;
}

// ---- running batches

std::mutex g_print;

void say(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_print);
    std::cout << line << std::endl;
}

struct Outcome {
    int batches = 0, programs = 0, differing = 0, invalid = 0;
};

// Runs the batches `next` gives (none: stop) on `jobs` threads; `on_difference` is told of each
// differing batch after it is reported.
template <typename Next, typename OnDifference>
Outcome run_batches(const Tools& t, int jobs, Next next, OnDifference on_difference) {
    Outcome total;
    std::mutex lock;
    std::vector<std::thread> threads;
    for (int j = 0; j < jobs; ++j) {
        threads.emplace_back([&, j] {
            for (;;) {
                std::optional<Batch> batch;
                {
                    std::lock_guard<std::mutex> g(lock);
                    batch = next();
                }
                if (!batch) return;
                const std::string name = "batch of seed " + std::to_string(batch->seed) + " (" + lang_code(batch->lang) + ")";
                const auto began = std::chrono::steady_clock::now();
                Source s = source_of(batch->programs, batch->lang);
                Comparison c;
                if (s.errors.empty()) c = compare(t, s.text, batch->lang, t.work / ("job" + std::to_string(j)));
                const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
                say(name + ": " + std::to_string(took.count()) + " ms");
                {
                    std::lock_guard<std::mutex> g(lock);
                    ++total.batches;
                    total.programs += static_cast<int>(batch->programs.size());
                    if (!s.errors.empty()) ++total.invalid;
                    if (c.differs()) ++total.differing;
                }
                if (!s.errors.empty()) say(name + " does not check:\n" + s.errors);
                if (!c.differs()) continue;
                say(name + " differs\n" + c.report);
                on_difference(*batch, c, t.work / ("job" + std::to_string(j)));
            }
        });
    }
    for (auto& th : threads) th.join();
    return total;
}

// The programs of a differing batch that differ on their own, each cut down and written out.
void report_findings(const Tools& t, const Batch& batch, const Comparison& c, const fs::path& folder,
                     const fs::path& findings) {
    fs::create_directories(findings);
    const Way way = c.native_differs ? Way::Native : Way::Embedded;
    for (size_t i = 0; i < batch.programs.size(); ++i) {
        const std::vector<Node>& nodes = batch.programs[i].nodes;
        if (!still_differs(t, nodes, batch.lang, way, folder / "alone")) continue;
        std::vector<Node> small = minimise(t, nodes, batch.lang, way, folder / "cut");
        const std::string stem = "seed" + std::to_string(batch.seed) + "_" + std::to_string(i + 1);
        Source s = source_of({Program{small, false}}, batch.lang);
        // Once more, to keep only a difference that stays (a run cut short by a busy machine may not).
        Comparison again = compare(t, s.text, batch.lang, folder / "cut", way);
        if (!again.differs()) {
            say(stem + ": the difference did not come again");
            continue;
        }
        std::ofstream(findings / (stem + "." + lang_code(batch.lang) + ".vx"), std::ios::binary) << s.text;
        std::ofstream(findings / (stem + ".log"), std::ios::binary) << again.report;
        say("cut down to " + std::to_string(count_nodes(small)) + " lines and blocks: " +
            (findings / (stem + "." + lang_code(batch.lang) + ".vx")).string());
    }
}

int usage() {
    std::cerr << "usage: random_programs show SEED [en|ja]\n"
                 "       random_programs run --seed S --programs N [--per-batch K] [--jobs J] TOOLS\n"
                 "       random_programs fuzz --seconds T [--programs N] [--per-batch K] [--jobs J] --findings DIR "
                 "TOOLS\n"
                 "TOOLS: --work DIR --vexlor P --native-build P --embedded-build P --wine P --native-script P "
                 "--embedded-script P\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string mode = argv[1];
    if (mode == "show") {
        if (argc < 3) return usage();
        Batch b = make_batch(std::stoull(argv[2]), kDefaultPerBatch);
        if (argc > 3) b.lang = std::string(argv[3]) == "ja" ? Lang::Ja : Lang::En;
        Source s = source_of(b.programs, b.lang);
        std::cout << s.text;
        if (!s.errors.empty()) std::cerr << s.errors;
        return s.errors.empty() ? 0 : 1;
    }
    std::map<std::string, std::string> opt;
    for (int i = 2; i + 1 < argc; i += 2) opt[argv[i]] = argv[i + 1];
    auto path = [&](const char* name) { return fs::path(opt.count(name) ? opt[name] : ""); };
    Tools t{path("--work"), path("--vexlor"), path("--native-build"), path("--embedded-build"), path("--wine"),
            path("--native-script"), path("--embedded-script")};
    if (t.work.empty() || t.vexlor.empty() || t.native_build.empty() || t.embedded_build.empty() || t.wine.empty() ||
        t.native_script.empty() || t.embedded_script.empty())
        return usage();
    fs::create_directories(t.work);
    const int jobs = opt.count("--jobs") ? std::stoi(opt["--jobs"]) : 2;
    const int per_batch = opt.count("--per-batch") ? std::stoi(opt["--per-batch"]) : kDefaultPerBatch;
    const auto started = std::chrono::steady_clock::now();

    Outcome total;
    if (mode == "run") {
        if (!opt.count("--seed") || !opt.count("--programs")) return usage();
        const uint64_t seed = std::stoull(opt["--seed"]);
        const int batches = (std::stoi(opt["--programs"]) + per_batch - 1) / per_batch;
        int made = 0;
        total = run_batches(
            t, jobs,
            [&]() -> std::optional<Batch> {
                if (made >= batches) return std::nullopt;
                return make_batch(mix(seed, static_cast<uint64_t>(made++)), per_batch);
            },
            [](const Batch&, const Comparison&, const fs::path&) {});
    } else if (mode == "fuzz") {
        if (!opt.count("--seconds") || !opt.count("--findings")) return usage();
        const auto deadline = started + std::chrono::seconds(std::stol(opt["--seconds"]));
        const int64_t limit = opt.count("--programs") ? std::stoll(opt["--programs"]) : 0;
        std::random_device fresh;
        const uint64_t seed = (static_cast<uint64_t>(fresh()) << 32) ^ fresh();
        say("seed " + std::to_string(seed));
        uint64_t made = 0;
        total = run_batches(
            t, jobs,
            [&]() -> std::optional<Batch> {
                if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
                if (limit > 0 && static_cast<int64_t>(made) * per_batch >= limit) return std::nullopt;
                return make_batch(mix(seed, made++), per_batch);
            },
            [&](const Batch& b, const Comparison& c, const fs::path& folder) {
                report_findings(t, b, c, folder, path("--findings"));
            });
    } else {
        return usage();
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    say(std::to_string(total.programs) + " random programs in " + std::to_string(total.batches) + " batches, " +
        std::to_string(seconds.count()) + " s: " + std::to_string(total.differing) + " batches differ, " +
        std::to_string(total.invalid) + " do not check");
    return total.differing == 0 && total.invalid == 0 ? 0 : 1;
}
