/*
 * Turns source text into tokens and lexical diagnostics. TokenStream pre-scans the whole source
 * for user names and builds the word dictionary from them. Each next() call then tokenizes one
 * line, reading one line ahead, and ends it with a Newline token. tokenize_line hands each
 * character to scan_text, read_word or read_symbol: all-ASCII runs become English words and
 * numbers, and other runs are split by segment_word. Open brackets carry across lines only while
 * the line looks continued, and brace blocks become block words with one warning per text.
 * tokenize drains the stream into one vector.
 */
#include "lexer/lexer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "check_stop.h"
#include "lexer/text_literal.h"
#include "lexer/scan.h"
#include "lexer/words.h"
#include "messages/catalogue.h"
#include "unicode/chars.h"
#include "unicode/tables.h"
#include "utf8.h"

namespace vexlor {

namespace {

using scan::cols;
using scan::is_blank;
using scan::is_digit;
using scan::starts_with;

// Skipped like a space wherever it appears in a line, not only at the start of the text.
constexpr char32_t kByteOrderMarkChar = 0xFEFF;
constexpr char32_t kReferenceMark = 0x203B;  // ※ starts a comment
// Room for every embedded expression of a line to be searched once at each level of nesting; only
// lines with thousands of unclosed "{" run out of it, and their remaining "{" are then reported as
// not closed.
constexpr size_t kBraceSearchPerChar = 64;
// The budget per line is kBraceSearchPerChar × length + kBraceSearchBase, set afresh before each
// line: an 80-character line gets 64 × 80 + 100000 = 105120 characters.
constexpr size_t kBraceSearchBase = 100000;

// A keyword as the small number that TokenKind stores and is_keyword compares.
uint8_t kw(Keyword k) { return static_cast<uint8_t>(k); }

// This is also true for an empty view. It decides between English classification and dictionary
// segmentation of a run.
bool is_ascii(std::u32string_view s) {
    return std::all_of(s.begin(), s.end(), [](char32_t c) { return c < 0x80; });
}

// A token whose text is kept in the lexer's store; a Name's name and a Text's raw form are that text.
Token make_token(Lexer& lx, TokenKind kind, std::string_view text, Span span) {
    Token t;
    t.text = lx.texts->keep(text);
    t.kind = std::move(kind);
    // Both fields take t.text, the value the store returned, so a Name's name and a Text's raw
    // form equal the token's text.
    if (t.kind.tag == TokenTag::Name) t.kind.name = t.text;
    if (t.kind.tag == TokenTag::Text) t.kind.raw = t.text;
    t.span = span;
    return t;
}

// Any opener other than "(" or "[" is taken as "{". This gives the closer that the not-closed
// message (E0002) asks for.
std::string closing_of(char32_t opening) {
    switch (opening) {
        case U'(': return ")";
        case U'[': return "]";
        default: return "}";
    }
}

// The reverse of closing_of: any closer other than ")" or "]" is taken as "}", so a stack entry of
// "{" matches it.
char32_t opening_of(char32_t closing) {
    switch (closing) {
        case U')': return U'(';
        case U']': return U'[';
        default: return U'{';
    }
}

// Puts "_" before each group of three digits counted from the right. For "1000000", n = 7, so "_"
// goes before i = 1 and i = 4, giving "1_000_000". Used as the suggested spelling in E0219.
std::string grouped_with_underscores(const std::string& digits) {
    std::string out;
    size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += '_';
        out += digits[i];
    }
    return out;
}

// How each kind of block is written, for the brace-block warning's example.
struct BlockForm {
    // The Japanese and the English example; give_brace_warning passes both to W0002 with "@en"
    // between them.
    std::string_view ja;
    std::string_view en;
};
constexpr BlockForm kIfForm{"もし … なら（中身）おわり", "if ... (lines) end"};
// block_form names entries by index (0 if, 1 while, 2 repeat, 3 for, 4 for each, 5 forever, 6 to)
// and compares pointers with &kBlockForms[2], so this order must be kept.
constexpr BlockForm kBlockForms[] = {
    kIfForm,
    {"… の間 くりかえす（中身）おわり", "while ... (lines) end"},
    {"… 回くりかえす（中身）おわり", "repeat ... (lines) end"},
    {"… を … から … まで くりかえす（中身）おわり", "for ... (lines) end"},
    {"… を … から ひとつずつ（中身）おわり", "for each ... (lines) end"},
    {"ずっと くりかえす（中身）おわり", "forever (lines) end"},
    {"やること …（中身）おわり", "to ... (lines) end"},
};

// The form of the block that a line of tokens out[first...] opens with a brace: named by its first
// word, else by a word of the loop or the if inside it.
const BlockForm& block_form(const std::vector<Token>& out, size_t first) {
    // Maps a keyword token to its block form. Any other token, or a keyword that opens no block,
    // gives null.
    auto form_of = [](const Token& t) -> const BlockForm* {
        if (!t.kind.is(TokenTag::Keyword)) return nullptr;
        switch (static_cast<Keyword>(t.kind.id)) {
            case Keyword::KwIf: case Keyword::KwElif: case Keyword::KwElse: case Keyword::KwThen: return &kBlockForms[0];
            case Keyword::KwWhile: return &kBlockForms[1];
            case Keyword::KwRepeat: case Keyword::KwTimes: return &kBlockForms[2];
            case Keyword::KwFor: return &kBlockForms[3];
            case Keyword::KwEach: case Keyword::KwOneByOne: return &kBlockForms[4];
            case Keyword::KwForever: return &kBlockForms[5];
            case Keyword::KwFunction: case Keyword::KwTo: return &kBlockForms[6];
            default: return nullptr;
        }
    };
    if (first < out.size()) {
        // "for each" is one form; a Japanese loop names itself by its later words.
        if (out[first].kind.is_keyword(kw(Keyword::KwFor)) && first + 1 < out.size() &&
            out[first + 1].kind.is_keyword(kw(Keyword::KwEach)))
            return kBlockForms[4];
        if (const BlockForm* form = form_of(out[first])) return *form;
    }
    const BlockForm* found = nullptr;
    // Otherwise the first block word found on the line gives the form, except that a repeat form
    // gives way to any later block word. A line with no block word gets the if form.
    for (size_t t = first; t < out.size(); ++t) {
        const BlockForm* form = form_of(out[t]);
        // A while or a walk says more than the repeat word after it.
        if (form && (!found || found == &kBlockForms[2])) found = form;
    }
    return found ? *found : kIfForm;
}

// The brace-block warning: given once per source text, at the first brace opener or closer, with an
// example of the block the line opens (an if where a closer starts the line).
void give_brace_warning(Lexer& lx, Span span, const BlockForm& form = kIfForm) {
    // The flag lives in the Lexer, so later openers and closers of the same text add nothing,
    // whatever their form.
    if (lx.brace_warning_given) return;
    lx.brace_warning_given = true;
    // The arguments are the Japanese pattern, the "@en" marker, then the English pattern.
    push_diagnostic(lx.diagnostics, diagnostic_new(msg::W0002, span, {"{ … }", form.ja, "@en", "{ … }", form.en}));
}

// Classifies the folded ASCII word as keyword, user name, builtin or plain name, and keeps its
// encoded text.
void push_word_token(Lexer& lx, std::u32string_view folded, Span span, std::vector<Token>& out) {
    std::string text = utf8_encode(folded);
    TokenKind kind = classify_en_word(lx.user_names, text);
    out.push_back(make_token(lx, std::move(kind), std::move(text), span));
}

// One run of name characters that is all ASCII: an English word, a number, or a number glued to a word
// (10times).
void push_ascii_run(Lexer& lx, uint64_t line, std::u32string_view folded, size_t start, std::vector<Token>& out) {
    // A run that does not start with a digit is one word even when digits follow, as in "x10".
    if (!is_digit(folded[0])) {
        push_word_token(lx, folded, cols(line, start, start + folded.size()), out);
        return;
    }
    std::string text = utf8_encode(folded);
    // A run that is itself a user name stays one Name token instead of being split.
    if (lx.user_names.count(text)) {
        out.push_back(make_token(lx, TokenKind::make_name(text), text, cols(line, start, start + folded.size())));
        return;
    }
    // Example "10times": digits, "." and "_" give n = 2, so "10" becomes an Int token over the
    // first two columns and "times" a word token over the rest.
    size_t n = 0;
    while (n < folded.size() && (is_digit(folded[n]) || folded[n] == U'.' || folded[n] == U'_')) ++n;
    std::string number = utf8_encode(folded.substr(0, n));
    out.push_back(make_token(lx, parse_number(number), number, cols(line, start, start + n)));
    if (n < folded.size()) push_word_token(lx, folded.substr(n), cols(line, start + n, start + folded.size()), out);
}

void push_segments(Lexer& lx, uint64_t line, std::u32string_view chars, size_t start, size_t end,
                   std::vector<Token>& out) {
    // Each segment becomes one token whose text is the folded characters; its kind comes from the
    // segment's dictionary kind.
    for (const Segment& s : segment_word(lx.dict, chars, start, end)) {
        std::u32string folded(chars.substr(s.start, s.end - s.start));
        for (char32_t& c : folded) c = normalize_char(c);
        std::string text = utf8_encode(folded);
        Span span = cols(line, s.start, s.end);
        TokenKind kind;
        switch (s.kind) {
            case SegmentKind::DictKeyword: kind = TokenKind::make_keyword(s.id); break;
            case SegmentKind::DictParticle: kind = TokenKind::make_particle(s.id); break;
            case SegmentKind::DictVerb: kind = TokenKind::make_builtin(s.id); break;
            case SegmentKind::DictNoun:
            case SegmentKind::DictUserName:
                // A dictionary noun or user name that is ASCII after folding (full-width letters,
                // say) is classified as an English word, unless that exact spelling is a user
                // name.
                if (is_ascii(folded) && !lx.user_names.count(text)) {
                    kind = classify_en_word(lx.user_names, text);
                } else {
                    kind = TokenKind::make_name(text);
                }
                break;
            case SegmentKind::UnlistedWord:
                kind = is_ascii(folded) ? classify_en_word(lx.user_names, text) : TokenKind::make_name(text);
                break;
            case SegmentKind::NumberRun: kind = parse_number(text); break;
            // segment_word gives this kind only for a run made wholly of long vowel marks, which
            // then reads as a minus sign.
            case SegmentKind::LongVowelRun: kind = TokenKind::make_op(TokenOp::Minus); break;
        }
        out.push_back(make_token(lx, std::move(kind), std::move(text), span));
    }
}

// Reads the word that starts at i and returns the index after it.
size_t read_word(Lexer& lx, uint64_t line, std::u32string_view chars, size_t i, size_t end, std::vector<Token>& out,
                 const std::vector<BracketEntry>& brackets) {
    // Every test below sees folded characters, so full-width digits and letters count as their
    // ASCII forms.
    auto w = [&](size_t k) { return normalize_char(chars[k]); };
    size_t j = i;
    bool plain_so_far = true;  // digits, "_" and non-ASCII characters only: a "." may join a number
    while (j < end) {
        char32_t c = w(j);
        if (is_name_char(c)) {
            if (!(is_digit(c) || c == U'_' || c >= 0x80)) plain_so_far = false;
            ++j;
            continue;
        }
        // A "." joins only between two digits, and only when every character before it is a digit,
        // "_" or non-ASCII. So "3.14" is one run, and "x.y" stops at the ".".
        if (c == U'.' && plain_so_far && j > i && is_digit(w(j - 1)) && j + 1 < end && is_digit(w(j + 1))) {
            plain_so_far = false;  // only one "." per run
            ++j;
            continue;
        }
        break;
    }

    // 1,000,000 outside brackets is one number with an error, so that the program still runs as meant.
    bool all_digits = std::all_of(chars.begin() + i, chars.begin() + j, [](char32_t c) {
        return is_digit(normalize_char(c));
    });
    if (brackets.empty() && all_digits) {
        size_t k = j;
        // Each group needs an ASCII or full-width comma, exactly three digits, and no name
        // character after them. For "1,000,000", j = 1 and the groups end at k = 5 and k = 9, so
        // one Int 1000000 spans all nine columns. "1,0000" stops at once, because the fourth digit
        // is a name character.
        while (k < end && (chars[k] == U',' || chars[k] == 0xFF0C)) {
            if (k + 3 >= end) break;
            if (!is_digit(w(k + 1)) || !is_digit(w(k + 2)) || !is_digit(w(k + 3))) break;
            if (k + 4 < end && is_name_char(w(k + 4))) break;
            k += 4;
        }
        if (k > j) {
            std::string digits;
            for (size_t m = i; m < k; ++m) {
                char32_t c = w(m);
                // Built from folded characters, so full-width digits enter as ASCII and the commas
                // are dropped.
                if (is_digit(c)) digits += static_cast<char>(c);
            }
            Span span = cols(line, i, k);
            out.push_back(make_token(lx, parse_number(digits), digits, span));
            push_diagnostic(lx.diagnostics,
                            diagnostic_new(msg::E0219, span, {digits, grouped_with_underscores(digits)}));
            return k;
        }
    }

    std::u32string folded(chars.substr(i, j - i));
    for (char32_t& c : folded) c = normalize_char(c);
    // A run that is all ASCII after folding goes to push_ascii_run. Any other run is split by the
    // dictionary, which folds again from the raw characters.
    if (is_ascii(folded)) {
        push_ascii_run(lx, line, folded, i, out);
    } else {
        push_segments(lx, line, chars, i, j, out);
    }
    return j;
}

// Handles a closer against the open-bracket stack. A matching top is popped. With an empty stack,
// the closer is reported (E0003). Otherwise the innermost opener is reported as not closed (E0002)
// and dropped, and the entry under it is popped too if it matches. In "( [ )", "[" is reported and
// "(" is closed; in "[ )", "[" is reported and nothing is said of ")".
void close_bracket(Lexer& lx, char32_t closing, Span span, std::vector<BracketEntry>& brackets) {
    char32_t opening = opening_of(closing);
    if (brackets.empty()) {
        push_diagnostic(lx.diagnostics,
                        diagnostic_new(msg::E0003, span, {utf8_encode(closing), utf8_encode(opening)}));
        return;
    }
    if (brackets.back().ch == opening) {
        brackets.pop_back();
        return;
    }
    BracketEntry inner = brackets.back();
    brackets.pop_back();
    push_diagnostic(lx.diagnostics,
                    diagnostic_new(msg::E0002, inner.span, {utf8_encode(inner.ch), closing_of(inner.ch)}));
    if (!brackets.empty() && brackets.back().ch == opening) brackets.pop_back();
}

// Reads an operator or punctuation mark at i and returns the index after it.
size_t read_symbol(Lexer& lx, uint64_t line, std::u32string_view chars, size_t i, size_t end, std::vector<Token>& out,
                   std::vector<BracketEntry>& brackets) {
    // The character and the next one, both folded; the next is empty at the end of the range.
    const char32_t w = normalize_char(chars[i]);
    const std::optional<char32_t> n = i + 1 < end ? std::optional<char32_t>(normalize_char(chars[i + 1])) : std::nullopt;
    auto next_is = [&](char32_t c) { return n && *n == c; };

    // Emits a token of width characters whose text is their folded form, and returns the index
    // after them.
    auto emit = [&](TokenKind kind, size_t width) {
        std::u32string folded;
        for (size_t k = i; k < i + width; ++k) folded += normalize_char(chars[k]);
        out.push_back(make_token(lx, std::move(kind), utf8_encode(folded), cols(line, i, i + width)));
        return i + width;
    };
    auto op = [&](TokenOp o, size_t width) { return emit(TokenKind::make_op(o), width); };
    // The span covers two characters, as only two-character forms are warned about.
    auto warn = [&](std::initializer_list<std::string_view> args) {
        push_diagnostic(lx.diagnostics, diagnostic_new(msg::W0002, cols(line, i, i + 2), args));
    };

    switch (w) {
        case U'+': return next_is(U'=') ? op(TokenOp::PlusAssign, 2) : op(TokenOp::Plus, 1);
        case U'-': return next_is(U'=') ? op(TokenOp::MinusAssign, 2) : op(TokenOp::Minus, 1);
        case U'*':
            // "**" is a power, like "^". Otherwise "*" shares the "×" branch, so "*=" and "×="
            // both assign.
            if (next_is(U'*')) return op(TokenOp::Caret, 2);
            [[fallthrough]];
        case 0x00D7: return next_is(U'=') ? op(TokenOp::StarAssign, 2) : op(TokenOp::Star, 1);
        case U'/':
        case 0x00F7: return next_is(U'=') ? op(TokenOp::SlashAssign, 2) : op(TokenOp::Slash, 1);
        case U'%': return op(TokenOp::Percent, 1);
        case U'^': return op(TokenOp::Caret, 1);
        // "=<" and "=>" are accepted as "<=" and ">=".
        case U'=':
            if (next_is(U'=')) return op(TokenOp::EqEq, 2);
            if (next_is(U'<')) return op(TokenOp::LessEq, 2);
            if (next_is(U'>')) return op(TokenOp::GreaterEq, 2);
            return op(TokenOp::Assign, 1);
        case U'<':
            if (next_is(U'=')) return op(TokenOp::LessEq, 2);
            // "<>" means not equal, like "!=".
            if (next_is(U'>')) return op(TokenOp::NotEq, 2);
            return op(TokenOp::Less, 1);
        case U'>': return next_is(U'=') ? op(TokenOp::GreaterEq, 2) : op(TokenOp::Greater, 1);
        // A lone "!" leaves the switch and is reported as an unknown character.
        case U'!':
            if (next_is(U'=')) return op(TokenOp::NotEq, 2);
            break;
        case 0x2260: return op(TokenOp::NotEq, 1);
        case 0x2264:
        case 0x2266: return op(TokenOp::LessEq, 1);
        case 0x2265:
        case 0x2267: return op(TokenOp::GreaterEq, 1);
        // ":=" is read as assignment, with a warning that "=" is the spelling; a lone ":" is a
        // Colon.
        case U':':
            if (next_is(U'=')) {
                warn({":=", "="});
                return op(TokenOp::Assign, 2);
            }
            return emit(TokenKind::make(TokenTag::Colon), 1);
        // "&&" and "||" become the and/or keywords with a warning. A single "&" or "|" is reported
        // like any unknown character.
        case U'&':
            if (next_is(U'&')) {
                warn({"&&", "かつ", "@en", "&&", "and"});
                return emit(TokenKind::make_keyword(kw(Keyword::KwAnd)), 2);
            }
            break;
        case U'|':
            if (next_is(U'|')) {
                warn({"||", "または", "@en", "||", "or"});
                return emit(TokenKind::make_keyword(kw(Keyword::KwOr)), 2);
            }
            break;
        case U',': return emit(TokenKind::make(TokenTag::Comma), 1);
        case U'.': return emit(TokenKind::make(TokenTag::Dot), 1);
        case U';': return emit(TokenKind::make(TokenTag::Semicolon), 1);
        // Openers are pushed with their span so that close_bracket and next() can match or report
        // them, across lines too.
        case U'(':
        case U'[':
        case U'{': {
            brackets.push_back(BracketEntry{w, cols(line, i, i + 1)});
            TokenTag tag = w == U'(' ? TokenTag::LParen : w == U'[' ? TokenTag::LBracket : TokenTag::LBrace;
            return emit(TokenKind::make(tag), 1);
        }
        // The closer's token is emitted even when close_bracket reports it.
        case U')':
        case U']':
        case U'}': {
            close_bracket(lx, w, cols(line, i, i + 1), brackets);
            TokenTag tag = w == U')' ? TokenTag::RParen : w == U']' ? TokenTag::RBracket : TokenTag::RBrace;
            return emit(TokenKind::make(tag), 1);
        }
        default: break;
    }
    // Any other character gives one E0004 naming the raw character, and scanning resumes after it.
    push_diagnostic(lx.diagnostics, diagnostic_new(msg::E0004, cols(line, i, i + 1), {utf8_encode(chars[i])}));
    return i + 1;
}

// Removes spaces, carriage returns and any Unicode white space from both ends.
std::u32string trimmed(std::u32string s) {
    size_t a = 0, b = s.size();
    while (a < b && is_blank(s[a])) ++a;
    while (b > a && is_blank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// What follows a "}" that starts a line, folded, without its comment, trimmed.
std::u32string rest_after_brace(std::u32string_view line, size_t brace) {
    // Stops at "#", the reference mark or "//". So "} else // next" gives "else", and "} # done"
    // gives an empty text.
    std::u32string rest;
    for (size_t k = brace + 1; k < line.size(); ++k) {
        char32_t c = normalize_char(line[k]);
        if (c == U'#' || c == kReferenceMark) break;
        if (c == U'/' && k + 1 < line.size() && normalize_char(line[k + 1]) == U'/') break;
        rest += c;
    }
    return trimmed(std::move(rest));
}

// True when the line's first token is one of kFirstWords, or any token from first on is one of
// kAnyWords. Needs first < out.size().
bool opens_brace_block(const std::vector<Token>& out, size_t first) {
    static constexpr Keyword kFirstWords[] = {Keyword::KwIf,      Keyword::KwElif,   Keyword::KwElse,
                                              Keyword::KwRepeat,  Keyword::KwFor,    Keyword::KwWhile,
                                              Keyword::KwForever, Keyword::KwFunction, Keyword::KwTo};
    static constexpr Keyword kAnyWords[] = {Keyword::KwThen, Keyword::KwRepeat, Keyword::KwTimes, Keyword::KwOneByOne};
    for (Keyword k : kFirstWords)
        if (out[first].kind.is_keyword(kw(k))) return true;
    for (size_t t = first; t < out.size(); ++t)
        for (Keyword k : kAnyWords)
            if (out[t].kind.is_keyword(kw(k))) return true;
    return false;
}

// A straight double quote is also closed by a right curly double quote, which prescan_code_text
// accepts as well.
bool contains_closing_quote(std::u32string_view line, char32_t expected) {
    for (char32_t c : line)
        if (c == expected || (expected == U'"' && c == 0x201D)) return true;
    return false;
}

}  // namespace

// Underscores are dropped first. Without a ".", text that parses whole as int64 gives an Int;
// everything else takes the float path. "1_000" is Int 1000, "9223372036854775808" overflows int64
// and becomes Float 9.223372036854776e18, and "2.5" is Float 2.5.
TokenKind parse_number(std::string_view text) {
    std::string digits;
    digits.reserve(text.size());
    for (char c : text)
        if (c != '_') digits += c;
    const char* first = digits.data();
    const char* last = digits.data() + digits.size();
    if (digits.find('.') == std::string::npos) {
        int64_t v = 0;
        auto [ptr, ec] = std::from_chars(first, last, v);
        if (ec == std::errc() && ptr == last) return TokenKind::make_int(v);
    }
    double d = 0.0;
    auto [ptr, ec] = std::from_chars(first, last, d, std::chars_format::fixed);
    if (ec == std::errc::result_out_of_range) {
        // Too large for a float is +infinity; too small (0.000…001 beyond the range) is 0.
        bool large = false;
        for (const char* p = first; p < last && *p != '.'; ++p)
            if (*p >= '1' && *p <= '9') large = true;
        return TokenKind::make_float(large ? std::numeric_limits<double>::infinity() : 0.0);
    }
    // Text that does not parse in full, such as text with no digits, gives Float 0.0.
    if (ec != std::errc() || ptr != last) return TokenKind::make_float(0.0);
    return TokenKind::make_float(d);
}

namespace {
// Per-thread running total of the characters passed to tokenize_line in all its calls; nothing
// here resets it.
thread_local uint64_t characters_lexed_ = 0;
}  // namespace

uint64_t characters_lexed() { return characters_lexed_; }

void tokenize_line(Lexer& lx, uint64_t line, std::u32string_view chars, size_t start, size_t end,
                   std::vector<Token>& out, std::vector<BracketEntry>& brackets) {
    // end is clamped to the line, so callers may pass a larger end.
    end = std::min(end, chars.size());
    if (end > start) characters_lexed_ += end - start;
    size_t i = start;
    while (i < end) {
        const char32_t c = chars[i];
        const char32_t w = normalize_char(c);
        // Spaces (tabs and ideographic spaces fold to one), carriage returns and byte order marks
        // only separate tokens.
        if (w == U' ' || w == U'\r' || w == kByteOrderMarkChar) {
            ++i;
            continue;
        }
        // The reference mark is tested on the raw character and "#" on the folded one, so a
        // full-width "#" also starts a comment that runs to the end of the range.
        if (c == kReferenceMark || w == U'#') return;
        if (w == U'/' && i + 1 < end && normalize_char(chars[i + 1]) == U'/') return;
        // A quote is tested on the raw character; scan_text reads the literal and returns the
        // index after it.
        if (auto expected = closing_quote(c)) {
            i = scan_text(lx, line, chars, i, end, *expected, out, false);
            continue;
        }
        if (is_name_char(w)) {
            i = read_word(lx, line, chars, i, end, out, brackets);
            continue;
        }
        // Everything else is an operator or mark. read_symbol always moves at least one character,
        // so the loop ends.
        i = read_symbol(lx, line, chars, i, end, out, brackets);
    }
}

// The order matters. User names must be known before the dictionary is built from them, the text
// store must be set before any token is made, and the first line is read ahead so that next() can
// look at the line that follows.
TokenStream::TokenStream(std::string_view source) : walk_(text_lines(source)) {
    lx_.user_names = prescan_user_names(source);
    lx_.dict = build_word_dict(lx_.user_names);
    lx_.texts = &texts_;
    ahead_ = lines_next_chars(walk_);
}

// Appends the tokens of the next line and a Newline token and returns true, or returns false when
// no lines remain or a stop is requested. A line that leaves list brackets open and looks
// continued is followed by the next line in the same call, with no Newline between them.
bool TokenStream::next(std::vector<Token>& out) {
    Lexer& lx = lx_;
    for (;;) {
        if (!ahead_) return false;
        if (check_stop_requested()) return false;  // the check gives up; nothing of it is used
        const std::u32string chars = std::move(*ahead_);
        ahead_ = lines_next_chars(walk_);
        // Points into ahead_, which stays unchanged until the next call. It is used for the
        // multiline text hint and for bracket continuation.
        const std::u32string* next_line = ahead_ ? &*ahead_ : nullptr;
        const uint64_t line = ++line_;
        // The line end sits one column past the line's last character.
        const Span newline_span = cols(line, chars.size(), chars.size() + 1);
        auto push_newline = [&] {
            out.push_back(make_token(lx, TokenKind::make(TokenTag::Newline), "\n", newline_span));
            return true;
        };

        // This is the line holding the closing quote of a text reported on the line before: only
        // its Newline is given.
        if (skip_next_) {
            skip_next_ = false;
            return push_newline();
        }

        size_t start = 0;
        // A line starting with "}" is taken as the end of a brace block only when no bracket is
        // open.
        if (brackets_.empty()) {
            size_t k = 0;
            while (k < chars.size() && (normalize_char(chars[k]) == U' ' || chars[k] == U'\r')) ++k;
            if (k < chars.size() && normalize_char(chars[k]) == U'}') {
                std::u32string rest = rest_after_brace(chars, k);
                std::u32string lower = rest;
                // Only ASCII letters are lowered, so "} Else" and "} ELIF" match too.
                for (char32_t& c : lower)
                    if (c >= U'A' && c <= U'Z') c += 32;
                // A "}" alone, or with ";", becomes an end keyword whose text is "}", and nothing
                // else of the line is read.
                if (rest.empty() || rest == U";") {
                    Span span = cols(line, k, k + 1);
                    give_brace_warning(lx, span);
                    out.push_back(make_token(lx, TokenKind::make_keyword(kw(Keyword::KwEnd)), "}", span));
                    return push_newline();
                }
                // For "} else …" or its Japanese forms, the "}" is dropped and the line is read
                // from the character after it.
                if (starts_with(lower, U"else") || starts_with(lower, U"elif") || starts_with(rest, U"そうでなければ") ||
                    starts_with(rest, U"それ以外")) {
                    give_brace_warning(lx, cols(line, k, k + 1));
                    start = k + 1;
                }
            }
        }

        const size_t first = out.size();
        // The search budget is per line and grows with the line's length.
        lx.brace_search_budget = kBraceSearchPerChar * chars.size() + kBraceSearchBase;
        tokenize_line(lx, line, chars, start, chars.size(), out, brackets_);

        // もし x なら { … } : the "{" plays the part of the block's opening and gives no token.
        if (out.size() - first >= 2 && out.back().kind.is(TokenTag::LBrace) && !brackets_.empty() &&
            brackets_.back().ch == U'{' && opens_brace_block(out, first)) {
            Span span = out.back().span;
            out.pop_back();
            brackets_.pop_back();
            give_brace_warning(lx, span, block_form(out, first));
        }

        // A text left open whose closing quote is on the next line: one report with a hint, and the next
        // line is not read as code.
        if (next_line) {
            // From the newest diagnostic back, only the last unclosed-text report (E0001) of this
            // line is looked at; its second argument is the expected closing quote. If a hint is
            // already present, it is kept and the next line is read as usual.
            for (size_t d = lx.diagnostics.size(); d-- > 0;) {
                CheckDiagnostic& diag = lx.diagnostics[d];
                if (diag.message != msg::E0001 || diag.span.line != line) continue;
                std::u32string expected = diag.args.size() > 1 ? utf8_decode(diag.args[1]) : std::u32string();
                if (!diag.hint && expected.size() == 1 && contains_closing_quote(*next_line, expected[0])) {
                    diag.hint = "@h:multiline";
                    skip_next_ = true;
                }
                break;
            }
        }

        // Open brackets carry on past the line end only when all are "[" or "{" and either the
        // line ends with "[", "{" or "," or the next line starts with "]" or "}". So "x = [1, 2,"
        // followed by "3]" is one statement. Otherwise each open bracket is reported and the stack
        // is cleared, so the next line starts fresh.
        if (!brackets_.empty()) {
            bool only_list_brackets = std::all_of(brackets_.begin(), brackets_.end(), [](const BracketEntry& b) {
                return b.ch == U'[' || b.ch == U'{';
            });
            bool continues = false;
            if (only_list_brackets && next_line) {
                bool open_end = !out.empty() && (out.back().kind.is(TokenTag::LBracket) ||
                                                 out.back().kind.is(TokenTag::LBrace) ||
                                                 out.back().kind.is(TokenTag::Comma));
                const std::u32string& next = *next_line;
                size_t k = 0;
                while (k < next.size() && normalize_char(next[k]) == U' ') ++k;
                bool closes_next = k < next.size() &&
                                   (normalize_char(next[k]) == U']' || normalize_char(next[k]) == U'}');
                continues = open_end || closes_next;
            }
            if (continues) continue;
            for (const BracketEntry& b : brackets_)
                push_diagnostic(lx.diagnostics,
                                diagnostic_new(msg::E0002, b.span, {utf8_encode(b.ch), closing_of(b.ch)}));
            brackets_.clear();
        }
        return push_newline();
    }
}

LexResult tokenize(std::string_view source) {
    TokenStream stream(source);
    // For 4000 bytes with 100 line breaks, the room is 100 + 1 + 1000 = 1101 tokens.
    std::vector<Token> out;
    // About one token per four bytes of code, and a line end per line: growing a vector of tokens
    // moves every token again, so room is made once. Pages never written to cost no memory.
    out.reserve(static_cast<size_t>(std::count(source.begin(), source.end(), '\n')) + 1 + source.size() / 4);
    while (stream.next(out)) {
    }
    LexResult result;
    result.tokens = std::move(out);
    // These are moved out only after next() has returned false; the stream is not used again.
    result.texts = std::move(stream.texts());
    result.diagnostics = std::move(stream.diagnostics());
    result.user_names = std::move(stream.lexer().user_names);
    return result;
}

}  // namespace vexlor
