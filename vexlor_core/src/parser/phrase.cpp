/*
 * Splits a line of tokens into phrase pieces and an optional ending, then turns them into an
 * expression. Each piece is one or more comma-joined values followed by an optional marker, and
 * the ending is a verb builtin, a repeat keyword or a return keyword. split_phrase reads pieces
 * with read_piece, and when a verb is followed by a particle it folds the pieces read so far into
 * one value through parse_phrase. parse_phrase sends a verb ending to phrase_with_verb, which
 * places pieces into the builtin's parameter slots by marker, and sends anything else to
 * phrase_without_verb, which yields a lone value or a diagnostic. The helpers near the end build
 * the "@h:" and "@ex:" hint keys that those diagnostics carry.
 */
#include "parser/phrase.h"

#include <algorithm>
#include <utility>

#include "builtins.h"
#include "lexer/words.h"
#include "messages/catalogue.h"
#include "messages/hints.h"
#include "parser/line.h"

namespace vexlor {

namespace {

using parsing::is_keyword;

// The times and seconds keywords and the name token kMarkerOnly act as markers like particles do,
// so read_piece turns them into these strings and parameter particle lists can match them.
constexpr std::string_view kMarkerTimes = "回";
constexpr std::string_view kMarkerSeconds = "秒";
constexpr std::string_view kMarkerOnly = "だけ";
constexpr std::string_view kMarkerFrom = "から";
constexpr std::string_view kMarkerObject = "を";
constexpr std::string_view kMarkerOf = "の";

// Touching means b starts on the same line at the exact column where a ends, so any space between
// the two tokens makes this false.
bool same_line_adjacent(const Token& a, const Token& b) {
    return a.span.line == b.span.line && a.span.col_end == b.span.col_start;
}

// "長さ(x)": a builtin word with "(" written against it is a call for the expression parser.
bool builtin_directly_called(const Parser& p) {
    const Token* t = peek(p);
    const Token* next = peek_at(p, 1);
    return t != nullptr && next != nullptr && next->kind.is(TokenTag::LParen) && same_line_adjacent(*t, *next);
}

// The current token is a builtin that ends a phrase as its verb (or starts a verb-first command).
bool at_verb(const Parser& p) {
    const Token* t = peek(p);
    // A builtin directly followed by "(" is a call for the expression parser. A parameterless
    // builtin followed by an operator, "[" or "." is used as a value. Neither of these counts as a
    // verb.
    return t != nullptr && t->kind.is(TokenTag::Builtin) && !builtin_directly_called(p) && !is_bare_value_builtin(p);
}

// A function-local static is used so that an unmarked piece compares as "" against marker strings
// and the returned reference stays valid.
const std::string& marker_or_empty(const PhrasePiece& piece) {
    static const std::string empty;
    return piece.marker ? *piece.marker : empty;
}

// This is an exact string match, so an unmarked piece (marker "") fits only a parameter whose
// particle list contains the empty string.
bool accepts(const ParamDef& param, std::string_view marker) {
    return std::find(param.particles.begin(), param.particles.end(), marker) != param.particles.end();
}

// The raw text wraps the word in 「」 so the node prints like a text literal written in the source.
Expr text_expr(const std::string& text, Span span) {
    TemplateExpr t;
    t.segments.push_back(LiteralSegment{text});
    t.raw = "「" + text + "」";
    return Expr(std::move(t), span);
}

// A one-column span on the last character of a span.
Span last_column(Span span) {
    // For example, columns 4..7 give 6..7. A col_end of 0 is raised to 1 first, giving 0..1, so
    // end - 1 cannot wrap below zero.
    uint64_t end = std::max<uint64_t>(span.col_end, 1);
    return Span{span.line, end - 1, end};
}

ParseResult<Expr> fail(CheckDiagnostic d) { return err(std::move(d)); }

// A noun and a value side by side without の ("長さ xs を表示", "xs 長さ を表示"): the phrase cannot
// place them, and what is missing is the の between them.
std::optional<CheckDiagnostic> noun_without_no(const Parser& p, const std::vector<PhrasePiece>& pieces) {
    // A name counts as a noun only when it names a builtin, page property or date part and is not
    // also a command name known to the parser.
    auto noun_of = [&p](const Expr& e) -> const std::string* {
        const auto* name = std::get_if<NameExpr>(&e.kind);
        if (name == nullptr || !names_a_property(name->name) || is_command_name(p, name->name)) return nullptr;
        return &name->name;
    };
    // Each adjacent pair is checked. The first piece must be unmarked and single-valued, while the
    // second may carry a marker. Every piece holds at least one value because read_piece always
    // pushes one.
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        const PhrasePiece& first = pieces[i];
        if (first.marker || first.values.size() != 1) continue;
        const Expr& a = first.values[0];
        const Expr& b = pieces[i + 1].values[0];
        const std::string* noun = noun_of(a);
        const Expr* value = &b;
        // If a is not a noun, b is tried as the noun and a becomes the value. When both are nouns,
        // or neither is, the pair is skipped.
        if (noun == nullptr) {
            noun = noun_of(b);
            value = &a;
        }
        if (noun == nullptr || noun_of(*value) != nullptr) continue;
        std::string a_text = text_of_span(p.tokens, a.span);
        std::string b_text = text_of_span(p.tokens, b.span);
        // For "長さ xs を", a is the noun and xs is the value. The diagnostic spans both pieces, and
        // the hint shows the property form built from that noun and the value's source text.
        CheckDiagnostic d = diagnostic_new(msg::E0215, merge_spans(a.span, b.span), {a_text, b_text});
        return diagnostic_with_hint(std::move(d), property_form_hint(*noun, text_of_span(p.tokens, value->span)));
    }
    return std::nullopt;
}

// A phrase that ends without a verb: a lone value, or a report of what is missing.
ParseResult<Expr> phrase_without_verb(Parser& p, PhraseLine& line, Span span, bool as_statement) {
    std::vector<PhrasePiece>& pieces = line.pieces;
    // An empty line gives E0209 with an empty argument.
    if (pieces.empty()) return fail(diagnostic_new(msg::E0209, span, {""}));
    PhrasePiece& first = pieces[0];
    // A single unmarked single-valued piece is a lone value. In expression mode it is returned
    // unchanged.
    if (pieces.size() == 1 && !first.marker && first.values.size() == 1) {
        Expr value = std::move(first.values[0]);
        if (!as_statement) return value;
        // As a statement, calls pass through, and a bare name becomes a call with no arguments.
        if (std::holds_alternative<CallExpr>(value.kind) || std::holds_alternative<BuiltinCallExpr>(value.kind))
            return value;
        if (auto* name = std::get_if<NameExpr>(&value.kind))
            return Expr(CallExpr{std::move(name->name), {}}, value.span);
        // Any other lone value cannot stand as a statement, so the default hint is kBareKey
        // followed by the value's text.
        std::string whole = text_of_span(p.tokens, value.span);
        std::string hint = std::string(kBareKey) + whole;
        // "n + 1" (or - * /) alone most likely meant to change n, and "n == 2" to give it 2, when n is a
        // name the program made before.
        if (const auto* b = std::get_if<BinaryExpr>(&value.kind)) {
            // For "n + 1" with n not a command, op is '+' and the hint becomes
            // change_hint_key('+', "n", "1", "n + 1"). The Eq operator maps to '=', and any other
            // operator leaves the bare hint.
            const char op = b->op == InfixOp::Add ? '+' : b->op == InfixOp::Sub ? '-' : b->op == InfixOp::Mul ? '*'
                            : b->op == InfixOp::Div ? '/' : b->op == InfixOp::Eq ? '=' : '\0';
            if (const auto* name = std::get_if<NameExpr>(&b->left->kind); op != '\0' && name && !is_command_name(p, name->name))
                hint = change_hint_key(op, name->name, text_of_span(p.tokens, b->right->span), whole);
        }
        return fail(diagnostic_with_hint(diagnostic_new(msg::E0208, span), std::move(hint)));
    }
    // With two or more pieces and an unmarked first piece, the checks run in this order: a noun
    // missing its の, then a leading plain name reported with E0102, then E0215 over the first two
    // pieces.
    if (pieces.size() >= 2 && !first.marker) {
        if (std::optional<CheckDiagnostic> d = noun_without_no(p, pieces)) return fail(std::move(*d));
        const Expr& lead = first.values[0];
        if (const auto* name = std::get_if<NameExpr>(&lead.kind); name && !is_command_name(p, name->name))
            return fail(diagnostic_new(msg::E0102, first.span, {name->name}));
        const PhrasePiece& second = pieces[1];
        return fail(diagnostic_new(msg::E0215, merge_spans(first.span, second.span),
                                   {text_of_span(p.tokens, first.span), text_of_span(p.tokens, second.span)}));
    }
    // This is reached with one piece that is marked or holds several values, or when the first
    // piece is marked. An unmarked last name is reported by itself; otherwise E0208 points at the
    // last column of the phrase.
    const PhrasePiece& last = pieces.back();
    if (!last.marker) {
        if (const auto* name = std::get_if<NameExpr>(&last.values[0].kind))
            return fail(diagnostic_new(msg::E0102, last.span, {name->name}));
    }
    return fail(diagnostic_new(msg::E0208, last_column(span)));
}

CheckDiagnostic with_example(CheckDiagnostic d, Builtin b) { return diagnostic_with_hint(std::move(d), example_hint(b)); }

// Fetch takes its address from "から" or from the first value, and the part from "を" only when an
// address is marked with "から"; its parameters' particles alone cannot say that.
ParseResult<Expr> fetch_phrase(PhraseLine& line, const VerbEnding& verb, Span span) {
    // has_from is taken over all pieces first, because a を piece read before a later から must
    // already know whether to become the part.
    bool has_from = has_marker(line.pieces, kMarkerFrom);
    std::optional<Expr> address;
    std::optional<Expr> part;
    // A を piece when there is no から, or any other piece, becomes the address if none is set yet. A
    // second such piece is rejected with E0109, naming its marker, which may be empty.
    for (PhrasePiece& piece : line.pieces) {
        const std::string& m = marker_or_empty(piece);
        if (m == kMarkerFrom) {
            address = std::move(piece.values[0]);
        } else if (m == kMarkerObject && has_from) {
            part = page_part_argument(std::move(piece.values[0]));
        } else if (!address) {
            address = std::move(piece.values[0]);
        } else {
            return fail(with_example(diagnostic_new(msg::E0109, piece.span, {m, verb.text}), Builtin::Fetch));
        }
    }
    if (!address) return fail(missing_argument(Builtin::Fetch, 0, verb.span));
    // Fetch always gets exactly two slots, address then part, and the part slot may be empty.
    BuiltinCallExpr call{Builtin::Fetch, {}, {}};
    call.slots.push_back(std::move(address));
    call.slots.push_back(std::move(part));
    return Expr(std::move(call), span);
}

// A property written with "の" that took the place of a value another parameter needs: "文 の 「猫」
// を" reads as one property access, but Replace wants 文 and 「猫」 apart.
void split_no_properties(const BuiltinDef& def, std::vector<std::optional<Expr>>& slots) {
    // Each required parameter that is still empty and accepts の looks for the first filled slot
    // holding a property written with の. The object moves into the empty slot and the property
    // name stays in the old slot, as text when it was quoted and as a name otherwise. Each empty
    // parameter takes at most one split.
    for (size_t i = 0; i < def.params.size(); ++i) {
        const ParamDef& param = def.params[i];
        if (slots[i] || !param.required || !accepts(param, kMarkerOf)) continue;
        for (size_t j = 0; j < slots.size(); ++j) {
            if (!slots[j]) continue;
            auto* prop = std::get_if<PropExpr>(&slots[j]->kind);
            if (prop == nullptr || prop->with_no == 0) continue;
            Span prop_span = slots[j]->span;
            Expr object = prop->object.take();
            Expr name = prop->quoted != 0 ? text_expr(prop->name, prop_span)
                                          : Expr(NameExpr{std::move(prop->name)}, prop_span);
            slots[i] = std::move(object);
            slots[j] = std::move(name);
            break;
        }
    }
}

ParseResult<Expr> phrase_with_verb(Parser& p, PhraseLine& line, const VerbEnding& verb, Span span) {
    Builtin b = verb.builtin;
    // A line containing the as-number keyword turns Ask into AskNumber before the parameter table
    // is looked up.
    if (b == Builtin::Ask && line.as_number) b = Builtin::AskNumber;
    if (b == Builtin::Fetch) return fetch_phrase(line, verb, span);
    if (b == Builtin::Delete && has_marker(line.pieces, kMarkerFrom)) {
        // Removing an item from a list: the position was read as "2番目", a position node.
        b = Builtin::Remove;
        for (PhrasePiece& piece : line.pieces) {
            if (marker_or_empty(piece) == kMarkerFrom) continue;
            // Only the first value of each piece that is not marked から is unwrapped, so the
            // parenthesised position reaches Remove as its inner expression.
            if (auto* paren = std::get_if<ParenExpr>(&piece.values[0].kind)) {
                Expr inner = paren->inner.take();
                piece.values[0] = std::move(inner);
            }
        }
    }
    const BuiltinDef& def = builtin_info(b);
    std::vector<std::optional<Expr>> slots(def.params.size());
    std::vector<Expr> rest;
    // Looked for before the pieces are taken apart, and told only when the phrase does not fit.
    std::optional<CheckDiagnostic> noun_failure = noun_without_no(p, line.pieces);
    for (PhrasePiece& piece : line.pieces) {
        const std::string& m = marker_or_empty(piece);
        // found starts at params.size(), which means no match. Each piece fills the first
        // still-empty parameter whose particles accept its marker, in parameter order.
        size_t found = def.params.size();
        for (size_t i = 0; i < def.params.size(); ++i) {
            if (!slots[i] && accepts(def.params[i], m)) {
                found = i;
                break;
            }
        }
        if (found < def.params.size()) {
            slots[found] = std::move(piece.values[0]);
            // Extra comma-joined values are allowed only when the matched parameter is a rest
            // parameter, and they are appended to rest in source order.
            if (piece.values.size() > 1) {
                if (!def.params[found].rest) {
                    if (noun_failure) return fail(std::move(*noun_failure));
                    return fail(with_example(diagnostic_new(msg::E0108, piece.span, {verb.text}), b));
                }
                for (size_t v = 1; v < piece.values.size(); ++v) rest.push_back(std::move(piece.values[v]));
            }
            continue;
        }
        // No parameter took the piece. A noun missing its の is reported before the generic errors,
        // because it explains the misfit better.
        if (noun_failure) return fail(std::move(*noun_failure));
        bool all_filled = std::all_of(slots.begin(), slots.end(), [](const auto& s) { return s.has_value(); });
        // E0108 is used when the verb takes no parameters, or when an unmarked piece arrives after
        // every slot is filled. Otherwise E0109 names the marker, or the piece's text when it has
        // none.
        if (def.params.empty() || (!piece.marker && all_filled))
            return fail(with_example(diagnostic_new(msg::E0108, piece.span, {verb.text}), b));
        std::string what = piece.marker ? *piece.marker : text_of_span(p.tokens, piece.span);
        return fail(with_example(diagnostic_new(msg::E0109, piece.span, {what, verb.text}), b));
    }
    // The split runs before the required check so that a の property can still fill a required slot
    // that would otherwise be reported missing.
    split_no_properties(def, slots);
    for (size_t i = 0; i < def.params.size(); ++i) {
        if (!def.params[i].required || slots[i]) continue;
        if (noun_failure) return fail(std::move(*noun_failure));
        return fail(missing_argument(b, i, verb.span));
    }
    // The call span reaches the verb only when the verb is on the same line as the phrase's span.
    Span call_span = span;
    if (span.line == verb.span.line) call_span = merge_spans(span, verb.span);
    return Expr(BuiltinCallExpr{b, std::move(slots), std::move(rest)}, call_span);
}

// One value piece: values joined by commas, and the marker that follows them.
ParseResult<PhrasePiece> read_piece(Parser& p) {
    // start is recorded so the piece's span covers its values and its marker.
    size_t start = p.pos;
    PhrasePiece piece;
    auto first = parse_expr(p);
    if (!first) return err(std::move(first).error());
    piece.values.push_back(std::move(first).value());
    // Commas join values only while no_comma_lists is zero; parse_argument_value sets it to keep
    // commas out of an argument.
    while (p.no_comma_lists == 0 && peek(p) != nullptr && peek(p)->kind.is(TokenTag::Comma)) {
        advance(p);
        auto more = parse_expr(p);
        if (!more) return err(std::move(more).error());
        piece.values.push_back(std::move(more).value());
    }
    if (const Token* t = peek(p)) {
        if (t->kind.is(TokenTag::Particle)) {
            piece.marker = std::string(particle_text(static_cast<Particle>(t->kind.id)));
        } else if (is_keyword(*t, Keyword::KwTimes)) {
            piece.marker = std::string(kMarkerTimes);
        } else if (is_keyword(*t, Keyword::KwSeconds)) {
            piece.marker = std::string(kMarkerSeconds);
        } else if (t->kind.is(TokenTag::Name) && t->text == kMarkerOnly) {
            piece.marker = std::string(kMarkerOnly);
        }
        // The marker token is consumed only when one of the recognised kinds was found, so any
        // other token stays for the caller.
        if (piece.marker) advance(p);
    }
    piece.span = span_from(p, start);
    return piece;
}

// After a piece without a marker the phrase goes on only where something that belongs to a phrase
// follows; anything else is left for the caller to judge.
bool continues_after_unmarked(const Parser& p) {
    // Continuing is allowed on a builtin, on the repeat, return, one-by-one and as-number
    // keywords, or on a token that can start a value. At the end of input the phrase stops.
    const Token* t = peek(p);
    if (t == nullptr) return false;
    if (t->kind.is(TokenTag::Builtin)) return true;
    if (is_keyword(*t, Keyword::KwRepeat) || is_keyword(*t, Keyword::KwReturn) ||
        is_keyword(*t, Keyword::KwOneByOne) || is_keyword(*t, Keyword::KwAsNumber))
        return true;
    return can_start_value(*t);
}

// Counts one level of nesting for as long as it lives. A verb-first command reads its argument as
// a phrase, which may again be a verb-first command ("表示 表示 表示 …"): that cycle passes no other
// guarded level, so the phrase reader counts it itself.
class PhraseNesting {
public:
    // depth rises on construction and falls in the destructor, so every return from the verb-first
    // branch restores it. Copying is deleted so that one level cannot be undone twice.
    explicit PhraseNesting(Parser& p) : p_(p) { ++p_.depth; }
    ~PhraseNesting() { --p_.depth; }
    PhraseNesting(const PhraseNesting&) = delete;
    PhraseNesting& operator=(const PhraseNesting&) = delete;
    bool too_deep() const { return parse_too_deep(p_); }

private:
    Parser& p_;
};

}  // namespace

// A verb-first line is parsed whole by parse_en_command into a single unmarked piece with no
// ending. The depth is checked before that parse so a chain of verbs stops with a nesting error.
ParseResult<PhraseLine> split_phrase(Parser& p) {
    PhraseLine line;
    if (at_verb(p)) {
        PhraseNesting nesting(p);
        if (nesting.too_deep()) return err(nesting_too_deep(current_span(p)));
        auto command = parse_en_command(p, static_cast<Builtin>(peek(p)->kind.id));
        if (!command) return err(std::move(command).error());
        PhrasePiece piece;
        piece.span = command.value().span;
        piece.values.push_back(std::move(command).value());
        line.pieces.push_back(std::move(piece));
        return line;
    }
    // The then keyword ends the line without being consumed. Repeat and return become the ending
    // and are consumed. One-by-one and as-number are flags, and reading continues after them.
    for (;;) {
        const Token* t = peek(p);
        if (t == nullptr) return line;
        if (t->kind.is(TokenTag::Keyword)) {
            Keyword k = static_cast<Keyword>(t->kind.id);
            if (k == Keyword::KwThen) return line;
            if (k == Keyword::KwRepeat) {
                line.ending = RepeatEnding{t->span};
                advance(p);
                return line;
            }
            if (k == Keyword::KwReturn) {
                line.ending = ReturnEnding{t->span};
                advance(p);
                return line;
            }
            if (k == Keyword::KwOneByOne) {
                line.one_by_one = t->span;
                advance(p);
                continue;
            }
            if (k == Keyword::KwAsNumber) {
                line.as_number = true;
                advance(p);
                continue;
            }
        }
        if (at_verb(p)) {
            VerbEnding verb{std::string(t->text), t->span, static_cast<Builtin>(t->kind.id)};
            advance(p);
            const Token* after = peek(p);
            // A verb counts as nested only if a particle follows it directly, another token
            // follows that particle, and some pieces have already been read.
            bool nested = after != nullptr && after->kind.is(TokenTag::Particle) && peek_at(p, 1) != nullptr &&
                          !line.pieces.empty();
            if (!nested) {
                line.ending = std::move(verb);
                return line;
            }
            // The phrase so far ends in this verb and is itself a value of the phrase that goes on:
            // 「メモ.txt」を読む を 表示.
            PhraseLine inner;
            // The inner phrase takes the pieces and the as-number flag, which is cleared for the
            // outer line below. The one-by-one flag stays with the outer line.
            inner.pieces = std::move(line.pieces);
            inner.as_number = line.as_number;
            Span first_span = inner.pieces.front().span;
            Span inner_span = first_span.line == verb.span.line ? merge_spans(first_span, verb.span) : first_span;
            inner.ending = std::move(verb);
            // as_statement is false, so the inner phrase is built as a value; check_height then
            // rejects a value nested too deeply.
            auto value = parse_phrase(p, std::move(inner), inner_span, false);
            if (!value) return err(std::move(value).error());
            if (auto deep = check_height(value.value())) return err(std::move(*deep));
            // The particle is known to exist from the nested check, and it becomes the marker of
            // the single piece that replaces all the pieces read so far.
            const Token* particle = advance(p);
            PhrasePiece piece;
            piece.marker = std::string(particle_text(static_cast<Particle>(particle->kind.id)));
            piece.span = value.value().span;
            piece.values.push_back(std::move(value).value());
            line.pieces.clear();
            line.pieces.push_back(std::move(piece));
            line.as_number = false;
            continue;
        }
        auto piece = read_piece(p);
        if (!piece) return err(std::move(piece).error());
        bool marked = piece.value().marker.has_value();
        line.pieces.push_back(std::move(piece).value());
        // An unmarked piece ends the line unless continues_after_unmarked sees more phrase after
        // it.
        if (!marked && !continues_after_unmarked(p)) return line;
    }
}

ParseResult<Expr> parse_phrase(Parser& p, PhraseLine line, Span span, bool as_statement) {
    // A return or repeat ending that reaches here cannot form an expression, so each is reported
    // with E0210 on its own text and an empty second argument.
    if (const auto* ret = std::get_if<ReturnEnding>(&line.ending))
        return fail(diagnostic_new(msg::E0210, ret->span, {text_of_span(p.tokens, ret->span), ""}));
    if (const auto* rep = std::get_if<RepeatEnding>(&line.ending))
        return fail(diagnostic_new(msg::E0210, rep->span, {text_of_span(p.tokens, rep->span), ""}));
    if (const auto* verb = std::get_if<VerbEnding>(&line.ending)) {
        // The verb is copied so that phrase_with_verb holds its own value while it moves values
        // out of the line's pieces.
        VerbEnding v = *verb;
        return phrase_with_verb(p, line, v, span);
    }
    return phrase_without_verb(p, line, span, as_statement);
}

// param must be a valid index into the builtin's parameter list. The message receives the phrase,
// parameter description and example in both Japanese and English.
CheckDiagnostic missing_argument(Builtin b, size_t param, Span span) {
    const BuiltinDef& def = builtin_info(b);
    const ParamDef& pd = def.params[param];
    return diagnostic_new(msg::E0104, span,
                          {builtin_phrase_ja(b), pd.desc_ja, def.example_ja, builtin_phrase_en(b), pd.desc_en,
                           def.example_en});
}

// The key is "@ex:" followed by the builtin's numeric value; for a value of 5 it is "@ex:5".
std::string example_hint(Builtin b) { return "@ex:" + std::to_string(static_cast<unsigned>(b)); }

// A minus operator can start a negative value. Of the keywords, only not, yes, no and nothing
// begin values.
bool can_start_value(const Token& t) {
    switch (t.kind.tag) {
        case TokenTag::Int:
        case TokenTag::Float:
        case TokenTag::Text:
        case TokenTag::Name:
        case TokenTag::Builtin:
        case TokenTag::LParen:
        case TokenTag::LBracket:
        case TokenTag::LBrace: return true;
        case TokenTag::Op: return t.kind.op() == TokenOp::Minus;
        case TokenTag::Keyword:
            return is_keyword(t, Keyword::KwNot) || is_keyword(t, Keyword::KwYes) || is_keyword(t, Keyword::KwNo) ||
                   is_keyword(t, Keyword::KwNothing);
        default: return false;
    }
}

// Only ASCII letters are folded to lower case, and other bytes must match exactly. Lengths are
// compared in bytes first.
bool is_word_among(const Token& t, std::span<const std::string_view> words) {
    if (!t.kind.is(TokenTag::Name) && !t.kind.is(TokenTag::Keyword)) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::string_view w : words) {
        if (w.size() != t.text.size()) continue;
        bool same = true;
        for (size_t i = 0; i < w.size() && same; ++i) same = lower(w[i]) == lower(t.text[i]);
        if (same) return true;
    }
    return false;
}

ParseResult<Expr> parse_argument_value(Parser& p) {
    // The previous setting is saved and restored after the parse, so an outer comma list keeps
    // working once the argument is read.
    uint8_t saved = p.no_comma_lists;
    p.no_comma_lists = 1;
    auto value = parse_value_phrase(p);
    p.no_comma_lists = saved;
    return value;
}

Expr page_part_argument(Expr e) {
    // A name that matches a page property becomes text, so the property word is passed as written
    // rather than as a name to look up.
    if (const auto* name = std::get_if<NameExpr>(&e.kind); name && page_prop_by_name(name->name) != kNoProp)
        return text_expr(name->name, e.span);
    return e;
}

bool is_bare_value_builtin(const Parser& p) {
    const Token* t = peek(p);
    if (t == nullptr || !t->kind.is(TokenTag::Builtin)) return false;
    // The id is range-checked before builtin_info is called. Only parameterless builtins followed
    // by an operator, "[" or "." count as bare values.
    if (t->kind.id >= kBuiltinCount || !builtin_info(static_cast<Builtin>(t->kind.id)).params.empty()) return false;
    const Token* next = peek_at(p, 1);
    return next != nullptr &&
           (next->kind.is(TokenTag::Op) || next->kind.is(TokenTag::LBracket) || next->kind.is(TokenTag::Dot));
}

std::string_view particle_text(Particle id) { return particle_word(id); }

// A word names a property when it is a builtin, a page property or a date part.
bool names_a_property(std::string_view word) {
    return builtin_by_name(word) != kNoBuiltin || page_prop_by_name(word) != kNoProp ||
           date_part_by_name(word) != kNoProp;
}

namespace {

constexpr std::string_view kOfFormKey = "@h:of:";
constexpr std::string_view kNoFormKey = "@h:no:";

// Every byte must be below 0x80, so an empty word also counts as ASCII.
bool is_ascii_word(std::string_view word) {
    return std::all_of(word.begin(), word.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string property_form_hint(std::string_view noun, std::string_view value) {
    // An ASCII noun gets the English form, so "length" with "xs" gives "@h:of:length of xs". Any
    // other noun gets "value の noun" under kNoFormKey.
    if (is_ascii_word(noun)) return std::string(kOfFormKey) + std::string(noun) + " of " + std::string(value);
    return std::string(kNoFormKey) + std::string(value) + " の " + std::string(noun);
}

bool has_property_form_hint(const CheckDiagnostic& d) {
    return d.hint && (d.hint->starts_with(kOfFormKey) || d.hint->starts_with(kNoFormKey));
}

std::optional<std::string> dashed_name(std::span<const Token> tokens) {
    // Word tokens and minus tokens must alternate, starting and ending with a word, which needs an
    // odd count of at least 3. Every token must touch the one before it. For example, a-b gives
    // "a_b", while "a - b" with spaces gives nothing.
    if (tokens.size() < 3 || tokens.size() % 2 == 0) return std::nullopt;
    std::string joined;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (i > 0 && (tokens[i - 1].span.line != t.span.line || tokens[i - 1].span.col_end != t.span.col_start))
            return std::nullopt;
        if (i % 2 == 1) {
            if (!t.kind.is(TokenTag::Op) || t.kind.op() != TokenOp::Minus) return std::nullopt;
            joined += '_';
        } else {
            if (!t.kind.is(TokenTag::Name) && !t.kind.is(TokenTag::Builtin) && !t.kind.is(TokenTag::Keyword))
                return std::nullopt;
            joined += t.text;
        }
    }
    return joined;
}

std::string line_hint_key(std::span<const Token> tokens, size_t start, size_t left_end, size_t line_end) {
    // The left side is tokens[start, left_end). The token at left_end is skipped, and after is
    // clamped so it never passes line_end.
    size_t after = std::min(left_end + 1, line_end);
    size_t left_count = left_end - start;
    // For the tokens 5, =, x, with start 0, left_end 1 and line_end 3, after is 2 and one token
    // follows, so the key is "@h:swap:x = 5".
    if (left_count == 1) {
        const Token& literal = tokens[start];
        bool is_literal = literal.kind.is(TokenTag::Int) || literal.kind.is(TokenTag::Float) ||
                          literal.kind.is(TokenTag::Text);
        if (is_literal && line_end - after == 1) {
            const Token& right = tokens[after];
            if (right.kind.is(TokenTag::Builtin) || right.kind.is(TokenTag::Name))
                return "@h:swap:" + std::string(right.text) + " = " + std::string(literal.text);
        }
    }
    // The remaining cases are tried in order: a dashed name, then a left side of two or more
    // tokens led by a number, then an all-word left side joined with "_" under kSpaceNameKey, and
    // finally the generic assign key.
    if (std::optional<std::string> joined = dashed_name(tokens.subspan(start, left_count))) return std::string(kDashNameKey) + *joined;
    if (left_count >= 2) {
        const Token& lead = tokens[start];
        if (lead.kind.is(TokenTag::Int) || lead.kind.is(TokenTag::Float)) return "@h:digit_assign";
        bool all_words = true;
        for (size_t i = start; i < left_end && all_words; ++i) {
            TokenTag tag = tokens[i].kind.tag;
            all_words = tag == TokenTag::Name || tag == TokenTag::Keyword || tag == TokenTag::Builtin;
        }
        if (all_words) {
            std::string key(kSpaceNameKey);
            for (size_t i = start; i < left_end; ++i) {
                if (i > start) key += '_';
                key += tokens[i].text;
            }
            return key;
        }
    }
    return "@h:assign";
}

// Any builtin or operator token counts, as do the listed control keywords; other keywords and all
// other tokens do not.
bool has_statement_word(std::span<const Token> tokens) {
    for (const Token& t : tokens) {
        if (t.kind.is(TokenTag::Builtin) || t.kind.is(TokenTag::Op)) return true;
        if (!t.kind.is(TokenTag::Keyword)) continue;
        switch (static_cast<Keyword>(t.kind.id)) {
            case Keyword::KwIf:
            case Keyword::KwThen:
            case Keyword::KwRepeat:
            case Keyword::KwTimes:
            case Keyword::KwWhile:
            case Keyword::KwReturn:
            case Keyword::KwOneByOne: return true;
            default: break;
        }
    }
    return false;
}

// pos is bounds-checked, so a position past the end reads as no dot.
bool is_dot_at(std::span<const Token> tokens, size_t pos) { return pos < tokens.size() && tokens[pos].kind.is(TokenTag::Dot); }

bool has_marker(const std::vector<PhrasePiece>& pieces, std::string_view marker) {
    return std::any_of(pieces.begin(), pieces.end(),
                       [marker](const PhrasePiece& piece) { return piece.marker && *piece.marker == marker; });
}

// The first piece carrying the marker wins. Its first value is cloned, so the pieces stay usable
// afterwards.
std::optional<Expr> value_by_marker(const std::vector<PhrasePiece>& pieces, std::string_view marker) {
    for (const PhrasePiece& piece : pieces)
        if (piece.marker && *piece.marker == marker) return clone_expr(piece.values[0]);
    return std::nullopt;
}

std::string return_hint() { return "@h:return"; }

}  // namespace vexlor
