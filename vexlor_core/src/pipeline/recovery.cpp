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

// A one-word line close to an end word (and not one of the program's commands).
bool is_end_typo(TokenLine line, const NameSet& command_names, NameSet* missed_commands) {
    if (line.size() != 1 || !line[0].kind.is(TokenTag::Name)) return false;
    const std::string_view name = line[0].kind.name;
    if (command_names.count(name) != 0) return false;
    if (missed_commands) missed_commands->emplace(name);
    if (utf8_length(name) < 2) return false;
    std::vector<Candidate> candidates;
    for (std::string_view w : END_WORDS) candidates.push_back(Candidate{std::string(w), std::nullopt});
    return closest_word(name, candidates).has_value();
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

std::optional<LineContent> recovery_content(TokenLine line) {
    const Token& t0 = line[0];
    const size_t n = line.size();
    const Span span = t0.span;
    if (t0.kind.is(TokenTag::Keyword)) {
        switch (static_cast<Keyword>(t0.kind.id)) {
        case Keyword::KwIf: {
            auto then = std::find_if(line.begin(), line.end(),
                                     [](const Token& t) { return is_keyword(t, Keyword::KwThen); });
            // Something after the then word: a one-line if, which opens no block; unless what
            // follows is a loop, which it cannot hold: then the if was meant to open a block.
            if (then != line.end() && then + 1 != line.end()) {
                std::span<const Token> rest(then + 1, line.end());
                const Token& r0 = rest.front();
                bool loop = is_keyword(r0, Keyword::KwRepeat) || is_keyword(r0, Keyword::KwFor) ||
                            is_keyword(r0, Keyword::KwWhile) || is_keyword(r0, Keyword::KwForever) ||
                            has_loop_word(rest);
                if (!loop) return std::nullopt;
            }
            return IfOpener{yes_at(span), std::nullopt};
        }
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
                return CommandOpener{std::string(line[1].text), {}};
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

// The keywords a name may be a mistyping of: those one edit away from it, in the tables' order.
std::vector<KeywordWord> keywords_near(std::string_view name) {
    const std::u32string folded = utf8_decode(fold_word(name));
    std::vector<KeywordWord> near;
    for (const KeywordSpelling& s : keyword_spellings())
        if (within_one_edit(folded, s.folded)) near.push_back(s.row);
    return near;
}

bool assigns(const Token& t) {
    if (!t.kind.is(TokenTag::Op)) return false;
    const TokenOp op = t.kind.op();
    return op == TokenOp::Assign || op == TokenOp::PlusAssign || op == TokenOp::MinusAssign ||
           op == TokenOp::StarAssign || op == TokenOp::SlashAssign;
}

// The block line a retyped line makes: the line read again, or for a line led by the keyword that
// still fails, its recovery line. None when it makes no block line.
std::optional<ParsedLine> block_line_of(std::span<const Token> tokens, size_t at, const NameSet& command_names) {
    Parser parser = make_parser(tokens, command_names);
    LineResult result = parse_line(parser);
    if (auto* parsed = std::get_if<ParsedLine>(&result)) {
        if (is_block_line(parsed->content)) return std::move(*parsed);
        return std::nullopt;
    }
    if (at != 0) return std::nullopt;
    std::optional<LineContent> content = recovery_content(tokens);
    if (!content || !is_block_line(*content)) return std::nullopt;
    return make_parsed_line(std::move(*content), tokens[0].span, tokens[0].text);
}

struct RetypedBlock {
    ParsedLine line;
    std::string_view keyword;  // the spelling (in the keyword tables) the mistyped word was taken as
    std::string_view word;     // the word as written
};

// The block line that the line makes once its first mistyped keyword is written right: a name one
// edit away from a keyword, which is not a command of the program, not the target of "=", and in a
// line of more words not an end word (a word such as "send" must not close a block).
std::optional<RetypedBlock> retyped_block(TokenLine line, const NameSet& command_names, NameSet* missed_commands) {
    for (size_t i = 0; i < line.size(); ++i) {
        const Token& t = line[i];
        if (!t.kind.is(TokenTag::Name) || utf8_length(t.kind.name) < 2) continue;
        if (command_names.count(t.kind.name) != 0) continue;
        if (missed_commands) missed_commands->emplace(t.kind.name);
        if (i + 1 < line.size() && assigns(line[i + 1])) continue;
        for (const KeywordWord& keyword : keywords_near(t.kind.name)) {
            if (keyword.id == Keyword::KwEnd && line.size() > 1) continue;
            std::vector<Token> tokens(line.begin(), line.end());
            tokens[i].kind = TokenKind::make_keyword(keyword.id);
            tokens[i].text = keyword.word;
            if (std::optional<ParsedLine> block = block_line_of(tokens, i, command_names))
                return RetypedBlock{std::move(*block), keyword.word, t.text};
        }
    }
    return std::nullopt;
}

// A line that a mistyped keyword kept from being a block line is taken as that block line; its one
// report says which word was meant.
bool take_as_retyped(TokenLine line, CheckDiagnostic failure, const NameSet& command_names, LineRecovery& out) {
    std::optional<RetypedBlock> retyped = retyped_block(line, command_names, out.missed_commands);
    if (!retyped) return false;
    failure.suggestion = keyword_suggestion(retyped->keyword, retyped->word);
    out.typo_lines.push_back(line[0].span.line);
    if (out.error_lines.count(failure.span.line) == 0) add_diagnostic(out, std::move(failure));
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
    if (take_as_retyped(line, failure, command_names, out)) return;
    if (std::find(kRetriedAsText.begin(), kRetriedAsText.end(), failure.message) != kRetriedAsText.end() &&
        !has_property_form_hint(failure)) {
        if (std::optional<QuotedTextSuggestion> quoted = suggest_quoted_text(line))
            failure = std::move(quoted->diagnostic);
    }
    if (out.error_lines.count(failure.span.line) == 0) add_diagnostic(out, std::move(failure));
    if (std::optional<LineContent> content = recovery_content(line))
        out.lines.push_back(make_parsed_line(std::move(*content), line[0].span, line[0].text));
}

// A one-word line that parses, as the call of a command the program does not have, but is one edit
// away from a word that makes a block line on its own ("esle", "forver", "くりかえ").
bool take_one_word_typo(TokenLine line, const NameSet& command_names, LineRecovery& out) {
    if (line.size() != 1) return false;
    const Token& t = line[0];
    return take_as_retyped(line, diagnostic_new(msg::E0102, t.span, {t.text}), command_names, out);
}

}  // namespace

void parse_token_line(TokenLine line, const NameSet& command_names, LineRecovery& out) {
    if (line.empty()) return;
    if (is_end_typo(line, command_names, out.missed_commands)) {
        const Token& t = line[0];
        out.lines.push_back(make_parsed_line(EndLine{}, t.span, t.kind.name));
        out.end_typo_lines.push_back(t.span.line);
        add_diagnostic(out, diagnostic_new(msg::E0102, t.span, {t.text}));
        return;
    }
    Parser parser = make_parser(line, command_names);
    parser.missed_commands = out.missed_commands;
    LineResult result = parse_line(parser);
    if (auto* parsed = std::get_if<ParsedLine>(&result)) {
        if (take_one_word_typo(line, command_names, out)) return;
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
