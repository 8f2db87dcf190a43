/*
 * Splits and cleans UTF-8 text by Unicode white space, by lines, by a separator, by character and
 * by HTML attribute. Each walk (LineWalk, SplitWalk, WordWalk, CharWalk, AttrWalk) keeps a byte
 * position. Its *_next call moves that position forward and returns one piece, then nullopt once
 * the text or tokens are used up. Word boundaries come from unicode::is_white_space on decoded
 * code points, so multibyte spaces count as well as ASCII ones. Pieces returned as values are
 * copied into new text values by text_value_from_str.
 */
#include "value/text_steps.h"

#include "unicode/tables.h"
#include "utf8.h"

namespace vexlor {

namespace {

// Whether a white-space character starts at byte i; if so, i moves past it.
bool take_white_space(std::string_view s, size_t& i) {
    // The character is decoded at a copy of the position, so i moves only when the character
    // really is white space.
    size_t k = i;
    char32_t c = utf8_next(s, k);
    if (!unicode::is_white_space(c)) return false;
    i = k;
    return true;
}

void skip_white_space(std::string_view s, size_t& i) {
    while (i < s.size() && take_white_space(s, i)) {}
}

// Moves i to the next white-space character (or the end).
void skip_word(std::string_view s, size_t& i) {
    while (i < s.size()) {
        size_t k = i;
        char32_t c = utf8_next(s, k);
        if (unicode::is_white_space(c)) return;
        i = k;
    }
}

}  // namespace

// Scans forward word by word. end is set just after each word, so the white space that follows the
// last word falls outside. For "  ab  c \n", b is 2 and end is 7, giving "ab  c". All-space text
// leaves b at the end and gives an empty view.
std::string_view trim_whitespace(std::string_view text) {
    size_t b = 0;
    skip_white_space(text, b);
    // From the end: find where the last run of white space starts.
    size_t end = b, i = b;
    while (i < text.size()) {
        skip_word(text, i);
        end = i;
        skip_white_space(text, i);
    }
    return text.substr(b, end - b);
}

LineWalk text_lines(std::string_view text) { return LineWalk{text, 0}; }

std::optional<std::string_view> lines_next(LineWalk& walk) {
    std::string_view t = walk.text;
    // A text ending in '\n' yields no empty last line, and empty text yields no lines at all.
    if (walk.pos >= t.size()) return std::nullopt;
    size_t nl = t.find('\n', walk.pos);
    if (nl == std::string_view::npos) {
        std::string_view piece = t.substr(walk.pos);
        walk.pos = t.size();
        return piece;
    }
    std::string_view piece = t.substr(walk.pos, nl - walk.pos);
    walk.pos = nl + 1;
    // "\r\n" endings lose their '\r'. A last piece with no '\n' after it keeps any '\r'.
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    return piece;
}

// For "a\r\n\nb" the lines are "a", "" and "b".
std::vector<std::string_view> collect_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    LineWalk walk = text_lines(text);
    while (auto line = lines_next(walk)) lines.push_back(*line);
    return lines;
}

std::optional<std::u32string> lines_next_chars(LineWalk& walk) {
    auto line = lines_next(walk);
    if (!line) return std::nullopt;
    return utf8_decode(*line);
}

std::optional<Value> lines_next_value(LineWalk& walk) {
    auto line = lines_next(walk);
    if (!line) return std::nullopt;
    return text_value_from_str(*line);
}

// Runs of white space become one space and the ends are dropped: "  a \t b  " gives "a b".
std::string squash_whitespace(std::string_view text) {
    std::string out;
    size_t i = 0;
    skip_white_space(text, i);
    while (i < text.size()) {
        size_t start = i;
        skip_word(text, i);
        if (!out.empty()) out += ' ';
        out.append(text.substr(start, i - start));
        skip_white_space(text, i);
    }
    return out;
}

// Code points are compared after decoding. Every other character's original bytes are copied
// unchanged, so the reserve is only a guess when the replacement differs in length.
std::string replace_char(std::string_view text, char32_t c, std::string_view replacement) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t start = i;
        char32_t d = utf8_next(text, i);
        if (d == c) out.append(replacement);
        else out.append(text.substr(start, i - start));
    }
    return out;
}

SplitWalk split_text(std::string_view text, std::string_view separator) { return SplitWalk{text, separator, 0, false}; }

std::optional<Value> split_next_value(SplitWalk& walk) {
    if (walk.done) return std::nullopt;
    // An empty separator never matches, so the whole text is one piece.
    size_t found = walk.separator.empty() ? std::string_view::npos : walk.text.find(walk.separator, walk.pos);
    // done makes the text after the last separator come out exactly once, even when it is empty:
    // "a,,b," split by "," gives "a", "", "b", "".
    if (found == std::string_view::npos) {
        walk.done = true;
        return text_value_from_str(walk.text.substr(walk.pos));
    }
    Value piece = text_value_from_str(walk.text.substr(walk.pos, found - walk.pos));
    walk.pos = found + walk.separator.size();
    return piece;
}

WordWalk text_words(std::string_view text) { return WordWalk{text, 0}; }

std::optional<Value> words_next_value(WordWalk& walk) {
    // Leading white space is skipped first, so repeated spaces yield no empty words and trailing
    // space ends the walk.
    skip_white_space(walk.text, walk.pos);
    if (walk.pos >= walk.text.size()) return std::nullopt;
    size_t start = walk.pos;
    skip_word(walk.text, walk.pos);
    return text_value_from_str(walk.text.substr(start, walk.pos - start));
}

CharWalk text_chars(std::string_view text) { return CharWalk{text, 0}; }

std::optional<Value> chars_next_value(CharWalk& walk) {
    if (walk.pos >= walk.text.size()) return std::nullopt;
    char32_t c = utf8_next(walk.text, walk.pos);
    // Each code point is re-encoded as a text of its own.
    return text_value_from_string(utf8_encode(c));
}

std::optional<Value> attr_values_next(const std::vector<HtmlToken>& tokens, AttrWalk& walk, std::string_view tag,
                                      std::string_view attr) {
    while (walk.pos < tokens.size()) {
        // pos moves past the token before the check, so the next call resumes after it. A matching
        // tag yields only its first attribute of that name, trimmed.
        const HtmlToken& token = tokens[walk.pos++];
        const auto* start = std::get_if<HtmlStartTag>(&token);
        if (!start || start->name != tag) continue;
        for (const HtmlAttr& a : start->attrs)
            if (a.name == attr) return text_value_from_str(trim_whitespace(a.value));
    }
    return std::nullopt;
}

}  // namespace vexlor
