/*
 * Turns source text into statements in four steps: tokenize, split the tokens into lines, parse
 * each line with its own Parser, then nest the parsed lines into blocks. Command names are
 * gathered from every line before any line is parsed, so each Parser already knows commands
 * defined further down. Diagnostics are appended stage by stage: lexical first, then per line,
 * then block structure.
 */
#include "parser/program.h"

#include <utility>
#include <variant>

#include "lexer/lexer.h"
#include "lexer/words.h"

namespace vexlor {

// Only a line of at least two tokens led by a keyword can define a name; after KwFunction the
// second token is always taken.
void add_command_name(TokenLine line, NameSet& names) {
    if (line.size() < 2 || !line[0].kind.is(TokenTag::Keyword)) return;
    auto keyword = static_cast<Keyword>(line[0].kind.id);
    if (keyword == Keyword::KwFunction) {
        names.emplace(line[1].text);
    } else if (keyword == Keyword::KwTo) {
        // "to NAME" counts only when the line ends there or goes on with ":" or "(": "to greet:"
        // adds greet, "to greet x" adds nothing.
        if (line.size() == 2 || line[2].kind.is(TokenTag::Colon) || line[2].kind.is(TokenTag::LParen))
            names.emplace(line[1].text);
    }
}

NameSet command_names(std::span<const TokenLine> lines) {
    NameSet names;
    for (const TokenLine& line : lines) add_command_name(line, names);
    return names;
}

void parse_lines(std::span<const TokenLine> lines, const NameSet& names, std::vector<ParsedLine>& parsed,
                 std::vector<CheckDiagnostic>& diagnostics) {
    // Each line gets a fresh Parser, so no position or warning carries from one line to the next.
    for (const TokenLine& tokens : lines) {
        Parser p = make_parser(tokens, names);
        LineResult r = parse_line(p);
        if (auto* error = std::get_if<CheckDiagnostic>(&r)) {
            // A failed line gives only its error; the warnings in p.diagnostics are skipped by the
            // continue.
            diagnostics.push_back(std::move(*error));
            continue;
        }
        for (CheckDiagnostic& d : p.diagnostics) diagnostics.push_back(std::move(d));
        if (auto* line = std::get_if<ParsedLine>(&r)) parsed.push_back(std::move(*line));
    }
}

ProgramParse parse_program(std::string_view source) {
    LexResult lex = tokenize(source);
    ProgramParse out;
    out.diagnostics = std::move(lex.diagnostics);
    std::vector<TokenLine> lines = split_lines(lex.tokens);
    NameSet names = command_names(lines);
    BlockParser blocks;
    blocks.lines.reserve(lines.size());
    parse_lines(lines, names, blocks.lines, out.diagnostics);
    // parse_block reads the parsed lines gathered above and collects its own structural
    // diagnostics, which are appended last.
    out.statements = parse_block(blocks);
    for (CheckDiagnostic& d : blocks.diagnostics) out.diagnostics.push_back(std::move(d));
    return out;
}

}  // namespace vexlor
