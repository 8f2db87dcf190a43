// Lines: the program's tokens cut at separators, and what one line parses into. Also the small
// helpers every parsing stage shares for quoting source text back to the user.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lexer/token.h"
#include "messages/diagnostic.h"
#include "parser/parser.h"
#include "parser/tree.h"
#include "span.h"

namespace vexlor {

// ---- What a line is.

// Opens an if block; with an inline statement it is a whole one-line if and opens nothing.
struct IfOpener {
    Expr cond;
    std::optional<Stmt> inline_stmt;
};
// An elif line, or an else line followed by the if keyword.
struct ElseIfLine {
    Expr cond;
};
struct ElseLine {};
// Closes the innermost open block.
struct EndLine {};
struct RepeatOpener {
    Expr count;
};
struct ForRangeOpener {
    std::string variable;
    Span variable_span;
    Expr from;
    Expr to;
};
struct ForEachOpener {
    std::string variable;
    Span variable_span;
    Expr iterable;
};
struct WhileOpener {
    Expr cond;
};
struct ForeverOpener {};
struct CommandOpener {
    std::string name;
    std::vector<SpannedName> params;
};
// A complete statement.
struct StatementLine {
    Stmt stmt;
};

// The kinds of line; the index of each alternative is its kind number.
using LineContent = std::variant<IfOpener, ElseIfLine, ElseLine, EndLine, RepeatOpener, ForRangeOpener,
                                 ForEachOpener, WhileOpener, ForeverOpener, CommandOpener, StatementLine>;

struct ParsedLine {
    // How block messages name the line (the opener E0201 quotes); empty for plain statements.
    std::string word;
    LineContent content;
    Span span;
};

ParsedLine make_parsed_line(LineContent content, Span span, std::string_view word);

// A line with no tokens at all: nothing to report.
struct LineFailed {};

// A ParsedLine, LineFailed, or the one diagnostic that says why the line could not be read.
using LineResult = std::variant<ParsedLine, LineFailed, CheckDiagnostic>;

// Reads one line. The Parser's tokens are exactly the line; the warnings it gathers stay in it for
// the caller, who keeps them for a ParsedLine or LineFailed and drops them for an error.
LineResult parse_line(Parser& p);

// Reads a line that parse_line does not read itself (anything that is not led by a block or jump
// keyword); at least one token is left. Never gives LineFailed.
LineResult parse_statement(Parser& p);

// The head of a command definition after its opener word: the name, the parameters in parentheses
// and an optional colon.
ParseResult<ParsedLine> parse_command_head(Parser& p, Span opener_span, std::string_view opener_text);

// Whether a line failed as a word of the language written where a name belongs ("repeat = 3").
bool is_keyword_name_failure(const CheckDiagnostic& d);

// ---- Lines of tokens.

// One line of tokens: a run of the program's token list, never holding a separator.
using TokenLine = std::span<const Token>;

// Cuts the token list at every Semicolon and Newline token; separators belong to no line and
// empty lines are not emitted. The lines point into the list.
std::vector<TokenLine> split_lines(std::span<const Token> tokens);

// tokens_text (the source text of a run of tokens) is declared with the Parser in parser/parser.h.

// A diagnostic whose arguments exist in both languages: the Japanese ones, "@en", the English ones.
CheckDiagnostic bilingual_diagnostic(MessageId message, Span span, std::string_view ja0, std::string_view ja1,
                                     std::string_view en0, std::string_view en1);

// The advice to put plain words in quotes (E0218), with a ready-made say statement in each language.
CheckDiagnostic quoted_text_diagnostic(std::string_view text, Span span);

// A run of plain words: not empty, only Int, Name, Keyword and Particle tokens, at least one Name.
bool is_plain_word_run(std::span<const Token> tokens);

struct QuotedTextSuggestion {
    CheckDiagnostic diagnostic;
    // The tokens [first, last) of the line that the quotes would enclose.
    size_t first = 0;
    size_t last = 0;
    bool bracketed = false;  // the words stand in brackets written where the quotes were meant
};

// For a line of plain words around the say builtin ("hello world を表示", "say hello world"), or of
// such words in brackets ("（こんにちは）と表示"): the E0218 advice and the range of words it quotes;
// nothing for any other line.
std::optional<QuotedTextSuggestion> suggest_quoted_text(std::span<const Token> line);

}  // namespace vexlor
