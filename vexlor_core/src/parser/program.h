// A whole program through the front end's reading stages: tokens, lines, parsed lines, blocks.
// The check driver adds line recovery, the checks and the finishing of diagnostics on top of it.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "lexer/token.h"
#include "messages/diagnostic.h"
#include "parser/blocks.h"
#include "parser/line.h"
#include "parser/parser.h"
#include "parser/tree.h"

namespace vexlor {

struct ProgramParse {
    // The top-level statements, blocks nested.
    std::vector<Stmt> statements;
    // Lexical diagnostics, then each line's (its warnings, or the one error that stopped it) in line
    // order, then the structural ones of the block nesting.
    std::vector<CheckDiagnostic> diagnostics;
};

// The names of the commands the program defines, known before any line is read so that a command
// defined further down is recognised: the word after "やること"/"function"/"def" on any line, and after
// "to" where a name follows and then nothing, a colon or "(".
NameSet command_names(std::span<const TokenLine> lines);
// The same for one line: adds the name of the command it defines, if it defines one.
void add_command_name(TokenLine line, NameSet& names);

// Parses each line with a fresh Parser. A line that parses joins `parsed` and its warnings join
// `diagnostics`; a line that fails contributes only its error, and its warnings are dropped.
void parse_lines(std::span<const TokenLine> lines, const NameSet& names, std::vector<ParsedLine>& parsed,
                 std::vector<CheckDiagnostic>& diagnostics);

// tokenize, split_lines, parse_lines, parse_block.
ProgramParse parse_program(std::string_view source);

}  // namespace vexlor
