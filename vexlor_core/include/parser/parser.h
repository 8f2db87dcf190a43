// The state of parsing one line (or one expression embedded in a text literal) with its token
// cursor, and the expression-level entry points that every parsing stage shares: the precedence
// chain from parse_expr down to the primaries, the English command reader, and the diagnostics for a
// line that does not end where it should.
//
// Every parsing operation gives an Expr or one CheckDiagnostic: the first problem of a line ends its
// parse. Warnings do not stop anything; they are gathered in the Parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/token.h"
#include "messages/diagnostic.h"
#include "parser/tree.h"
#include "result.h"
#include "span.h"
#include "stack.h"

namespace vexlor {

enum class Keyword : uint8_t;   // lexer/words.h
enum class Particle : uint8_t;  // lexer/words.h
enum class Builtin : uint8_t;   // builtins.h

template <typename T>
using ParseResult = Result<T, CheckDiagnostic>;

// The names of the commands the program defines (the same set the lexer's pre-scan collects).
using NameSet = std::set<std::string, std::less<>>;

// How deep values may nest inside one another in one line (brackets, "not not …", "- - …", the object
// of "of", powers, commands inside commands): far more than anyone writes by hand. Beyond it the line
// gets E0324, and earlier where the thread's stack runs short (parse_too_deep).
inline constexpr uint32_t MAX_PARSE_NESTING = 512;

// One level runs through the whole precedence chain: about 10 KB of stack in an optimised build and
// three times that with the sanitizers. A level is entered only with this much room left, which also
// covers what the line still needs after it.
#if VEXLOR_LARGE_FRAMES
inline constexpr size_t kParseLevelStack = 192 * 1024;
#else
inline constexpr size_t kParseLevelStack = 64 * 1024;
#endif

struct Parser {
    // Warnings gathered while parsing; whoever made the Parser takes them over.
    std::vector<CheckDiagnostic> diagnostics;
    std::span<const Token> tokens;  // borrowed
    const NameSet* user_names = nullptr;  // borrowed; never null in a Parser made by make_parser
    // Set while a program is read in one pass, its later lines not yet seen: every name asked about
    // with is_command_name and not found in user_names is noted here (see check_source).
    NameSet* missed_commands = nullptr;
    size_t pos = 0;
    // Tokens at or after end count as absent. Parenthesised expressions narrow it for a while.
    size_t end = 0;
    // 1 while a condition is read: "=" then means equality.
    uint8_t in_condition = 0;
    // Owned by the phrase reader: while set, a comma does not join values into one piece.
    uint8_t no_comma_lists = 0;
    // Nesting of the value being read, kept below MAX_PARSE_NESTING. Carried into the Parser of an
    // embedded expression so that text literals inside brackets count too.
    uint32_t depth = 0;
};

// pos 0, end at the token count, both flags 0, no diagnostics.
Parser make_parser(std::span<const Token> tokens, const NameSet& user_names);
// Tokens handed to make_parser on this thread, each time counted: tests read it to see that the check
// reads a line again a bounded number of times, however long the line is.
uint64_t tokens_parsed();

// Whether the program defines a command of this name: the one question the parser asks of
// user_names, so that a one-pass reading can note the names it did not find.
bool is_command_name(const Parser& p, std::string_view name);

// ---- Cursor. None of these fails; a token is absent at or past end or past the token count.

const Token* peek(const Parser& p);
// The current token, moving past it; nullptr (and no move) when absent.
const Token* advance(Parser& p);
// The token k places after the current one.
const Token* peek_at(const Parser& p, size_t k);
bool check_keyword(const Parser& p, Keyword id);
bool eat_keyword(Parser& p, Keyword id);
bool check_particle(const Parser& p, Particle id);
bool eat_colon(Parser& p);
// The span of the token at min(pos, end) - 1 (index 0 when that would be negative); all zero when
// that index is past the tokens.
Span last_span(const Parser& p);
// The current token's span; when absent, one column just after the last token.
Span current_span(const Parser& p);
// From the token at start to the last one consumed.
Span span_from(const Parser& p, size_t start);
// A and B combined: A's line; the smaller start and larger end when both are on that line, else A.
Span merge_spans(Span a, Span b);
// The source text of the tokens that lie under a span on its line.
std::string text_of_span(std::span<const Token> tokens, Span span);

struct MatchingClose {
    bool found = false;
    size_t index = 0;  // of the close bracket; end when not found
};
// Scans from start up to end; the opening bracket has already been read.
MatchingClose find_matching_close(const Parser& p, size_t start, TokenTag open, TokenTag close);

// The source text of tokens [a, b): one space between two tokens that stand on different lines or are
// not adjacent, none otherwise (the line reader defines it).
std::string tokens_text(std::span<const Token> tokens, size_t a, size_t b);

// ---- Expressions.

// The lowest level (or).
ParseResult<Expr> parse_expr(Parser& p);
// The condition of an if, elif or while line; keyword_text is how the keyword before it was written.
ParseResult<Expr> parse_condition(Parser& p, std::string_view keyword_text);
// The current token is "(": the arguments up to its ")".
ParseResult<std::vector<Expr>> parse_call_args(Parser& p);
// A value that may be written as a Japanese phrase (with its verb).
ParseResult<Expr> parse_value_phrase(Parser& p);
// A leading sign, powers and postfix forms: tighter than *, +, comparisons and logic.
ParseResult<Expr> parse_unary(Parser& p);
// Index, property, の and 番目 forms after the expression e.
ParseResult<Expr> parse_postfix(Parser& p, Expr e);
// One self-contained value: a literal, name, call, bracket, or a builtin word with its arguments.
ParseResult<Expr> parse_primary(Parser& p);

// Nothing when the line ends here, else the diagnostic that says why it does not.
std::optional<CheckDiagnostic> expect_end(Parser& p);
// The hint key for an unexpected token of this kind ("@h:op", "@h:close", …).
std::string hint_key_for(TokenTag kind, uint8_t payload);
// E0207 for the operator token op when nothing follows it.
std::optional<CheckDiagnostic> need_operand(const Parser& p, const Token& op);
// Both operands owned; the span is the two operands' spans merged.
Expr make_binary(InfixOp op, Expr left, Expr right);
// An IntExpr's value in decimal; for any other expression the given source text.
std::string expr_text(const Expr& e, std::string_view source_text);
// W0002 with the arguments [foreign, ja, "@en", foreign, en].
CheckDiagnostic foreign_spelling_warning(Span span, std::string_view foreign, std::string_view ja,
                                         std::string_view en);
// Whether a value read now would nest deeper than the parser goes: past MAX_PARSE_NESTING, or with
// less than kParseLevelStack of the thread's stack left.
bool parse_too_deep(const Parser& p);
// The diagnostic of a value or block nested deeper than the parser goes (E0324 at the span, with a
// hint about nesting rather than the catalogue's about numbers).
CheckDiagnostic nesting_too_deep(Span span);
// Nothing when e is shallow enough to hand on, else nesting_too_deep at e's span. Anything that
// builds expressions in a loop (chains of phrases, operators) checks its result with it.
std::optional<CheckDiagnostic> check_height(const Expr& e);

// ---- Builtin calls.

// The current token is "(" after a builtin's name written at index start: the arguments in
// parentheses, matched to the builtin's parameters by position.
ParseResult<Expr> builtin_call_from_parens(Parser& p, Builtin b, size_t start);
// A builtin written name first (every English command, and the verb-first Japanese form). The
// current token is the builtin word; the position is left on the first token not used.
ParseResult<Expr> parse_en_command(Parser& p, Builtin b);
// Arguments already read, in parameter order (the call form "max(1, 5, 3)").
ParseResult<Expr> builtin_call_from_args(Builtin b, std::vector<Expr> args, Span span);

}  // namespace vexlor
