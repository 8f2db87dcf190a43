#include "pipeline/pipeline.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "check_stop.h"
#include "lexer/lexer.h"
#include "lexer/words.h"
#include "messages/hints.h"
#include "parser/blocks.h"
#include "parser/line.h"
#include "parser/parser.h"
#include "parser/program.h"
#include "pipeline/division_comment.h"
#include "pipeline/finish.h"
#include "pipeline/recovery.h"
#include "text.h"
#include "utf8.h"
#include "value/text_steps.h"

namespace vexlor {

namespace {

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
    std::vector<bool> removed;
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

// A line of plain words that might have been meant as text (suggest_quoted_text), with what the
// second chance below needs of its tokens, kept while the lines are read.
struct QuotedTextCandidate {
    CheckDiagnostic diagnostic;
    uint64_t line = 0;
    uint64_t first_col = 0;
    uint64_t last_col = 0;
    std::vector<std::string> words;  // the texts of the tokens the quotes would enclose
};

std::optional<QuotedTextCandidate> quoted_text_candidate(TokenLine line) {
    std::optional<QuotedTextSuggestion> quoted = suggest_quoted_text(line);
    if (!quoted) return std::nullopt;
    const size_t a = quoted->first;
    const size_t b = std::min(quoted->last, line.size());
    if (b < a + 2) return std::nullopt;
    bool has_no = std::any_of(line.begin() + a, line.begin() + b,
                              [](const Token& t) { return t.kind.is_particle(static_cast<uint8_t>(Particle::No)); });
    if (has_no) return std::nullopt;
    QuotedTextCandidate c{std::move(quoted->diagnostic), line[a].span.line, line[a].span.col_start,
                          line[b - 1].span.col_end, {}};
    for (size_t i = a; i < b; ++i) c.words.emplace_back(line[i].text);
    return c;
}

// Plain words taken for text to quote, which are a name after all, written together or joined by "_":
// one the program made (カウンと for カウント, which only a kana differs from; my list for my_list),
// or one already reported as written with a space (the line that makes "my list").
struct WordsAsName {
    std::optional<CheckDiagnostic> report;  // of the name made, under the words
    bool reported = false;
};

struct NameContext {
    const NameTable& names;
    const std::set<std::string, std::less<>>& space_names;  // reported as written with a space, joined by "_"
    std::span<const std::string_view> lines;
    Lang lang;
};

WordsAsName words_as_name(const std::vector<std::string>& words, Span span, const NameContext& cx) {
    std::string together, joined;
    for (const std::string& w : words) {
        together += w;
        joined += (joined.empty() ? "" : "_") + w;
    }
    WordsAsName found;
    found.reported = cx.space_names.count(joined) != 0;
    const std::string folded = fold_word(together);
    for (const SpannedName& g : cx.names.globals) {
        if (g.name != joined && fold_word(g.name) != folded) continue;
        const std::u32string line = span.line <= cx.lines.size() ? utf8_decode(cx.lines[span.line - 1]) : std::u32string();
        if (span.col_start == 0 || span.col_end < span.col_start || span.col_end > line.size() + 1) break;
        const std::string written = utf8_encode(std::u32string_view(line).substr(span.col_start - 1, span.col_end - span.col_start));
        CheckDiagnostic d = diagnostic_new(msg::E0101, span, {written});
        d.suggestion = format_suggestion(g.name, g.span.line, cx.lang);
        d.hint = std::string(typo_hint(cx.lang));
        found.report = std::move(d);
        break;
    }
    return found;
}

// A line of plain words that parsed but whose words were never made as names was most likely meant as
// text: its name errors give way to the one advice to quote it; or, where they are a name after all,
// to one report of that name.
void quoted_text_second_chance(std::vector<QuotedTextCandidate>& candidates, const NameContext& cx, MergedList& merged) {
    const NameTable& names = cx.names;
    std::unordered_set<std::string_view> made;
    for (const SpannedName& g : names.globals) made.insert(g.name);
    for (const auto& [name, info] : names.commands) made.insert(name);
    for (QuotedTextCandidate& c : candidates) {
        auto on_line = merged.by_line.find(c.line);
        if (on_line == merged.by_line.end()) continue;
        bool name_error = std::any_of(on_line->second.begin(), on_line->second.end(), [&](size_t i) {
            const CheckDiagnostic& d = merged.items[i];
            return !merged.removed[i] && d.message == msg::E0101 && d.span.col_start >= c.first_col &&
                   d.span.col_end <= c.last_col;
        });
        if (!name_error) continue;
        bool words_are_names = std::any_of(c.words.begin(), c.words.end(),
                                           [&](const std::string& w) { return made.count(w) != 0; });
        if (words_are_names) continue;
        WordsAsName as_name = words_as_name(c.words, Span{c.line, c.first_col, c.last_col}, cx);
        for (size_t i : on_line->second)
            if (!is_warning(merged.items[i].message)) merged.removed[i] = true;
        if (as_name.reported) continue;
        if (as_name.report) {
            merged.add(std::move(*as_name.report));
            continue;
        }
        merged.add(std::move(c.diagnostic));
    }
}

// What reading a program's lines gives, before the checks.
struct ReadLines {
    std::vector<CheckDiagnostic> lexical;
    LineRecovery parsed;  // its lines have gone on into the statements
    std::vector<Stmt> statements;
    std::vector<CheckDiagnostic> structural;
    std::vector<BlockOpening> openings;
    std::vector<QuotedTextCandidate> quoted;
    NameSet commands;
    NameSet missed_commands;
};

// Reads the program one line at a time: each line is lexed, parsed and nested before the next is
// read, so that neither all tokens nor all parsed lines are ever held. With `commands`, those are the
// program's command names; without, the names are learnt as the lines come (a line's own before it
// is parsed), and every name the parser asked about in vain is noted in missed_commands.
ReadLines read_lines(std::string_view source, const NameSet* commands) {
    ReadLines read;
    if (commands) {
        read.commands = *commands;
    } else {
        read.parsed.missed_commands = &read.missed_commands;
    }
    // At most one statement per line or per ";" at the top level.
    size_t most = 1 + static_cast<size_t>(std::count_if(source.begin(), source.end(),
                                                         [](char c) { return c == '\n' || c == ';'; }));
    BlockNester nester(most);
    TokenStream stream(source);
    std::vector<Token> tokens;
    while (stream.next(tokens)) {
        for (TokenLine line : split_lines(tokens)) {
            if (check_stop_requested()) break;  // the caller gives up; nothing of it is used
            if (!commands) add_command_name(line, read.commands);
            parse_token_line(line, read.commands, read.parsed);
            for (ParsedLine& parsed : read.parsed.lines) nester.add(std::move(parsed));
            read.parsed.lines.clear();
            if (std::optional<QuotedTextCandidate> c = quoted_text_candidate(line)) read.quoted.push_back(std::move(*c));
        }
        tokens.clear();
        stream.texts().clear();
    }
    read.parsed.missed_commands = nullptr;
    read.lexical = std::move(stream.diagnostics());
    read.statements = nester.finish();
    read.structural = std::move(nester.diagnostics);
    read.openings = std::move(nester.openings);
    return read;
}

// One pass learns the command names as it goes. A line that asked about a name which a later line
// turned out to define may have been read otherwise with all the names known from the start: then the
// whole program is read again with them (a command used before its definition).
ReadLines read_program(std::string_view source) {
    ReadLines read = read_lines(source, nullptr);
    if (check_stop_requested()) return read;
    bool asked_too_early = std::any_of(read.commands.begin(), read.commands.end(),
                                       [&](const std::string& name) { return read.missed_commands.count(name) != 0; });
    if (asked_too_early) {
        NameSet commands = std::move(read.commands);
        read = ReadLines{};
        read = read_lines(source, &commands);
    }
    return read;
}

// The structural problems that are reported, taken from what was read, a missing end placed by the
// indentation of the program's lines. Where an end is missing, shapes become the lines' shapes.
std::vector<CheckDiagnostic> reported_structural(ReadLines& read, std::span<const std::string_view> lines,
                                                 std::vector<LineShape>& shapes) {
    const std::set<uint64_t> end_typo_lines(read.parsed.end_typo_lines.begin(), read.parsed.end_typo_lines.end());
    const std::set<uint64_t> typo_lines(read.parsed.typo_lines.begin(), read.parsed.typo_lines.end());
    std::vector<CheckDiagnostic> reported;
    for (CheckDiagnostic& d : read.structural) {
        // The misspelled end word on that line is already reported.
        if (d.message == msg::E0202 && end_typo_lines.count(d.span.line) != 0) continue;
        // So is the mistyped keyword whose block line this is; whether its block closes is not asked.
        const bool of_block = d.message == msg::E0201 || d.message == msg::E0202 || d.message == msg::E0203 ||
                              d.message == msg::E0211;
        if (of_block && typo_lines.count(d.span.line) != 0) continue;
        reported.push_back(std::move(d));
    }
    read.structural.clear();
    if (std::any_of(reported.begin(), reported.end(), [](const CheckDiagnostic& d) { return d.message == msg::E0201; })) {
        shapes = line_shapes(lines);
        place_missing_ends(reported, read.openings, lines, shapes);
    }
    return reported;
}

// Words of a failed line that were taken for text to quote, one of which is a name the program made
// ("say a b", "say lenght of xs"): the line's own report comes back in place of the advice to quote;
// where the words are a name themselves, a report of that name, or none where it was reported.
void put_back_quoted_retries(LineRecovery& parsed, const NameContext& cx) {
    for (LineRecovery::QuotedRetry& retry : parsed.quoted_retries) {
        auto advice = std::find_if(parsed.diagnostics.begin(), parsed.diagnostics.end(), [&](const CheckDiagnostic& d) {
            return d.message == msg::E0218 && d.span == retry.quoted;
        });
        if (advice == parsed.diagnostics.end()) continue;
        const bool names_a_value = std::any_of(retry.words.begin(), retry.words.end(), [&](const std::string& w) {
            return global_line(cx.names, w) || cx.names.commands.find(w) != nullptr;
        });
        if (names_a_value) {
            *advice = std::move(retry.replaced);
            continue;
        }
        WordsAsName as_name = words_as_name(retry.words, retry.quoted, cx);
        if (as_name.reported) {
            parsed.diagnostics.erase(advice);
        } else if (as_name.report) {
            *advice = std::move(*as_name.report);
        }
    }
    parsed.quoted_retries.clear();
}

// A mistyped word taken as a keyword that leaves a loop or a command (retrun, brek) where there is
// none to leave was not meant as that keyword: its report offers no word that leaves one.
void drop_misplaced_jumps(std::vector<CheckDiagnostic>& parsed, const std::vector<CheckDiagnostic>& checked) {
    std::set<uint64_t> misplaced;
    for (const CheckDiagnostic& d : checked)
        if (d.message == msg::E0204 || d.message == msg::E0205) misplaced.insert(d.span.line);
    if (misplaced.empty()) return;
    for (CheckDiagnostic& d : parsed) {
        if (!d.suggestion || !d.suggestion->starts_with(kKeywordSuggestion) || misplaced.count(d.span.line) == 0) continue;
        d.suggestion.reset();
        d.args.push_back(where_key(false, false));
    }
}

// A name written with "-" is one mistake, reported where the line that makes it could not be read:
// the places that use it say it again, and give way.
void drop_dashed_uses(const std::vector<CheckDiagnostic>& parsed, std::vector<CheckDiagnostic>& checked) {
    std::set<std::string, std::less<>> reported;
    for (const CheckDiagnostic& d : parsed)
        if (d.hint && d.hint->starts_with(kDashNameKey)) reported.insert(*d.hint);
    if (reported.empty()) return;
    std::erase_if(checked, [&](const CheckDiagnostic& d) {
        return d.message == msg::E0101 && d.hint && reported.count(*d.hint) != 0;
    });
}

}  // namespace

CheckResult check_source(std::string_view source, Lang lang) {
    ReadLines read = read_program(source);
    if (check_stop_requested()) return CheckResult{};
    std::vector<CheckDiagnostic>& lexical = read.lexical;
    LineRecovery& parsed = read.parsed;
    std::vector<Stmt>& statements = read.statements;
    const std::vector<std::string_view> lines = collect_lines(source);
    std::vector<LineShape> shapes;
    for (CheckDiagnostic& d : reported_structural(read, lines, shapes)) push_diagnostic(parsed.diagnostics, std::move(d));

    NameTable names = build_name_table(statements);
    // The names reported as written with a space, where the line that makes one could not be read.
    std::set<std::string, std::less<>> space_names;
    for (const CheckDiagnostic& d : parsed.diagnostics)
        if (d.hint && d.hint->starts_with(kSpaceNameKey)) space_names.insert(d.hint->substr(kSpaceNameKey.size()));
    const NameContext cx{names, space_names, lines, lang};
    put_back_quoted_retries(parsed, cx);
    Checker checker(names, build_ask_text_names(statements), lang);
    checker.lines = lines;
    checker.list_names = build_list_names(statements);
    check_duplicate_commands(checker, statements);
    check_statements(checker, statements, true);
    if (check_stop_requested()) return CheckResult{};
    drop_misplaced_jumps(parsed.diagnostics, checker.diagnostics);
    drop_dashed_uses(parsed.diagnostics, checker.diagnostics);

    // Merge: a later stage's error on a line that already has one only repeats it.
    MergedList merged;
    const std::set<uint64_t> lexer_error_lines = error_lines_of(lexical);
    for (CheckDiagnostic& d : lexical) merged.add(std::move(d));
    for (CheckDiagnostic& d : parsed.diagnostics)
        if (is_warning(d.message) || lexer_error_lines.count(d.span.line) == 0) merged.add(std::move(d));
    const std::set<uint64_t> front_error_lines = error_lines_of(merged.items);
    for (CheckDiagnostic& d : checker.diagnostics)
        if (is_warning(d.message) || front_error_lines.count(d.span.line) == 0) merged.add(std::move(d));
    for (CheckDiagnostic& d : division_comment_notes(lines, names)) merged.add(std::move(d));

    quoted_text_second_chance(read.quoted, cx, merged);
    std::vector<CheckDiagnostic> diags = merged.take();

    // A warning beside an error on the same line is noise.
    const std::set<uint64_t> error_lines = error_lines_of(diags);
    std::erase_if(diags, [&](const CheckDiagnostic& d) {
        return is_warning(d.message) && error_lines.count(d.span.line) != 0;
    });

    const bool missing_end = std::any_of(diags.begin(), diags.end(), [](const CheckDiagnostic& d) {
        return d.message == msg::E0201 || d.message == msg::E0202;
    });
    if (missing_end && shapes.empty()) shapes = line_shapes(lines);
    for (CheckDiagnostic& d : diags) {
        if (check_stop_requested()) return CheckResult{};
        finish_diagnostic(d, lang, names, lines, shapes);
    }

    std::stable_sort(diags.begin(), diags.end(), [](const CheckDiagnostic& x, const CheckDiagnostic& y) {
        if (x.span.line != y.span.line) return x.span.line < y.span.line;
        return x.span.col_start < y.span.col_start;
    });
    std::vector<CheckDiagnostic> unique;
    unique.reserve(diags.size());
    uint64_t on_this_line = 0;
    for (CheckDiagnostic& d : diags) {
        if (!unique.empty() && same_problem(unique.back(), d)) continue;
        on_this_line = (!unique.empty() && unique.back().span.line == d.span.line) ? on_this_line + 1 : 1;
        if (on_this_line > MAX_REPORTS_PER_LINE) continue;
        unique.push_back(std::move(d));
    }

    return CheckResult{std::move(statements), std::move(names), std::move(unique)};
}

ReadingFaults reading_faults(std::string_view source) {
    ReadLines read = read_program(source);
    ReadingFaults faults;
    faults.unreadable = error_lines_of(read.lexical);
    faults.unreadable.insert(read.parsed.error_lines.begin(), read.parsed.error_lines.end());
    // A misspelt end where there is nothing to close is the one fault of its line, which is unreadable.
    std::vector<LineShape> shapes;
    for (const CheckDiagnostic& d : reported_structural(read, collect_lines(source), shapes))
        faults.unmatched.insert(d.span.line);
    return faults;
}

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
