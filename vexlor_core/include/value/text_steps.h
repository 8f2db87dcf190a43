// Text operations that the lexer, the report renderer and the execution engine share: the line rule,
// white-space squashing, the steps of splitting a text, and the attribute walk over HTML tokens.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "value/page.h"
#include "value/value.h"

namespace vexlor {

// The line rule: a text is cut after every line feed; a piece loses its line feed and one carriage return
// just before it; a last piece without a line feed keeps a trailing carriage return; an empty piece after
// the last line feed is no line, so the empty text has no lines.
struct LineWalk {
    std::string_view text;
    size_t pos = 0;
};
LineWalk text_lines(std::string_view text);
std::optional<std::string_view> lines_next(LineWalk& walk);
std::optional<std::u32string> lines_next_chars(LineWalk& walk);
std::optional<Value> lines_next_value(LineWalk& walk);
// Every line at once, as views into `text`, as reports and indentation hints count them: line n of a
// Span is element n - 1.
std::vector<std::string_view> collect_lines(std::string_view text);

// The words of the text (split at runs of Unicode white space) joined by single spaces.
std::string squash_whitespace(std::string_view text);
// A copy with every occurrence of the character replaced by the replacement (which may be empty).
std::string replace_char(std::string_view text, char32_t c, std::string_view replacement);

// The pieces between occurrences of a non-empty separator, empty pieces included; the empty text is
// one empty piece.
struct SplitWalk {
    std::string_view text;
    std::string_view separator;
    size_t pos = 0;
    bool done = false;
};
SplitWalk split_text(std::string_view text, std::string_view separator);
std::optional<Value> split_next_value(SplitWalk& walk);

// The pieces between runs of Unicode white space; never an empty piece.
struct WordWalk {
    std::string_view text;
    size_t pos = 0;
};
WordWalk text_words(std::string_view text);
std::optional<Value> words_next_value(WordWalk& walk);

// Each character (code point) as a text of its own.
struct CharWalk {
    std::string_view text;
    size_t pos = 0;
};
CharWalk text_chars(std::string_view text);
std::optional<Value> chars_next_value(CharWalk& walk);

// The next value of one attribute among the start tags of one name, trimmed, from where the last call
// stopped (`pos` indexes the tokens); start tags without the attribute are passed over.
struct AttrWalk {
    size_t pos = 0;
};
std::optional<Value> attr_values_next(const std::vector<HtmlToken>& tokens, AttrWalk& walk, std::string_view tag,
                                      std::string_view attr);

// Trims Unicode white space at both ends.
std::string_view trim_whitespace(std::string_view text);

}  // namespace vexlor
