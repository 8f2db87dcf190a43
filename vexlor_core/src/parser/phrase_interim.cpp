// Stand-in definitions of the phrase reader's operations and of tokens_text, so that the expression
// parser builds and runs before the phrase and line readers exist. They read only what a value inside
// brackets or a text literal needs: one expression, or a command written name first.
// DELETE THIS FILE in the same commit that adds the phrase reader (phrase.cpp) and the line reader.
#include <algorithm>
#include <string>

#include "builtins.h"
#include "lexer/words.h"
#include "messages/catalogue.h"
#include "parser/parser.h"
#include "parser/phrase.h"

namespace vexlor {

// Clamps both bounds to the token count, so a range past the end, or one with b at or before a,
// yields only what exists or an empty text. Tokens that touch are joined directly and a single
// space marks a gap: "x" ending at column 1 followed by "++" starting at column 1 gives "x++",
// while a later line or a column gap inserts one space.
std::string tokens_text(std::span<const Token> tokens, size_t a, size_t b) {
    a = std::min(a, tokens.size());
    b = std::min(b, tokens.size());
    std::string out;
    for (size_t i = a; i < b; ++i) {
        if (i > a && (tokens[i - 1].span.line != tokens[i].span.line ||
                      tokens[i].span.col_start > tokens[i - 1].span.col_end))
            out += ' ';
        out += tokens[i].text;
    }
    return out;
}

// Among operators only a leading minus counts, so "-3" can start a value, and of the keywords only
// the four literal-like ones do.
bool can_start_value(const Token& t) {
    switch (t.kind.tag) {
        case TokenTag::Int:
        case TokenTag::Float:
        case TokenTag::Text:
        case TokenTag::Name:
        case TokenTag::Builtin:
        case TokenTag::LParen:
        case TokenTag::LBracket:
        case TokenTag::LBrace: return true;
        case TokenTag::Op: return t.kind.op() == TokenOp::Minus;
        case TokenTag::Keyword:
            return t.kind.is_keyword(static_cast<uint8_t>(Keyword::KwNot)) ||
                   t.kind.is_keyword(static_cast<uint8_t>(Keyword::KwYes)) ||
                   t.kind.is_keyword(static_cast<uint8_t>(Keyword::KwNo)) ||
                   t.kind.is_keyword(static_cast<uint8_t>(Keyword::KwNothing));
        default: return false;
    }
}

// Only ASCII A–Z are folded, byte by byte, so "Say" matches "say" while any multi-byte word must
// match exactly; a length mismatch skips the word before any comparison.
bool is_word_among(const Token& t, std::span<const std::string_view> words) {
    if (t.kind.tag != TokenTag::Name && t.kind.tag != TokenTag::Keyword) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::string_view w : words) {
        if (w.size() != t.text.size()) continue;
        bool same = true;
        for (size_t i = 0; i < w.size() && same; ++i) same = lower(w[i]) == lower(t.text[i]);
        if (same) return true;
    }
    return false;
}

// param indexes the builtin's parameter table directly, so it must be a valid parameter position
// of b.
CheckDiagnostic missing_argument(Builtin b, size_t param, Span span) {
    const BuiltinDef& def = builtin_info(b);
    const ParamDef& p = def.params[param];
    return diagnostic_new(msg::E0104, span,
                          {builtin_phrase_ja(b), p.desc_ja, def.example_ja, builtin_phrase_en(b), p.desc_en,
                           def.example_en});
}

// The builtin's enum value in decimal, e.g. a builtin whose value is 7 gives "@ex:7".
std::string example_hint(Builtin b) { return "@ex:" + std::to_string(static_cast<unsigned>(b)); }

// Only a bare name that page_prop_by_name recognises is turned into a one-segment text literal
// whose raw form is the name in 「」, keeping the original span; every other expression comes back
// untouched.
Expr page_part_argument(Expr e) {
    const auto* name = std::get_if<NameExpr>(&e.kind);
    if (name == nullptr || page_prop_by_name(name->name) == kNoProp) return e;
    std::string text = name->name;
    std::vector<TemplateSegment> segments;
    segments.emplace_back(std::in_place_type<LiteralSegment>, LiteralSegment{text});
    return Expr(TemplateExpr{std::move(segments), "「" + text + "」"}, e.span);
}

// No builtin is accepted as a bare value here, so callers always take the other reading.
bool is_bare_value_builtin(const Parser&) { return false; }

// Comma lists are switched off only while this one value is read, and the caller's setting is put
// back whether or not the read succeeds, so nested reads keep the outer state.
ParseResult<Expr> parse_argument_value(Parser& p) {
    uint8_t saved = p.no_comma_lists;
    p.no_comma_lists = 1;
    ParseResult<Expr> value = parse_value_phrase(p);
    p.no_comma_lists = saved;
    return value;
}

// The result always holds one piece with one unmarked value and no ending: a leading builtin word
// is read as an English command, anything else as a plain expression, and a failure is passed on
// as is.
ParseResult<PhraseLine> split_phrase(Parser& p) {
    size_t start = p.pos;
    const Token* t = peek(p);
    ParseResult<Expr> value = t != nullptr && t->kind.tag == TokenTag::Builtin
                                  ? parse_en_command(p, static_cast<Builtin>(t->kind.id))
                                  : parse_expr(p);
    if (!value) return err(std::move(value).error());
    PhraseLine line;
    PhrasePiece piece;
    piece.span = span_from(p, start);
    piece.values.push_back(std::move(value).value());
    line.pieces.push_back(std::move(piece));
    return line;
}

// Only the single-value, unmarked shape that split_phrase builds here is accepted; any other shape
// is reported as E0208 at span.
ParseResult<Expr> parse_phrase(Parser&, PhraseLine line, Span span, bool) {
    if (line.pieces.size() == 1 && line.pieces[0].values.size() == 1 && !line.pieces[0].marker)
        return std::move(line.pieces[0].values[0]);
    return err(diagnostic_new(msg::E0208, span));
}

}  // namespace vexlor
