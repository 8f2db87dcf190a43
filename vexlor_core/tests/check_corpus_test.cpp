// Advice that leads to what was meant. Each program of the corpus of beginners' mistakes holds one
// mistake, gets one report about it (its mark is on what the program that was meant changes), in both
// message languages, and has beside it the program that was meant; every "Did you mean" put in place
// of the text its report marks, as the studio's quick fix puts it, and every example of a hint put in
// place as its hint says, gives a program that checks clean and runs as the meant one does (its
// output, how it ends, the files it leaves). Over the check's golden programs, which may hold several
// mistakes, the same advice takes its report away: the program then has no error left that was not
// reported before. Where a program of the check's goldens has a namesake among the run goldens, that
// is what following its advice gives, to the byte, and it checks clean. The corpus's reports in their own language are its
// goldens (compared here rather than by one process per program).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "os/console.h"
#include "pipeline/pipeline.h"
#include "run.h"
#include "utf8.h"

namespace vexlor {
namespace {

namespace fs = std::filesystem;

const fs::path kPrograms = VEXLOR_TEST_PROGRAMS;
constexpr std::string_view kMeant = ".meant";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The mistaken programs of a folder (NAME.LANG.vx), not the meant ones beside them.
std::vector<fs::path> programs_in(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const fs::path& path = entry.path();
        if (entry.is_regular_file() && path.extension() == ".vx" && !path.stem().string().ends_with(kMeant))
            found.push_back(path);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// NAME.LANG.vx -> NAME.LANG<ending>
fs::path beside(const fs::path& program, std::string_view ending) {
    return program.parent_path() / (program.stem().string() + std::string(ending));
}

bool is_error(const Diagnostic& d) { return d.severity == Severity::Error; }

std::string all_reports(const std::vector<Diagnostic>& reports) {
    std::string text;
    for (const Diagnostic& d : reports) text += d.rendered + "\n\n";
    return text;
}

// The program's lines as the page's editor holds them, and back.
std::vector<std::string> lines_of(std::string_view source) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at <= source.size()) {
        const size_t nl = source.find('\n', at);
        if (nl == std::string_view::npos) {
            lines.emplace_back(source.substr(at));
            break;
        }
        lines.emplace_back(source.substr(at, nl - at));
        at = nl + 1;
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : "\n") + lines[i];
    return text;
}

// The word a suggestion offers: the text inside its first quotes (「表示」, "say"), as the page reads it.
std::optional<std::string> suggested_word(std::string_view suggestion) {
    for (auto [open, close] : {std::pair<std::string_view, std::string_view>{"「", "」"}, {"\"", "\""}}) {
        if (!suggestion.starts_with(open)) continue;
        const size_t end = suggestion.find(close, open.size());
        if (end == std::string_view::npos || end == open.size()) return std::nullopt;
        return std::string(suggestion.substr(open.size(), end - open.size()));
    }
    return std::nullopt;
}

size_t offset_of_column(std::string_view line, uint64_t column) {
    size_t at = 0;
    for (uint64_t c = 1; c < column && at < line.size(); ++c) utf8_next(line, at);
    return at;
}

struct Applied {
    std::string program;
    uint64_t line = 0;
    uint64_t end_column = 0;  // the column just after what was put in
};

// The columns [from, to) of a report's mark as the page takes them: one character when the mark is
// empty, the last one at the end of the line.
std::pair<uint64_t, uint64_t> marked_columns(const Diagnostic& d, uint64_t length) {
    uint64_t from = std::max<uint64_t>(d.col_start, 1);
    uint64_t to = std::max<uint64_t>(d.col_end, 1);
    if (to <= from) {
        if (from <= length) {
            to = from + 1;
        } else if (length > 0) {
            from = length;
            to = length + 1;
        } else {
            from = to = 1;
        }
    }
    return {std::min(from, length + 1), std::min(to, length + 1)};
}

// The quick fix of the page: the marked characters replaced by the word.
Applied apply_suggestion(std::string_view source, const Diagnostic& d, std::string_view word) {
    std::vector<std::string> lines = lines_of(source);
    const size_t n = std::clamp<uint64_t>(d.line, 1, lines.size()) - 1;
    std::string& line = lines[n];
    const auto [from, to] = marked_columns(d, utf8_length(line));
    const size_t a = offset_of_column(line, from);
    const size_t b = offset_of_column(line, to);
    line = line.substr(0, a) + std::string(word) + line.substr(b);
    return Applied{joined(lines), n + 1, from + utf8_length(word)};
}

// The report's line with its code (not its indentation) written as the hint shows it.
Applied apply_line(std::string_view source, const Diagnostic& d, std::string_view written) {
    std::vector<std::string> lines = lines_of(source);
    const size_t n = std::clamp<uint64_t>(d.line, 1, lines.size()) - 1;
    std::string& line = lines[n];
    const size_t indent = line.find_first_not_of(" \t");
    line = line.substr(0, indent == std::string::npos ? line.size() : indent) + std::string(written);
    return Applied{joined(lines), n + 1, utf8_length(line) + 1};
}

// An end word written on a line of its own after line `after`, indented as the report's line (the
// block's opening line) is.
Applied apply_end_after(std::string_view source, const Diagnostic& d, uint64_t after, std::string_view end) {
    std::vector<std::string> lines = lines_of(source);
    const std::string& opening = lines[std::clamp<uint64_t>(d.line, 1, lines.size()) - 1];
    const std::string indent = opening.substr(0, opening.find_first_not_of(" \t"));
    const size_t at = std::min<size_t>(after, lines.size());
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), indent + std::string(end));
    return Applied{joined(lines), at + 1, utf8_length(indent) + utf8_length(end) + 1};
}

// Where the example of a hint goes: in place of the line's code, of the marked text, or of either
// (whichever a reader takes it for); or, for the place of a missing end, an end on a line of its own.
enum class Place { Line, Marked, Either, EndAfterLine };

// A hint that shows the line (or the marked text) as it reads, by report: the example stands between
// `before` and the first `after` behind it (the hint's end when `after` is empty; the last `after`
// where the example ends the hint and may hold it, as a file's name holds "."). A hint that offers
// another reading after its first ("To show the product, write …") is held to its first. An example
// that holds "..." or "…" is a pattern to fill in, not a line. Examples of how a builtin is used in
// general (E0104, E0108, E0109) and names shown only as the kind of name to choose are not followed.
struct HintForm {
    std::string_view code;  // empty: any report
    std::string_view before;
    std::string_view after;
    Place place;
    bool ends_hint = false;
};
constexpr HintForm kHintForms[] = {
    {"E0216", "Write it like \"", "\".", Place::Line},
    {"E0216", "「", "」のように書いてください。", Place::Line},
    {"E0213", "separated by \",\". Example: ", "", Place::Line},
    {"E0213", "区切って書きます。書き方の例：", "", Place::Line},
    {"", "works in any text. Example: ", "", Place::Line},
    {"", "どの文字の中でも使えます。書き方の例：", "", Place::Line},
    {"", "with \"または\". Example: ", "", Place::Line},
    {"", "比べる式を書きます。書き方の例：", "", Place::Line},
    {"", "where the loop stops. Example: ", "", Place::Line},
    {"", "「まで」を書きます。書き方の例：", "", Place::Line},
    {"", "Join the two with \"of\". Example: ", "", Place::Marked},
    {"", "Join the two with \"の\". Example: ", "", Place::Marked},
    {"", "It is written without \"of\". Example: ", "", Place::Marked},
    {"", "「of」でつなぎます。書き方の例：", "", Place::Marked},
    {"", "「の」でつなぎます。書き方の例：", "", Place::Marked},
    {"", "「of」はつけずに書きます。書き方の例：", "", Place::Marked},
    {"E0218", "For example: ", "", Place::Line},
    {"E0218", "例：", "", Place::Line},
    {"E0219", "Write \"", "\" (or", Place::Marked},
    {"E0219", "「", "」と書いてください（", Place::Marked},
    {"", "If you meant text, put it in quotes: ", ".", Place::Marked, true},
    {"", "文字のつもりなら", "のように かぎかっこ で囲みます。", Place::Marked},
    {"E0101", "Write it like \"", "\".", Place::Marked},
    {"E0101", "です。「", "」のように書いてください。", Place::Marked},
    {"", "put it in quotes, like ", ".", Place::Marked, true},
    {"", "文字なので、", "のように かぎかっこ で囲みます。", Place::Marked},
    {"W0002", "In Vexlor, write \"", "\".", Place::Either},
    {"W0002", "Vexlor では「", "」と書きます。", Place::Either},
    {"E0208", ", write \"", "\"", Place::Line},
    {"E0208", "ときは「", "」", Place::Line},
    {"E0210", "needs no \"end\". Example: ", "", Place::Line},
    {"E0210", "「おわり」はいりません。書き方の例：", "", Place::Line},
    {"E0210", "is not needed. Example: ", "", Place::Line},
    {"E0210", "「:」はいりません。書き方の例：", "", Place::Line},
    {"E0215", "takes its values in brackets. Example: ", "", Place::Line},
    {"E0215", "かっこの中に値をわたします。書き方の例：", "", Place::Line},
    {"E0004", "write \"+\". Example: ", "", Place::Line},
    {"E0004", "「+」を使います。書き方の例：", "", Place::Line},
    {"E0201", "add \"", "\" after line ", Place::EndAfterLine},
    {"W0007", "write the line like this: ", "", Place::Line},
    {"W0007", "この行を次のように書きます：", "", Place::Line},
    {"W0008", "write the line like this: ", "", Place::Line},
    {"W0008", "この行を次のように書きます：", "", Place::Line},
    {"W0009", "write the line like this: ", "", Place::Line},
    {"W0009", "この行を次のように書きます：", "", Place::Line},
    {"W0010", "write the line like this: ", "", Place::Line},
    {"W0010", "この行を次のように書きます：", "", Place::Line},
    {"E0201", "行目のあとに「", "」を書けば", Place::EndAfterLine},
};

struct Example {
    std::string text;
    Place place;
};

std::optional<Example> example_in_hint(const Diagnostic& d) {
    if (!d.hint) return std::nullopt;
    const std::string_view hint = *d.hint;
    for (const HintForm& form : kHintForms) {
        if (!form.code.empty() && form.code != d.code) continue;
        const size_t at = hint.find(form.before);
        if (at == std::string_view::npos) continue;
        const size_t from = at + form.before.size();
        const size_t to = form.after.empty() ? hint.size()
                          : form.ends_hint       ? (hint.ends_with(form.after) ? hint.size() - form.after.size() : std::string_view::npos)
                                                 : hint.find(form.after, from);
        if (to == std::string_view::npos || to < from) continue;
        std::string text(hint.substr(from, to - from));
        if (text.find("...") != std::string::npos || text.find("…") != std::string::npos) return std::nullopt;
        return Example{std::move(text), form.place};
    }
    return std::nullopt;
}

// The number of the line after which the hint of a missing end puts it.
uint64_t line_number_in(std::string_view hint) {
    const size_t digit = hint.find_first_of("0123456789");
    uint64_t n = 0;
    for (size_t i = digit; i < hint.size() && hint[i] >= '0' && hint[i] <= '9'; ++i) n = n * 10 + static_cast<uint64_t>(hint[i] - '0');
    return n;
}

// One piece of advice as it can be followed: the programs a reader may make of it (more than one
// where the hint leaves open what its example replaces).
struct Mend {
    std::vector<Applied> ways;
    std::string what;
};

// Every piece of advice of a report that can be followed as written.
std::vector<Mend> mends_of(std::string_view source, const Diagnostic& d) {
    std::vector<Mend> mends;
    if (d.suggestion) {
        std::optional<std::string> word = suggested_word(*d.suggestion);
        EXPECT_TRUE(word.has_value()) << "a suggestion without a word to put in: " << *d.suggestion;
        if (word) mends.push_back(Mend{{apply_suggestion(source, d, *word)}, "the suggestion of\n" + d.rendered});
    }
    if (std::optional<Example> example = example_in_hint(d)) {
        Mend mend{{}, "the hint of\n" + d.rendered};
        switch (example->place) {
            case Place::Line: mend.ways.push_back(apply_line(source, d, example->text)); break;
            case Place::Marked: mend.ways.push_back(apply_suggestion(source, d, example->text)); break;
            case Place::Either:
                mend.ways.push_back(apply_line(source, d, example->text));
                mend.ways.push_back(apply_suggestion(source, d, example->text));
                break;
            case Place::EndAfterLine:
                mend.ways.push_back(apply_end_after(source, d, line_number_in(*d.hint), example->text));
                break;
        }
        mends.push_back(std::move(mend));
    }
    return mends;
}

// ---- Runs

// The console host, but for a run of a test: waits take no time, nothing is trashed, fetched or
// opened outside the run's folder, and output beyond a bound stops the run (an endless loop that
// prints).
class CorpusHost : public ConsoleHost {
public:
    CorpusHost(std::ostream& out, std::istream& in, StopFlag stop) : ConsoleHost(out, in), stop_(std::move(stop)) {}
    void write_output(std::string_view text) override {
        written_ += text.size();
        if (written_ > kMostOutput) stop_->store(true);
        ConsoleHost::write_output(text);
    }
    void sleep_seconds(double, const StopFlag&) override {}
    HostStatus delete_path(const std::string& path) override {
        std::error_code failed;
        fs::remove_all(path, failed);
        if (failed) return err(failed.message());
        return std::monostate{};
    }
    Result<FetchResponse, std::string> http_get(const std::string&) override { return err(std::string("no network here")); }
    HostStatus open_external(const std::string&) override { return std::monostate{}; }

private:
    static constexpr size_t kMostOutput = 1 << 20;
    StopFlag stop_;
    size_t written_ = 0;
};

// What a run shows: its output, how it ended (with the code of its error) and the files it left.
struct RunSeen {
    std::string output;
    std::string ending;
    std::map<std::string, std::string> files;
    bool operator==(const RunSeen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RunSeen& seen) {
    out << "output:\n" << seen.output << "ending: " << seen.ending << "\nfiles:";
    for (const auto& [name, bytes] : seen.files) out << " " << name << "=" << bytes;
    return out;
}

// A run that neither prints nor asks (a loop that never ends) is stopped after this long; an ending
// of "stopped" then differs from the meant program's.
constexpr auto kLongestRun = std::chrono::seconds(20);

RunSeen run_in_folder(const std::string& source, const std::string& input, Lang lang) {
    static int counter = 0;
    const fs::path dir = fs::temp_directory_path() /
                         ("vexlor-corpus-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ostringstream out;
    std::istringstream in(input);
    StopFlag stop = make_stop_flag();
    CorpusHost host(out, in, stop);
    std::mutex m;
    std::condition_variable done_changed;
    bool done = false;
    std::thread watch([&] {
        std::unique_lock lock(m);
        if (!done_changed.wait_for(lock, kLongestRun, [&] { return done; })) stop->store(true);
    });
    const SourceRunOutcome outcome = run_source(source, host, stop, dir.string(), lang);
    {
        std::lock_guard lock(m);
        done = true;
    }
    done_changed.notify_one();
    watch.join();
    RunSeen seen{out.str(), "ended", {}};
    if (outcome.kind == SourceRunOutcome::Kind::Stopped) seen.ending = "stopped";
    if (outcome.kind == SourceRunOutcome::Kind::Failed)
        seen.ending = "failed: " + (outcome.error ? outcome.error->code : std::string("?"));
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) seen.files[fs::relative(entry.path(), dir).string()] = read_file(entry.path());
    fs::remove_all(dir);
    return seen;
}

// ---- Where a program and the one that was meant differ

// The columns of a line that the meant program changes: characters taken away or replaced, and the
// places where it puts characters in (between two columns, given as the column after them).
struct LineChanges {
    std::vector<uint64_t> replaced;
    std::vector<uint64_t> inserted_before;
};

// The longest common subsequence of two sequences, as the pairs of positions it matches.
template <typename T>
std::vector<std::pair<size_t, size_t>> common_pairs(const std::vector<T>& a, const std::vector<T>& b) {
    std::vector<std::vector<size_t>> longest(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
    for (size_t i = a.size(); i-- > 0;)
        for (size_t j = b.size(); j-- > 0;)
            longest[i][j] = a[i] == b[j] ? longest[i + 1][j + 1] + 1 : std::max(longest[i + 1][j], longest[i][j + 1]);
    std::vector<std::pair<size_t, size_t>> pairs;
    for (size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        if (a[i] == b[j]) {
            pairs.emplace_back(i++, j++);
        } else if (longest[i + 1][j] >= longest[i][j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    return pairs;
}

// Walks two sequences along their longest common subsequence: gap(i, j, to_i, to_j) for each stretch
// [i, to_i) of `a` and [j, to_j) of `b` that the other does not share, the last one after every pair.
template <typename T, typename Gap>
void for_each_gap(const std::vector<T>& a, const std::vector<T>& b, Gap gap) {
    size_t i = 0, j = 0;
    for (auto [pi, pj] : common_pairs(a, b)) {
        if (pi > i || pj > j) gap(i, j, pi, pj);
        i = pi + 1;
        j = pj + 1;
    }
    gap(i, j, a.size(), b.size());
}

LineChanges changes_in_line(const std::string& written, const std::string& meant) {
    const std::u32string a = utf8_decode(written), b = utf8_decode(meant);
    const std::vector<char32_t> va(a.begin(), a.end()), vb(b.begin(), b.end());
    LineChanges changes;
    for_each_gap(va, vb, [&](size_t i, size_t j, size_t to_i, size_t to_j) {
        for (size_t k = i; k < to_i; ++k) changes.replaced.push_back(k + 1);
        if (j < to_j) changes.inserted_before.push_back(to_i + 1);
    });
    return changes;
}

std::string code_of(const std::string& line) {
    const size_t start = line.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : line.substr(start);
}

// By line of the written program, what the meant one changes on its code (its indentation aside); lines
// the meant program only adds change no written line.
std::map<uint64_t, LineChanges> changes_between(std::string_view written, std::string_view meant) {
    std::vector<std::string> a = lines_of(written), b = lines_of(meant);
    for (std::string& line : a) line = code_of(line);
    for (std::string& line : b) line = code_of(line);
    std::map<uint64_t, LineChanges> changes;
    // The written lines of a stretch are paired in order with the meant ones; those left over are gone.
    for_each_gap(a, b, [&](size_t i, size_t j, size_t to_i, size_t to_j) {
        for (; i < to_i; ++i, ++j) {
            LineChanges line;
            if (j < to_j) {
                line = changes_in_line(a[i], b[j]);
            } else {
                for (uint64_t c = 1; c <= std::max<uint64_t>(utf8_length(a[i]), 1); ++c) line.replaced.push_back(c);
            }
            if (!line.replaced.empty() || !line.inserted_before.empty()) changes[i + 1] = std::move(line);
        }
    });
    return changes;
}

// A report is about the mistake when its mark takes in something that the meant program changes on
// that line; a bracket or a quote not closed is marked where it opens, before the change that closes
// it. A mistake mended only by adding lines (a missing end) is reported where the report finds it
// best (at the block that misses it).
bool about_the_change(const Diagnostic& d, std::string_view written, std::string_view meant) {
    const std::map<uint64_t, LineChanges> changes = changes_between(written, meant);
    if (changes.empty()) return true;
    auto on_line = changes.find(d.line);
    if (on_line == changes.end()) return false;
    const std::string line_text = d.line <= lines_of(written).size() ? lines_of(written)[d.line - 1] : std::string();
    const uint64_t indent = utf8_length(line_text) - utf8_length(code_of(line_text));
    const std::pair<uint64_t, uint64_t> marked = marked_columns(d, utf8_length(line_text));
    const uint64_t from = marked.first > indent ? marked.first - indent : 1;
    uint64_t to = marked.second > indent ? marked.second - indent : 1;
    const LineChanges& line = on_line->second;
    if (d.code == "E0001" || d.code == "E0002") to = utf8_length(line_text) + 1;
    return std::any_of(line.replaced.begin(), line.replaced.end(), [&](uint64_t c) { return c >= from && c < to; }) ||
           std::any_of(line.inserted_before.begin(), line.inserted_before.end(),
                       [&](uint64_t c) { return c >= from && c <= to; });
}

// ---- The two corpora

// A program of the corpus of mistakes: one report, about the mistake; its advice gives the meant
// program.
void check_mistake(const fs::path& path) {
    SCOPED_TRACE(path.string());
    const std::string source = read_file(path);
    const fs::path meant_path = beside(path, ".meant.vx");
    ASSERT_TRUE(fs::exists(meant_path)) << "the program that was meant: " << meant_path;
    const std::string meant = read_file(meant_path);
    const std::string input = fs::exists(beside(path, ".in")) ? read_file(beside(path, ".in")) : std::string();
    for (Lang lang : {Lang::Ja, Lang::En}) {
        SCOPED_TRACE(lang == Lang::Ja ? "ja" : "en");
        EXPECT_EQ(all_reports(check_reports(meant, lang)), "") << "the meant program:\n" << meant;
        const RunSeen meant_run = run_in_folder(meant, input, lang);
        const std::vector<Diagnostic> reports = check_reports(source, lang);
        EXPECT_EQ(reports.size(), 1u) << "one mistake, one report\n" << all_reports(reports);
        // The golden of the corpus: what "vexlor check" writes in the program's own language.
        if (path.stem().string().ends_with(lang == Lang::Ja ? ".ja" : ".en")) {
            const fs::path golden = fs::path(path).replace_extension(".out");
            EXPECT_EQ(all_reports(reports), read_file(golden)) << golden;
        }
        for (const Diagnostic& d : reports) {
            EXPECT_TRUE(about_the_change(d, source, meant)) << "a report away from the mistake\n" << d.rendered;
            for (const Mend& mend : mends_of(source, d)) {
                SCOPED_TRACE(mend.what);
                std::string seen;
                const bool leads_there = std::any_of(mend.ways.begin(), mend.ways.end(), [&](const Applied& way) {
                    const std::vector<Diagnostic> after = check_reports(way.program, lang);
                    if (!after.empty()) {
                        seen += "followed:\n" + way.program + "\nreports:\n" + all_reports(after);
                        return false;
                    }
                    const RunSeen run = run_in_folder(way.program, input, lang);
                    std::ostringstream shown;
                    shown << "followed:\n" << way.program << "\nruns as\n" << run << "\nnot as the meant program:\n" << meant_run << "\n";
                    seen += shown.str();
                    return run == meant_run;
                });
                EXPECT_TRUE(leads_there) << seen;
            }
        }
    }
}

// A golden check program: every error left after following a piece of advice was reported before,
// and none on the mended line before what was put in.
void expect_mended(const Applied& mended, const Diagnostic& d, const std::vector<Diagnostic>& before, Lang lang,
                   const std::string& what) {
    SCOPED_TRACE(what + "\nmended:\n" + mended.program);
    for (const Diagnostic& e : check_reports(mended.program, lang)) {
        if (!is_error(e)) continue;
        if (e.line == mended.line) {
            EXPECT_GE(e.col_start, mended.end_column) << "an error before the end of the mend:\n" << e.rendered;
        }
        const bool reported_before = std::any_of(before.begin(), before.end(), [&](const Diagnostic& b) {
            return &b != &d && b.code == e.code && b.line == e.line;
        });
        EXPECT_TRUE(reported_before) << "a new error after the mend:\n" << e.rendered;
    }
}

void check_golden(const fs::path& path) {
    SCOPED_TRACE(path.string());
    const std::string source = read_file(path);
    // The program that following the advice gives, where the run goldens hold it.
    const fs::path followed = kPrograms / "run" / path.filename();
    const bool has_followed = fs::exists(followed);
    for (Lang lang : {Lang::Ja, Lang::En}) {
        SCOPED_TRACE(lang == Lang::Ja ? "ja" : "en");
        const std::vector<Diagnostic> reports = check_reports(source, lang);
        std::vector<std::string> results;
        for (const Diagnostic& d : reports) {
            for (const Mend& mend : mends_of(source, d)) {
                expect_mended(mend.ways.front(), d, reports, lang, mend.what);
                results.push_back(mend.ways.front().program);
            }
        }
        if (has_followed) {
            ASSERT_EQ(results.size(), 1u) << "one piece of advice to follow\n" << all_reports(reports);
            EXPECT_EQ(results.front(), read_file(followed));
            EXPECT_EQ(all_reports(check_reports(results.front(), lang)), "") << "the advice followed";
        }
    }
}

TEST(CheckCorpus, EveryMistakeGetsOneReportWhoseAdviceGivesTheMeantProgram) {
    const std::vector<fs::path> mistakes = programs_in(kPrograms / "check" / "mistakes");
    ASSERT_FALSE(mistakes.empty());
    for (const fs::path& path : mistakes) check_mistake(path);
}

TEST(CheckCorpus, TheAdviceOfTheGoldenReportsMends) {
    for (const fs::path& path : programs_in(kPrograms / "check")) check_golden(path);
}

// A word one edit from a word of the language, in a line that does not read, is offered only where
// putting it in makes the line read; otherwise the report says what is wrong without it.
TEST(CheckCorpus, ANearWordThatDoesNotMendIsNotOffered) {
    const char* const programs[] = {
        "x = 5\nsize = \"big\" iff x > 3\nsay size\n",
        "say \"hi\" sya \"bye\"\n",
        "x = 1\nもし x > 0 なら 「a」と表示 なろ\nおわり\n",
    };
    for (const char* program : programs) {
        for (Lang lang : {Lang::Ja, Lang::En}) {
            const std::vector<Diagnostic> reports = check_reports(program, lang);
            EXPECT_FALSE(reports.empty()) << program;
            for (const Diagnostic& d : reports) EXPECT_FALSE(d.suggestion.has_value()) << program << d.rendered;
        }
    }
}

}  // namespace
}  // namespace vexlor
