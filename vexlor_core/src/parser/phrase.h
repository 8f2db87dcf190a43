// Japanese phrases: values marked by particles, with the builtin verb last ("「メモ.txt」を読む"), and
// the small operations that the statement reader and the English command reader share with them.
// The expression parser calls split_phrase and parse_phrase wherever a value may itself be a phrase
// (inside parentheses, embedded in a text literal, after "=").
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "parser/line.h"
#include "parser/parser.h"

namespace vexlor {

// One value group of a phrase.
struct PhrasePiece {
    std::vector<Expr> values;           // never empty; several when separated by commas
    std::optional<std::string> marker;  // the particle or marker word that followed ("を", "回", "秒", "だけ")
    Span span;
};

struct NoEnding {};
// A builtin verb closed the phrase.
struct VerbEnding {
    std::string text;  // as written
    Span span;
    Builtin builtin;
};
struct ReturnEnding {
    Span span;
};
struct RepeatEnding {
    Span span;
};
using PhraseEnding = std::variant<NoEnding, VerbEnding, ReturnEnding, RepeatEnding>;

struct PhraseLine {
    std::optional<Span> one_by_one;  // where a one-by-one word stood
    std::vector<PhrasePiece> pieces;
    PhraseEnding ending = NoEnding{};
    bool as_number = false;
};

// Reads a phrase from the current position; a line that starts with a builtin word goes to
// parse_en_command. Leaves the position on the first token not used.
ParseResult<PhraseLine> split_phrase(Parser& p);
// The phrase as one Expr (consumes the line). span: from the phrase's first token.
ParseResult<Expr> parse_phrase(Parser& p, PhraseLine line, Span span, bool as_statement);

// E0104 for parameter param of b, with its six texts (the Japanese three, then the English three).
CheckDiagnostic missing_argument(Builtin b, size_t param, Span span);
// "@ex:" and the builtin id in decimal.
std::string example_hint(Builtin b);
// A literal, name, builtin word, opening bracket, "-", or not / yes / no / nothing.
bool can_start_value(const Token& t);
// A Name or Keyword token equal to one of the words, ASCII letters compared without regard to case.
bool is_word_among(const Token& t, std::span<const std::string_view> words);
// One argument value, possibly a phrase; a comma ends it.
ParseResult<Expr> parse_argument_value(Parser& p);
// A bare page-property name becomes the text of that name; anything else is returned unchanged.
Expr page_part_argument(Expr e);
// A builtin without parameters (today, now) used as a value inside an expression ("今日 + 1").
bool is_bare_value_builtin(const Parser& p);
// A word written before "of" or after "の" with a value: a builtin's noun ("length", "長さ"), a page
// property or a part of a date.
bool names_a_property(std::string_view word);
// The hint key for such a noun written beside its value without "of" (の): noun and value are the
// source texts, in the order of the program's own language ("length of x", "x の 長さ").
std::string property_form_hint(std::string_view noun, std::string_view value);
// Whether a failure already carries that advice, which no other reading of the line may replace.
bool has_property_form_hint(const CheckDiagnostic& d);
// The particle's spelling, the marker a piece records for it.
std::string_view particle_text(Particle id);

// ---- Shared with the statement reader.

// The hint key of an E0107 report for the left side [start, left_end) of an "=" standing at
// left_end, in a line that ends at line_end.
std::string line_hint_key(std::span<const Token> tokens, size_t start, size_t left_end, size_t line_end);
// A builtin word, an operator, or a keyword that only a statement or a loop line uses.
bool has_statement_word(std::span<const Token> tokens);
bool is_dot_at(std::span<const Token> tokens, size_t pos);
bool has_marker(const std::vector<PhrasePiece>& pieces, std::string_view marker);
// A copy of the first value of the first piece with exactly that marker.
std::optional<Expr> value_by_marker(const std::vector<PhrasePiece>& pieces, std::string_view marker);
// The hint key of a return that is given more than one value.
std::string return_hint();

// Small tests of tokens that the readers of lines, statements, phrases and expressions share.
namespace parsing {

inline bool is_keyword(const Token& t, Keyword k) { return t.kind.is_keyword(static_cast<uint8_t>(k)); }

inline bool is_tag(const Token* t, TokenTag tag) { return t != nullptr && t->kind.tag == tag; }

inline LineResult line_error(CheckDiagnostic d) { return LineResult{std::move(d)}; }

}  // namespace parsing

}  // namespace vexlor
