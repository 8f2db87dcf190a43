// Advice that mends: over the check's golden programs and a corpus of beginners' mistakes, every
// "Did you mean" put in place of the text its report marks, as the studio's quick fix puts it, and
// every hint that shows the line written as it reads, put in place of that line, takes its report
// away: the program then checks clean, or it has no error left that was not reported before. Each
// program of the corpus holds one mistake and gets one report, in both message languages, and its
// report in its own language is its golden (compared here rather than by one process per program).
// Where a program of the check's goldens has a namesake among the run goldens, that is what
// following its advice gives, to the byte, and it checks clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/pipeline.h"
#include "utf8.h"

namespace vexlor {
namespace {

namespace fs = std::filesystem;

const fs::path kPrograms = VEXLOR_TEST_PROGRAMS;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<fs::path> programs_in(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().extension() == ".vx") found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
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

// The quick fix of the page: the marked characters (one character when the mark is empty, the last
// one at the end of the line) replaced by the word.
Applied apply_suggestion(std::string_view source, const Diagnostic& d, std::string_view word) {
    std::vector<std::string> lines = lines_of(source);
    const size_t n = std::clamp<uint64_t>(d.line, 1, lines.size()) - 1;
    std::string& line = lines[n];
    const uint64_t length = utf8_length(line);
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
    from = std::min(from, length + 1);
    to = std::min(to, length + 1);
    const size_t a = offset_of_column(line, from);
    const size_t b = offset_of_column(line, to);
    line = line.substr(0, a) + std::string(word) + line.substr(b);
    return Applied{joined(lines), n + 1, from + utf8_length(word)};
}

// Hints that show the whole line written as it reads, by report: the line stands between `before`
// and `after`, which ends the hint.
struct LineHintForm {
    std::string_view code;
    std::string_view before;
    std::string_view after;
};
constexpr LineHintForm kLineHints[] = {
    {"E0216", "Write it like \"", "\"."},
    {"E0216", "「", "」のように書いてください。"},
    {"E0213", "separated by \",\". Example: ", ""},
    {"E0213", "区切って書きます。書き方の例：", ""},
    {"E0210", "works in any text. Example: ", ""},
    {"E0210", "どの文字の中でも使えます。書き方の例：", ""},
    {"E0210", "with \"または\". Example: ", ""},
    {"E0210", "比べる式を書きます。書き方の例：", ""},
    {"E0218", "For example: ", ""},
    {"E0218", "例：", ""},
    {"W0007", "write the line like this: ", ""},
    {"W0007", "この行を次のように書きます：", ""},
    {"W0008", "write the line like this: ", ""},
    {"W0008", "この行を次のように書きます：", ""},
    {"W0009", "write the line like this: ", ""},
    {"W0009", "この行を次のように書きます：", ""},
    {"W0010", "write the line like this: ", ""},
    {"W0010", "この行を次のように書きます：", ""},
};

std::optional<std::string> line_in_hint(const Diagnostic& d) {
    if (!d.hint) return std::nullopt;
    const std::string_view hint = *d.hint;
    for (const LineHintForm& form : kLineHints) {
        if (form.code != d.code || !hint.ends_with(form.after)) continue;
        const size_t at = hint.find(form.before);
        if (at == std::string_view::npos) continue;
        const size_t from = at + form.before.size();
        if (from > hint.size() - form.after.size()) continue;
        return std::string(hint.substr(from, hint.size() - form.after.size() - from));
    }
    return std::nullopt;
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

enum class Corpus { Goldens, Mistakes };

// The mended program no longer holds the report: it checks clean, or (among the goldens, which may
// hold several mistakes) each error it still has was reported before, and on the mended line only
// after what was put in.
void expect_mended(const Applied& mended, const Diagnostic& d, const std::vector<Diagnostic>& before, Lang lang,
                   Corpus corpus, const std::string& what) {
    SCOPED_TRACE(what + "\nmended:\n" + mended.program);
    const std::vector<Diagnostic> after = check_reports(mended.program, lang);
    if (corpus == Corpus::Mistakes) {
        EXPECT_EQ(all_reports(after), "");
        return;
    }
    for (const Diagnostic& e : after) {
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

struct Mend {
    Applied applied;
    std::string what;
};

// Every piece of advice of a report that can be followed as written.
std::vector<Mend> mends_of(std::string_view source, const Diagnostic& d) {
    std::vector<Mend> mends;
    if (d.suggestion) {
        std::optional<std::string> word = suggested_word(*d.suggestion);
        EXPECT_TRUE(word.has_value()) << "a suggestion without a word to put in: " << *d.suggestion;
        if (word) mends.push_back(Mend{apply_suggestion(source, d, *word), "the suggestion of\n" + d.rendered});
    }
    if (std::optional<std::string> line = line_in_hint(d))
        mends.push_back(Mend{apply_line(source, d, *line), "the hint of\n" + d.rendered});
    return mends;
}

void check_program(const fs::path& path, Corpus corpus) {
    SCOPED_TRACE(path.string());
    const std::string source = read_file(path);
    // The program that following the advice gives, where the run goldens hold it.
    const fs::path followed = kPrograms / "run" / path.filename();
    const bool has_followed = corpus == Corpus::Goldens && fs::exists(followed);
    for (Lang lang : {Lang::Ja, Lang::En}) {
        SCOPED_TRACE(lang == Lang::Ja ? "ja" : "en");
        const std::vector<Diagnostic> reports = check_reports(source, lang);
        if (corpus == Corpus::Mistakes) {
            EXPECT_EQ(reports.size(), 1u) << all_reports(reports);
            // The golden of the corpus: what "vexlor check" writes in the program's own language.
            const std::string stem = path.stem().string();
            if (stem.ends_with(lang == Lang::Ja ? ".ja" : ".en")) {
                const fs::path golden = fs::path(path).replace_extension(".out");
                EXPECT_EQ(all_reports(reports), read_file(golden)) << golden;
            }
        }
        std::vector<std::string> results;
        for (const Diagnostic& d : reports) {
            for (const Mend& mend : mends_of(source, d)) {
                expect_mended(mend.applied, d, reports, lang, corpus, mend.what);
                results.push_back(mend.applied.program);
            }
        }
        if (has_followed) {
            ASSERT_EQ(results.size(), 1u) << "one piece of advice to follow\n" << all_reports(reports);
            EXPECT_EQ(results.front(), read_file(followed));
            EXPECT_EQ(all_reports(check_reports(results.front(), lang)), "") << "the advice followed";
        }
    }
}

TEST(CheckCorpus, EveryMistakeGetsOneReportWhoseAdviceMendsIt) {
    const std::vector<fs::path> mistakes = programs_in(kPrograms / "check" / "mistakes");
    ASSERT_FALSE(mistakes.empty());
    for (const fs::path& path : mistakes) check_program(path, Corpus::Mistakes);
}

TEST(CheckCorpus, TheAdviceOfTheGoldenReportsMends) {
    for (const fs::path& path : programs_in(kPrograms / "check")) check_program(path, Corpus::Goldens);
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
