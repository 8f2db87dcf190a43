#include "pipeline/recovery.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "builtins.h"
#include "lexer/words.h"
#include "messages/catalogue.h"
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

std::optional<LineContent> recovery_content(TokenLine line) {
    const Token& t0 = line[0];
    const size_t n = line.size();
    const Span span = t0.span;
    auto has_keyword = [&](Keyword k) {
        return std::any_of(line.begin(), line.end(), [&](const Token& t) { return is_keyword(t, k); });
    };
    if (t0.kind.is(TokenTag::Keyword)) {
        switch (static_cast<Keyword>(t0.kind.id)) {
        case Keyword::KwIf: {
            auto then = std::find_if(line.begin(), line.end(),
                                     [](const Token& t) { return is_keyword(t, Keyword::KwThen); });
            // Something after the then word: a one-line if, which opens no block.
            if (then != line.end() && then + 1 != line.end()) return std::nullopt;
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
    if (has_keyword(Keyword::KwRepeat) || has_keyword(Keyword::KwWhile) || has_keyword(Keyword::KwOneByOne) ||
        has_keyword(Keyword::KwTimes))
        return ForeverOpener{};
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

void recover_failed_line(TokenLine line, CheckDiagnostic failure, LineRecovery& out) {
    if (std::find(kRetriedAsText.begin(), kRetriedAsText.end(), failure.message) != kRetriedAsText.end()) {
        if (std::optional<QuotedTextSuggestion> quoted = suggest_quoted_text(line))
            failure = std::move(quoted->diagnostic);
    }
    if (out.error_lines.count(failure.span.line) == 0) add_diagnostic(out, std::move(failure));
    if (std::optional<LineContent> content = recovery_content(line))
        out.lines.push_back(make_parsed_line(std::move(*content), line[0].span, line[0].text));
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
        out.lines.push_back(std::move(*parsed));
        for (CheckDiagnostic& d : parser.diagnostics) add_diagnostic(out, std::move(d));
    } else if (std::holds_alternative<LineFailed>(result)) {
        for (CheckDiagnostic& d : parser.diagnostics) add_diagnostic(out, std::move(d));
    } else {
        // Warnings gathered on the way to a failure are dropped with the line.
        recover_failed_line(line, std::move(std::get<CheckDiagnostic>(result)), out);
    }
}

}  // namespace vexlor
