/*
 * Reads one quoted literal from a line of code points into a Text token. Escapes and doubled
 * braces become plain text, and each embedded {expression} becomes its own part, whose inside is
 * handed back to tokenize_line. find_embedded_end finds the matching brace first, charging every
 * step to the lexer's shared brace_search_budget, while lx.text_depth limits how deep literals and
 * expressions may nest. When no closing quote turns up, the literal is reported as unclosed, or,
 * if a closing quote of another kind was seen, it is read again up to that quote with a warning.
 */
#include "lexer/text_literal.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "lexer/lexer.h"
#include "lexer/scan.h"
#include "messages/catalogue.h"
#include "unicode/chars.h"
#include "utf8.h"

namespace vexlor {

namespace {

using scan::cols;


// Literals inside embedded expressions inside literals: beyond this depth a "{" is not read as an
// embedded expression, so that reading, comparing and releasing tokens never recurse without bound.
constexpr int kMaxTextNesting = 32;

constexpr char32_t kCornerOpen = 0x300C;        // 「
constexpr char32_t kWhiteCornerOpen = 0x300E;   // 『
constexpr char32_t kCornerClose = 0x300D;       // 」
constexpr char32_t kWhiteCornerClose = 0x300F;  // 』
constexpr char32_t kRightDoubleQuote = 0x201D;
constexpr char32_t kFullBraceOpen = 0xFF5B;
constexpr char32_t kFullBraceClose = 0xFF5D;

bool is_brace_open(char32_t c) { return c == U'{' || c == kFullBraceOpen; }
bool is_brace_close(char32_t c) { return c == U'}' || c == kFullBraceClose; }

bool is_stray_quote(char32_t c) {
    return c == U'"' || c == kRightDoubleQuote || c == kCornerClose || c == kWhiteCornerClose;
}

std::string closing_text(char32_t opening) {
    switch (opening) {
        case U'(': return ")";
        case U'[': return "]";
        default: return "}";
    }
}

// Where the embedded expression that starts with the "{" at p ends (the index of its "}"), or none.
std::optional<size_t> find_embedded_end(std::u32string_view chars, size_t p, size_t end, char32_t expected,
                                        bool japanese, size_t& budget) {
    // depth counts braces starting from the { at p itself, and the brace that brings it back to 0
    // is the answer: in "a{b}c" with p at 2, index 4 is returned.
    int depth = 0;
    size_t k = p;
    while (k < end) {
        if (budget == 0) return std::nullopt;
        --budget;
        char32_t c = chars[k];
        if (c == U'\\') {
            k += 2;
            continue;
        }
        // A closing quote of the outer literal at depth 1 means the literal ends before any
        // matching }, so no expression is found. Deeper inside nested braces such a quote is
        // passed over, and a doubled corner-bracket closer does not end the search.
        if (closes_quote(expected, c) && depth < 2) {
            bool doubled = japanese && k + 1 < end && chars[k + 1] == expected;
            if (!doubled) return std::nullopt;
        }
        if (k > p) {
            // A quote that opens another kind of literal is skipped up to its own closer, and the
            // skipped length is charged without taking the budget below zero; if that closer never
            // comes, k passes end and the search fails.
            auto own_close = closing_quote(c);
            if (own_close && !closes_quote(expected, c)) {
                size_t m = k + 1;
                while (m < end && chars[m] != *own_close) ++m;
                budget -= std::min(budget, m - k);
                k = m + 1;
                continue;
            }
        }
        if (is_brace_open(c)) {
            ++depth;
        } else if (is_brace_close(c)) {
            --depth;
            if (depth == 0) return k;
        }
        ++k;
    }
    return std::nullopt;
}

}  // namespace

bool closes_quote(char32_t expected, char32_t c) {
    if (c == expected) return true;
    if (expected == U'"') return c == kRightDoubleQuote || c == 0xFF02;
    if (expected == kRightDoubleQuote) return c == U'"';
    return false;
}

size_t scan_text(Lexer& lx, uint64_t line, std::u32string_view chars, size_t open, size_t end, char32_t expected,
                 std::vector<Token>& out, bool nested) {
    end = std::min(end, chars.size());
    if (open >= end) return open + 1;
    const char32_t opening = chars[open];
    const bool japanese = opening == kCornerOpen || opening == kWhiteCornerOpen;
    // Diagnostics pushed after this mark are dropped when the literal is reread up to a stray
    // quote, so that the reread does not report them twice.
    const size_t diag_mark = lx.diagnostics.size();

    std::vector<TemplatePart> parts;
    std::string buffer;
    int depth = 0;
    bool doubled = false;
    std::optional<size_t> stray;
    std::optional<size_t> closed_at;

    size_t i = open + 1;
    while (i < end) {
        const char32_t c = chars[i];
        if (japanese) {
            // An inner corner bracket and its matching closer both stay in the text, so 「a「b」c」
            // yields a「b」c.
            if (c == opening) {
                utf8_append(buffer, c);
                ++depth;
                ++i;
                continue;
            }
            if (c == expected && depth > 0) {
                utf8_append(buffer, c);
                --depth;
                ++i;
                continue;
            }
        }
        if (closes_quote(expected, c)) {
            // A doubled closer stands for one closing bracket; doubled lets an unclosed-literal
            // error hint at this reading.
            if (japanese && i + 1 < end && chars[i + 1] == expected) {
                utf8_append(buffer, expected);
                doubled = true;
                i += 2;
                continue;
            }
            closed_at = i;
            break;
        }
        if (c == U'\\') {
            if (i + 1 >= end) {
                buffer += '\\';
                ++i;
                continue;
            }
            const char32_t n = chars[i + 1];
            switch (n) {
                case U'"': case U'\'': case U'\\': case U'{': case U'}': case kCornerClose: case kWhiteCornerClose:
                    utf8_append(buffer, n);
                    i += 2;
                    break;
                case U'n':
                    buffer += '\n';
                    i += 2;
                    break;
                case U't':
                    buffer += '\t';
                    i += 2;
                    break;
                // An unknown escape keeps the backslash and moves on by one, so \q gives the two
                // characters \q.
                default:
                    buffer += '\\';
                    ++i;
                    break;
            }
            continue;
        }
        if (is_brace_open(c)) {
            if (i + 1 < end && is_brace_open(chars[i + 1])) {
                buffer += '{';
                i += 2;
                continue;
            }
            std::optional<size_t> close;
            // At kMaxTextNesting the search is not tried, so the brace falls through to E0005 and
            // stays in the text.
            if (lx.text_depth < kMaxTextNesting) close = find_embedded_end(chars, i, end, expected, japanese, lx.brace_search_budget);
            if (!close) {
                push_diagnostic(lx.diagnostics, diagnostic_new(msg::E0005, cols(line, i, i + 1)));
                utf8_append(buffer, c);
                ++i;
                continue;
            }
            if (!buffer.empty()) parts.push_back(TemplatePart::literal(std::exchange(buffer, std::string())));
            std::vector<Token> tokens;
            std::vector<BracketEntry> brackets;
            // text_depth is raised only while the inside is tokenized, so literals met there see
            // one more level of nesting.
            ++lx.text_depth;
            tokenize_line(lx, line, chars, i + 1, *close, tokens, brackets);
            --lx.text_depth;
            for (const BracketEntry& b : brackets)
                push_diagnostic(lx.diagnostics,
                                diagnostic_new(msg::E0002, b.span, {utf8_encode(b.ch), closing_text(b.ch)}));
            // Span columns are the indices plus one, from the { to one past the }: for { at 2 and
            // } at 4 they run from 3 to 6.
            parts.push_back(TemplatePart::embedded(std::move(tokens), Span{line, i + 1, *close + 2}));
            i = *close + 1;
            continue;
        }
        if (is_brace_close(c)) {
            if (i + 1 < end && is_brace_close(chars[i + 1])) {
                buffer += '}';
                i += 2;
                continue;
            }
            utf8_append(buffer, c);
            ++i;
            continue;
        }
        if (depth == 0 && !stray && is_stray_quote(c)) stray = i;
        utf8_append(buffer, c);
        ++i;
    }

    size_t stop = end;  // one past the last character of the literal
    if (closed_at) {
        stop = *closed_at + 1;
    } else if (!nested && stray) {
        // 「abc" … : the writer most likely closed with the wrong quote; read the literal up to it.
        lx.diagnostics.resize(diag_mark);
        // The reread's range stops just before the stray quote, so it ends unclosed and, being
        // nested, pushes the token without an error; reading then resumes after the stray quote.
        scan_text(lx, line, chars, open, *stray, expected, out, true);
        push_diagnostic(lx.diagnostics, diagnostic_new(msg::W0004, cols(line, open, *stray + 1),
                                                       {utf8_encode(opening), utf8_encode(chars[*stray])}));
        return *stray + 1;
    } else if (!nested) {
        CheckDiagnostic d = diagnostic_new(msg::E0001, Span{line, open + 1, std::max(end, open + 1) + 1},
                                           {utf8_encode(opening), utf8_encode(expected)});
        if (doubled) d = diagnostic_with_hint_str(std::move(d), "@h:double_close");
        push_diagnostic(lx.diagnostics, std::move(d));
    }

    // Each Text token gets at least one part, so "" has one empty literal part.
    if (!buffer.empty() || parts.empty()) parts.push_back(TemplatePart::literal(std::move(buffer)));
    std::string raw = utf8_encode(chars.substr(open, stop - open));
    Token t;
    // The raw source, quotes included, is copied once into the lexer's text store; the token's
    // text and the kind's raw view both point at that copy.
    t.text = lx.texts->keep(raw);
    t.kind = TokenKind::make_text(std::move(parts), t.text);
    t.span = Span{line, open + 1, std::max(stop, open + 1) + 1};
    out.push_back(std::move(t));
    return stop;
}

}  // namespace vexlor
