// Random programs run three ways: `vexlor run`, the executable the native way makes and the one the
// embedded way makes (under wine), compared by the differential tests' own scripts, so that the same
// differences are allowed and no other. Programs are made in batches: each batch is one program of
// several generated ones one after another (their names and files apart by a prefix), so that a few
// wine starts run many programs; only the last of a batch may end in a deliberate run-time error.
//
// Each program is written in both forms, and translated: the English form to Japanese, the Japanese
// form to English, and English to Japanese and back. Every translation runs by `vexlor run` and must do
// what its original does (the same output, run-time error and files), both forms must do the same, and
// translating a translation there and back must give it again, to the byte.
//
//   random_programs show SEED [en|ja]          one batch's program, to read
//   random_programs run  --seed S --programs N [--per-batch K] [--jobs J] [--only W] TOOLS
//   random_programs fuzz --seconds T [--programs N] [--per-batch K] [--jobs J] [--only W] --findings DIR TOOLS
//
// TOOLS: --work DIR --vexlor PATH, and for the three ways --native-build PATH --embedded-build PATH
//        --wine PATH --native-script PATH --embedded-script PATH
// --only translations compares the translations alone (no wine, no other tools); --only ways the three
// ways alone. `run` compares the batches of one seed and fails on any difference. `fuzz` runs batches
// of a new seed until the time is up (or N programs have run); each difference is cut down to a small
// program (lines and blocks taken away while the difference stays) and written to the findings folder
// with what differed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/pipeline.h"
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
// Longest run of each program by vexlor run alone (no wine): a batch takes about a second.
constexpr int kTranslationRunSeconds = 60;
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

std::string program_source(const std::vector<Program>& programs, Lang lang) {
    std::string out;
    for (size_t i = 0; i < programs.size(); ++i) {
        std::string title = "== program " + std::to_string(i + 1);
        out += lang == Lang::Ja ? "\u300C" + title + "\u300D\u3068\u8868\u793A\n" : "say \"" + title + "\"\n";
        out += render(programs[i].nodes, lang);
    }
    return out;
}

const char* lang_code(Lang lang) { return lang == Lang::Ja ? "ja" : "en"; }

std::string check_errors(const std::string& text, Lang lang) {
    std::string errors;
    for (const Diagnostic& d : check_reports(text, lang))
        if (d.severity == Severity::Error) errors += d.rendered + "\n";
    return errors;
}

// The program in the batch's language, or the errors that keep it from running.
struct Source {
    std::string text;
    std::string errors;
};

Source source_of(const std::vector<Program>& programs, Lang lang) {
    Source s{program_source(programs, lang), {}};
    s.errors = check_errors(s.text, lang);
    return s;
}

// ---- translations

// What one run did: its exit status, its output, its report without the quoted source line and its
// caret (the line differs between the forms; its number, the message and the hint must not), and the
// files it left, by name.
struct RunResult {
    int status = -1;
    bool timed_out = false;
    std::string out, err;
    std::map<std::string, std::string> files;
};

std::string report_without_source(const std::string& err) {
    std::string out;
    bool after_source = false;
    size_t at = 0;
    while (at < err.size()) {
        size_t end = err.find('\n', at);
        std::string line = err.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
        at = end == std::string::npos ? err.size() : end + 1;
        // "  12 | the line" and the carets under it
        size_t first = line.find_first_not_of(' ');
        size_t bar = line.find(" | ");
        if (first != std::string::npos && bar != std::string::npos && first < bar &&
            line.find_first_not_of("0123456789", first) == bar) {
            after_source = true;
            continue;
        }
        if (after_source && line.find_first_not_of(" ^\n") == std::string::npos) {
            after_source = false;
            continue;
        }
        after_source = false;
        out += line;
    }
    return out;
}

RunResult run_program(const Tools& t, const std::string& source, Lang lang, const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path program = folder / (std::string("program.") + lang_code(lang) + ".vx");
    std::ofstream(program, std::ios::binary) << source;
    ToolResult r =
        run_tool({t.vexlor.string(), "run", program.string(), "--lang", lang_code(lang)}, {}, "", kTranslationRunSeconds);
    RunResult result{r.status, r.timed_out, r.out, report_without_source(r.err), {}};
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path() == program) continue;
        std::string name = fs::relative(entry.path(), folder).generic_string();
        if (entry.is_directory()) {
            result.files[name + "/"] = "";
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        result.files[name] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return result;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// Two texts from the first line where they part, a few lines of each.
std::string where_they_part(const std::string& a, const std::string& b) {
    std::vector<std::string> x = lines_of(a), y = lines_of(b);
    size_t i = 0;
    while (i < x.size() && i < y.size() && x[i] == y[i]) ++i;
    auto shown = [](const std::string& line) { return line.size() > 300 ? line.substr(0, 300) + "..." : line; };
    std::string out = "from line " + std::to_string(i + 1) + ":\n";
    for (size_t k = i; k < x.size() && k < i + 4; ++k) out += "  < " + shown(x[k]) + "\n";
    for (size_t k = i; k < y.size() && k < i + 4; ++k) out += "  > " + shown(y[k]) + "\n";
    return out;
}

// What differs between two runs, or nothing.
std::string run_difference(const RunResult& a, const RunResult& b) {
    std::string d;
    if (a.timed_out || b.timed_out) d += "a run did not end in time\n";
    if (a.status != b.status) d += "exit status " + std::to_string(a.status) + " and " + std::to_string(b.status) + "\n";
    if (a.out != b.out) d += "output " + where_they_part(a.out, b.out);
    if (a.err != b.err) d += "report " + where_they_part(a.err, b.err);
    if (a.files != b.files) {
        d += "files:";
        for (const auto& [name, bytes] : a.files) d += " " + name + (b.files.count(name) && b.files.at(name) == bytes ? "" : "*");
        d += "\n-- and --";
        for (const auto& [name, bytes] : b.files) d += " " + name;
        d += "\n";
    }
    return d;
}

// What is wrong with the translations of a program (the categories a cut-down program must keep).
enum Fault : unsigned {
    kFormsDiffer = 1,        // the English and the Japanese form do not do the same
    kMeaningChanged = 2,     // a translation does not do what its original does
    kNotFixed = 4,           // translating a translation there and back gives another text
    kNotTranslated = 8,      // a line of a program that checks was left as written or in brackets
    kDoesNotCheck = 16,      // a form of the program does not check
};

struct TranslationCheck {
    unsigned faults = 0;
    std::string report;
};

TranslationCheck check_translations(const Tools& t, const std::vector<Program>& programs, Lang lang,
                                    const fs::path& folder) {
    TranslationCheck c;
    auto fault = [&](Fault f, const std::string& what) {
        c.faults |= f;
        c.report += "--- " + what + "\n";
    };
    const std::string en = program_source(programs, Lang::En);
    const std::string ja = program_source(programs, Lang::Ja);
    for (const auto& [text, form] : {std::pair{&en, Lang::En}, std::pair{&ja, Lang::Ja}}) {
        std::string errors = check_errors(*text, form);
        if (!errors.empty()) fault(kDoesNotCheck, std::string("the ") + lang_code(form) + " form does not check:\n" + errors);
    }
    if (c.faults != 0) return c;

    struct Translated {
        const char* name;
        Translation translation;
        Lang to;
        const std::string* original;
    };
    Translation en_ja = translate_program(en, Lang::Ja);
    Translation ja_en = translate_program(ja, Lang::En);
    Translation en_ja_en = translate_program(en_ja.text, Lang::En);
    const Translated all[] = {
        {"en->ja", en_ja, Lang::Ja, &en},
        {"ja->en", ja_en, Lang::En, &ja},
        {"en->ja->en", en_ja_en, Lang::En, &en},
    };
    for (const Translated& x : all) {
        if (!x.translation.untranslated.empty() || !x.translation.bracketed.empty()) {
            std::string lines;
            for (uint64_t n : x.translation.untranslated) lines += " " + std::to_string(n);
            lines += " / bracketed:";
            for (uint64_t n : x.translation.bracketed) lines += " " + std::to_string(n);
            std::string text;
            std::vector<std::string> written = lines_of(x.translation.text);
            for (uint64_t n : x.translation.untranslated)
                if (n <= written.size()) text += "  " + std::to_string(n) + " | " + written[n - 1] + "\n";
            for (uint64_t n : x.translation.bracketed)
                if (n <= written.size()) text += "  " + std::to_string(n) + " | " + written[n - 1] + "\n";
            fault(kNotTranslated, std::string(x.name) + " left lines as written:" + lines + "\n" + text);
        }
    }
    // A translation translated there and back is itself again.
    const std::string ja_again = translate_source(translate_source(en_ja.text, Lang::En), Lang::Ja);
    if (ja_again != en_ja.text) fault(kNotFixed, "en->ja is not a fixed point, " + where_they_part(en_ja.text, ja_again));
    const std::string en_again = translate_source(translate_source(ja_en.text, Lang::Ja), Lang::En);
    if (en_again != ja_en.text) fault(kNotFixed, "ja->en is not a fixed point, " + where_they_part(ja_en.text, en_again));

    // Every run with the batch's message language.
    const RunResult en_run = run_program(t, en, lang, folder / "en");
    const RunResult ja_run = run_program(t, ja, lang, folder / "ja");
    if (std::string d = run_difference(en_run, ja_run); !d.empty()) fault(kFormsDiffer, "the two forms differ:\n" + d);
    const RunResult* originals[] = {&en_run, &ja_run, &en_run};
    for (size_t i = 0; i < 3; ++i) {
        const RunResult run = run_program(t, all[i].translation.text, lang, folder / all[i].name);
        if (std::string d = run_difference(*originals[i], run); !d.empty())
            fault(kMeaningChanged, std::string(all[i].name) + " changes what the program does:\n" + d +
                                       "the original and the translation " +
                                       where_they_part(*all[i].original, all[i].translation.text));
    }
    return c;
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

// Takes lines and blocks away while `still` holds: first runs of top-level statements (halves,
// quarters, ...), then single nodes anywhere, until no single node can go.
template <typename Still>
std::vector<Node> minimise(std::vector<Node> nodes, Still still) {
    for (size_t chunk = nodes.size() / 2; chunk >= 1; chunk /= 2) {
        for (size_t at = 0; at + chunk <= nodes.size();) {
            std::vector<Node> shorter = nodes;
            shorter.erase(shorter.begin() + static_cast<std::ptrdiff_t>(at),
                          shorter.begin() + static_cast<std::ptrdiff_t>(at + chunk));
            if (still(shorter)) nodes = std::move(shorter);
            else at += chunk;
        }
    }
    for (bool cut = true; cut;) {
        cut = false;
        for (size_t i = count_nodes(nodes); i-- > 0;) {
            std::vector<Node> shorter = without_node(nodes, i);
            if (count_nodes(shorter) == count_nodes(nodes)) continue;  // a kept line
            if (still(shorter)) {
                nodes = std::move(shorter);
                cut = true;
            }
        }
    }
    return nodes;
}

// Whether the program still checks and still differs in the way it did.
bool still_differs(const Tools& t, const std::vector<Node>& nodes, Lang lang, Way way, const fs::path& folder) {
    Program p{nodes, false};
    Source s = source_of({p}, lang);
    if (!s.errors.empty()) return false;
    return compare(t, s.text, lang, folder, way).differs();
}

// ---- running batches

std::mutex g_print;

void say(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_print);
    std::cout << line << std::endl;
}

struct Outcome {
    int batches = 0, programs = 0, differing = 0, invalid = 0, translations_wrong = 0;
};

struct What {
    bool ways = true;
    bool translations = true;
};

struct BatchResult {
    Comparison ways;
    TranslationCheck translations;
};

// Runs the batches `next` gives (none: stop) on `jobs` threads; `on_difference` is told of each
// differing batch after it is reported.
template <typename Next, typename OnDifference>
Outcome run_batches(const Tools& t, const What& what, int jobs, Next next, OnDifference on_difference) {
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
                const fs::path folder = t.work / ("job" + std::to_string(j));
                const auto began = std::chrono::steady_clock::now();
                BatchResult r;
                Source s = source_of(batch->programs, batch->lang);
                if (what.ways && s.errors.empty()) r.ways = compare(t, s.text, batch->lang, folder);
                if (what.translations) r.translations = check_translations(t, batch->programs, batch->lang, folder / "translations");
                const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
                say(name + ": " + std::to_string(took.count()) + " ms");
                {
                    std::lock_guard<std::mutex> g(lock);
                    ++total.batches;
                    total.programs += static_cast<int>(batch->programs.size());
                    if (!s.errors.empty()) ++total.invalid;
                    if (r.ways.differs()) ++total.differing;
                    if (r.translations.faults != 0) ++total.translations_wrong;
                }
                if (!s.errors.empty()) say(name + " does not check:\n" + s.errors);
                if (r.ways.differs()) say(name + " differs\n" + r.ways.report);
                if (r.translations.faults != 0) say(name + ": translations\n" + r.translations.report);
                if (r.ways.differs() || r.translations.faults != 0) on_difference(*batch, r, folder);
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
        std::vector<Node> small = minimise(nodes, [&](const std::vector<Node>& n) {
            return still_differs(t, n, batch.lang, way, folder / "cut");
        });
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

// The same for translations: each program whose translations go wrong on their own, cut down while
// they go wrong in one of the same ways, written in both forms with what went wrong.
void report_translation_findings(const Tools& t, const Batch& batch, unsigned faults, const fs::path& folder,
                                 const fs::path& findings) {
    fs::create_directories(findings);
    for (size_t i = 0; i < batch.programs.size(); ++i) {
        auto still = [&](const std::vector<Node>& n, const char* where) {
            TranslationCheck c = check_translations(t, {Program{n, false}}, batch.lang, folder / where);
            return (c.faults & faults & ~unsigned{kDoesNotCheck}) != 0;
        };
        if (!still(batch.programs[i].nodes, "alone")) continue;
        std::vector<Node> small = minimise(batch.programs[i].nodes, [&](const std::vector<Node>& n) { return still(n, "cut"); });
        TranslationCheck again = check_translations(t, {Program{small, false}}, batch.lang, folder / "cut");
        if ((again.faults & faults) == 0) {
            say("program " + std::to_string(i + 1) + ": the translation fault did not come again");
            continue;
        }
        const std::string stem = "seed" + std::to_string(batch.seed) + "_" + std::to_string(i + 1) + "_translation";
        for (Lang lang : {Lang::En, Lang::Ja})
            std::ofstream(findings / (stem + "." + lang_code(lang) + ".vx"), std::ios::binary)
                << program_source({Program{small, false}}, lang);
        std::ofstream(findings / (stem + ".log"), std::ios::binary) << again.report;
        say("cut down to " + std::to_string(count_nodes(small)) + " lines and blocks: " + (findings / (stem + ".en.vx")).string());
    }
}

int usage() {
    std::cerr << "usage: random_programs show SEED [en|ja]\n"
                 "       random_programs run --seed S --programs N [--per-batch K] [--jobs J] [--only ways|translations] TOOLS\n"
                 "       random_programs fuzz --seconds T [--programs N] [--per-batch K] [--jobs J] [--only ways|translations] "
                 "--findings DIR TOOLS\n"
                 "TOOLS: --work DIR --vexlor P, and but for --only translations --native-build P --embedded-build P --wine P "
                 "--native-script P --embedded-script P\n";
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
    What what;
    if (opt.count("--only")) {
        if (opt["--only"] == "ways") what.translations = false;
        else if (opt["--only"] == "translations") what.ways = false;
        else return usage();
    }
    if (t.work.empty() || t.vexlor.empty()) return usage();
    if (what.ways && (t.native_build.empty() || t.embedded_build.empty() || t.wine.empty() || t.native_script.empty() ||
                      t.embedded_script.empty()))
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
            t, what, jobs,
            [&]() -> std::optional<Batch> {
                if (made >= batches) return std::nullopt;
                return make_batch(mix(seed, static_cast<uint64_t>(made++)), per_batch);
            },
            [](const Batch&, const BatchResult&, const fs::path&) {});
    } else if (mode == "fuzz") {
        if (!opt.count("--seconds") || !opt.count("--findings")) return usage();
        const auto deadline = started + std::chrono::seconds(std::stol(opt["--seconds"]));
        const int64_t limit = opt.count("--programs") ? std::stoll(opt["--programs"]) : 0;
        std::random_device fresh;
        const uint64_t seed = (static_cast<uint64_t>(fresh()) << 32) ^ fresh();
        say("seed " + std::to_string(seed));
        uint64_t made = 0;
        total = run_batches(
            t, what, jobs,
            [&]() -> std::optional<Batch> {
                if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
                if (limit > 0 && static_cast<int64_t>(made) * per_batch >= limit) return std::nullopt;
                return make_batch(mix(seed, made++), per_batch);
            },
            [&](const Batch& b, const BatchResult& r, const fs::path& folder) {
                if (r.ways.differs()) report_findings(t, b, r.ways, folder, path("--findings"));
                if (r.translations.faults != 0)
                    report_translation_findings(t, b, r.translations.faults, folder / "translations", path("--findings"));
            });
    } else {
        return usage();
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    std::string summary = std::to_string(total.programs) + " random programs in " + std::to_string(total.batches) +
                          " batches, " + std::to_string(seconds.count()) + " s: ";
    if (what.ways) summary += std::to_string(total.differing) + " batches differ three ways, ";
    if (what.translations) summary += std::to_string(total.translations_wrong) + " batches with a wrong translation, ";
    summary += std::to_string(total.invalid) + " do not check";
    say(summary);
    return total.differing == 0 && total.invalid == 0 && total.translations_wrong == 0 ? 0 : 1;
}
