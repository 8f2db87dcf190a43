// Line recovery: one token line of the check becomes at most one parsed line and at most one error,
// so that one bad line never turns into a cascade of reports. A line that cannot be parsed is replaced
// by a line of the same shape, so that its block still closes at its end and the name it would have
// made still counts as made.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "messages/catalogue.h"
#include "messages/diagnostic.h"
#include "parser/line.h"
#include "parser/parser.h"

namespace vexlor {

// The words that a one-word line may be a misspelling of.
inline constexpr std::array<std::string_view, 6> END_WORDS{"おわり", "終わり", "おわる", "おしまい", "end", "endif"};

// What trying the words of one line as mistyped words of the language may read of the line again, in
// all (its characters, or its tokens): each word tried reads the whole line once more. A line of a
// program takes a few tries; a paragraph pasted as one line, with a word near one of the language every
// few characters, would take one for each of them.
inline constexpr size_t kWordTriesReading = 4'000;

// What the token lines of one check build up, in source order.
struct LineRecovery {
    std::vector<ParsedLine> lines;
    std::vector<CheckDiagnostic> diagnostics;
    // Lines on which a misspelled end word was reported; an "end with nothing to close" there repeats it.
    std::vector<uint64_t> end_typo_lines;
    // Lines on which a mistyped keyword (or a one-line if that starts a loop) was reported and taken
    // as the block line it was meant to make; what the block structure says of that line would only
    // repeat the report.
    std::vector<uint64_t> typo_lines;
    // Words of the language that a line used as a name ("repeat = 3"), reported there: a later line
    // that fails with them as keywords is read with them as names.
    std::set<std::string, std::less<>> keyword_names;
    // Lines that already carry an error of this stage, kept beside diagnostics so that the check
    // stays linear in the number of lines.
    std::set<uint64_t> error_lines;
    // Failed lines whose report became the advice to quote their words: the report it replaced and
    // those words. Where one of the words is a name of the program, the words were not meant as text,
    // and the check driver puts the report back.
    struct QuotedRetry {
        CheckDiagnostic replaced;
        Span quoted;  // the span of the advice
        std::vector<std::string> words;
    };
    std::vector<QuotedRetry> quoted_retries;
    // Where the parser notes the command names it asked about and did not find (Parser), when set.
    NameSet* missed_commands = nullptr;
};

// The suggestion of a report whose mistyped word was taken as a keyword: this prefix, the keyword's
// spelling, ":" and the word as written. The check driver writes it out in the message language, or
// drops it where the word is a name that the program made after all.
inline constexpr std::string_view kKeywordSuggestion = "@kw:";
inline std::string keyword_suggestion(std::string_view keyword, std::string_view word) {
    std::string s(kKeywordSuggestion);
    s += keyword;
    s += ':';
    s += word;
    return s;
}

// A word as the user typed it that the lexer may have cut in several: a run of word tokens with
// nothing between them ("おわリ" is おわ and リ, "そうでなけれは" そう, で, なけれ and は), holding at
// least one name. A run of one token is that name.
struct WordRun {
    size_t first = 0;  // the run is tokens [first, end)
    size_t end = 0;
    std::string text;  // as written
    Span span;
};
// The runs of a line in order; each run of two or more tokens comes before the names inside it, and a
// run led by particles is followed by the same run without them.
std::vector<WordRun> word_runs(std::span<const Token> tokens);

// Reports of a line that name none of its words ("I could not understand this loop"): they hold as
// well under whichever word of the line a suggestion replaces.
inline bool names_no_word(MessageId message) {
    return message == msg::E0206 || message == msg::E0212 || message == msg::E0213;
}

// Parses one token line (never empty) with the program's command names and appends what it gives.
void parse_token_line(TokenLine line, const NameSet& command_names, LineRecovery& out);

}  // namespace vexlor
