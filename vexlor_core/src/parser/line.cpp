/*
 * Turns one line of tokens into a ParsedLine, or into a diagnostic, and builds the hints some of
 * those diagnostics carry. split_lines cuts a token stream into lines at semicolons and newlines.
 * parse_line then sends a line that starts with a keyword to a reader for that construct (if,
 * elif, else, for, repeat, while, command heads, return, break, continue); any other line goes to
 * parse_statement. Each reader advances the shared Parser, takes optional filler words such as do,
 * a colon or repeat, and checks with expect_end that nothing is left over. Failures come back
 * through line_error or ParseResult as a CheckDiagnostic.
 */
#include "parser/line.h"

#include <algorithm>

#include "builtins.h"
#include "lexer/lexer.h"
#include "lexer/words.h"
#include "messages/catalogue.h"
#include "fill.h"
#include "parser/parser.h"
#include "parser/phrase.h"

namespace vexlor {

// Separators are dropped, and empty runs between them are skipped, so "a;;b" gives two lines and
// empty input gives none. The reserve of separators plus one is an upper bound on the line count.
// Each line is a subspan of the caller's tokens, so the result must not outlive them.
std::vector<TokenLine> split_lines(std::span<const Token> tokens) {
    std::vector<TokenLine> lines;
    lines.reserve(static_cast<size_t>(std::count_if(tokens.begin(), tokens.end(), [](const Token& t) {
                      return t.kind.tag == TokenTag::Semicolon || t.kind.tag == TokenTag::Newline;
                  })) + 1);
    size_t start = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        TokenTag tag = tokens[i].kind.tag;
        if (tag != TokenTag::Semicolon && tag != TokenTag::Newline) continue;
        // i > start leaves out the empty segment between two adjacent separators or before a
        // leading one.
        if (i > start) lines.push_back(tokens.subspan(start, i - start));
        start = i + 1;
    }
    // Tokens after the last separator still form a line when the input does not end with a
    // separator.
    if (start < tokens.size()) lines.push_back(tokens.subspan(start));
    return lines;
}

// Rebuilds the text of tokens [a, b). Both bounds are clamped to the token count, and a >= b gives
// an empty string.
std::string tokens_text(std::span<const Token> tokens, size_t a, size_t b) {
    a = std::min(a, tokens.size());
    b = std::min(b, tokens.size());
    std::string out;
    const Token* prev = nullptr;
    for (size_t i = a; i < b; ++i) {
        const Token& t = tokens[i];
        // One space goes between tokens on different lines or with at least one column between
        // them. Touching tokens are joined, so "x" at columns 0–1 and "(" at 1–2 give "x(".
        if (prev != nullptr && (prev->span.line != t.span.line || prev->span.col_end < t.span.col_start)) out += ' ';
        out += t.text;
        prev = &t;
    }
    return out;
}

// The two Japanese arguments, the "@en" marker and the two English arguments are passed to
// diagnostic_new in that order.
CheckDiagnostic bilingual_diagnostic(MessageId message, Span span, std::string_view ja0, std::string_view ja1,
                                     std::string_view en0, std::string_view en1) {
    return diagnostic_new(message, span, {ja0, ja1, "@en", en0, en1});
}

// Both languages get the bare text plus a say line with the text quoted, for example 「hi」と表示 and
// say "hi".
CheckDiagnostic quoted_text_diagnostic(std::string_view text, Span span) {
    std::string ja = "「" + std::string(text) + "」と表示";
    std::string en = "say \"" + std::string(text) + "\"";
    return bilingual_diagnostic(msg::E0218, span, text, ja, text, en);
}

// True only when every token is a name, integer, keyword or particle and at least one is a name.
// An empty span, or any string, operator or bracket, gives false.
bool is_plain_word_run(std::span<const Token> tokens) {
    bool has_name = false;
    for (const Token& t : tokens) {
        switch (t.kind.tag) {
            case TokenTag::Name: has_name = true; break;
            case TokenTag::Int:
            case TokenTag::Keyword:
            case TokenTag::Particle: break;
            default: return false;
        }
    }
    return has_name;
}

namespace {

using parsing::is_keyword;
using parsing::line_error;

bool is_say(const Token& t) { return t.kind.is_builtin(static_cast<uint8_t>(Builtin::Say)); }

// The plain words of tokens [from, to), or of the brackets that enclose them there, which were
// written where quotes were meant (（こんにちは）と表示).
struct QuotedWords {
    size_t first = 0;
    size_t last = 0;
    bool bracketed = false;
};

// Requires from <= to <= line.size(). Brackets are stripped only when the range holds at least
// three tokens and starts with "(" and ends with ")", so "()" is never a bracketed run. The
// returned range [first, last) is the words inside the brackets.
std::optional<QuotedWords> words_in(std::span<const Token> line, size_t from, size_t to) {
    const bool bracketed = to - from >= 3 && line[from].kind.is(TokenTag::LParen) && line[to - 1].kind.is(TokenTag::RParen);
    if (bracketed) ++from, --to;
    if (to <= from || !is_plain_word_run(line.subspan(from, to - from))) return std::nullopt;
    return QuotedWords{from, to, bracketed};
}

// Removes every ASCII space, such as those tokens_text put between tokens at a column gap.
std::string without_spaces(std::string text) {
    std::erase(text, ' ');
    return text;
}

}  // namespace

// Recognises two shapes: words, then を or と, then say at the end; or say first, then words. Each
// shape also accepts the words in brackets. The words-first shape is tried first, and lines of two
// tokens or fewer never match. Example: （こんにちは） と 表示 has n = 5, so words_in(0, 3) strips the
// brackets to [1, 2) and the replaced range is [0, 3).
std::optional<QuotedTextSuggestion> suggest_quoted_text(std::span<const Token> line) {
    size_t n = line.size();
    if (n <= 2) return std::nullopt;
    const Token& last = line[n - 1];
    const Token& before = line[n - 2];
    bool ja_particle = before.kind.is_particle(static_cast<uint8_t>(Particle::Wo)) ||
                       before.kind.is_particle(static_cast<uint8_t>(Particle::To));
    if (is_say(last) && ja_particle) {
        if (std::optional<QuotedWords> words = words_in(line, 0, n - 2)) {
            // Spaces are dropped only in this shape. The say-first shape keeps them, which suits
            // words in English order.
            std::string text = without_spaces(tokens_text(line, words->first, words->last));
            // line[n - 3] is the last token before the particle, so the span includes a closing
            // bracket.
            Span span = merge_spans(line[0].span, line[n - 3].span);
            return QuotedTextSuggestion{quoted_text_diagnostic(text, span), 0, n - 2, words->bracketed};
        }
    }
    if (is_say(line[0])) {
        if (std::optional<QuotedWords> words = words_in(line, 1, n)) {
            std::string text = tokens_text(line, words->first, words->last);
            Span span = merge_spans(line[1].span, last.span);
            return QuotedTextSuggestion{quoted_text_diagnostic(text, span), 1, n, words->bracketed};
        }
    }
    return std::nullopt;
}

ParsedLine make_parsed_line(LineContent content, Span span, std::string_view word) {
    return ParsedLine{std::string(word), std::move(content), span};
}

namespace {

// After a condition: the then word, a colon, or both ("なら:" carries the colon of "if x:" over into
// the Japanese form, and is read the same way).
void eat_then(Parser& p) {
    // Both parts are optional and taken in this order, so "then:", "then", ":" or nothing all
    // parse the same.
    eat_keyword(p, Keyword::KwThen);
    eat_colon(p);
}

// Reads the condition of an if, elif or else-if line together with its then word.
ParseResult<Expr> condition_with_then(Parser& p, std::string_view word) {
    // A failed condition is passed straight through, and then is not looked for.
    auto cond = parse_condition(p, word);
    if (!cond) return cond;
    eat_then(p);
    return cond;
}

// Words left between an if's condition and a then word further on ("もし x が 3 か 4 なら"): the
// first of them is the mistake, not the then word. "か" after a comparison meant "or".
std::optional<CheckDiagnostic> stray_in_condition(Parser& p, size_t cond_start, const Expr& cond) {
    // Nothing is reported when the condition reached the line end, a then word or a colon. It is
    // also not reported when no then word follows later; those tokens are left for the one-line
    // statement.
    const Token* next = peek(p);
    if (next == nullptr || is_keyword(*next, Keyword::KwThen) || next->kind.is(TokenTag::Colon)) return std::nullopt;
    // Searches [pos + 1, end) for a then word. The end is clamped to the token count.
    size_t then = p.pos + 1;
    const size_t last = std::min(p.end, p.tokens.size());
    while (then < last && !is_keyword(p.tokens[then], Keyword::KwThen)) ++then;
    if (then == last) return std::nullopt;
    const size_t at = p.pos;
    const auto* compare = std::get_if<BinaryExpr>(&cond.kind);
    // Treats the operators from Eq to Ge in InfixOp as comparisons, so this relies on that enum
    // order.
    const bool compares = compare != nullptr && compare->op >= InfixOp::Eq && compare->op <= InfixOp::Ge;
    // For もし x が 3 か 4 なら, the suggested line is the text before か, then " または ", then the
    // condition's left side "x が", then the rest: もし x が 3 または x が 4 なら.
    if (next->kind.is(TokenTag::Name) && next->text == "か" && compares && then > at + 1) {
        // The trial parse runs on a copy limited to the tokens before then, so p is not moved. It
        // counts only when the parse uses all of those tokens.
        Parser value = p;
        value.pos = at + 1;
        value.end = then;
        auto other = parse_expr(value);
        if (other && value.pos == then) {
            size_t right = cond_start;
            while (right < at && p.tokens[right].span.col_start < compare->right->span.col_start) ++right;
            std::string line = tokens_text(p.tokens, 0, at) + " または " + tokens_text(p.tokens, cond_start, right) + " " +
                               tokens_text(p.tokens, at + 1, last);
            return diagnostic_new(msg::E0210, next->span, {next->text, "@h:either:" + line});
        }
    }
    // Otherwise expect_end reports the first leftover token.
    return expect_end(p);
}

// From the token at start to the line's last token.
Span span_from_to_end(const Parser& p, size_t start) {
    const size_t last = std::min(p.end, p.tokens.size());
    // When start is at or past the end, the current position's span is used.
    if (start >= last) return current_span(p);
    return merge_spans(p.tokens[start].span, p.tokens[last - 1].span);
}

// The statement written after the then word of a one-line if, if there is one.
ParseResult<std::optional<Stmt>> inline_part(Parser& p) {
    const Token* t = peek(p);
    // Nothing after then means no inline statement, and the if opens a block.
    if (t == nullptr) return std::optional<Stmt>{};
    Span keyword_span = t->span;
    // return, break and continue are read here and must end the line. The value of return is
    // optional.
    if (is_keyword(*t, Keyword::KwReturn)) {
        advance(p);
        ReturnStmt ret;
        if (peek(p) != nullptr) {
            auto value = parse_value_phrase(p);
            if (!value) return err(std::move(value).error());
            ret.value = std::move(value).value();
        }
        if (auto d = expect_end(p)) return err(std::move(*d));
        return std::optional<Stmt>{Stmt{std::move(ret), keyword_span}};
    }
    if (is_keyword(*t, Keyword::KwBreak) || is_keyword(*t, Keyword::KwContinue)) {
        bool is_break = is_keyword(*t, Keyword::KwBreak);
        advance(p);
        if (auto d = expect_end(p)) return err(std::move(*d));
        return std::optional<Stmt>{is_break ? Stmt{BreakStmt{}, keyword_span} : Stmt{ContinueStmt{}, keyword_span}};
    }
    size_t start = p.pos;
    // A loop cannot follow a one-line if ("if x > 0 then repeat 3 times"): the loop word says so.
    if (is_keyword(*t, Keyword::KwRepeat) || is_keyword(*t, Keyword::KwFor) || is_keyword(*t, Keyword::KwWhile) ||
        is_keyword(*t, Keyword::KwForever))
        return err(diagnostic_new(msg::E0206, span_from_to_end(p, start), {"@h:inline"}));
    // Any other statement must come back as a StatementLine. An opener or other kind of line gives
    // E0206 over the tokens read.
    LineResult r = parse_statement(p);
    if (auto* d = std::get_if<CheckDiagnostic>(&r)) return err(std::move(*d));
    if (auto* line = std::get_if<ParsedLine>(&r)) {
        if (auto* st = std::get_if<StatementLine>(&line->content)) return std::optional<Stmt>{std::move(st->stmt)};
    }
    return err(diagnostic_new(msg::E0206, span_from(p, start), {"@h:inline"}));
}

CheckDiagnostic loop_error(Span span) { return diagnostic_new(msg::E0212, span); }

// The last value of a "range" call counts as excluded; this language's ranges include their end.
Expr inclusive_end(Expr to) {
    // range's end is exclusive, so a literal end is lowered by one: range(5) becomes an end of 4.
    // Subtracting in uint64_t avoids signed overflow at INT64_MIN. Other ends become "end - 1"
    // with the end's span.
    Span span = to.span;
    if (const auto* i = std::get_if<IntExpr>(&to.kind)) {
        int64_t v = static_cast<int64_t>(static_cast<uint64_t>(i->value) - 1u);
        return Expr(IntExpr{v}, span);
    }
    return Expr(BinaryExpr{InfixOp::Sub, Box<Expr>(std::move(to)), Box<Expr>(Expr(IntExpr{1}, span))}, span);
}

// "for i in range(…)": a counted loop, with the spelling this language uses as a warning.
LineResult range_loop(Parser& p, const Token& var, const ParsedLine& shape) {
    // p.pos is at "range". One argument gives a start of 0 spanning the call. Two arguments give
    // start and end. Any other count is E0212.
    size_t r = p.pos;
    advance(p);
    auto args = parse_call_args(p);
    if (!args) return line_error(std::move(args).error());
    Span call_span = span_from(p, r);
    std::vector<Expr>& list = args.value();
    std::optional<Expr> from;
    std::optional<Expr> to;
    if (list.size() == 1) {
        from = Expr(IntExpr{0}, call_span);
        to = std::move(list[0]);
    } else if (list.size() == 2) {
        from = std::move(list[0]);
        to = std::move(list[1]);
    } else {
        return line_error(loop_error(call_span));
    }
    // Read before inclusive_end takes ownership of the end expression.
    std::string old_to_text = text_of_span(p.tokens, to->span);
    Expr end = inclusive_end(std::move(*to));
    std::string from_text = expr_text(*from, text_of_span(p.tokens, from->span));
    // expr_text is given the end's source text with " - 1" appended as its second argument.
    std::string to_text = expr_text(end, old_to_text + " - 1");
    // The warning quotes "range(…)" exactly as it was written, since p.pos is now past the closing
    // bracket.
    std::string foreign = tokens_text(p.tokens, r, p.pos);
    push_diagnostic(p.diagnostics,
                    foreign_spelling_warning(call_span, foreign,
                                             fill_pattern("{} を {} から {} まで くりかえす", {var.text, from_text, to_text}),
                                             fill_pattern("for {} from {} to {}", {var.text, from_text, to_text})));
    eat_keyword(p, Keyword::KwDo);
    eat_colon(p);
    if (auto d = expect_end(p)) return line_error(std::move(*d));
    return make_parsed_line(ForRangeOpener{std::string(var.text), var.span, std::move(*from), std::move(end)}, shape.span,
                            shape.word);
}

// Accepts "for [each] x in/of expr", "for x in range(…)", "for x = a to b" and "for x from a to
// b". A "(" right after for is read as a C-style loop and gives E0212 with a cfor hint. The loop
// variable must be a name or builtin.
LineResult for_line(Parser& p, const ParsedLine& shape) {
    advance(p);
    eat_keyword(p, Keyword::KwEach);
    const Token* t = peek(p);
    if (t != nullptr && t->kind.is(TokenTag::LParen))
        return line_error(diagnostic_with_hint_str(loop_error(current_span(p)), "@h:cfor"));
    const Token* var = advance(p);
    if (var == nullptr) return line_error(loop_error(last_span(p)));
    if (!var->kind.is(TokenTag::Name) && !var->kind.is(TokenTag::Builtin)) return line_error(loop_error(var->span));
    // Every shape except range ends with an optional do, an optional colon, and then the end of
    // the line.
    auto finish = [&](LineContent content) -> LineResult {
        eat_keyword(p, Keyword::KwDo);
        eat_colon(p);
        if (auto d = expect_end(p)) return line_error(std::move(*d));
        return make_parsed_line(std::move(content), shape.span, shape.word);
    };
    if (eat_keyword(p, Keyword::KwIn) || eat_keyword(p, Keyword::KwOf)) {
        const Token* cur = peek(p);
        const Token* next = peek_at(p, 1);
        // range is special only when "(" follows right after it and the program has no command of
        // that name. Otherwise it is parsed as an ordinary expression to iterate over.
        if (cur != nullptr && cur->kind.is(TokenTag::Name) && cur->text == "range" && next != nullptr &&
            next->kind.is(TokenTag::LParen) && !is_command_name(p, cur->text))
            return range_loop(p, *var, shape);
        auto iterable = parse_expr(p);
        if (!iterable) return line_error(std::move(iterable).error());
        return finish(ForEachOpener{std::string(var->text), var->span, std::move(iterable).value()});
    }
    const Token* cur = peek(p);
    bool counted = false;
    // "=" and "from" both mark a counted loop. Without either, the loop is E0212 at the current
    // token.
    if (cur != nullptr && cur->kind.is_op(TokenOp::Assign)) {
        advance(p);
        counted = true;
    } else {
        counted = eat_keyword(p, Keyword::KwFrom);
    }
    if (!counted) return line_error(loop_error(current_span(p)));
    auto from = parse_expr(p);
    if (!from) return line_error(std::move(from).error());
    if (!eat_keyword(p, Keyword::KwTo)) return line_error(loop_error(current_span(p)));
    auto to = parse_expr(p);
    if (!to) return line_error(std::move(to).error());
    return finish(ForRangeOpener{std::string(var->text), var->span, std::move(from).value(), std::move(to).value()});
}

// A bare repeat or "repeat forever" loops forever. "repeat while" takes a condition and an
// optional do. Anything else is a count, optionally followed by times and repeat.
LineResult repeat_line(Parser& p, const ParsedLine& shape) {
    advance(p);
    auto done = [&](LineContent content) -> LineResult {
        if (auto d = expect_end(p)) return line_error(std::move(*d));
        return make_parsed_line(std::move(content), shape.span, shape.word);
    };
    if (peek(p) == nullptr || eat_keyword(p, Keyword::KwForever)) return done(ForeverOpener{});
    if (eat_keyword(p, Keyword::KwWhile)) {
        // in_condition is set only while the condition is parsed and is cleared before the result
        // is checked, so the flag stays off even after a failed parse.
        p.in_condition = 1;
        auto cond = parse_expr(p);
        p.in_condition = 0;
        if (!cond) return line_error(std::move(cond).error());
        eat_keyword(p, Keyword::KwDo);
        return done(WhileOpener{std::move(cond).value()});
    }
    auto count = parse_expr(p);
    if (!count) return line_error(std::move(count).error());
    eat_keyword(p, Keyword::KwTimes);
    eat_keyword(p, Keyword::KwRepeat);
    return done(RepeatOpener{std::move(count).value()});
}

LineResult while_line(Parser& p, const ParsedLine& shape) {
    advance(p);
    // A while with nothing after it is E0214, naming the word as written.
    if (peek(p) == nullptr) return line_error(diagnostic_new(msg::E0214, shape.span, {shape.word}));
    p.in_condition = 1;
    auto cond = parse_expr(p);
    p.in_condition = 0;
    if (!cond) return line_error(std::move(cond).error());
    eat_keyword(p, Keyword::KwDo);
    eat_colon(p);
    // Optional do, colon and repeat are taken in this order after the condition.
    eat_keyword(p, Keyword::KwRepeat);
    if (auto d = expect_end(p)) return line_error(std::move(*d));
    return make_parsed_line(WhileOpener{std::move(cond).value()}, shape.span, shape.word);
}

// "to greet" opens a command only where a name follows and then nothing, a colon or "(": "to" is
// also an English preposition.
bool to_opens_command(const Parser& p) {
    // "to greet" or "to greet:" opens a command. "to greet the world" does not, and its line is
    // parsed as a statement.
    const Token* name = peek_at(p, 1);
    if (name == nullptr || (!name->kind.is(TokenTag::Name) && !name->kind.is(TokenTag::Builtin))) return false;
    const Token* after = peek_at(p, 2);
    return after == nullptr || after->kind.is(TokenTag::Colon) || after->kind.is(TokenTag::LParen);
}

LineResult command_line(Parser& p, const ParsedLine& shape) {
    // Skips the to or function keyword before reading the command head.
    advance(p);
    auto head = parse_command_head(p, shape.span, shape.word);
    if (!head) return line_error(std::move(head).error());
    return std::move(head).value();
}

// A name that may stand where a word of the language was used as one: the first of a few spellings
// that the lexer reads as one name.
std::string name_instead_of(std::string_view word) {
    // ASCII words try my_word and then word2. Other words try word2, then 私のword, then my_word.
    const bool ascii = std::all_of(word.begin(), word.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::vector<std::string> choices;
    if (ascii) {
        choices = {"my_" + std::string(word), std::string(word) + "2"};
    } else {
        choices = {std::string(word) + "2", "私の" + std::string(word), "my_" + std::string(word)};
    }
    // Japanese words are cut by what stands around them and by the names the program has made: the
    // name must stay whole where it is made and where it is used after that.
    for (const std::string& choice : choices) {
        // Each candidate is lexed in a two-line program that makes the name and then uses it. It
        // is accepted only if the lexer reports nothing and gives it back as a single name both
        // times.
        LexResult lexed = tokenize(choice + " = 1\n" + choice + " を表示\n");
        const std::vector<Token>& tokens = lexed.tokens;
        auto name_at = [&](size_t i) {
            return i < tokens.size() && tokens[i].kind.is(TokenTag::Name) && tokens[i].text == choice;
        };
        // The made name, "=", 1 and the line's end come first; the use follows.
        if (lexed.diagnostics.empty() && name_at(0) && name_at(4)) return choice;
    }
    // When no candidate passes, the last one is returned untested.
    return choices.back();
}

// True for "=" and the four compound assignments. A null token, or one that is not an operator, is
// false.
bool assigns(const Token* t) {
    if (t == nullptr || !t->kind.is(TokenTag::Op)) return false;
    switch (t->kind.op()) {
        case TokenOp::Assign:
        case TokenOp::PlusAssign:
        case TokenOp::MinusAssign:
        case TokenOp::StarAssign:
        case TokenOp::SlashAssign: return true;
        default: return false;
    }
}

// The hint key for a word of the language written where a name belongs ("repeat = 3"): the word and
// a name that may stand instead.
std::string keyword_name_hint(std::string_view word) {
    // Gives "@h:keyword_name:<word>:<name>". is_keyword_name_failure recognises that prefix.
    return "@h:keyword_name:" + std::string(word) + ":" + name_instead_of(word);
}

}  // namespace

// Matches E0210 diagnostics with exactly two arguments whose second is a keyword-name hint. The
// E0210 from the か check carries "@h:either:" instead and is not matched.
bool is_keyword_name_failure(const CheckDiagnostic& d) {
    return d.message == msg::E0210 && d.args.size() == 2 && d.args[1].starts_with("@h:keyword_name:");
}

// An empty line gives LineFailed. A line whose first token is not a keyword goes to
// parse_statement unchanged.
LineResult parse_line(Parser& p) {
    const Token* first = peek(p);
    if (first == nullptr) return LineFailed{};
    if (!first->kind.is(TokenTag::Keyword)) return parse_statement(p);
    // "repeat = 3": a word of the language cannot be a name.
    if (assigns(peek_at(p, 1)))
        return line_error(diagnostic_new(msg::E0210, first->span, {first->text, keyword_name_hint(first->text)}));
    // The word and span every keyword-led line records; the content is filled in below.
    ParsedLine shape{std::string(first->text), EndLine{}, first->span};
    // Wraps content with the keyword's word and span, without checking the line end.
    auto line = [&](LineContent content) -> LineResult {
        return make_parsed_line(std::move(content), shape.span, shape.word);
    };
    // Checks that nothing follows and wraps the statement with the keyword's span.
    auto statement = [&](StmtKind kind) -> LineResult {
        if (auto d = expect_end(p)) return line_error(std::move(*d));
        return line(StatementLine{Stmt{std::move(kind), shape.span}});
    };
    switch (static_cast<Keyword>(first->kind.id)) {
        case Keyword::KwIf: {
            advance(p);
            const size_t cond_start = p.pos;
            auto cond = parse_condition(p, shape.word);
            if (!cond) return line_error(std::move(cond).error());
            // The stray-word check runs before the then word is taken, because it looks for a
            // later then word itself.
            if (auto d = stray_in_condition(p, cond_start, cond.value())) return line_error(std::move(*d));
            eat_then(p);
            auto inline_stmt = inline_part(p);
            if (!inline_stmt) return line_error(std::move(inline_stmt).error());
            return line(IfOpener{std::move(cond).value(), std::move(inline_stmt).value()});
        }
        case Keyword::KwElif: {
            advance(p);
            auto cond = condition_with_then(p, shape.word);
            if (!cond) return line_error(std::move(cond).error());
            if (auto d = expect_end(p)) return line_error(std::move(*d));
            return line(ElseIfLine{std::move(cond).value()});
        }
        case Keyword::KwElse: {
            advance(p);
            // "else if" reads the same as elif.
            if (eat_keyword(p, Keyword::KwIf)) {
                auto cond = condition_with_then(p, shape.word);
                if (!cond) return line_error(std::move(cond).error());
                if (auto d = expect_end(p)) return line_error(std::move(*d));
                return line(ElseIfLine{std::move(cond).value()});
            }
            // A plain else takes an optional colon and nothing else.
            eat_colon(p);
            if (auto d = expect_end(p)) return line_error(std::move(*d));
            return line(ElseLine{});
        }
        case Keyword::KwEnd: return line(EndLine{});
        case Keyword::KwRepeat: return repeat_line(p, shape);
        case Keyword::KwFor: return for_line(p, shape);
        case Keyword::KwTo:
            if (to_opens_command(p)) return command_line(p, shape);
            // When to is not a command head, the line is handed to parse_statement with the
            // keyword still unread.
            return parse_statement(p);
        case Keyword::KwWhile: return while_line(p, shape);
        case Keyword::KwForever: {
            advance(p);
            // "forever" may be followed by repeat.
            eat_keyword(p, Keyword::KwRepeat);
            if (auto d = expect_end(p)) return line_error(std::move(*d));
            return line(ForeverOpener{});
        }
        // A function line is always read as a command head.
        case Keyword::KwFunction: return command_line(p, shape);
        case Keyword::KwReturn: {
            advance(p);
            ReturnStmt ret;
            if (peek(p) != nullptr) {
                auto value = parse_value_phrase(p);
                if (!value) return line_error(std::move(value).error());
                ret.value = std::move(value).value();
            }
            return statement(std::move(ret));
        }
        case Keyword::KwBreak: advance(p); return statement(BreakStmt{});
        case Keyword::KwContinue: advance(p); return statement(ContinueStmt{});
        default: return parse_statement(p);
    }
}

}  // namespace vexlor
