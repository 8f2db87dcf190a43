// The translator: a whole program rewritten in the other source language, line by line, then laid
// out by the formatter. Only the language's own words change (keywords, builtin words, operators,
// property names, word order); names, text literals, comments and number spellings pass through as
// written. A line that does not parse, or whose statement has no one-line form, is copied unchanged,
// so a translation never loses text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lang.h"
#include "lexer/token.h"
#include "parser/tree.h"

namespace vexlor {

struct Translation {
    // The program in the target language; a line feed at the end is kept only when the source had
    // one, carriage returns before line feeds are dropped.
    std::string text;
    // The lines (numbered from 1) that are copied as written although they hold something to
    // translate: a line that the check does not read (a mistake in it, a text left open, a misspelt
    // end word, a character that has no place in a program), a statement over several lines that
    // holds words of a language, one whose translation would not read back as the same line, or one
    // whose translation the check would report another way. Empty when the whole program is
    // translated.
    std::vector<uint64_t> untranslated;
    // The lines where the program's blocks do not match up (an opening line whose block is never
    // closed, an end with nothing to close, an else without its if, a second else). Where there are
    // any, or lines that do not read, every line keeps its indentation as written: laid out by
    // blocks, a line would move into a block it was not written in.
    std::vector<uint64_t> unmatched;
    // The lines written with every operand in brackets because the usual forms would have read back
    // differently.
    std::vector<uint64_t> bracketed;
};

// The whole program in the target language. Every line it translates reads back, in the translated
// program, as the same line; anything else is copied as written and named. A program with a mistake
// keeps it: the check finds the same first mistake on the same line in the translation. Never fails.
Translation translate_program(std::string_view source, Lang target);

// The text of translate_program.
std::string translate_source(std::string_view source, Lang target);

// An expression written out with how tightly it holds together: 1 (an "or") up to 9 (an operand that
// never needs parentheses). A parent that needs at least k wraps a weaker operand in "(" and ")".
struct RenderedExpr {
    std::string text;
    uint8_t strength = 9;
};

// The renderers below take the tokens of the line the tree was read from, when there is one: a number
// literal is then written as it was spelled there, so that a translation never changes what the
// program computes. Without them (or for a number the line does not spell, such as the implied 1 of
// "x++") the number is written out in a form that reads back to the same value.
using SourceTokens = std::span<const Token>;

// A one-line statement in the target language; none for the block statements (if, the loops, command
// definitions), whose lines are rendered from their line contents.
std::optional<std::string> translate_stmt(Lang target, const Stmt& stmt, SourceTokens tokens = {});

// An expression used as a command: a builtin keeps the command form of the target language.
std::string translate_command(Lang target, const Expr& expr, SourceTokens tokens = {});

// Where an assignment writes: a name, a property (never quoted) or an item.
std::string translate_target(Lang target, const Target& where, SourceTokens tokens = {});

// A builtin's usage template filled with its argument slots: "{k}" is slot k, "[...]" a section
// written only when every slot it names is present; for a Japanese target, the space between a
// closing 」 and a hiragana word is dropped.
std::string fill_usage(Lang target, std::string_view usage, const std::vector<std::optional<Expr>>& slots,
                       bool function_form, SourceTokens tokens = {});

// The part argument of a fetch: a plain text naming a known property becomes that property's word.
std::string translate_fetch_part(Lang target, const Expr& expr, SourceTokens tokens = {});

RenderedExpr translate_expr(Lang target, const Expr& expr, SourceTokens tokens = {});

// translate_expr, in parentheses when it holds less tightly than `least`.
std::string translate_expr_paren(Lang target, const Expr& expr, uint8_t least, SourceTokens tokens = {});

// A property name of the page, a date part or a value builtin in the target language; none for any
// other name.
std::optional<std::string> translate_name(Lang target, std::string_view name);

}  // namespace vexlor
