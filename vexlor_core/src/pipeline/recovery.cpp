#include "pipeline/recovery.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "builtins.h"
#include "lexer/words.h"
#include "messages/catalogue.h"
#include "parser/phrase.h"
#include "parser/tree.h"
#include "text.h"
#include "utf8.h"

namespace vexlor {

namespace {

// Failures that a line of plain words around say typically produces; only these are retried as text.
constexpr std::array<MessageId, 6> kRetriedAsText{msg::E0102, msg::E0206, msg::E0208,
                                                  msg::E0209, msg::E0210, msg::E0215};

bool is_keyword(const Token& t, Keyword k) { return t.kind.is_keyword(static_cast<uint8_t>(k)); }
bool is_particle(const Token& t, Particle p) { return t.kind.is_particle(static_cast<uint8_t>(p)); }

void add_diagnostic(LineRecovery& out, CheckDiagnostic diag) {
    if (!is_warning(diag.message)) out.error_lines.insert(diag.span.line);
    push_diagnostic(out.diagnostics, std::move(diag));
}

bool is_word_token(const Token& t) {
    return t.kind.is(TokenTag::Name) || t.kind.is(TokenTag::Keyword) || t.kind.is(TokenTag::Particle) ||
           t.kind.is(TokenTag::Builtin);
}

bool adjacent(const Token& a, const Token& b) { return a.span.line == b.span.line && a.span.col_end == b.span.col_start; }

// The line as one word, when it is one: a single name, or one run of words written together.
std::optional<WordRun> whole_line_word(TokenLine line) {
    if (line.size() == 1) {
        if (!line[0].kind.is(TokenTag::Name)) return std::nullopt;
        return WordRun{0, 1, std::string(line[0].text), line[0].span};
    }
    std::vector<WordRun> runs = word_runs(line);
    if (runs.empty() || runs.front().first != 0 || runs.front().end != line.size()) return std::nullopt;
    return std::move(runs.front());
}

// Words that close a block in other languages, written alone on a line where an end was meant
// (endwhile, wend, fi, done). "next" is left out: it is also how other languages say "continue".
constexpr std::string_view kForeignClosers[] = {"endwhile", "endfor", "endloop", "endrepeat", "endfunction",
                                                "endsub",   "wend",   "fi",      "done"};

bool is_foreign_closer(std::string_view word) {
    std::string lowered(word);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return std::find(std::begin(kForeignClosers), std::end(kForeignClosers), lowered) != std::end(kForeignClosers);
}

// A one-word line close to an end word, or the end of another language (and not one of the program's
// commands): the word as written, which the lexer may have cut in two where it changes script ("おわリ").
std::optional<WordRun> end_typo(TokenLine line, const NameSet& command_names, NameSet* missed_commands) {
    std::optional<WordRun> word = whole_line_word(line);
    if (!word) return std::nullopt;
    if (line.size() == 1) {
        const std::string_view name = line[0].kind.name;
        if (command_names.count(name) != 0) return std::nullopt;
        if (missed_commands) missed_commands->emplace(name);
        word->text = std::string(name);
    }
    if (is_foreign_closer(word->text)) return word;
    if (utf8_length(word->text) < 2) return std::nullopt;
    std::vector<Candidate> candidates;
    for (std::string_view w : END_WORDS) candidates.push_back(Candidate{std::string(w), std::nullopt});
    if (!closest_word(word->text, candidates)) return std::nullopt;
    return word;
}

// The expressions of a recovery line carry the first token's span, like the line itself.
Expr yes_at(Span span) { return Expr(BoolExpr{1}, span); }

bool has_loop_word(std::span<const Token> tokens) {
    return std::any_of(tokens.begin(), tokens.end(), [](const Token& t) {
        return is_keyword(t, Keyword::KwRepeat) || is_keyword(t, Keyword::KwWhile) ||
               is_keyword(t, Keyword::KwOneByOne) || is_keyword(t, Keyword::KwTimes);
    });
}

// A builtin word spelt in English leads a command ("say repeat"), never a Japanese loop phrase.
bool is_english_command(const Token& t) {
    return t.kind.is(TokenTag::Builtin) &&
           std::all_of(t.text.begin(), t.text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Where the statement of a one-line if starts: after the line's first then word; the line's end
// when there is none.
TokenLine::iterator inline_start(TokenLine line) {
    auto then = std::find_if(line.begin(), line.end(), [](const Token& t) { return is_keyword(t, Keyword::KwThen); });
    // "なら なら", "then:": what follows the then word is more of it, not a statement.
    while (then != line.end() && (is_keyword(*then, Keyword::KwThen) || then->kind.is(TokenTag::Colon))) ++then;
    return then;
}

bool has_inline_part(TokenLine line) { return inline_start(line) != line.end(); }

// A line led by if whose one-line part starts a loop, which a one-line if cannot hold.
bool starts_inline_loop(TokenLine line) {
    if (line.empty() || !is_keyword(line[0], Keyword::KwIf) || !has_inline_part(line)) return false;
    std::span<const Token> rest(inline_start(line), line.end());
    const Token& r0 = rest.front();
    return is_keyword(r0, Keyword::KwRepeat) || is_keyword(r0, Keyword::KwFor) || is_keyword(r0, Keyword::KwWhile) ||
           is_keyword(r0, Keyword::KwForever) || has_loop_word(rest);
}

// The names a command's heading lists after the command's name, read from any heading, also one
// that does not parse ("to greet(name", "to greet name", "やること あいさつ 名前").
std::vector<SpannedName> heading_params(TokenLine line) {
    std::vector<SpannedName> params;
    for (size_t i = 2; i < line.size(); ++i) {
        const Token& t = line[i];
        if (!t.kind.is(TokenTag::Name) && !t.kind.is(TokenTag::Builtin)) continue;
        const bool repeated = std::any_of(params.begin(), params.end(),
                                          [&](const SpannedName& p) { return p.name == t.text; });
        if (!repeated) params.push_back(SpannedName{std::string(t.text), t.span});
    }
    return params;
}

bool is_set_word(std::string_view word) {
    return word.size() == 3 && (word[0] | 0x20) == 's' && (word[1] | 0x20) == 'e' && (word[2] | 0x20) == 't';
}

std::optional<LineContent> recovery_content(TokenLine line) {
    const Token& t0 = line[0];
    const size_t n = line.size();
    const Span span = t0.span;
    if (t0.kind.is(TokenTag::Keyword)) {
        switch (static_cast<Keyword>(t0.kind.id)) {
        case Keyword::KwIf:
            // Something after the then word: a one-line if, which opens no block; unless what
            // follows is a loop, which it cannot hold: then the if was meant to open a block.
            if (has_inline_part(line) && !starts_inline_loop(line)) return std::nullopt;
            return IfOpener{yes_at(span), std::nullopt};
        case Keyword::KwElif:
            return ElseIfLine{yes_at(span)};
        case Keyword::KwElse:
            if (n >= 2 && is_keyword(line[1], Keyword::KwIf)) return ElseIfLine{yes_at(span)};
            return ElseLine{};
        case Keyword::KwEnd:
            return EndLine{};
        case Keyword::KwRepeat:
        case Keyword::KwWhile:
        case Keyword::KwForever:
            return ForeverOpener{};
        case Keyword::KwFor: {
            auto name = std::find_if(line.begin() + 1, line.end(),
                                     [](const Token& t) { return t.kind.is(TokenTag::Name); });
            if (name == line.end()) return ForeverOpener{};
            return ForRangeOpener{std::string(name->text), name->span, Expr(IntExpr{1}, span), Expr(IntExpr{1}, span)};
        }
        case Keyword::KwTo:
        case Keyword::KwFunction:
            if (n >= 2 && (line[1].kind.is(TokenTag::Name) || line[1].kind.is(TokenTag::Builtin)))
                return CommandOpener{std::string(line[1].text), heading_params(line)};
            return std::nullopt;
        default:
            break;
        }
    }
    if (has_loop_word(line) && !is_english_command(t0)) {
        // "i を 1 から 10 くりかえす", "x を リスト から ひとつずつ": the loop's variable is still made.
        if (t0.kind.is(TokenTag::Name) && n >= 2 && is_particle(line[1], Particle::Wo))
            return ForRangeOpener{std::string(t0.kind.name), span, Expr(IntExpr{1}, span), Expr(IntExpr{1}, span)};
        return ForeverOpener{};
    }
    if (t0.kind.is(TokenTag::Name) && n >= 2) {
        const Token& t1 = line[1];
        bool assigns = t1.kind.is_op(TokenOp::Assign) || is_particle(t1, Particle::Ga) ||
                       is_particle(t1, Particle::Wa) || is_keyword(t1, Keyword::KwIs);
        if (!assigns && is_particle(t1, Particle::Wo)) {
            const Token& last = line[n - 1];
            assigns = last.kind.is(TokenTag::Name) &&
                      (last.kind.name.starts_with("し") || last.kind.name == "する");
        }
        // "set score to 0": the name made is the second word.
        if (!assigns && n >= 3 && is_set_word(t0.kind.name) && line[1].kind.is(TokenTag::Name) &&
            is_keyword(line[2], Keyword::KwTo)) {
            Stmt stmt{AssignStmt{NameTarget{std::string(line[1].kind.name), line[1].span}, Expr(NothingExpr{}, span)}, span};
            return StatementLine{std::move(stmt)};
        }
        if (assigns) {
            Stmt stmt{AssignStmt{NameTarget{std::string(t0.kind.name), span}, Expr(NothingExpr{}, span)}, span};
            return StatementLine{std::move(stmt)};
        }
    }
    return std::nullopt;
}

// Whether a parsed line is part of the block structure: it opens, divides or closes a block.
bool is_block_line(const LineContent& content) {
    if (std::holds_alternative<StatementLine>(content)) return false;
    const auto* opener = std::get_if<IfOpener>(&content);
    return opener == nullptr || !opener->inline_stmt;
}

// Whether two folded words are at most one edit apart: one character changed, added or taken away,
// or two neighbours swapped.
bool within_one_edit(std::u32string_view a, std::u32string_view b) {
    if (a.size() > b.size()) std::swap(a, b);
    if (b.size() - a.size() > 1) return false;
    size_t i = 0;
    while (i < a.size() && a[i] == b[i]) ++i;
    if (i == a.size()) return true;
    if (a.size() < b.size()) return a.substr(i) == b.substr(i + 1);
    if (a.substr(i + 1) == b.substr(i + 1)) return true;
    return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] && a.substr(i + 2) == b.substr(i + 2);
}

// Every keyword spelling of both languages of two characters or more (one-character ones would
// match almost any short word), folded as names are compared.
struct KeywordSpelling {
    KeywordWord row;
    std::u32string folded;
};

const std::vector<KeywordSpelling>& keyword_spellings() {
    static const std::vector<KeywordSpelling> spellings = [] {
        std::vector<KeywordSpelling> all;
        auto add = [&](std::span<const KeywordWord> table) {
            for (const KeywordWord& k : table)
                if (utf8_length(k.word) >= 2) all.push_back(KeywordSpelling{k, utf8_decode(fold_word(k.word))});
        };
        add(JA_KEYWORDS);
        add(EN_KEYWORDS);
        return all;
    }();
    return spellings;
}

// Keywords written in kanji that have no spelling in kana of their own, with their readings: a name
// in kana that reads so is that keyword (それいがい).
struct KeywordReading {
    std::string_view keyword;
    std::string_view reading;
};
constexpr KeywordReading kKeywordReadings[] = {
    {"それ以外", "それいがい"}, {"それ以外なら", "それいがいなら"}, {"それ以外は", "それいがいは"},
    {"無限に", "むげんに"},     {"以上", "いじょう"},               {"以下", "いか"},
    {"未満", "みまん"},         {"本当", "ほんとう"},               {"存在する", "そんざいする"},
    {"存在しない", "そんざいしない"}, {"回", "かい"},
};

// The keywords a name may be a mistyping of, in the tables' order: one it is the reading of, its other
// forms (a stem or a conjugation of the keyword), then those one edit away from it. One edit makes a name of one or two
// characters another word: for such a name only the keyword the line's shape asks for at its place
// (`asked`) is taken one edit away.
std::vector<KeywordWord> keywords_near(std::string_view name, std::optional<Keyword> asked) {
    const std::u32string folded = utf8_decode(fold_word(name));
    std::vector<KeywordWord> near;
    const std::string folded_text = utf8_encode(folded);
    for (const KeywordReading& r : kKeywordReadings)
        if (r.reading == folded_text)
            for (const KeywordWord& k : JA_KEYWORDS)
                if (k.word == r.keyword) near.push_back(k);
    for (const KeywordSpelling& s : keyword_spellings())
        if (other_form_of(name, s.row.word)) near.push_back(s.row);
    for (const KeywordSpelling& s : keyword_spellings())
        if ((folded.size() >= 3 || s.row.id == asked) && within_one_edit(folded, s.folded) && !other_form_of(name, s.row.word))
            near.push_back(s.row);
    return near;
}

// The keyword a line's shape asks for in the place of a run of its words: an if word first in a line
// that ends with a then word (もじ x > 3 なら), a then word last in a line led by an if word.
std::optional<Keyword> asked_at(TokenLine line, const WordRun& run) {
    size_t last = line.size();
    while (last > 0 && line[last - 1].kind.is(TokenTag::Colon)) --last;
    if (last == 0) return std::nullopt;
    if (run.first == 0 && run.end < last && is_keyword(line[last - 1], Keyword::KwThen)) return Keyword::KwIf;
    if (run.end == last && run.first > 0 && is_keyword(line[0], Keyword::KwIf)) return Keyword::KwThen;
    return std::nullopt;
}

bool assigns(const Token& t) {
    if (!t.kind.is(TokenTag::Op)) return false;
    const TokenOp op = t.kind.op();
    return op == TokenOp::Assign || op == TokenOp::PlusAssign || op == TokenOp::MinusAssign ||
           op == TokenOp::StarAssign || op == TokenOp::SlashAssign;
}

// What kind of line a retyped line must make to be taken.
enum class Takes { BlockLine, AnyLine };

// The line a retyped line makes: the line read again, or for a line led by the keyword that still
// fails, its recovery line. None when it makes no block line and a block line is asked for.
std::optional<ParsedLine> line_of(std::span<const Token> tokens, size_t at, const NameSet& command_names, Takes takes) {
    Parser parser = make_parser(tokens, command_names);
    LineResult result = parse_line(parser);
    if (auto* parsed = std::get_if<ParsedLine>(&result)) {
        if (takes == Takes::AnyLine || is_block_line(parsed->content)) return std::move(*parsed);
        return std::nullopt;
    }
    if (at != 0 || takes == Takes::AnyLine) return std::nullopt;
    std::optional<LineContent> content = recovery_content(tokens);
    if (!content || !is_block_line(*content)) return std::nullopt;
    return make_parsed_line(std::move(*content), tokens[0].span, tokens[0].text);
}

struct RetypedBlock {
    ParsedLine line;
    std::string_view keyword;  // the spelling (in the keyword tables) the mistyped word was taken as
    std::string word;          // the word as written
    Span span;                 // of the word
    bool leads = false;        // the word starts the line
};

// The line that the line makes once its first mistyped keyword (at or after token `from`) is written
// right: a name (or a run of words written together) one edit away from a keyword, which is not a
// command of the program, not the target of "=", and in a line of more words not an end word (a word
// such as "send" must not close a block).
std::optional<RetypedBlock> retyped_block(TokenLine line, const NameSet& command_names, NameSet* missed_commands,
                                          Takes takes, size_t from) {
    size_t tries = kWordTriesReading / std::max<size_t>(line.size(), 1);
    for (const WordRun& run : word_runs(line)) {
        if (run.first < from) continue;
        const bool single = run.end - run.first == 1;
        const std::string_view word = single ? line[run.first].kind.name : std::string_view(run.text);
        if (utf8_length(word) < 2) continue;
        if (single) {
            if (command_names.count(word) != 0) continue;
            if (missed_commands) missed_commands->emplace(word);
        }
        if (run.end < line.size() && assigns(line[run.end])) continue;
        for (const KeywordWord& keyword : keywords_near(word, asked_at(line, run))) {
            const size_t size = line.size() - (run.end - run.first) + 1;
            if (keyword.id == Keyword::KwEnd && size > 1) continue;
            if (tries == 0) return std::nullopt;
            --tries;
            std::vector<Token> tokens(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(run.first));
            Token retyped = line[run.first];
            retyped.kind = TokenKind::make_keyword(keyword.id);
            retyped.text = keyword.word;
            retyped.span = run.span;
            tokens.push_back(retyped);
            tokens.insert(tokens.end(), line.begin() + static_cast<std::ptrdiff_t>(run.end), line.end());
            if (std::optional<ParsedLine> block = line_of(tokens, run.first, command_names, takes))
                return RetypedBlock{std::move(*block), keyword.word, run.text, run.span, run.first == 0};
        }
    }
    return std::nullopt;
}

// The report of a line that a mistyped word spoilt stands under that word, where the word it offers
// goes: a report that names another word of the line gives way to one about the mistyped word.
CheckDiagnostic report_at_word(CheckDiagnostic failure, const RetypedBlock& retyped) {
    // A word read as a name given a value by a particle (それい が い) was no name: the report is about
    // the word.
    if (failure.span == retyped.span && failure.message != msg::E0216) return failure;
    if (names_no_word(failure.message) && failure.message != msg::E0216) {
        failure.span = retyped.span;
        return failure;
    }
    if (retyped.leads) return diagnostic_new(msg::E0102, retyped.span, {retyped.word});
    return diagnostic_new(msg::E0210, retyped.span, {retyped.word, "@h:general"});
}

// A line that a mistyped keyword kept from reading (or, with Takes::BlockLine, from being a block
// line) is taken as the line it makes with that keyword; its one report says which word was meant.
bool take_as_retyped(TokenLine line, CheckDiagnostic failure, const NameSet& command_names, LineRecovery& out,
                     Takes takes, size_t from = 0) {
    std::optional<RetypedBlock> retyped = retyped_block(line, command_names, out.missed_commands, takes, from);
    if (!retyped) return false;
    CheckDiagnostic report = report_at_word(std::move(failure), *retyped);
    report.suggestion = keyword_suggestion(retyped->keyword, retyped->word);
    out.typo_lines.push_back(line[0].span.line);
    if (out.error_lines.count(report.span.line) == 0) add_diagnostic(out, std::move(report));
    out.lines.push_back(std::move(retyped->line));
    return true;
}

// A line that failed and holds a word of the language that an earlier line made a name of ("repeat
// = 3" was reported, and "say repeat" follows): read with those words as names, it may be fine.
bool take_with_keyword_names(TokenLine line, const NameSet& command_names, LineRecovery& out) {
    if (out.keyword_names.empty()) return false;
    std::vector<Token> tokens(line.begin(), line.end());
    bool changed = false;
    for (Token& t : tokens) {
        if (t.kind.is(TokenTag::Keyword) && out.keyword_names.count(t.text) != 0) {
            t.kind = TokenKind::make_name(t.text);
            changed = true;
        }
    }
    if (!changed) return false;
    Parser parser = make_parser(tokens, command_names);
    parser.missed_commands = out.missed_commands;
    LineResult result = parse_line(parser);
    auto* parsed = std::get_if<ParsedLine>(&result);
    if (parsed == nullptr) return false;
    out.lines.push_back(std::move(*parsed));
    for (CheckDiagnostic& d : parser.diagnostics) add_diagnostic(out, std::move(d));
    return true;
}

// A command's heading that lists the names it takes without brackets ("to greet name", "やること
// あいさつ 名前, 年"): one report that shows the heading with them. A heading with a bracket has its
// own report (the bracket not closed, a name that is not a word).
std::optional<CheckDiagnostic> bare_heading_report(TokenLine line) {
    if (line.size() < 3 || !(is_keyword(line[0], Keyword::KwTo) || is_keyword(line[0], Keyword::KwFunction))) return std::nullopt;
    if (!line[1].kind.is(TokenTag::Name) && !line[1].kind.is(TokenTag::Builtin)) return std::nullopt;
    size_t end = line.size();
    if (line[end - 1].kind.is(TokenTag::Colon)) --end;
    std::string names;
    for (size_t i = 2; i < end; ++i) {
        const Token& t = line[i];
        if (t.kind.is(TokenTag::Comma)) continue;
        if (!t.kind.is(TokenTag::Name) && !t.kind.is(TokenTag::Builtin)) return std::nullopt;
        if (!names.empty()) names += ", ";
        names += t.text;
    }
    if (names.empty()) return std::nullopt;
    std::string heading = std::string(line[0].text) + " " + std::string(line[1].text) + "(" + names + ")";
    CheckDiagnostic d = diagnostic_new(msg::E0213, merge_spans(line[2].span, line[end - 1].span), {});
    d.hint = "@h:head:" + heading;
    return d;
}

bool is_text_prefix(const Token& t) { return t.kind.is(TokenTag::Name) && (t.text == "f" || t.text == "F"); }

// A text written with an "f" before it, as another language writes a text with values in it: the
// report stands under the "f", which a text here does without, and shows the line without it.
std::optional<CheckDiagnostic> text_prefix_report(TokenLine line, const CheckDiagnostic& failure) {
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const Token& f = line[i];
        if (!is_text_prefix(f) || !line[i + 1].kind.is(TokenTag::Text) || !adjacent(f, line[i + 1])) continue;
        if (failure.span.line == f.span.line && failure.span.col_start < f.span.col_start) return std::nullopt;
        // The line as written, the "f" taken out and the text left where it stood.
        std::string rewritten = tokens_text(line, 0, i);
        if (i > 0 && !adjacent(line[i - 1], f) && !rewritten.empty()) rewritten += ' ';
        rewritten += tokens_text(line, i + 1, line.size());
        return diagnostic_new(msg::E0210, f.span, {std::string(f.text), "@h:fstring:" + rewritten});
    }
    return std::nullopt;
}

void recover_failed_line(TokenLine line, CheckDiagnostic failure, const NameSet& command_names, LineRecovery& out) {
    if (take_with_keyword_names(line, command_names, out)) return;
    if (is_keyword_name_failure(failure)) {
        // The word counts as a name from here on, made by this line.
        const Token& t0 = line[0];
        out.keyword_names.emplace(t0.text);
        Stmt stmt{AssignStmt{NameTarget{std::string(t0.text), t0.span}, Expr(NothingExpr{}, t0.span)}, t0.span};
        out.lines.push_back(make_parsed_line(StatementLine{std::move(stmt)}, t0.span, t0.text));
        if (out.error_lines.count(failure.span.line) == 0) add_diagnostic(out, std::move(failure));
        return;
    }
    if (take_as_retyped(line, failure, command_names, out, Takes::AnyLine)) return;
    if (std::optional<CheckDiagnostic> heading = bare_heading_report(line)) failure = std::move(*heading);
    if (std::optional<CheckDiagnostic> prefixed = text_prefix_report(line, failure)) failure = std::move(*prefixed);
    // The report of a one-line if that starts a loop already says to put the loop on lines of its
    // own and close it: that its block has no end would say it again.
    if (starts_inline_loop(line)) out.typo_lines.push_back(line[0].span.line);
    // Words in brackets written where quotes were meant fail in any way.
    const bool retried = std::find(kRetriedAsText.begin(), kRetriedAsText.end(), failure.message) != kRetriedAsText.end();
    if (!has_property_form_hint(failure)) {
        if (std::optional<QuotedTextSuggestion> quoted = suggest_quoted_text(line); quoted && (retried || quoted->bracketed)) {
            LineRecovery::QuotedRetry retry{std::move(failure), quoted->diagnostic.span, {}};
            for (size_t i = quoted->first; i < quoted->last && i < line.size(); ++i) retry.words.emplace_back(line[i].text);
            out.quoted_retries.push_back(std::move(retry));
            failure = std::move(quoted->diagnostic);
        }
    }
    if (out.error_lines.count(failure.span.line) == 0) add_diagnostic(out, std::move(failure));
    if (std::optional<LineContent> content = recovery_content(line))
        out.lines.push_back(make_parsed_line(std::move(*content), line[0].span, line[0].text));
}

// A one-word line that parses, as the call of a command the program does not have, but is one edit
// away from a word that makes a block line on its own ("esle", "forver", "くりかえ").
bool take_one_word_typo(TokenLine line, const NameSet& command_names, LineRecovery& out) {
    std::optional<WordRun> word = whole_line_word(line);
    if (!word) return false;
    return take_as_retyped(line, diagnostic_new(msg::E0102, word->span, {word->text}), command_names, out,
                           Takes::BlockLine);
}

// A one-line if whose one-line part is a single unknown word ("もし x > 3 なろ"): the word may be a
// mistyped then word, which makes the line the opening line of a block.
bool take_inline_word_typo(TokenLine line, const ParsedLine& parsed, const NameSet& command_names, LineRecovery& out) {
    const auto* opener = std::get_if<IfOpener>(&parsed.content);
    if (opener == nullptr || !opener->inline_stmt) return false;
    std::vector<WordRun> runs = word_runs(line);
    if (runs.empty()) return false;
    // A run of several tokens comes before the names inside it: the whole of the last word is the
    // last run that begins at the first of them.
    const WordRun* last = &runs.back();
    for (const WordRun& run : runs)
        if (run.end == line.size() && run.first <= last->first) last = &run;
    if (last->end != line.size() || opener->inline_stmt->span != last->span) return false;
    return take_as_retyped(line, diagnostic_new(msg::E0102, last->span, {last->text}), command_names, out,
                           Takes::BlockLine, last->first);
}

}  // namespace

std::vector<WordRun> word_runs(std::span<const Token> tokens) {
    std::vector<WordRun> runs;
    for (size_t i = 0; i < tokens.size();) {
        if (!is_word_token(tokens[i])) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < tokens.size() && is_word_token(tokens[end]) && adjacent(tokens[end - 1], tokens[end])) ++end;
        const auto names = std::count_if(tokens.begin() + static_cast<std::ptrdiff_t>(i),
                                         tokens.begin() + static_cast<std::ptrdiff_t>(end),
                                         [](const Token& t) { return t.kind.is(TokenTag::Name); });
        auto add_run = [&](size_t from) {
            std::string text;
            for (size_t k = from; k < end; ++k) text += tokens[k].text;
            runs.push_back(WordRun{from, end, std::move(text), merge_spans(tokens[from].span, tokens[end - 1].span)});
        };
        if (names > 0 && end - i >= 2) {
            add_run(i);
            // A particle written against the words after it is no part of them (「…」を表示す).
            size_t after = i;
            while (after < end && tokens[after].kind.is(TokenTag::Particle)) ++after;
            if (after > i && end - after >= 2) add_run(after);
        }
        for (size_t k = i; k < end; ++k)
            if (tokens[k].kind.is(TokenTag::Name)) runs.push_back(WordRun{k, k + 1, std::string(tokens[k].text), tokens[k].span});
        i = end;
    }
    return runs;
}

// "next x": how another language closes a counted loop of x ("next" alone is also how others say
// "continue").
std::optional<WordRun> next_closer(TokenLine line, const NameSet& command_names) {
    if (line.size() != 2 || !line[0].kind.is(TokenTag::Name) || !line[1].kind.is(TokenTag::Name)) return std::nullopt;
    std::string first(line[0].text);
    for (char& c : first)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (first != "next" || command_names.count(line[0].text) != 0) return std::nullopt;
    return WordRun{0, 2, tokens_text(line, 0, 2), merge_spans(line[0].span, line[1].span)};
}

void parse_token_line(TokenLine line, const NameSet& command_names, LineRecovery& out) {
    if (line.empty()) return;
    // A line that was meant as an end closes a block; its one report names the word.
    auto take_as_end = [&](const WordRun& word, std::string_view named, bool foreign) {
        out.lines.push_back(make_parsed_line(EndLine{}, word.span, word.text));
        out.end_typo_lines.push_back(word.span.line);
        CheckDiagnostic report = diagnostic_new(msg::E0102, word.span, {named});
        // The end of another language is this one's end, however far its spelling is.
        if (foreign) {
            report.suggestion = keyword_suggestion("end", word.text);
            report.hint = "@h:closer";
        }
        add_diagnostic(out, std::move(report));
    };
    if (std::optional<WordRun> next = next_closer(line, command_names)) {
        take_as_end(*next, line[0].text, true);
        return;
    }
    if (std::optional<WordRun> typo = end_typo(line, command_names, out.missed_commands)) {
        take_as_end(*typo, line.size() == 1 ? line[0].text : std::string_view(typo->text), is_foreign_closer(typo->text));
        return;
    }
    Parser parser = make_parser(line, command_names);
    parser.missed_commands = out.missed_commands;
    LineResult result = parse_line(parser);
    if (auto* parsed = std::get_if<ParsedLine>(&result)) {
        if (take_one_word_typo(line, command_names, out)) return;
        if (take_inline_word_typo(line, *parsed, command_names, out)) return;
        out.lines.push_back(std::move(*parsed));
        for (CheckDiagnostic& d : parser.diagnostics) add_diagnostic(out, std::move(d));
    } else if (std::holds_alternative<LineFailed>(result)) {
        for (CheckDiagnostic& d : parser.diagnostics) add_diagnostic(out, std::move(d));
    } else {
        // Warnings gathered on the way to a failure are dropped with the line.
        recover_failed_line(line, std::move(std::get<CheckDiagnostic>(result)), command_names, out);
    }
}

}  // namespace vexlor
