#include "pipeline/division_comment.h"

#include <algorithm>
#include <optional>
#include <string>

#include "check_stop.h"
#include "lexer/lexer.h"
#include "messages/catalogue.h"
#include "pipeline/pipeline.h"
#include "unicode/chars.h"
#include "utf8.h"

namespace vexlor {

namespace {

bool is(const Token& t, TokenTag tag) { return t.kind.is(tag); }

bool opens(const Token& t) { return is(t, TokenTag::LParen) || is(t, TokenTag::LBracket) || is(t, TokenTag::LBrace); }
bool closes(const Token& t) { return is(t, TokenTag::RParen) || is(t, TokenTag::RBracket) || is(t, TokenTag::RBrace); }

bool is_plain_value(const Token& t) {
    return is(t, TokenTag::Int) || is(t, TokenTag::Float) || is(t, TokenTag::Text) || is(t, TokenTag::Name);
}

bool touches(const Token& before, const Token& after) { return after.span.col_start == before.span.col_end; }

// One line read alone, without its line end (its tokens view the texts it holds); none when the line
// has a lexical error.
std::optional<LexResult> line_tokens(std::string_view text) {
    LexResult lexed = tokenize(text);
    for (const CheckDiagnostic& d : lexed.diagnostics)
        if (!is_warning(d.message)) return std::nullopt;
    std::erase_if(lexed.tokens, [](const Token& t) { return is(t, TokenTag::Newline); });
    return lexed;
}

// One past the bracket that closes the one at `open`.
std::optional<size_t> after_group(const std::vector<Token>& tokens, size_t open) {
    size_t depth = 0;
    for (size_t j = open; j < tokens.size(); ++j) {
        if (opens(tokens[j])) ++depth;
        if (closes(tokens[j]) && --depth == 0) return j + 1;
    }
    return std::nullopt;
}

// The bracket that opens the one at `close`.
std::optional<size_t> group_start(const std::vector<Token>& tokens, size_t close) {
    size_t depth = 0;
    for (size_t j = close + 1; j-- > 0;) {
        if (closes(tokens[j])) ++depth;
        if (opens(tokens[j]) && --depth == 0) return j;
    }
    return std::nullopt;
}

// One past the operand that starts at i: a value with the brackets written against it (a call, a
// position), or a bracketed group.
std::optional<size_t> operand_end(const std::vector<Token>& tokens, size_t i) {
    if (i >= tokens.size()) return std::nullopt;
    std::optional<size_t> k;
    if (is(tokens[i], TokenTag::LParen)) {
        k = after_group(tokens, i);
    } else if (is_plain_value(tokens[i])) {
        k = i + 1;
    }
    while (k && *k < tokens.size() && (is(tokens[*k], TokenTag::LParen) || is(tokens[*k], TokenTag::LBracket)) &&
           touches(tokens[*k - 1], tokens[*k]))
        k = after_group(tokens, *k);
    return k;
}

// The first token of the operand that ends with the token at `last`.
std::optional<size_t> operand_start(const std::vector<Token>& tokens, size_t last) {
    size_t j = last;
    while (closes(tokens[j])) {
        std::optional<size_t> open = group_start(tokens, j);
        if (!open) return std::nullopt;
        if (*open == 0 || !touches(tokens[*open - 1], tokens[*open]) ||
            !(is_plain_value(tokens[*open - 1]) || closes(tokens[*open - 1])))
            return open;
        j = *open - 1;
    }
    if (!is_plain_value(tokens[j])) return std::nullopt;
    return j;
}

bool ends_value(const Token& t) { return is_plain_value(t) || is(t, TokenTag::RParen) || is(t, TokenTag::RBracket); }

// The operand with its sign: a minus that follows no value belongs to it (-7 // 2 divides -7).
size_t with_sign(const std::vector<Token>& tokens, size_t start) {
    if (start >= 1 && tokens[start - 1].kind.is_op(TokenOp::Minus) && (start == 1 || !ends_value(tokens[start - 2])))
        return start - 1;
    return start;
}

// What a whole-number division divides: the operand before "//" with the products and quotients it
// ends ("a * b // c" divides a * b, as other languages read it).
std::optional<size_t> dividend_start(const std::vector<Token>& tokens) {
    std::optional<size_t> start = operand_start(tokens, tokens.size() - 1);
    while (start && *start >= 2) {
        const Token& op = tokens[*start - 1];
        if (!op.kind.is_op(TokenOp::Star) && !op.kind.is_op(TokenOp::Slash) && !op.kind.is_op(TokenOp::Percent)) break;
        std::optional<size_t> before = operand_start(tokens, *start - 2);
        if (!before) break;
        start = before;
    }
    if (start) start = with_sign(tokens, *start);
    return start;
}

bool is_program_value_name(const NameTable& names, std::string_view word) {
    return global_line(names, word) || names.local_spans.contains(std::string(word)) || parameter_line(names, word);
}

std::string slice(std::u32string_view chars, size_t from, size_t to) {
    return utf8_encode(chars.substr(from, to - from));
}

bool reads(const std::string& line) { return reading_faults(line).unreadable.empty(); }

}  // namespace

std::vector<CheckDiagnostic> division_comment_notes(std::span<const std::string_view> lines, const NameTable& names) {
    std::vector<CheckDiagnostic> notes;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string_view line = lines[n];
        if (line.find("//") == std::string_view::npos && line.find("／") == std::string_view::npos) continue;
        if (check_stop_requested()) break;
        const std::optional<LexResult> code = line_tokens(line);
        if (!code || code->tokens.empty()) continue;
        const std::vector<Token>& before = code->tokens;
        const Token& last = before.back();
        if (!ends_value(last)) continue;
        // Where the comment starts: the lexer stopped reading there.
        const std::u32string chars = utf8_decode(line);
        size_t at = last.span.col_end - 1;
        while (at < chars.size() && (normalize_char(chars[at]) == U' ' || chars[at] == U'\t')) ++at;
        if (at + 1 >= chars.size() || normalize_char(chars[at]) != U'/' || normalize_char(chars[at + 1]) != U'/') continue;
        // What follows must be a value of the program, not words of a comment.
        const std::optional<LexResult> comment = line_tokens(slice(chars, at + 2, chars.size()));
        if (!comment || comment->tokens.empty()) continue;
        const std::vector<Token>& after = comment->tokens;
        const Token& first = after.front();
        // The divisor, after its sign if it has one.
        const size_t divisor = first.kind.is_op(TokenOp::Minus) && after.size() > 1 ? 1 : 0;
        const Token& value = after[divisor];
        if (!is(value, TokenTag::Int) && !is(value, TokenTag::Float) && !is(value, TokenTag::LParen) &&
            !(is(value, TokenTag::Name) && is_program_value_name(names, value.text)))
            continue;
        std::u32string divided = chars;
        divided.erase(at, 1);
        if (!reads(utf8_encode(divided))) continue;
        // The two operands as written, and the line with each language's whole-number division in place.
        const std::optional<size_t> left = dividend_start(before);
        const std::optional<size_t> right = operand_end(after, divisor);
        if (!left || !right) continue;
        const size_t left_from = before[*left].span.col_start - 1;
        const size_t right_to = at + 2 + after[*right - 1].span.col_end - 1;
        const std::string inner = slice(chars, left_from, last.span.col_end - 1) + " / " +
                                  slice(chars, at + 2 + first.span.col_start - 1, right_to);
        const std::string written = slice(chars, left_from, right_to);
        // Each language's own form first; in brackets where the line reads only so (a phrase's verb
        // ends the Japanese form, so it cannot stand in the middle of a sum).
        const std::string phrase = "(" + inner + ") を切り捨て";
        const std::string call = "floor (" + inner + ")";
        auto first_that_reads = [&](std::initializer_list<std::string> forms) -> std::optional<std::string> {
            for (const std::string& form : forms)
                if (reads(slice(chars, 0, left_from) + form + slice(chars, right_to, chars.size()))) return form;
            return std::nullopt;
        };
        const std::optional<std::string> ja = first_that_reads({phrase, "(" + phrase + ")", call});
        const std::optional<std::string> en = first_that_reads({call, "(" + call + ")"});
        if (!ja || !en) continue;
        notes.push_back(diagnostic_new(msg::W0006, Span{n + 1, at + 1, at + 3}, {*ja, written, "@en", *en, written}));
    }
    return notes;
}

}  // namespace vexlor
