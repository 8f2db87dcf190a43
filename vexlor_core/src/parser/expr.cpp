// The token cursor and the precedence chain of expressions, lowest binding first:
// or, and, not, comparisons, + -, * / %, unary sign, ^, postfix forms, primaries.
#include <algorithm>
#include <charconv>

#include "builtins.h"
#include "lexer/words.h"
#include "messages/catalogue.h"
#include "parser/parser.h"
#include "parser/phrase.h"
#include "stack.h"

namespace vexlor {

namespace {

using parsing::is_tag;

// Takes a pointer so a null from peek at the end of the tokens simply gives false.
bool is_keyword(const Token* t, Keyword k) { return t != nullptr && t->kind.is_keyword(static_cast<uint8_t>(k)); }

bool is_op(const Token* t, TokenOp op) { return t != nullptr && t->kind.is_op(op); }

// Counts one level of nesting for as long as it lives. Every way of nesting one value inside another
// passes through parse_unary or the recursion of "not", so guarding those two bounds the stack.
class NestingGuard {
public:
    // The depth is raised on construction and lowered on destruction, so every return path of the
    // guarded function restores it.
    explicit NestingGuard(Parser& p) : p_(p) { ++p_.depth; }
    ~NestingGuard() { --p_.depth; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    // Too deep once the depth passes MAX_PARSE_NESTING or little stack remains.
    bool too_deep() const { return parse_too_deep(p_); }

private:
    Parser& p_;
};

// A result that is fine in itself may still nest too deep for the stages after the parser.
ParseResult<Expr> checked(ParseResult<Expr> e) {
    // Only a successful result is measured; an error passes through unchanged.
    if (e) {
        if (auto d = check_height(e.value())) return err(std::move(*d));
    }
    return e;
}

Expr make_unary(UnaryOp op, Expr operand, Span span) { return Expr(UnaryExpr{op, std::move(operand)}, span); }

// Two's-complement negation, defined for every value (the smallest integer stays itself).
int64_t wrapping_neg(int64_t v) { return static_cast<int64_t>(0u - static_cast<uint64_t>(v)); }

// A builtin call of Exists on one value, as the comparison forms write it ("x が ある", "x exists").
Expr exists_call(Expr subject, Span span) {
    // Exists takes its subject as the single slot and has no rest values.
    std::vector<std::optional<Expr>> slots;
    slots.emplace_back(std::move(subject));
    return Expr(BuiltinCallExpr{Builtin::Exists, std::move(slots), {}}, span);
}

ParseResult<Expr> parse_and(Parser& p);
ParseResult<Expr> parse_signed(Parser& p);
ParseResult<Expr> parse_not(Parser& p);
ParseResult<Expr> parse_comparison(Parser& p);
ParseResult<Expr> parse_additive(Parser& p);
ParseResult<Expr> parse_multiplicative(Parser& p);
ParseResult<Expr> parse_power(Parser& p);

// One left-associative level: operand (op operand)*. op_of gives the operator of the current token,
// or nothing when the level ends there.
template <typename OpOf>
ParseResult<Expr> parse_left_assoc(Parser& p, ParseResult<Expr> (*operand)(Parser&), OpOf op_of) {
    // Each new operator wraps the tree built so far, so "1 - 2 - 3" becomes ((1 - 2) - 3).
    ParseResult<Expr> left = operand(p);
    if (!left) return left;
    Expr acc = std::move(left).value();
    while (true) {
        std::optional<InfixOp> op = op_of(peek(p));
        if (!op) break;
        const Token& op_token = *advance(p);
        // An operator at the end of the tokens is reported at the operator itself rather than as a
        // failure inside the operand.
        if (auto d = need_operand(p, op_token)) return err(std::move(*d));
        ParseResult<Expr> right = operand(p);
        if (!right) return right;
        acc = make_binary(*op, std::move(acc), std::move(right).value());
        // A long chain grows the tree without passing through parse_unary's guard, so its height
        // is checked after every step.
        if (auto d = check_height(acc)) return err(std::move(*d));
    }
    return acc;
}

ParseResult<Expr> parse_and(Parser& p) {
    // "and" sits between "or", read by parse_expr, and "not", so "a or b and c" groups as a or (b
    // and c).
    return parse_left_assoc(p, parse_not, [](const Token* t) -> std::optional<InfixOp> {
        if (is_keyword(t, Keyword::KwAnd)) return InfixOp::And;
        return std::nullopt;
    });
}

ParseResult<Expr> parse_not(Parser& p) {
    // "not not x" recurses into two nested Not nodes; this recursion skips parse_unary, so it
    // carries its own guard.
    if (!check_keyword(p, Keyword::KwNot)) return parse_comparison(p);
    const Token& not_token = *advance(p);
    NestingGuard guard(p);
    if (guard.too_deep()) return err(nesting_too_deep(not_token.span));
    ParseResult<Expr> operand = parse_not(p);
    if (!operand) return operand;
    Span span = merge_spans(not_token.span, operand->span);
    return make_unary(UnaryOp::Not, std::move(operand).value(), span);
}

// "=" gives no comparison outside a condition; while a condition is parsed it means equality, as
// in "if x = 1".
std::optional<InfixOp> symbol_comparison(const Token* t, bool in_condition) {
    if (!is_tag(t, TokenTag::Op)) return std::nullopt;
    switch (t->kind.op()) {
        case TokenOp::EqEq: return InfixOp::Eq;
        case TokenOp::NotEq: return InfixOp::Ne;
        case TokenOp::Less: return InfixOp::Lt;
        case TokenOp::Greater: return InfixOp::Gt;
        case TokenOp::LessEq: return InfixOp::Le;
        case TokenOp::GreaterEq: return InfixOp::Ge;
        case TokenOp::Assign:
            if (in_condition) return InfixOp::Eq;
            return std::nullopt;
        default: return std::nullopt;
    }
}

// The Japanese words that close a comparison written with が or は.
struct JaComparisonWord {
    Keyword word;
    InfixOp op;
};

// Searched in order and the first word eaten wins; with no word after the right operand the
// comparison is equality, so "x が 5" reads as x == 5.
constexpr JaComparisonWord JA_COMPARISON_WORDS[] = {
    {Keyword::KwIsNot, InfixOp::Ne},    {Keyword::KwContains, InfixOp::Contains}, {Keyword::KwSameAs, InfixOp::Eq},
    {Keyword::KwDiffers, InfixOp::Ne},  {Keyword::KwOrMore, InfixOp::Ge},         {Keyword::KwOrLess, InfixOp::Le},
    {Keyword::KwUnder, InfixOp::Lt},    {Keyword::KwBigger, InfixOp::Gt},         {Keyword::KwSmaller, InfixOp::Lt},
};

// A particle that stands between the right operand and its comparison word ("5 より 大きい").
struct LinkingParticle {
    Particle particle;
    Keyword first;
    Keyword second;
};

// A particle is skipped only when the keyword right after it is one of its pair; Wo lists
// KwContains twice since only one word goes with it.
constexpr LinkingParticle LINKING_PARTICLES[] = {
    {Particle::To, Keyword::KwSameAs, Keyword::KwDiffers},
    {Particle::Yori, Keyword::KwBigger, Keyword::KwSmaller},
    {Particle::Wo, Keyword::KwContains, Keyword::KwContains},
};

// "x is …": the English comparison phrases, with "not" before or after the comparison word.
ParseResult<Expr> parse_is_phrase(Parser& p, Expr left) {
    // The consumed "is" token is kept to report a missing right operand at it.
    const Token& is_token = *advance(p);
    bool first_not = eat_keyword(p, Keyword::KwNot);
    InfixOp op = InfixOp::Eq;
    // "at" must be followed by "least" or "most"; otherwise E0207 points at the last token read.
    if (eat_keyword(p, Keyword::KwAt)) {
        if (eat_keyword(p, Keyword::KwLeast)) {
            op = InfixOp::Ge;
        } else if (eat_keyword(p, Keyword::KwMost)) {
            op = InfixOp::Le;
        } else {
            return err(diagnostic_new(msg::E0207, last_span(p), {"at"}));
        }
    } else if (eat_keyword(p, Keyword::KwMore) || eat_keyword(p, Keyword::KwGreater)) {
        op = InfixOp::Gt;
        eat_keyword(p, Keyword::KwThan);
    } else if (eat_keyword(p, Keyword::KwLess)) {
        op = InfixOp::Lt;
        eat_keyword(p, Keyword::KwThan);
    } else if (eat_keyword(p, Keyword::KwEqual)) {
        op = InfixOp::Eq;
        eat_keyword(p, Keyword::KwTo);
    }
    bool second_not = eat_keyword(p, Keyword::KwNot);
    if (auto d = need_operand(p, is_token)) return err(std::move(*d));
    // The right operand is read at additive level, so "x is 1 + 2 and y" compares x with 1 + 2
    // only.
    ParseResult<Expr> right = parse_additive(p);
    if (!right) return right;
    Expr result = make_binary(op, std::move(left), std::move(right).value());
    // A "not" on either side negates the comparison and one on both sides cancels: "x is not less
    // than 5" gives Not(x < 5), while plain "x is 5" stays equality.
    if (first_not != second_not) {
        Span span = result.span;
        result = make_unary(UnaryOp::Not, std::move(result), span);
    }
    return result;
}

// "x が 80 以上", "x は y ではない", "ファイル が ない": a comparison opened by が or は.
ParseResult<Expr> parse_particle_comparison(Parser& p, Expr left) {
    // The current token is が or は, as checked by parse_comparison, and is consumed in each branch
    // below.
    const Token& particle = *peek(p);
    const Token* next = peek_at(p, 1);
    if (next == nullptr) return err(diagnostic_new(msg::E0207, particle.span, {particle.text}));
    // "ファイル が ない": the particle and the word are both consumed and the subject becomes an Exists
    // call, negated for the not-exists word.
    if (is_keyword(next, Keyword::KwExists) || is_keyword(next, Keyword::KwNotExists)) {
        advance(p);
        const Token& word = *advance(p);
        Span span = merge_spans(left.span, word.span);
        Expr call = exists_call(std::move(left), span);
        if (is_keyword(&word, Keyword::KwNotExists)) return make_unary(UnaryOp::Not, std::move(call), span);
        return call;
    }
    advance(p);
    ParseResult<Expr> right = parse_additive(p);
    if (!right) return right;
    // "x が 5 より 大きい": after 5, より is skipped because 大きい follows, and the next loop then picks Gt
    // from that word.
    for (const LinkingParticle& link : LINKING_PARTICLES) {
        const Token* after = peek_at(p, 1);
        if (check_particle(p, link.particle) && (is_keyword(after, link.first) || is_keyword(after, link.second)))
            advance(p);
    }
    InfixOp op = InfixOp::Eq;
    for (const JaComparisonWord& w : JA_COMPARISON_WORDS) {
        if (eat_keyword(p, w.word)) {
            op = w.op;
            break;
        }
    }
    return make_binary(op, std::move(left), std::move(right).value());
}

ParseResult<Expr> parse_comparison(Parser& p) {
    ParseResult<Expr> first = parse_additive(p);
    if (!first) return first;
    Expr left = std::move(first).value();
    while (const Token* t = peek(p)) {
        // Starts as an error placeholder; every branch that does not break overwrites it.
        ParseResult<Expr> next = Err<CheckDiagnostic>{};
        if (std::optional<InfixOp> op = symbol_comparison(t, p.in_condition != 0)) {
            const Token& op_token = *advance(p);
            if (auto d = need_operand(p, op_token)) return err(std::move(*d));
            ParseResult<Expr> right = parse_additive(p);
            if (!right) return right;
            next = make_binary(*op, std::move(left), std::move(right).value());
        } else if (is_keyword(t, Keyword::KwIsNot)) {
            advance(p);
            Span span = merge_spans(left.span, t->span);
            next = make_unary(UnaryOp::Not, std::move(left), span);
        } else if (is_keyword(t, Keyword::KwIs)) {
            next = parse_is_phrase(p, std::move(left));
        } else if (is_keyword(t, Keyword::KwContains)) {
            const Token& word = *advance(p);
            if (auto d = need_operand(p, word)) return err(std::move(*d));
            ParseResult<Expr> right = parse_additive(p);
            if (!right) return right;
            next = make_binary(InfixOp::Contains, std::move(left), std::move(right).value());
        } else if (t->kind.is_builtin(static_cast<uint8_t>(Builtin::Exists))) {
            advance(p);
            Span span = merge_spans(left.span, t->span);
            next = exists_call(std::move(left), span);
        } else if (t->kind.is_particle(static_cast<uint8_t>(Particle::Ga)) ||
                   t->kind.is_particle(static_cast<uint8_t>(Particle::Wa))) {
            next = parse_particle_comparison(p, std::move(left));
        } else {
            break;
        }
        // The loop lets comparisons chain, so "a < b < c" becomes ((a < b) < c).
        if (!next) return next;
        left = std::move(next).value();
        if (auto d = check_height(left)) return err(std::move(*d));
    }
    return left;
}

ParseResult<Expr> parse_additive(Parser& p) {
    return parse_left_assoc(p, parse_multiplicative, [](const Token* t) -> std::optional<InfixOp> {
        if (is_op(t, TokenOp::Plus)) return InfixOp::Add;
        if (is_op(t, TokenOp::Minus)) return InfixOp::Sub;
        return std::nullopt;
    });
}

ParseResult<Expr> parse_multiplicative(Parser& p) {
    return parse_left_assoc(p, parse_unary, [](const Token* t) -> std::optional<InfixOp> {
        if (is_op(t, TokenOp::Star)) return InfixOp::Mul;
        if (is_op(t, TokenOp::Slash)) return InfixOp::Div;
        if (is_op(t, TokenOp::Percent)) return InfixOp::Mod;
        return std::nullopt;
    });
}

// After the left operand of "^": the exponent, read at the unary level so that "2^-1" works and
// "2^3^2" groups to the right.
ParseResult<Expr> finish_power(Parser& p, Expr base) {
    // The exponent goes through parse_unary, which ends in finish_power again, so "2^3^2" nests as
    // 2^(3^2).
    if (!is_op(peek(p), TokenOp::Caret)) return base;
    const Token& caret = *advance(p);
    if (auto d = need_operand(p, caret)) return err(std::move(*d));
    ParseResult<Expr> exponent = parse_unary(p);
    if (!exponent) return exponent;
    return make_binary(InfixOp::Pow, std::move(base), std::move(exponent).value());
}

ParseResult<Expr> parse_power(Parser& p) {
    ParseResult<Expr> primary = parse_primary(p);
    if (!primary) return primary;
    ParseResult<Expr> base = parse_postfix(p, std::move(primary).value());
    if (!base) return base;
    return finish_power(p, std::move(base).value());
}

Expr negated(Expr e, Span span) {
    // Literals take the sign directly: "- 3" becomes IntExpr -3 with a span covering the sign;
    // other operands are wrapped in Neg.
    if (auto* i = std::get_if<IntExpr>(&e.kind)) return Expr(IntExpr{wrapping_neg(i->value)}, span);
    if (auto* f = std::get_if<FloatExpr>(&e.kind)) return Expr(FloatExpr{-f->value}, span);
    return make_unary(UnaryOp::Neg, std::move(e), span);
}

bool is_name_like(const Token& t) {
    return t.kind.tag == TokenTag::Name || t.kind.tag == TokenTag::Keyword || t.kind.tag == TokenTag::Builtin;
}

// A name meaning "while" after の is left to the phrase reader as part of a loop.
bool names_while_loop(std::string_view name) { return name == "間" || name == "あいだ"; }

// "の 2 番目", "の i 番目": advance over の, read the position, advance over 番目.
ParseResult<Expr> ordinal_index(Parser& p, Expr object) {
    // The position token sits right after の and 番目 right after the position; the span falls back
    // to the position when no token follows it.
    advance(p);
    ParseResult<Expr> index = parse_primary(p);
    if (!index) return index;
    const Token* nth = advance(p);
    Span span = merge_spans(object.span, nth != nullptr ? nth->span : index->span);
    return Expr(IndexExpr{std::move(object), std::move(index).value(), 1}, span);
}

// The forms that follow "の" (stop: nothing of ours follows, the phrase reader takes the particle).
enum class NoStep { Stop, Took };

// The tokens after の are inspected with lookahead alone; の and what follows are consumed only once
// a form is recognised.
ParseResult<Expr> parse_no_form(Parser& p, Expr e, NoStep& step) {
    step = NoStep::Took;
    const Token* n = peek_at(p, 1);
    const Token* after = peek_at(p, 2);
    if (n == nullptr) {
        step = NoStep::Stop;
        return e;
    }
    switch (n->kind.tag) {
        case TokenTag::Int:
            if (is_keyword(after, Keyword::KwNth)) return ordinal_index(p, std::move(e));
            break;
        case TokenTag::Name:
            if (names_while_loop(n->kind.name)) break;
            if (is_keyword(after, Keyword::KwNth)) return ordinal_index(p, std::move(e));
            // A user command name followed by "(" is a call, so の is left for the phrase reader.
            if (is_tag(after, TokenTag::LParen) && is_command_name(p, n->kind.name)) break;
            advance(p);
            advance(p);
            {
                Span span = merge_spans(e.span, n->span);
                return Expr(PropExpr{std::move(e), std::string(n->kind.name), 1, 0}, span);
            }
        case TokenTag::Text:
            // Only text made of a single literal part names a property; text with any other parts
            // stops here.
            if (n->kind.parts.size() != 1 || !n->kind.parts[0].is_literal()) break;
            advance(p);
            advance(p);
            {
                Span span = merge_spans(e.span, n->span);
                return Expr(PropExpr{std::move(e), n->kind.parts[0].text, 1, 1}, span);
            }
        case TokenTag::Keyword:
            if (!n->kind.is_keyword(static_cast<uint8_t>(Keyword::KwSeconds))) break;
            advance(p);
            advance(p);
            {
                Span span = merge_spans(e.span, n->span);
                return Expr(PropExpr{std::move(e), "秒", 1, 0}, span);
            }
        // "の (i) 番目": the bracketed position is read from the "(", and when 番目 does not follow it
        // the position goes back to の and the form is left to the phrase reader.
        case TokenTag::LParen: {
            size_t at_no = p.pos;
            advance(p);
            ParseResult<Expr> position = parse_primary(p);
            if (!position) return position;
            if (!check_keyword(p, Keyword::KwNth)) {
                p.pos = at_no;
                break;
            }
            const Token& nth = *advance(p);
            Span span = merge_spans(e.span, nth.span);
            return Expr(IndexExpr{std::move(e), std::move(position).value(), 1}, span);
        }
        default: break;
    }
    step = NoStep::Stop;
    return e;
}

}  // namespace

// ---- Cursor

namespace {
// A running total per thread of the tokens handed to make_parser, counted when each parser is made
// rather than as tokens are consumed.
thread_local uint64_t tokens_parsed_ = 0;
}  // namespace

uint64_t tokens_parsed() { return tokens_parsed_; }

Parser make_parser(std::span<const Token> tokens, const NameSet& user_names) {
    tokens_parsed_ += tokens.size();
    Parser p;
    p.tokens = tokens;
    // Only a pointer is kept, so the name set must outlive the parser.
    p.user_names = &user_names;
    // peek_at treats both end and the token count as limits.
    p.end = tokens.size();
    return p;
}

bool is_command_name(const Parser& p, std::string_view name) {
    if (p.user_names->contains(name)) return true;
    // A name that is not a user command is recorded when a missed_commands set is attached.
    if (p.missed_commands) p.missed_commands->emplace(name);
    return false;
}

const Token* peek(const Parser& p) { return peek_at(p, 0); }

// Returns the token passed over, or null at the end without moving.
const Token* advance(Parser& p) {
    const Token* t = peek(p);
    if (t != nullptr) ++p.pos;
    return t;
}

// The k-th token ahead, null at or past min(end, size): with pos 3 and end 5, k = 0 and 1 give
// tokens and k = 2 gives null.
const Token* peek_at(const Parser& p, size_t k) {
    if (p.pos >= p.end || p.pos >= p.tokens.size()) return nullptr;
    size_t limit = std::min(p.end, p.tokens.size());
    if (k >= limit - p.pos) return nullptr;
    return &p.tokens[p.pos + k];
}

bool check_keyword(const Parser& p, Keyword id) { return is_keyword(peek(p), id); }

bool eat_keyword(Parser& p, Keyword id) {
    if (!check_keyword(p, id)) return false;
    advance(p);
    return true;
}

bool check_particle(const Parser& p, Particle id) {
    const Token* t = peek(p);
    return t != nullptr && t->kind.is_particle(static_cast<uint8_t>(id));
}

bool eat_colon(Parser& p) {
    if (!is_tag(peek(p), TokenTag::Colon)) return false;
    advance(p);
    return true;
}

// The token just before the position, clamped to end; at the start it is the first token, and with
// no tokens an empty Span.
Span last_span(const Parser& p) {
    size_t at = std::min(p.pos, p.end);
    size_t index = at == 0 ? 0 : at - 1;
    if (index >= p.tokens.size()) return Span{};
    return p.tokens[index].span;
}

Span current_span(const Parser& p) {
    if (const Token* t = peek(p)) return t->span;
    Span last = last_span(p);
    // At the end, a one-column span just past the last token, so the message points beyond the
    // line's last word.
    return Span{last.line, last.col_end, last.col_end + 1};
}

Span span_from(const Parser& p, size_t start) {
    Span first = start < p.tokens.size() ? p.tokens[start].span : Span{};
    return merge_spans(first, last_span(p));
}

Span merge_spans(Span a, Span b) {
    // Spans on different lines cannot be joined, so the first is returned unchanged and a result
    // over several lines keeps only its first span.
    if (a.line != b.line) return a;
    return Span{a.line, std::min(a.col_start, b.col_start), std::max(a.col_end, b.col_end)};
}

// Maps a span back to token text: the first token on its line starting at or after its start
// through the last one ending at or before its end; when none fit, the result is an empty string.
std::string text_of_span(std::span<const Token> tokens, Span span) {
    size_t first = tokens.size();
    size_t last = tokens.size();
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Span& s = tokens[i].span;
        if (s.line != span.line) continue;
        if (first == tokens.size() && s.col_start >= span.col_start) first = i;
        if (s.col_end <= span.col_end) last = i;
    }
    if (first == tokens.size() || last == tokens.size() || last < first) return "";
    return tokens_text(tokens, first, last + 1);
}

// Called with start just past the opener and level 1; each nested opener of the same tag raises
// the level, so in "( a ( b ) )" the outer ")" is found. Unmatched gives {false, p.end}.
MatchingClose find_matching_close(const Parser& p, size_t start, TokenTag open, TokenTag close) {
    size_t limit = std::min(p.end, p.tokens.size());
    size_t level = 1;
    for (size_t i = start; i < limit; ++i) {
        TokenTag tag = p.tokens[i].kind.tag;
        if (tag == open) {
            ++level;
        } else if (tag == close) {
            if (--level == 0) return MatchingClose{true, i};
        }
    }
    return MatchingClose{false, p.end};
}

// ---- Expressions

ParseResult<Expr> parse_expr(Parser& p) {
    // "or" is the loosest level; the finished tree is measured once more by checked.
    ParseResult<Expr> e = parse_left_assoc(p, parse_and, [](const Token* t) -> std::optional<InfixOp> {
        if (is_keyword(t, Keyword::KwOr)) return InfixOp::Or;
        return std::nullopt;
    });
    return checked(std::move(e));
}

ParseResult<Expr> parse_condition(Parser& p, std::string_view keyword_text) {
    // An empty condition, or "then" straight after the keyword, is reported naming that keyword.
    if (peek(p) == nullptr || check_keyword(p, Keyword::KwThen))
        return err(diagnostic_new(msg::E0214, last_span(p), {keyword_text}));
    // Set only while the condition is read, so symbol_comparison takes "=" as equality there.
    p.in_condition = 1;
    ParseResult<Expr> cond = parse_expr(p);
    p.in_condition = 0;
    return cond;
}

// The unary level reached from outside; its result is measured by checked.
ParseResult<Expr> parse_unary(Parser& p) { return checked(parse_signed(p)); }

namespace {

ParseResult<Expr> parse_signed(Parser& p) {
    NestingGuard guard(p);
    if (guard.too_deep()) return err(nesting_too_deep(current_span(p)));
    // A unary plus leaves no trace, not even in the span.
    while (is_op(peek(p), TokenOp::Plus)) {
        const Token& plus = *advance(p);
        if (auto d = need_operand(p, plus)) return err(std::move(*d));
    }
    if (!is_op(peek(p), TokenOp::Minus)) return parse_power(p);
    const Token& minus = *advance(p);
    if (auto d = need_operand(p, minus)) return err(std::move(*d));
    const Token& next = *peek(p);
    bool number = next.kind.tag == TokenTag::Int || next.kind.tag == TokenTag::Float;
    if (number && next.span.line == minus.span.line && next.span.col_start == minus.span.col_end) {
        // Written together ("-2"): the sign belongs to the literal, so "-2^2" is (-2)^2.
        advance(p);
        Span span{minus.span.line, minus.span.col_start, next.span.col_end};
        Expr literal = next.kind.tag == TokenTag::Int ? Expr(IntExpr{wrapping_neg(next.kind.int_value)}, span)
                                                      : Expr(FloatExpr{-next.kind.float_value}, span);
        ParseResult<Expr> base = parse_postfix(p, std::move(literal));
        if (!base) return base;
        return finish_power(p, std::move(base).value());
    }
    // With a space between sign and number, or any other operand, the whole unary operand is
    // negated, so "- 2^2" becomes -(2^2).
    ParseResult<Expr> operand = parse_unary(p);
    if (!operand) return operand;
    Span span = merge_spans(minus.span, operand->span);
    return negated(std::move(operand).value(), span);
}

// The value that starts at the current token, as written, or nothing when none can be read there.
// Nothing of the reading stays: the position and the gathered warnings are as they were.
std::optional<std::string> value_text_here(Parser& p) {
    // Position and warning count are saved so that reading the value leaves no trace.
    const size_t pos = p.pos;
    const size_t warnings = p.diagnostics.size();
    ParseResult<Expr> value = parse_unary(p);
    std::optional<std::string> text;
    if (value) text = text_of_span(p.tokens, value.value().span);
    p.pos = pos;
    p.diagnostics.resize(warnings);
    return text;
}

// "length xs", "表示 長さ xs": a noun that takes its value with "of" (の), written without it.
std::optional<std::string> property_form_key(Parser& p, const Token& prev) {
    // Only a plain name that names a property and is not a user command gets the hint, built from
    // its text and the value's text.
    if (!prev.kind.is(TokenTag::Name) || !names_a_property(prev.kind.name) || is_command_name(p, prev.kind.name))
        return std::nullopt;
    std::optional<std::string> value = value_text_here(p);
    if (!value) return std::nullopt;
    return property_form_hint(prev.text, *value);
}

}  // namespace

ParseResult<Expr> parse_postfix(Parser& p, Expr e) {
    while (const Token* t = peek(p)) {
        // 番目 straight after a value is consumed and wraps it in a ParenExpr.
        if (t->kind.is_keyword(static_cast<uint8_t>(Keyword::KwNth))) {
            advance(p);
            Span span = merge_spans(e.span, t->span);
            e = Expr(ParenExpr{std::move(e)}, span);
        } else if (t->kind.tag == TokenTag::LBracket) {
            const size_t open_at = p.pos;
            const Token& open = *advance(p);
            if (peek(p) == nullptr) return err(diagnostic_new(msg::E0002, open.span, {"[", "]"}));
            ParseResult<Expr> index = parse_expr(p);
            if (!index) return index;
            const Token* close = advance(p);
            const Token& before = p.tokens[open_at > 0 ? open_at - 1 : 0];
            // A "[" set apart by a space from the previous token on its line, with a comma after
            // its first element, is a list written after a value: the position goes back to "["
            // and E0215 is reported with the property hint when one applies.
            if (open_at > 0 && is_tag(close, TokenTag::Comma) && before.span.line == open.span.line &&
                before.span.col_end < open.span.col_start) {
                // "length [1, 2]": a list written after a value with nothing between them, not an index.
                p.pos = open_at;
                CheckDiagnostic d =
                    diagnostic_new(msg::E0215, merge_spans(before.span, open.span), {before.text, open.text});
                if (std::optional<std::string> key = property_form_key(p, before)) d.hint = std::move(*key);
                return err(std::move(d));
            }
            if (!is_tag(close, TokenTag::RBracket)) return err(diagnostic_new(msg::E0002, open.span, {"[", "]"}));
            Span span = merge_spans(e.span, close->span);
            e = Expr(IndexExpr{std::move(e), std::move(index).value(), 0}, span);
        } else if (t->kind.tag == TokenTag::Dot) {
            const Token& dot = *advance(p);
            const Token* name = advance(p);
            if (name == nullptr) return err(diagnostic_new(msg::E0207, dot.span, {"."}));
            Span span = merge_spans(e.span, name->span);
            // "x.name" reads a property and "x.2" an index with the same flag as the の 番目 form;
            // anything else after the dot is E0210.
            if (is_name_like(*name)) {
                e = Expr(PropExpr{std::move(e), std::string(name->text), 0, 0}, span);
            } else if (name->kind.tag == TokenTag::Int) {
                Expr position(IntExpr{name->kind.int_value}, name->span);
                e = Expr(IndexExpr{std::move(e), std::move(position), 1}, span);
            } else {
                return err(diagnostic_new(msg::E0210, name->span, {name->text, "@h:dot"}));
            }
        } else if (t->kind.is_particle(static_cast<uint8_t>(Particle::No))) {
            NoStep step = NoStep::Stop;
            ParseResult<Expr> next = parse_no_form(p, std::move(e), step);
            if (!next) return next;
            e = std::move(next).value();
            // Stops when parse_no_form recognised nothing after の, leaving the particle unread.
            if (step == NoStep::Stop) break;
        } else {
            break;
        }
        if (auto d = check_height(e)) return err(std::move(*d));
    }
    return e;
}

ParseResult<std::vector<Expr>> parse_call_args(Parser& p) {
    // The current token is "("; "()" gives an empty list, and each argument is a full expression
    // separated by commas.
    const Token& open = *advance(p);
    std::vector<Expr> args;
    if (is_tag(peek(p), TokenTag::RParen)) {
        advance(p);
        return args;
    }
    while (true) {
        ParseResult<Expr> arg = parse_expr(p);
        if (!arg) return err(std::move(arg).error());
        args.push_back(std::move(arg).value());
        const Token* t = peek(p);
        // Running out of tokens is reported at the opening bracket; any other token in place of a
        // comma or ")" is E0210 at that token.
        if (t == nullptr) return err(diagnostic_new(msg::E0002, open.span, {"(", ")"}));
        if (t->kind.tag == TokenTag::Comma) {
            advance(p);
            continue;
        }
        if (t->kind.tag == TokenTag::RParen) {
            advance(p);
            return args;
        }
        return err(diagnostic_new(msg::E0210, t->span, {t->text, "@h:comma_args"}));
    }
}

ParseResult<Expr> parse_value_phrase(Parser& p) {
    size_t start = p.pos;
    ParseResult<PhraseLine> line = split_phrase(p);
    if (!line) return err(std::move(line).error());
    // A phrase used as a value may not loop or return; each is reported with its own hint.
    if (line->one_by_one.has_value() || std::holds_alternative<RepeatEnding>(line->ending))
        return err(diagnostic_new(msg::E0206, span_from(p, start), {"@h:loopvalue"}));
    if (const auto* ret = std::get_if<ReturnEnding>(&line->ending))
        return err(diagnostic_new(msg::E0210, ret->span, {text_of_span(p.tokens, ret->span), "@h:return"}));
    Span span = span_from(p, start);
    return parse_phrase(p, std::move(line).value(), span, false);
}

std::optional<CheckDiagnostic> expect_end(Parser& p) {
    const Token* c = peek(p);
    if (c == nullptr) return std::nullopt;
    const Token* prev = p.pos > 0 && p.pos - 1 < p.tokens.size() ? &p.tokens[p.pos - 1] : nullptr;
    // The same word twice in a row ("x x") is E0217 at the second one.
    if (prev != nullptr && is_name_like(*c) && token_kind_eq(prev->kind, c->kind))
        return diagnostic_new(msg::E0217, c->span, {c->text});
    // A value after a non-keyword token is two values with nothing joining them, reported as E0215
    // over both with the property hint when one applies; anything else is E0210 with a hint chosen
    // by the token's kind.
    if (prev != nullptr && prev->kind.tag != TokenTag::Keyword && can_start_value(*c)) {
        CheckDiagnostic d = diagnostic_new(msg::E0215, merge_spans(prev->span, c->span), {prev->text, c->text});
        if (std::optional<std::string> key = property_form_key(p, *prev)) d.hint = std::move(*key);
        return d;
    }
    return diagnostic_new(msg::E0210, c->span, {c->text, hint_key_for(c->kind.tag, c->kind.id)});
}

std::string hint_key_for(TokenTag kind, uint8_t payload) {
    // "then" and "end" get their own hints; other keywords share the general one.
    switch (kind) {
        case TokenTag::Keyword:
            if (payload == static_cast<uint8_t>(Keyword::KwThen)) return "@h:then";
            if (payload == static_cast<uint8_t>(Keyword::KwEnd)) return "@h:end";
            return "@h:general";
        case TokenTag::Particle: return "@h:particle";
        case TokenTag::Op: return "@h:op";
        case TokenTag::RParen:
        case TokenTag::RBracket:
        case TokenTag::RBrace: return "@h:close";
        default: return "@h:general";
    }
}

std::optional<CheckDiagnostic> need_operand(const Parser& p, const Token& op) {
    // Only the end of the tokens counts as a missing operand; any following token is left for the
    // operand reader to judge.
    if (peek(p) != nullptr) return std::nullopt;
    return diagnostic_new(msg::E0207, op.span, {op.text});
}

Expr make_binary(InfixOp op, Expr left, Expr right) {
    Span span = merge_spans(left.span, right.span);
    return Expr(BinaryExpr{op, std::move(left), std::move(right)}, span);
}

std::string expr_text(const Expr& e, std::string_view source_text) {
    // An integer is written from its value, so one folded from "- 2" prints as "-2"; any other
    // expression returns source_text as given.
    if (const auto* i = std::get_if<IntExpr>(&e.kind)) {
        char buf[24];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, i->value);
        (void)ec;
        return std::string(buf, end);
    }
    return std::string(source_text);
}

CheckDiagnostic foreign_spelling_warning(Span span, std::string_view foreign, std::string_view ja,
                                         std::string_view en) {
    // The foreign spelling is passed twice, once before and once after the "@en" marker.
    return diagnostic_new(msg::W0002, span, {foreign, ja, "@en", foreign, en});
}

bool parse_too_deep(const Parser& p) {
    return p.depth > MAX_PARSE_NESTING || stack_short(kParseLevelStack);
}

CheckDiagnostic nesting_too_deep(Span span) {
    return diagnostic_with_hint_str(diagnostic_new(msg::E0324, span), "@h:nesting");
}

std::optional<CheckDiagnostic> check_height(const Expr& e) {
    // An expression fails when it passes the fixed maximum height or half of the current
    // tree_level_budget, whichever is lower.
    if (e.height <= MAX_EXPR_HEIGHT && e.height <= tree_level_budget() / 2) return std::nullopt;
    return nesting_too_deep(e.span);
}

}  // namespace vexlor
