// The innermost level of expressions: literals, text literals with their embedded expressions, names,
// calls (of the program's commands, of builtins, and of the function names other languages use),
// "name of value", parentheses, lists and tables. A builtin word in value position is read as an
// English command.
#include <algorithm>

#include "builtins.h"
#include "lexer/words.h"
#include "messages/catalogue.h"
#include "parser/parser.h"
#include "parser/phrase.h"

namespace vexlor {

namespace {

using parsing::is_tag;

// Function names that beginners bring from other languages, accepted as the builtin they mean and
// answered with W0002, which shows this language's own spelling.
struct ForeignFunction {
    // Spelling as the foreign call writes it, matched case-sensitively.
    std::string_view name;
    Builtin builtin;
    // Appended after the argument text in the Japanese suggestion.
    std::string_view ja_words;
    // Put before the argument text in the English suggestion.
    std::string_view en_words;
};

// int and float both mean ToNumber, so either warning suggests the same Japanese and English
// words.
constexpr ForeignFunction FOREIGN_FUNCTIONS[] = {
    {"len", Builtin::Length, "の 長さ", "length of"},
    {"str", Builtin::ToText, "を文字に", "text"},
    {"int", Builtin::ToNumber, "を数に", "number"},
    {"float", Builtin::ToNumber, "を数に", "number"},
};

// Linear search over the small table; nullptr means the name is not a known foreign function.
const ForeignFunction* foreign_function(std::string_view name) {
    for (const ForeignFunction& f : FOREIGN_FUNCTIONS)
        if (f.name == name) return &f;
    return nullptr;
}

bool in_list(const WordList& list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// The first builtin, in table order, that lists the name among any of its words.
std::optional<Builtin> builtin_named(std::string_view name) {
    // Ja verbs, ja nouns, en names and en "of" names are all searched, so a word listed by two
    // builtins goes to whichever comes first in BUILTINS.
    for (const BuiltinDef& def : BUILTINS) {
        if (in_list(def.ja_verbs, name) || in_list(def.ja_nouns, name) || in_list(def.en_names, name) ||
            in_list(def.en_of_names, name))
            return def.id;
    }
    return std::nullopt;
}

bool is_user_name(const Parser& p, const std::string& name) { return is_command_name(p, name); }

// nullptr unless the call is a builtin call whose first slot holds a value.
const Expr* first_argument(const Expr& call) {
    const auto* c = std::get_if<BuiltinCallExpr>(&call.kind);
    if (c == nullptr || c->slots.empty() || !c->slots[0].has_value()) return nullptr;
    return &*c->slots[0];
}

// W0002 for a foreign call such as len(x): the call as written, and the same call in each language.
CheckDiagnostic foreign_call_warning(const Parser& p, const ForeignFunction& f, const Expr& call, size_t start) {
    // The written text runs from start to the current position, so this must be called right after
    // the call was read and before anything else is consumed.
    std::string call_text = tokens_text(p.tokens, start, p.pos);
    const Expr* arg = first_argument(call);
    std::string arg_text = arg != nullptr ? text_of_span(p.tokens, arg->span) : std::string();
    std::string ja;
    std::string en;
    const Expr* question = nullptr;
    // int(ask(q)) is suggested as a numeric ask of q rather than as a conversion of the whole ask
    // call: "q と数で聞く" and "ask number q".
    if (f.builtin == Builtin::ToNumber && arg != nullptr) {
        const auto* inner = std::get_if<BuiltinCallExpr>(&arg->kind);
        if (inner != nullptr && inner->builtin == Builtin::Ask) question = first_argument(*arg);
    }
    if (question != nullptr) {
        std::string q = text_of_span(p.tokens, question->span);
        ja = q + " と数で聞く";
        en = "ask number " + q;
    } else {
        // Plain case, e.g. len(x): ja "x の 長さ", en "length of x".
        ja = arg_text + " " + std::string(f.ja_words);
        en = std::string(f.en_words) + " " + arg_text;
    }
    return foreign_spelling_warning(call.span, call_text, ja, en);
}

// A command the program defines always wins: a foreign or builtin name followed by "(" is read as
// that builtin only when no command of that name exists, and the foreign table is tried before
// builtin_named.
ParseResult<Expr> parse_name(Parser& p) {
    size_t start = p.pos;
    const Token& name_token = *advance(p);
    const std::string name(name_token.kind.name);
    bool user = is_user_name(p, name);
    if (is_tag(peek(p), TokenTag::LParen)) {
        const ForeignFunction* foreign = foreign_function(name);
        if (foreign != nullptr && !user) {
            ParseResult<Expr> call = builtin_call_from_parens(p, foreign->builtin, start);
            if (!call) return call;
            push_diagnostic(p.diagnostics, foreign_call_warning(p, *foreign, call.value(), start));
            return call;
        }
        if (!user) {
            if (std::optional<Builtin> b = builtin_named(name)) return builtin_call_from_parens(p, *b, start);
        }
        ParseResult<std::vector<Expr>> args = parse_call_args(p);
        if (!args) return err(std::move(args).error());
        return Expr(CallExpr{name, std::move(args).value()}, span_from(p, start));
    }
    // "name of value" is taken only for a page property, date part or builtin name that is not a
    // command; otherwise "of" is left for the caller.
    if (check_keyword(p, Keyword::KwOf) && !user &&
        (page_prop_by_name(name) != kNoProp || date_part_by_name(name) != kNoProp ||
         builtin_by_name(name) != kNoBuiltin)) {
        advance(p);
        // The object is read at unary level, so "length of x + 1" groups as (length of x) + 1.
        ParseResult<Expr> object = parse_unary(p);
        if (!object) return object;
        Span span = merge_spans(name_token.span, object->span);
        return Expr(PropExpr{std::move(object).value(), name, 0, 0}, span);
    }
    return Expr(NameExpr{name}, name_token.span);
}

// Each embedded part is read by its own parser over only that part's tokens, sharing the command
// names, missed commands and nesting depth; the part must be used up entirely.
ParseResult<Expr> parse_text(Parser& p) {
    const Token& text = *advance(p);
    std::vector<TemplateSegment> segments;
    for (const TemplatePart& part : text.kind.parts) {
        if (part.is_literal()) {
            segments.emplace_back(std::in_place_type<LiteralSegment>, LiteralSegment{part.text});
            continue;
        }
        // An empty embedding is an error rather than an empty segment.
        if (part.tokens.empty()) return err(diagnostic_new(msg::E0209, part.span, {"@h:embed_empty"}));
        Parser inner = make_parser(part.tokens, *p.user_names);
        inner.missed_commands = p.missed_commands;
        inner.depth = p.depth;
        ParseResult<Expr> value = parse_value_phrase(inner);
        if (!value) return value;
        if (auto d = expect_end(inner)) return err(std::move(*d));
        // The inner parser's warnings reach the outer list only after the whole part has been read
        // successfully.
        for (CheckDiagnostic& d : inner.diagnostics) push_diagnostic(p.diagnostics, std::move(d));
        segments.emplace_back(std::in_place_type<ExprSegment>, ExprSegment{std::move(value).value()});
    }
    return Expr(TemplateExpr{std::move(segments), std::string(text.kind.raw)}, text.span);
}

// The end is narrowed to the matching ")" so the inner phrase cannot read past it; end and
// in_condition are restored on every path, and the position moves past ")" only on success.
ParseResult<Expr> parse_parenthesised(Parser& p) {
    const Token& open = *advance(p);
    // "()" is reported as E0209 instead of being searched for a value.
    if (is_tag(peek(p), TokenTag::RParen)) return err(diagnostic_new(msg::E0209, open.span, {"@h:paren_empty"}));
    MatchingClose close = find_matching_close(p, p.pos, TokenTag::LParen, TokenTag::RParen);
    if (!close.found) return err(diagnostic_new(msg::E0002, open.span, {"(", ")"}));
    size_t saved_end = p.end;
    uint8_t saved_condition = p.in_condition;
    p.end = close.index;
    ParseResult<Expr> inner = parse_value_phrase(p);
    std::optional<CheckDiagnostic> leftover;
    if (inner) leftover = expect_end(p);
    p.end = saved_end;
    p.in_condition = saved_condition;
    if (!inner) return inner;
    if (leftover) return err(std::move(*leftover));
    p.pos = close.index + 1;
    Expr value = std::move(inner).value();
    // The value's span is widened to include both parentheses.
    value.span = merge_spans(open.span, p.tokens[close.index].span);
    return value;
}

// Items are plain expressions separated by commas; because the close bracket is checked before
// each item, "[]" is an empty list and "[1, 2,]" is a list of two.
ParseResult<Expr> parse_list(Parser& p) {
    const Token& open = *advance(p);
    std::vector<Expr> items;
    auto not_closed = [&open] { return err(diagnostic_new(msg::E0002, open.span, {"[", "]"})); };
    while (true) {
        const Token* t = peek(p);
        if (t == nullptr) return not_closed();
        if (t->kind.tag == TokenTag::RBracket) {
            advance(p);
            return Expr(ListExpr{std::move(items)}, merge_spans(open.span, t->span));
        }
        ParseResult<Expr> item = parse_expr(p);
        if (!item) return item;
        items.push_back(std::move(item).value());
        const Token* sep = peek(p);
        if (sep == nullptr) return not_closed();
        if (sep->kind.tag == TokenTag::Comma) {
            advance(p);
        } else if (sep->kind.tag != TokenTag::RBracket) {
            // Anything other than a comma or "]" after an item stops the list with E0210 and the
            // list-comma hint.
            return err(diagnostic_new(msg::E0210, sep->span, {sep->text, "@h:list_comma"}));
        }
    }
}

// A table key as written: a word or number as its text, a text literal as its literal parts.
std::optional<std::string> table_key(const Token& k) {
    switch (k.kind.tag) {
        case TokenTag::Int:
        case TokenTag::Float:
        case TokenTag::Name:
        case TokenTag::Keyword:
        case TokenTag::Builtin: return std::string(k.text);
        case TokenTag::Text: {
            std::string key;
            for (const TemplatePart& part : k.kind.parts) key += template_part_text(part);
            return key;
        }
        default: return std::nullopt;
    }
}

// Entries are kept in the order written with no check for a repeated key; "{}" is an empty table
// and a trailing comma before "}" is accepted.
ParseResult<Expr> parse_table(Parser& p) {
    const Token& open = *advance(p);
    std::vector<TableEntry> entries;
    auto not_closed = [&open] { return err(diagnostic_new(msg::E0002, open.span, {"{", "}"})); };
    while (true) {
        const Token* k = advance(p);
        if (k == nullptr) return not_closed();
        if (k->kind.tag == TokenTag::RBrace) return Expr(TableExpr{std::move(entries)}, merge_spans(open.span, k->span));
        std::optional<std::string> key = table_key(*k);
        if (!key) return err(diagnostic_new(msg::E0210, k->span, {k->text, "@h:table_form"}));
        const Token* colon = advance(p);
        // A key that ends the tokens reports E0207 with the key's text, before any colon is looked
        // for.
        if (colon == nullptr) return err(diagnostic_new(msg::E0207, k->span, {k->text}));
        if (colon->kind.tag != TokenTag::Colon)
            return err(diagnostic_new(msg::E0210, colon->span, {colon->text, "@h:table_colon"}));
        ParseResult<Expr> value = parse_expr(p);
        if (!value) return value;
        entries.push_back(TableEntry{std::move(*key), std::move(value).value()});
        const Token* sep = advance(p);
        if (sep == nullptr) return not_closed();
        if (sep->kind.tag == TokenTag::RBrace)
            return Expr(TableExpr{std::move(entries)}, merge_spans(open.span, sep->span));
        if (sep->kind.tag != TokenTag::Comma)
            return err(diagnostic_new(msg::E0210, sep->span, {sep->text, "@h:table_comma"}));
    }
}

// The hint key comes from the token's tag and id, so each kind of token gets its own advice.
ParseResult<Expr> unexpected(const Token& t) {
    return err(diagnostic_new(msg::E0210, t.span, {t.text, hint_key_for(t.kind.tag, t.kind.id)}));
}

}  // namespace

// With no token left, E0207 quotes the token just before the position (clamped to the end), or an
// empty text at the very start.
ParseResult<Expr> parse_primary(Parser& p) {
    const Token* t = peek(p);
    if (t == nullptr) {
        size_t at = std::min(p.pos, p.end);
        std::string before = at > 0 && at - 1 < p.tokens.size() ? std::string(p.tokens[at - 1].text) : std::string();
        return err(diagnostic_new(msg::E0207, last_span(p), {before}));
    }
    switch (t->kind.tag) {
        // int and float literals carry the values the lexer already converted.
        case TokenTag::Int: advance(p); return Expr(IntExpr{t->kind.int_value}, t->span);
        case TokenTag::Float: advance(p); return Expr(FloatExpr{t->kind.float_value}, t->span);
        case TokenTag::Text: return parse_text(p);
        case TokenTag::Keyword:
            if (t->kind.is_keyword(static_cast<uint8_t>(Keyword::KwYes))) {
                advance(p);
                return Expr(BoolExpr{1}, t->span);
            }
            if (t->kind.is_keyword(static_cast<uint8_t>(Keyword::KwNo))) {
                advance(p);
                return Expr(BoolExpr{0}, t->span);
            }
            if (t->kind.is_keyword(static_cast<uint8_t>(Keyword::KwNothing))) {
                advance(p);
                return Expr(NothingExpr{}, t->span);
            }
            return unexpected(*t);
        // A builtin word in value position is read as an English command starting at that word.
        case TokenTag::Builtin: return parse_en_command(p, static_cast<Builtin>(t->kind.id));
        case TokenTag::Name: return parse_name(p);
        case TokenTag::LParen: return parse_parenthesised(p);
        case TokenTag::LBracket: return parse_list(p);
        case TokenTag::LBrace: return parse_table(p);
        default:
            // "「a」を を表示": the same particle twice, one of which is to go.
            if (t->kind.tag == TokenTag::Particle && p.pos > 0 && p.pos - 1 < p.tokens.size() &&
                token_kind_eq(p.tokens[p.pos - 1].kind, t->kind))
                return err(diagnostic_new(msg::E0217, t->span, {t->text}));
            return unexpected(*t);
    }
}

// The call's span runs from start, which is the name token, through the closing ")".
ParseResult<Expr> builtin_call_from_parens(Parser& p, Builtin b, size_t start) {
    ParseResult<std::vector<Expr>> args = parse_call_args(p);
    if (!args) return err(std::move(args).error());
    return builtin_call_from_args(b, std::move(args).value(), span_from(p, start));
}

}  // namespace vexlor
