/*
 * Runs a source text through lexing, line parsing, block parsing and checking, then merges the
 * diagnostics of all stages into one ordered list. The merge gives earlier stages priority: an
 * error from a later stage is dropped on any line that already has one. A line of unknown words
 * may then trade its errors for one advice to quote it. Warnings next to errors are removed, each
 * diagnostic is finished, and the list is sorted, deduplicated and capped per line. Any stop
 * request ends the run with an empty result.
 */
#include "pipeline.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "check_stop.h"
#include "lexer.h"
#include "lexer/words.h"
#include "parser/blocks.h"
#include "parser/line.h"
#include "parser/program.h"
#include "pipeline/finish.h"
#include "pipeline/recovery.h"
#include "value/text_steps.h"

namespace vexlor {

namespace {

// Warnings are ignored here; only lines with real errors are collected.
std::set<uint64_t> error_lines_of(std::span<const CheckDiagnostic> diags) {
    std::set<uint64_t> lines;
    for (const CheckDiagnostic& d : diags)
        if (!is_warning(d.message)) lines.insert(d.span.line);
    return lines;
}

// The merged diagnostics with removal by flag, and an index by line, so that the quoted-text second
// chance can look at one line without walking the whole list.
struct MergedList {
    std::vector<CheckDiagnostic> items;
    // Runs parallel to items; a flag set here drops that item in take.
    std::vector<bool> removed;
    // Maps a line to the indexes of its items in items, in the order they were added.
    std::unordered_map<uint64_t, std::vector<size_t>> by_line;

    void add(CheckDiagnostic d) {
        by_line[d.span.line].push_back(items.size());
        items.push_back(std::move(d));
        removed.push_back(false);
    }
    std::vector<CheckDiagnostic> take() {
        std::vector<CheckDiagnostic> kept;
        for (size_t i = 0; i < items.size(); ++i)
            if (!removed[i]) kept.push_back(std::move(items[i]));
        return kept;
    }
};

// A line of plain words that parsed but whose words were never made as names was most likely meant as
// text: its name errors give way to the one advice to quote it.
void quoted_text_second_chance(std::span<const TokenLine> lines, const NameTable& names, MergedList& merged) {
    std::unordered_set<std::string_view> made;
    for (const SpannedName& g : names.globals) made.insert(g.name);
    for (const auto& [name, info] : names.commands) made.insert(name);
    for (TokenLine line : lines) {
        std::optional<QuotedTextSuggestion> quoted = suggest_quoted_text(line);
        if (!quoted) continue;
        // Here b is clamped to the line length so the token ranges below stay inside the line.
        const size_t a = quoted->first;
        const size_t b = std::min(quoted->last, line.size());
        // Fewer than two tokens in the range never get this advice.
        if (b < a + 2) continue;
        bool has_no = std::any_of(line.begin() + a, line.begin() + b,
                                  [](const Token& t) { return t.kind.is_particle(static_cast<uint8_t>(Particle::No)); });
        if (has_no) continue;
        const uint64_t line_no = line[a].span.line;
        const uint64_t first_col = line[a].span.col_start;
        const uint64_t last_col = line[b - 1].span.col_end;
        auto on_line = merged.by_line.find(line_no);
        if (on_line == merged.by_line.end()) continue;
        // The advice applies only when a live E0101 lies wholly inside the column range of those
        // words.
        bool name_error = std::any_of(on_line->second.begin(), on_line->second.end(), [&](size_t i) {
            const CheckDiagnostic& d = merged.items[i];
            return !merged.removed[i] && d.message == msg::E0101 && d.span.col_start >= first_col &&
                   d.span.col_end <= last_col;
        });
        if (!name_error) continue;
        // If any of the words is a global or a command name, the errors are real and stay.
        bool words_are_names = std::any_of(line.begin() + a, line.begin() + b,
                                           [&](const Token& t) { return made.count(t.text) != 0; });
        if (words_are_names) continue;
        // Every non-warning error on that line is removed, not only the E0101 ones, and the single
        // suggestion takes their place.
        for (size_t i : on_line->second)
            if (!is_warning(merged.items[i].message)) merged.removed[i] = true;
        merged.add(std::move(quoted->diagnostic));
    }
}

}  // namespace

CheckResult check_source(std::string_view source, Lang lang) {
    LexResult lexed = tokenize(source);
    std::vector<TokenLine> token_lines = split_lines(lexed.tokens);
    // Command names are gathered from all lines before any line is parsed, so a command can be
    // used above the line that makes it.
    const NameSet names_of_commands = command_names(token_lines);

    LineRecovery parsed;
    parsed.lines.reserve(token_lines.size());
    for (TokenLine line : token_lines) {
        if (check_stop_requested()) return CheckResult{};
        parse_token_line(line, names_of_commands, parsed);
    }

    BlockParser blocks;
    blocks.lines = std::move(parsed.lines);
    std::vector<Stmt> statements = parse_block(blocks);
    // Each E0202 from block parsing is dropped for these lines.
    const std::set<uint64_t> end_typo_lines(parsed.end_typo_lines.begin(), parsed.end_typo_lines.end());
    for (CheckDiagnostic& d : blocks.diagnostics) {
        // The misspelled end word on that line is already reported.
        if (d.message == msg::E0202 && end_typo_lines.count(d.span.line) != 0) continue;
        push_diagnostic(parsed.diagnostics, std::move(d));
    }

    NameTable names = build_name_table(statements);
    Checker checker(names, build_ask_text_names(statements), lang);
    check_duplicate_commands(checker, statements);
    check_statements(checker, statements, true);
    if (check_stop_requested()) return CheckResult{};

    // Merge: a later stage's error on a line that already has one only repeats it.
    MergedList merged;
    // The lexer's error lines are found before its diagnostics are moved into the list.
    const std::set<uint64_t> lexer_error_lines = error_lines_of(lexed.diagnostics);
    for (CheckDiagnostic& d : lexed.diagnostics) merged.add(std::move(d));
    for (CheckDiagnostic& d : parsed.diagnostics)
        if (is_warning(d.message) || lexer_error_lines.count(d.span.line) == 0) merged.add(std::move(d));
    // These lines come from both the lexer and the parser, so a checker error is kept only on a
    // line free of errors from both.
    const std::set<uint64_t> front_error_lines = error_lines_of(merged.items);
    for (CheckDiagnostic& d : checker.diagnostics)
        if (is_warning(d.message) || front_error_lines.count(d.span.line) == 0) merged.add(std::move(d));

    // This runs after the merge, so it sees the checker's name errors that survived.
    quoted_text_second_chance(token_lines, names, merged);
    std::vector<CheckDiagnostic> diags = merged.take();

    // A warning beside an error on the same line is noise.
    const std::set<uint64_t> error_lines = error_lines_of(diags);
    std::erase_if(diags, [&](const CheckDiagnostic& d) {
        return is_warning(d.message) && error_lines.count(d.span.line) != 0;
    });

    const std::vector<std::string_view> lines = collect_lines(source);
    const bool missing_end = std::any_of(diags.begin(), diags.end(),
                                         [](const CheckDiagnostic& d) { return d.message == msg::E0201; });
    // Line shapes are computed only when some E0201 is present; otherwise finish_diagnostic gets
    // an empty list.
    const std::vector<LineShape> shapes = missing_end ? line_shapes(lines) : std::vector<LineShape>{};
    for (CheckDiagnostic& d : diags) {
        if (check_stop_requested()) return CheckResult{};
        finish_diagnostic(d, lang, names, lines, shapes);
    }

    // A stable sort keeps the merge order (lexer, parser, checker) among diagnostics at the same
    // position.
    std::stable_sort(diags.begin(), diags.end(), [](const CheckDiagnostic& x, const CheckDiagnostic& y) {
        if (x.span.line != y.span.line) return x.span.line < y.span.line;
        return x.span.col_start < y.span.col_start;
    });
    std::vector<CheckDiagnostic> unique;
    unique.reserve(diags.size());
    uint64_t on_this_line = 0;
    for (CheckDiagnostic& d : diags) {
        // same_problem is compared only with the last kept report, so duplicates are caught only
        // when the sort places them next to each other.
        if (!unique.empty() && same_problem(unique.back(), d)) continue;
        // Counts reports per line. A skipped duplicate leaves the count unchanged, and a report
        // dropped by the cap still raises it, so once the cap is reached, every later report on
        // that line is dropped.
        on_this_line = (!unique.empty() && unique.back().span.line == d.span.line) ? on_this_line + 1 : 1;
        if (on_this_line > MAX_REPORTS_PER_LINE) continue;
        unique.push_back(std::move(d));
    }

    return CheckResult{std::move(statements), std::move(names), std::move(unique)};
}

// Converts each checked diagnostic into a report against the source lines. A stop request, here or
// inside check_source, gives an empty list.
std::vector<Diagnostic> check_reports(std::string_view source, Lang lang) {
    CheckResult checked = check_source(source, lang);
    const std::vector<std::string_view> lines = collect_lines(source);
    std::vector<Diagnostic> reports;
    reports.reserve(checked.diagnostics.size());
    for (const CheckDiagnostic& d : checked.diagnostics) {
        if (check_stop_requested()) return {};
        reports.push_back(make_report(d, lines, lang));
    }
    return reports;
}

}  // namespace vexlor
