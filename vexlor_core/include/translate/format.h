// The formatter: every line re-indented by two spaces per open block, trailing white space removed,
// nothing else changed. Lines are classed one by one as the check reads them. A program whose blocks
// do not match up, or with a line that does not read, keeps every line's indentation as written:
// laid out by blocks, a line would move into a block it was not written in. Also the small
// operations the formatter and the translator share: the commands a program defines, the quiet line
// parse and reading a language name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lang.h"
#include "lexer/token.h"
#include "lexer/words.h"
#include "parser/line.h"
#include "parser/parser.h"

namespace vexlor {

struct Formatting {
    // The program laid out; a line feed at the end is kept only when the source had one, carriage
    // returns before line feeds are dropped, trailing white space is removed from every line.
    std::string text;
    // The lines (numbered from 1) that do not read as written: a lexical error, a line that does not
    // parse, a misspelt end word.
    std::vector<uint64_t> unreadable;
    // The lines where the blocks do not match up: an opening line whose block is never closed, an end
    // with nothing to close, an else or else-if without its if, a second else.
    std::vector<uint64_t> unmatched;
    // Where either list holds a line, every line keeps its indentation as written.
};

// The source laid out by block depth, or, where its blocks do not match up or a line does not read,
// with every line's indentation as written. Never fails.
Formatting format_program(std::string_view source);

// The text of format_program.
std::string format_source(std::string_view source);

// parse_line over one line's tokens with the program's command names; the warnings it gathers are
// dropped.
LineResult parse_line_quiet(std::span<const Token> tokens, const NameSet& command_names);

// Whether a line opens a block, closes the block it is in, or both (else, else-if).
struct LineClass {
    bool opens = false;
    bool closes = false;

    friend bool operator==(const LineClass&, const LineClass&) = default;
};

// The class of the statement tokens of one line (up to its first semicolon): by what the line parses
// into, or, when it does not parse, by its keywords.
LineClass classify_line(std::span<const Token> run, const NameSet& command_names);

// The class of a line that does not parse, read from its keywords.
LineClass classify_unparsed_line(std::span<const Token> run);

// Names the program defines as its own commands: the second token of a line led by the function
// keyword, or by "to" when the line has two tokens or a "(" or ":" third.
NameSet defined_command_names(std::span<const Token> tokens);

bool tokens_contain_keyword(std::span<const Token> tokens, Keyword id);

// 0 for a name of Japanese ("ja", "jp", "japanese", "日本語"), 1 for English ("en", "english", "英語"),
// 2 for anything else; white space around the name and ASCII letter case do not matter.
uint8_t parse_lang(std::string_view name);

// The language a caller acts in: only the lowest bit of parse_lang counts, so unknown names mean
// Japanese.
inline Lang lang_of_code(uint8_t code) { return (code & 1) ? Lang::En : Lang::Ja; }

}  // namespace vexlor
