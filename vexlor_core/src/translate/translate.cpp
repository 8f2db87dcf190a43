#include "translate/translate.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <unordered_map>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <type_traits>
#include <variant>

#include "builtins.h"
#include "lexer/lexer.h"
#include "lexer/words.h"
#include "messages/catalogue.h"
#include "parser/line.h"
#include "parser/parser.h"
#include "pipeline/pipeline.h"
#include "translate/format.h"
#include "translate/lines.h"
#include "translate/meaning.h"
#include "unicode/chars.h"
#include "utf8.h"
#include "value/display.h"
#include "value/text_steps.h"

namespace vexlor {

namespace {

// Binding strengths, weakest first. A form that takes everything after it holds less tightly than
// any operator.
constexpr uint8_t kLoosest = 0;
constexpr uint8_t kOr = 1;
constexpr uint8_t kAnd = 2;
constexpr uint8_t kNot = 3;
constexpr uint8_t kCompare = 4;
constexpr uint8_t kSum = 5;
constexpr uint8_t kProduct = 6;
constexpr uint8_t kNegation = 7;
constexpr uint8_t kPower = 8;
constexpr uint8_t kAtom = 9;

struct InfixForm {
    InfixOp op;
    uint8_t left;
    uint8_t right;
    uint8_t strength;
    std::string_view en;
    std::string_view ja;
};

// Contains is written "{left} が {right} を含む" in Japanese; its row gives the English word.
constexpr std::array<InfixForm, 15> kInfixForms = {{
    {InfixOp::Or, kOr, kNot, kOr, "or", "または"},
    {InfixOp::And, kAnd, kNot, kAnd, "and", "かつ"},
    {InfixOp::Eq, kSum, kSum, kCompare, "is", "が"},
    {InfixOp::Ne, kSum, kSum, kCompare, "!=", "!="},
    {InfixOp::Lt, kSum, kSum, kCompare, "<", "<"},
    {InfixOp::Gt, kSum, kSum, kCompare, ">", ">"},
    {InfixOp::Le, kSum, kSum, kCompare, "<=", "<="},
    {InfixOp::Ge, kSum, kSum, kCompare, ">=", ">="},
    {InfixOp::Contains, kSum, kSum, kCompare, "contains", ""},
    {InfixOp::Add, kSum, kProduct, kSum, "+", "+"},
    {InfixOp::Sub, kSum, kProduct, kSum, "-", "-"},
    {InfixOp::Mul, kProduct, kNegation, kProduct, "*", "*"},
    {InfixOp::Div, kProduct, kNegation, kProduct, "/", "/"},
    {InfixOp::Mod, kProduct, kNegation, kProduct, "%", "%"},
    {InfixOp::Pow, kAtom, kNegation, kPower, "^", "^"},
}};

const InfixForm& infix_form(InfixOp op) {
    for (const InfixForm& f : kInfixForms) {
        if (f.op == op) return f;
    }
    throw std::logic_error("translator: operator without a written form");
}

bool contains_any(std::string_view s, std::initializer_list<std::string_view> parts) {
    for (std::string_view p : parts) {
        if (s.find(p) != std::string_view::npos) return true;
    }
    return false;
}

bool ends_with(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// Joins pieces by appending; "literal" + a temporary string trips a false overlap warning of the
// Windows cross compiler.
std::string cat(std::initializer_list<std::string_view> parts) {
    size_t size = 0;
    for (std::string_view p : parts) size += p.size();
    std::string out;
    out.reserve(size);
    for (std::string_view p : parts) out += p;
    return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += sep;
        out += parts[i];
    }
    return out;
}

// A number the line does not spell: written so that the lexer reads back the same value (digits and
// at most one point, never an exponent, which the lexer does not read).
std::string spell_float(double x) {
    if (!std::isfinite(x)) return format_number(x);
    std::array<char, 400> buf{};
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed);
    if (ec != std::errc()) return format_number(x);
    std::string s(buf.data(), end);
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

// The tokens that lie within the span on its line, in order. The tokens of one line are in column
// order, so a long line of numbers is not searched once per number.
std::vector<const Token*> tokens_in(SourceTokens tokens, const Span& span) {
    auto before = [](const Token& t, const Span& s) {
        return t.span.line < s.line || (t.span.line == s.line && t.span.col_start < s.col_start);
    };
    std::vector<const Token*> inside;
    for (auto it = std::lower_bound(tokens.begin(), tokens.end(), span, before); it != tokens.end(); ++it) {
        if (it->span.line != span.line || it->span.col_end > span.col_end) break;
        inside.push_back(&*it);
    }
    return inside;
}

bool same_number(const TokenKind& kind, bool negate, const std::variant<int64_t, double>& value) {
    if (const int64_t* i = std::get_if<int64_t>(&value)) {
        if (!kind.is(TokenTag::Int)) return false;
        int64_t v = negate ? static_cast<int64_t>(0u - static_cast<uint64_t>(kind.int_value)) : kind.int_value;
        return v == *i;
    }
    if (!kind.is(TokenTag::Float)) return false;
    double v = negate ? -kind.float_value : kind.float_value;
    return v == std::get<double>(value) && std::signbit(v) == std::signbit(std::get<double>(value));
}

// The literal's spelling on its line: the one number token within its span, with a minus before it
// when the literal is that number negated. The brackets and signs the parser folded into the literal
// ("(2.50)", "-(3)", "-+1") are no part of its spelling: written again, brackets would pile up at
// every translation. Literals the parser made up (the 1 of "x++", the end of a range) find none.
std::optional<std::string> spelled_number(SourceTokens tokens, const Span& span,
                                          const std::variant<int64_t, double>& value) {
    if (tokens.empty()) return std::nullopt;
    const Token* number = nullptr;
    for (const Token* t : tokens_in(tokens, span)) {
        const TokenKind& kind = t->kind;
        if (kind.is(TokenTag::Int) || kind.is(TokenTag::Float)) {
            if (number != nullptr) return std::nullopt;
            number = t;
        } else if (!kind.is(TokenTag::LParen) && !kind.is(TokenTag::RParen) && !kind.is_op(TokenOp::Minus) &&
                   !kind.is_op(TokenOp::Plus)) {
            return std::nullopt;
        }
    }
    if (number == nullptr) return std::nullopt;
    if (same_number(number->kind, false, value)) return std::string(number->text);
    if (same_number(number->kind, true, value)) return "-" + std::string(number->text);
    return std::nullopt;
}

using KeySet = std::set<std::string, std::less<>>;

// The names a table of the program may hold as keys: the keys of table literals, every plain text
// (a key in brackets or after の), and the names properties are assigned to.
class KeyCollector {
public:
    KeySet keys;

    void expr(const Expr& e) {
        std::visit([&](const auto& k) { kind(k); }, e.kind);
    }

    void target(const Target& t) {
        if (const auto* p = std::get_if<PropTarget>(&t)) {
            keys.insert(p->name);
            expr(p->object.get());
        } else if (const auto* i = std::get_if<IndexTarget>(&t)) {
            expr(i->object.get());
            expr(i->index.get());
        }
    }

    void stmt(const Stmt& s) {
        std::visit([&](const auto& k) { statement(k); }, s.kind);
    }

    void line(const LineContent& content) {
        std::visit(
            [&](const auto& c) {
                using T = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<T, IfOpener>) {
                    expr(c.cond);
                    if (c.inline_stmt) stmt(*c.inline_stmt);
                } else if constexpr (std::is_same_v<T, ElseIfLine> || std::is_same_v<T, WhileOpener>) {
                    expr(c.cond);
                } else if constexpr (std::is_same_v<T, RepeatOpener>) {
                    expr(c.count);
                } else if constexpr (std::is_same_v<T, ForRangeOpener>) {
                    expr(c.from);
                    expr(c.to);
                } else if constexpr (std::is_same_v<T, ForEachOpener>) {
                    expr(c.iterable);
                } else if constexpr (std::is_same_v<T, StatementLine>) {
                    stmt(c.stmt);
                }
            },
            content);
    }

private:
    void kind(const TemplateExpr& k) {
        std::string text;
        for (const TemplateSegment& seg : k.segments) {
            if (const auto* lit = std::get_if<LiteralSegment>(&seg)) text += lit->text;
        }
        keys.insert(std::move(text));
    }
    void kind(const ListExpr& k) {
        for (const Expr& item : k.items) expr(item);
    }
    void kind(const TableExpr& k) {
        for (const TableEntry& entry : k.entries) {
            keys.insert(entry.key);
            expr(entry.value);
        }
    }
    void kind(const UnaryExpr& k) { expr(*k.operand); }
    void kind(const BinaryExpr& k) {
        expr(*k.left);
        expr(*k.right);
    }
    void kind(const PropExpr& k) {
        if (k.quoted) keys.insert(k.name);
        expr(*k.object);
    }
    void kind(const IndexExpr& k) {
        expr(*k.object);
        expr(*k.index);
    }
    void kind(const ParenExpr& k) { expr(*k.inner); }
    void kind(const CallExpr& k) {
        for (const Expr& a : k.args) expr(a);
    }
    void kind(const BuiltinCallExpr& k) {
        for (const std::optional<Expr>& slot : k.slots) {
            if (slot) expr(*slot);
        }
        for (const Expr& r : k.rest) expr(r);
    }
    template <typename Leaf>
    void kind(const Leaf&) {}

    void statement(const ExprStmt& k) { expr(k.expr); }
    void statement(const AssignStmt& k) {
        target(k.target);
        expr(k.value);
    }
    void statement(const UpdateStmt& k) {
        target(k.target);
        expr(k.value);
    }
    void statement(const ReturnStmt& k) {
        if (k.value) expr(*k.value);
    }
    template <typename Other>
    void statement(const Other&) {}
};

// Whether a name can be written bare where a property name stands: in English after a dot (one word,
// keyword or builtin word), in Japanese after の (one word that is not the while loop's 間 and not a
// keyword). Each name is lexed once.
class BareNames {
public:
    bool bare(Lang lang, const std::string& name) {
        auto it = known_.find(name);
        if (it == known_.end()) it = known_.emplace(name, classify(name)).first;
        return lang == Lang::En ? it->second.en : it->second.ja;
    }

private:
    struct Forms {
        bool en = false;
        bool ja = false;
    };

    static Forms classify(const std::string& name) {
        LexResult lexed = tokenize(name);
        std::erase_if(lexed.tokens, [](const Token& t) { return t.kind.is(TokenTag::Newline); });
        Forms f;
        if (lexed.tokens.size() != 1 || lexed.tokens[0].text != name || !lexed.diagnostics.empty()) return f;
        const TokenKind& kind = lexed.tokens[0].kind;
        f.en = kind.is(TokenTag::Name) || kind.is(TokenTag::Keyword) || kind.is(TokenTag::Builtin);
        f.ja = kind.is(TokenTag::Name) && name != "間" && name != "あいだ";
        return f;
    }

    std::unordered_map<std::string, Forms> known_;
};

// Renders trees in one target language, with the tokens of the line they came from.
class Renderer {
public:
    Renderer(Lang lang, SourceTokens tokens, const KeySet* keys = nullptr, BareNames* names = nullptr,
             bool bracketed = false)
        : lang_(lang), tokens_(tokens), keys_(keys), names_(names), bracketed_(bracketed) {}

    // A statement written over several lines keeps its line breaks: each between the items of a list
    // or table, where the lexer carries a line on.
    void keep_line_breaks() { keep_breaks_ = true; }

    bool english() const { return lang_ == Lang::En; }

    // In the bracketed way every operand that is more than one word or literal is put in brackets:
    // the last resort before a line is kept as written.
    std::string paren(const Expr& e, uint8_t least) const {
        RenderedExpr r = expr(e);
        if (r.strength < least || (bracketed_ && r.strength < kAtom && least > 0)) return "(" + r.text + ")";
        return std::move(r.text);
    }

    RenderedExpr expr(const Expr& e) const {
        return std::visit([&](const auto& k) { return kind(e, k); }, e.kind);
    }

    std::string integer(const Expr& e, int64_t v) const {
        if (auto s = spelled_number(tokens_, e.span, v)) return *s;
        return format_integer(v);
    }

    RenderedExpr kind(const Expr& e, const IntExpr& k) const {
        return {integer(e, k.value), k.value < 0 ? kNegation : kAtom};
    }

    RenderedExpr kind(const Expr& e, const FloatExpr& k) const {
        std::string text;
        if (auto s = spelled_number(tokens_, e.span, k.value)) {
            text = *s;
        } else {
            text = spell_float(k.value);
        }
        return {std::move(text), k.value < 0 ? kNegation : kAtom};
    }

    RenderedExpr kind(const Expr&, const TemplateExpr& k) const { return {text_literal(k.raw), kAtom}; }

    RenderedExpr kind(const Expr&, const BoolExpr& k) const {
        if (english()) return {k.value ? "yes" : "no", kAtom};
        return {k.value ? "はい" : "いいえ", kAtom};
    }

    RenderedExpr kind(const Expr&, const NothingExpr&) const { return {english() ? "nothing" : "なし", kAtom}; }

    RenderedExpr kind(const Expr&, const NameExpr& k) const { return {k.name, kAtom}; }

    RenderedExpr kind(const Expr& e, const ListExpr& k) const {
        Enclosed enclosed(*this);
        std::vector<std::string> items;
        std::vector<uint64_t> lines;
        for (const Expr& item : k.items) {
            items.push_back(paren(item, 0));
            lines.push_back(item.span.line);
        }
        return {bracket_items(e, "[", items, lines, "]"), kAtom};
    }

    RenderedExpr kind(const Expr& e, const TableExpr& k) const {
        Enclosed enclosed(*this);
        std::vector<std::string> entries;
        std::vector<uint64_t> lines;
        for (const TableEntry& entry : k.entries) {
            entries.push_back(table_key(entry.key) + ": " + paren(entry.value, 0));
            lines.push_back(entry.value.span.line);  // a key stands on its value's line
        }
        return {bracket_items(e, "{", entries, lines, "}"), kAtom};
    }

    // The items between their brackets, joined by ", ", with a line break wherever the source has one
    // when line breaks are kept: an item written with n breaks inside it ends n lines below its start.
    std::string bracket_items(const Expr& e, std::string_view open, const std::vector<std::string>& items,
                              const std::vector<uint64_t>& lines, std::string_view close) const {
        if (!keep_breaks_) return cat({open, join(items, ", "), close});
        std::string out(open);
        uint64_t at = e.span.line;
        for (size_t i = 0; i < items.size(); ++i) {
            if (i > 0) out += ",";
            if (lines[i] > at) out += "\n";
            else if (i > 0) out += " ";
            out += items[i];
            at = lines[i] + static_cast<uint64_t>(std::count(items[i].begin(), items[i].end(), '\n'));
        }
        if (closing_line(e) > at) out += "\n";
        out += close;
        return out;
    }

    // The line of the bracket that closes the list or table opened where e begins.
    uint64_t closing_line(const Expr& e) const {
        size_t i = 0;
        while (i < tokens_.size() && (tokens_[i].span.line != e.span.line || tokens_[i].span.col_start != e.span.col_start)) ++i;
        int depth = 0;
        for (; i < tokens_.size(); ++i) {
            const TokenKind& kind = tokens_[i].kind;
            if (kind.is(TokenTag::LBracket) || kind.is(TokenTag::LBrace) || kind.is(TokenTag::LParen)) ++depth;
            if (kind.is(TokenTag::RBracket) || kind.is(TokenTag::RBrace) || kind.is(TokenTag::RParen)) {
                if (--depth == 0) return tokens_[i].span.line;
            }
        }
        return e.span.line;
    }

    RenderedExpr kind(const Expr&, const UnaryExpr& k) const {
        if (k.op == UnaryOp::Neg) {
            // A minus written against a digit makes a negative number, which then takes the powers
            // and postfix forms after it: -(2 ^ 2) must not become -2 ^ 2, nor -(abs 5) -5.abs.
            std::string operand = paren(*k.operand, kNegation);
            if (starts_with_digit(operand)) operand = cat({"(", operand, ")"});
            return {cat({"-", operand}), kNegation};
        }
        if (english()) return {cat({"not ", paren(*k.operand, kNot)}), kNot};
        // "a が b ではない" reads as a != b: the equality that ではない denies keeps its brackets.
        const auto* b = std::get_if<BinaryExpr>(&k.operand->kind);
        uint8_t least = b != nullptr && b->op == InfixOp::Eq ? kSum : kCompare;
        return {paren(*k.operand, least) + " ではない", kNot};
    }

    RenderedExpr kind(const Expr&, const BinaryExpr& k) const {
        const InfixForm& form = infix_form(k.op);
        const bool followed = followed_;
        followed_ = true;
        std::string left = paren(*k.left, form.left);
        followed_ = followed;
        std::string right = paren(*k.right, form.right);
        if (k.op == InfixOp::Contains && !english()) return {left + " が " + right + " を含む", form.strength};
        std::string_view word = english() ? form.en : form.ja;
        return {left + " " + std::string(word) + " " + right, form.strength};
    }

    RenderedExpr kind(const Expr&, const PropExpr& k) const {
        return {prop(*k.object, k.name, k.quoted != 0, k.with_no != 0), kAtom};
    }

    RenderedExpr kind(const Expr&, const IndexExpr& k) const { return {index(*k.object, *k.index), kAtom}; }

    RenderedExpr kind(const Expr&, const ParenExpr& k) const {
        if (english()) return expr(*k.inner);
        // After a name and の, 番目 would make the item of that property instead.
        const ExprKind& inner = k.inner->kind;
        bool single = std::holds_alternative<IntExpr>(inner) || std::holds_alternative<FloatExpr>(inner) ||
                      std::holds_alternative<NameExpr>(inner) || std::holds_alternative<TemplateExpr>(inner);
        std::string text = single ? paren(*k.inner, kAtom) : cat({"(", expr(*k.inner).text, ")"});
        return {text + "番目", kAtom};
    }

    RenderedExpr kind(const Expr&, const CallExpr& k) const {
        Enclosed enclosed(*this);
        std::vector<std::string> args;
        for (const Expr& a : k.args) args.push_back(paren(a, 0));
        return {k.name + "(" + join(args, ", ") + ")", kAtom};
    }

    RenderedExpr kind(const Expr&, const BuiltinCallExpr& k) const {
        const BuiltinDef& def = builtin_info(k.builtin);
        std::string word(english() ? builtin_phrase_en(k.builtin) : builtin_phrase_ja(k.builtin));
        if (def.params.empty()) return {word, kAtom};
        if (k.builtin == Builtin::AskNumber) {
            // Ask number has no call form in either language. Its command form reads all that follows
            // as the question: in English it stands bare only where nothing follows it in the same
            // value (a list item, an argument), and a Japanese phrase stands only in brackets.
            std::string form = usage(english() ? def.usage_en : def.usage_ja, k.slots, def.function_form);
            if (english()) return {std::move(form), kLoosest};
            return {cat({"(", form, ")"}), kAtom};
        }
        std::vector<const Expr*> args = arguments(k);
        if (property_form(k)) {
            std::string a = paren(*args[0], kAtom);
            return {english() ? a + "." + word : a + " の " + word, kAtom};
        }
        if (args.size() == 1 && k.builtin == Builtin::Exists) {
            // "exists" reads everything after it as its value: followed by an operator, it keeps
            // its brackets ("(exists f) or x", not "exists f or x").
            const bool followed = followed_;
            std::string a = paren(*args[0], kSum);
            if (!english()) return {a + " が ある", kCompare};
            if (followed) return {cat({"(exists ", a, ")"}), kAtom};
            return {"exists " + a, kCompare};
        }
        Enclosed enclosed(*this);
        std::vector<std::string> texts;
        for (const Expr* a : args) texts.push_back(paren(*a, 0));
        return {word + "(" + join(texts, ", ") + ")", kAtom};
    }

    // A builtin of one value whose Japanese word is a noun is written as a property of the value
    // (リスト の 長さ, list.length), unless its name may be a key of the program's tables.
    bool property_form(const BuiltinCallExpr& call) const {
        std::string_view word = english() ? builtin_phrase_en(call.builtin) : builtin_phrase_ja(call.builtin);
        return arguments(call).size() == 1 && builtin_by_name(builtin_phrase_ja(call.builtin)) != kNoBuiltin &&
               !may_be_key(word);
    }

    static std::vector<const Expr*> arguments(const BuiltinCallExpr& call) {
        std::vector<const Expr*> args;
        for (const std::optional<Expr>& slot : call.slots) {
            if (slot) args.push_back(&*slot);
        }
        for (const Expr& r : call.rest) args.push_back(&r);
        return args;
    }

    // Quotes change only where the inside reads the same between the other quotes.
    std::string text_literal(const std::string& raw) const {
        std::u32string chars = utf8_decode(raw);
        if (chars.size() < 2) return raw;
        std::u32string inside = chars.substr(1, chars.size() - 2);
        auto holds = [&](char32_t c) { return inside.find(c) != std::u32string::npos; };
        if (english()) {
            // A right double quotation mark or a full-width quote would end the new literal early.
            if (chars.front() == U'「' && chars.back() == U'」' && !holds(U'"') && !holds(U'」') && !holds(U'\\') &&
                !holds(U'\u201D') && !holds(U'\uFF02')) {
                return cat({"\"", utf8_encode(inside), "\""});
            }
        } else if (chars.front() == U'"' && chars.back() == U'"' && !holds(U'」') && !holds(U'「') && !holds(U'\\')) {
            return cat({"「", utf8_encode(inside), "」"});
        }
        return raw;
    }

    std::string table_key(const std::string& key) const {
        std::u32string chars = utf8_decode(key);
        bool bare = !chars.empty() && is_name_word(chars) && !(chars[0] >= U'0' && chars[0] <= U'9');
        if (bare) return key;
        return quoted_text(key);
    }

    // A key or property name as a text literal that reads back to exactly that text. Backslashes,
    // braces and the quote itself are escaped; characters no escape can keep (a quote that ends the
    // literal too, a corner bracket that would nest, a full-width brace that opens an embedded value)
    // choose the other kind of quotes, and when neither can hold the text the line is kept as written.
    std::string quoted_text(std::string_view text) const {
        const bool corners_fit = !contains_any(text, {"「", "」", "『", "』", "｛", "｝"});
        const bool double_quotes_fit = !contains_any(text, {"\u201D", "\uFF02", "｛", "｝"});
        bool corners = english() ? !double_quotes_fit && corners_fit : corners_fit || !double_quotes_fit;
        if (!corners_fit && !double_quotes_fit) unreadable_ = true;
        std::string out = corners ? "「" : "\"";
        for (char c : text) {
            switch (c) {
                case '\\': out += "\\\\"; break;
                case '{': out += "\\{"; break;
                case '}': out += "\\}"; break;
                case '\n': out += "\\n"; break;
                case '\t': out += "\\t"; break;
                case '"':
                    if (!corners) out += '\\';
                    out += c;
                    break;
                default: out += c; break;
            }
        }
        out += corners ? "」" : "\"";
        return out;
    }

    // Set when something could not be written so that it reads back the same; the caller then keeps
    // the line as written.
    bool unreadable() const { return unreadable_; }

    // A property: quoted, its name stays as written (it names a key); otherwise a page property, a
    // date part or a builtin takes its name in the target language, unless the name may be a key.
    // written_with_no tells an English property (after a dot or before "of") from a Japanese one.
    std::string prop(const Expr& object, const std::string& name, bool quoted, bool written_with_no) const {
        std::string o = paren(object, kAtom);
        std::string n = name;
        if (!quoted) {
            std::optional<std::string> translated = translate_name(lang_, name);
            if (translated && !may_be_key(name) && !may_be_key(*translated)) n = *translated;
            // An English property that keeps a Japanese name on purpose ("d.年" from "d の 「年」") is
            // quoted in Japanese, so that English keeps it too when it comes back.
            if (!english() && !written_with_no && !may_be_key(name)) {
                std::optional<std::string> in_english = translate_name(Lang::En, name);
                if (in_english && *in_english != name && !may_be_key(*in_english)) quoted = true;
            }
        }
        if (english()) {
            const std::string& written = quoted ? name : n;
            if (bare(written)) return cat({o, ".", written});
            // English has no property that is not one word: the item of that text is the same for a
            // table or a page, which are what such names are used on.
            return cat({o, "[", quoted_text(written), "]"});
        }
        if (quoted || !bare(n)) return cat({o, " の ", quoted_text(name)});
        return cat({o, " の ", n});
    }

    std::string index(const Expr& object, const Expr& at) const {
        std::string o = paren(object, kAtom);
        Enclosed enclosed(*this);
        if (english()) return o + "[" + paren(at, 0) + "]";
        if (const auto* i = std::get_if<IntExpr>(&at.kind); i != nullptr && i->value >= 0)
            return o + " の " + integer(at, i->value) + "番目";
        // の and a text would read a property, which is not the item of that text for a list.
        if (std::holds_alternative<TemplateExpr>(at.kind)) return o + "[" + paren(at, 0) + "]";
        if (const auto* n = std::get_if<NameExpr>(&at.kind); n != nullptr && bare(n->name))
            return o + " の " + n->name + " 番目";
        return o + " の (" + paren(at, 0) + ") 番目";
    }

    std::string target(const Target& where) const {
        return std::visit(
            [&](const auto& t) -> std::string {
                using T = std::decay_t<decltype(t)>;
                if constexpr (std::is_same_v<T, NameTarget>) {
                    return t.name;
                } else if constexpr (std::is_same_v<T, PropTarget>) {
                    return prop(t.object.get(), t.name, false, true);
                } else {
                    return index(t.object.get(), t.index.get());
                }
            },
            where);
    }

    std::string fetch_part(const Expr& e) const {
        if (const auto* t = std::get_if<TemplateExpr>(&e.kind)) {
            if (t->segments.size() == 1) {
                if (const auto* lit = std::get_if<LiteralSegment>(&t->segments[0])) {
                    if (auto name = translate_name(lang_, lit->text)) return *name;
                }
            }
        }
        return paren(e, kCompare);
    }

    std::string usage(std::string_view tmpl, const std::vector<std::optional<Expr>>& slots, bool function_form) const {
        uint8_t strength = function_form && english() ? kNegation : kCompare;
        std::string out;
        size_t i = 0;
        while (i < tmpl.size()) {
            if (tmpl[i] == '[') {
                size_t close = tmpl.find(']', i + 1);
                size_t stop = close == std::string_view::npos ? tmpl.size() : close;
                std::string_view section = tmpl.substr(i + 1, stop - i - 1);
                if (section_filled(section, slots)) fill(section, slots, strength, out);
                i = close == std::string_view::npos ? tmpl.size() : close + 1;
                continue;
            }
            size_t next = tmpl.find('[', i);
            if (next == std::string_view::npos) next = tmpl.size();
            fill(tmpl.substr(i, next - i), slots, strength, out);
            i = next;
        }
        return out;
    }

    std::optional<std::string> stmt(const Stmt& s) const {
        return std::visit([&](const auto& k) { return statement(k); }, s.kind);
    }

    std::optional<std::string> statement(const ExprStmt& k) const { return command(k.expr); }

    std::optional<std::string> statement(const AssignStmt& k) const {
        return target(k.target) + " = " + command(k.value);
    }

    std::optional<std::string> statement(const UpdateStmt& k) const {
        std::string t = target(k.target);
        // Increase and Decrease keep their own words when their amount may be nothing (it then counts
        // as 1); Add and Subtract keep theirs unless the amount is a written number, where the two
        // pairs mean the same.
        bool number = std::holds_alternative<IntExpr>(k.value.kind) || std::holds_alternative<FloatExpr>(k.value.kind);
        switch (k.op) {
            case InfixOp::Add: {
                std::string v = paren(k.value, kCompare);
                if (english()) return k.nothing_is_one ? "increase " + t + " by " + v : "add " + v + " to " + t;
                if (number || k.nothing_is_one) return t + " を " + v + " 増やす";
                return t + " に " + v + " を追加";
            }
            case InfixOp::Sub: {
                std::string v = paren(k.value, kCompare);
                if (english()) return k.nothing_is_one ? "decrease " + t + " by " + v : "subtract " + v + " from " + t;
                if (number || k.nothing_is_one) return t + " を " + v + " 減らす";
                return t + " から " + v + " を引く";
            }
            case InfixOp::Mul:
            case InfixOp::Div: {
                std::string_view op = k.op == InfixOp::Mul ? "*" : "/";
                // The target is read and written apart in both forms; with a command or builtin
                // in it, the order of the two would change, so the operator form stays.
                if (!target_calls_nothing(k.target)) return cat({t, " ", op, "= ", paren(k.value, 0)});
                return cat({t, " = ", t, " ", op, " ", paren(k.value, kNegation)});
            }
            default:
                return std::nullopt;
        }
    }

    // Whether reading the target runs no command and no builtin.
    static bool target_calls_nothing(const Target& target) {
        if (std::holds_alternative<NameTarget>(target)) return true;
        const Expr& object = std::holds_alternative<PropTarget>(target) ? std::get<PropTarget>(target).object.get()
                                                                        : std::get<IndexTarget>(target).object.get();
        if (!calls_nothing(object)) return false;
        if (const auto* i = std::get_if<IndexTarget>(&target)) return calls_nothing(i->index.get());
        return true;
    }

    std::optional<std::string> statement(const ReturnStmt& k) const {
        if (!k.value) return std::string(english() ? "return" : "返す");
        if (english()) return cat({"return ", command(*k.value)});
        return paren(*k.value, kCompare) + " を返す";
    }

    std::optional<std::string> statement(const BreakStmt&) const { return std::string(english() ? "break" : "ぬける"); }

    std::optional<std::string> statement(const ContinueStmt&) const {
        return std::string(english() ? "continue" : "つぎへ");
    }

    template <typename Block>
    std::optional<std::string> statement(const Block&) const {
        return std::nullopt;
    }

    std::string command(const Expr& e) const {
        const auto* call = std::get_if<BuiltinCallExpr>(&e.kind);
        if (call == nullptr) return paren(e, 0);
        if (call->builtin == Builtin::Say) return say(*call);
        // The Japanese noun reads back as a property, so both languages write the property: the
        // command form "upper x" would come back from "x の 大文字" as "x.upper".
        if (!call->rest.empty() || property_form(*call)) return paren(e, 0);
        if (call->builtin == Builtin::Fetch) return fetch(e, *call);
        const BuiltinDef& def = builtin_info(call->builtin);
        return usage(english() ? def.usage_en : def.usage_ja, call->slots, def.function_form);
    }

private:
    std::string say(const BuiltinCallExpr& call) const {
        std::vector<const Expr*> args = arguments(call);
        std::vector<std::string> texts;
        for (const Expr* a : args) texts.push_back(paren(*a, 0));
        if (english()) {
            std::string out = cat({"say ", join(texts, ", ")});
            while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
            return out;
        }
        if (texts.empty()) return "表示";
        if (texts.size() == 1) {
            if (std::holds_alternative<TemplateExpr>(args[0]->kind)) return texts[0] + "と表示";
            return texts[0] + " を表示";
        }
        return cat({"表示 ", join(texts, ", ")});
    }

    std::string fetch(const Expr& e, const BuiltinCallExpr& call) const {
        if (call.slots.empty() || !call.slots[0]) return paren(e, 0);
        std::string u = paren(*call.slots[0], kCompare);
        if (call.slots.size() < 2 || !call.slots[1]) return english() ? "fetch " + u : u + " を取ってくる";
        std::string p = fetch_part(*call.slots[1]);
        return english() ? "fetch " + p + " from " + u : u + " から " + p + " を取ってくる";
    }

    // A placeholder names its slot by one decimal digit; any other character counts as 0.
    static size_t slot_index(char digit) { return (digit >= '0' && digit <= '9') ? static_cast<size_t>(digit - '0') : 0; }

    static bool slot_present(const std::vector<std::optional<Expr>>& slots, char digit) {
        size_t k = slot_index(digit);
        return k < slots.size() && slots[k].has_value();
    }

    static bool is_placeholder(std::string_view t, size_t i) {
        return t[i] == '{' && i + 2 < t.size() && t[i + 2] == '}';
    }

    static bool section_filled(std::string_view section, const std::vector<std::optional<Expr>>& slots) {
        for (size_t i = 0; i < section.size(); ++i) {
            if (is_placeholder(section, i) && !slot_present(slots, section[i + 1])) return false;
        }
        return true;
    }

    void fill(std::string_view t, const std::vector<std::optional<Expr>>& slots, uint8_t strength,
              std::string& out) const {
        size_t i = 0;
        while (i < t.size()) {
            if (!is_placeholder(t, i)) {
                out += t[i++];
                continue;
            }
            char digit = t[i + 1];
            // の binds tighter than every operator: the value before it holds together on its own.
            const bool before_no = !english() && t.substr(i + 3).starts_with(" の");
            if (slot_present(slots, digit)) out += paren(*slots[slot_index(digit)], before_no ? kAtom : strength);
            i += 3;
            // 「memo.txt」を開く reads better than 「memo.txt」 を開く, and the lexer reads both.
            if (!english() && ends_with(out, "」") && i + 1 < t.size() && t[i] == ' ') {
                size_t at = i + 1;
                if (is_hiragana(utf8_next(t, at))) ++i;
            }
        }
    }

    // A property reads a table's entry of that name before anything else, so a name that may be a key
    // of the program's tables keeps its spelling: translated, it would read another entry.
    bool may_be_key(std::string_view name) const { return keys_ != nullptr && keys_->count(name) != 0; }

    bool bare(const std::string& name) const {
        if (names_ != nullptr) return names_->bare(lang_, name);
        BareNames once;
        return once.bare(lang_, name);
    }

    static bool starts_with_digit(std::string_view text) {
        size_t at = 0;
        if (text.empty()) return false;
        char32_t c = normalize_char(utf8_next(text, at));
        return c >= U'0' && c <= U'9';
    }

    // Inside brackets of its own a value is followed by nothing that it could take.
    class Enclosed {
    public:
        explicit Enclosed(const Renderer& r) : r_(r), followed_(r.followed_) { r_.followed_ = false; }
        ~Enclosed() { r_.followed_ = followed_; }
        Enclosed(const Enclosed&) = delete;
        Enclosed& operator=(const Enclosed&) = delete;

    private:
        const Renderer& r_;
        bool followed_;
    };

    Lang lang_;
    SourceTokens tokens_;
    const KeySet* keys_;
    BareNames* names_;
    bool bracketed_;
    bool keep_breaks_ = false;
    mutable bool unreadable_ = false;
    // Whether an operator follows the value being rendered (it is the left operand of an infix
    // operator, or ends one).
    mutable bool followed_ = false;
};

// One piece of a line (between semicolons) in the target language; none when the piece fails.
std::optional<std::string> render_line(const Renderer& r, const LineContent& content) {
    const bool en = r.english();
    return std::visit(
        [&](const auto& c) -> std::optional<std::string> {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, IfOpener>) {
                std::string cond = r.paren(c.cond, 0);
                if (!c.inline_stmt) return en ? "if " + cond : "もし " + cond + " なら";
                std::optional<std::string> s = r.stmt(*c.inline_stmt);
                if (!s) return std::nullopt;
                return en ? "if " + cond + " then " + *s : "もし " + cond + " なら " + *s;
            } else if constexpr (std::is_same_v<T, ElseIfLine>) {
                std::string cond = r.paren(c.cond, 0);
                return en ? "else if " + cond : "そうでなくもし " + cond + " なら";
            } else if constexpr (std::is_same_v<T, ElseLine>) {
                return std::string(en ? "else" : "そうでなければ");
            } else if constexpr (std::is_same_v<T, EndLine>) {
                return std::string(en ? "end" : "おわり");
            } else if constexpr (std::is_same_v<T, RepeatOpener>) {
                return en ? cat({"repeat ", r.paren(c.count, 0)}) : r.paren(c.count, kAtom) + "回くりかえす";
            } else if constexpr (std::is_same_v<T, ForRangeOpener>) {
                std::string from = r.paren(c.from, kCompare);
                std::string to = r.paren(c.to, kCompare);
                if (en) return "for " + c.variable + " from " + from + " to " + to;
                return c.variable + " を " + from + " から " + to + " まで くりかえす";
            } else if constexpr (std::is_same_v<T, ForEachOpener>) {
                if (en) return "for each " + c.variable + " in " + r.paren(c.iterable, 0);
                return c.variable + " を " + r.paren(c.iterable, kCompare) + " から ひとつずつ";
            } else if constexpr (std::is_same_v<T, WhileOpener>) {
                std::string cond = r.paren(c.cond, 0);
                return en ? "while " + cond : cond + " の間 くりかえす";
            } else if constexpr (std::is_same_v<T, ForeverOpener>) {
                return std::string(en ? "forever" : "ずっと くりかえす");
            } else if constexpr (std::is_same_v<T, CommandOpener>) {
                std::vector<std::string> params;
                for (const SpannedName& p : c.params) params.push_back(p.name);
                return std::string(en ? "to " : "やること ") + c.name + "(" + join(params, ", ") + ")";
            } else {
                static_assert(std::is_same_v<T, StatementLine>);
                return r.stmt(c.stmt);
            }
        },
        content);
}

// The pieces of a line (between semicolons) as the parser reads them; none when one does not read.
std::optional<std::vector<ParsedLine>> read_pieces(std::span<const Token> tokens, const NameSet& command_names) {
    std::vector<ParsedLine> pieces;
    for (std::span<const Token> piece : semicolon_pieces(tokens)) {
        LineResult result = parse_line_quiet(piece, command_names);
        ParsedLine* parsed = std::get_if<ParsedLine>(&result);
        if (parsed == nullptr) return std::nullopt;
        pieces.push_back(std::move(*parsed));
    }
    return pieces;
}

// How a line is written out.
enum class Way : uint8_t {
    Usual,      // each form as the language writes it
    Bracketed,  // every operand that is more than one word or literal in brackets
    AsWritten,  // copied unchanged: it cannot be translated, or its translation read back differently
};

// A program lexed, with each line's tokens. A line that the lexer passed over because a text left
// open on the line before closes on it is lexed on its own, so that it is translated like any other.
struct ReadProgram {
    LexResult lexed;
    NameSet command_names;
    LineTable table;
    std::set<uint64_t> with_errors;  // lines with a lexical error: their tokens are the lexer's guess
    std::unordered_map<uint64_t, LexResult> lone;  // the lines lexed on their own

    ReadProgram(const std::string& text, const std::vector<std::string_view>& lines)
        : lexed(tokenize(text)), command_names(defined_command_names(lexed.tokens)),
          table(group_tokens_by_line(lexed.tokens)) {
        for (const CheckDiagnostic& d : lexed.diagnostics) {
            if (is_warning(d.message)) continue;
            with_errors.insert(d.span.line);
            bool skipped_next = d.message == msg::E0001 && d.hint && *d.hint == "@h:multiline";
            uint64_t next = d.span.line + 1;
            if (skipped_next && next <= lines.size() && table.on_line(next).empty()) {
                LexResult alone = tokenize(lines[next - 1]);
                for (Token& t : alone.tokens) t.span.line = next;
                for (const CheckDiagnostic& e : alone.diagnostics)
                    if (!is_warning(e.message)) with_errors.insert(next);
                std::erase_if(alone.tokens, [](const Token& t) { return t.kind.is(TokenTag::Newline); });
                lone.emplace(next, std::move(alone));
            }
        }
    }

    const std::vector<Token>& on_line(uint64_t line) const {
        auto it = lone.find(line);
        return it != lone.end() ? it->second.tokens : table.on_line(line);
    }
};

// Where each statement that runs over several lines begins and ends.
std::map<uint64_t, uint64_t> multi_line_statements(const std::vector<Token>& tokens) {
    std::map<uint64_t, uint64_t> spans;
    bool in_line = false;
    uint64_t first = 0;
    for (const Token& t : tokens) {
        if (t.kind.is(TokenTag::Newline)) {
            in_line = false;
            continue;
        }
        if (!in_line) {
            in_line = true;
            first = t.span.line;
        } else if (t.span.line != first) {
            uint64_t& last = spans[first];
            last = std::max(last, t.span.line);
        }
    }
    return spans;
}

// A statement written over several lines keeps its lines, so it is translated word for word: its
// texts change their quotes and yes, no and nothing their words. Any other word of a language (a
// keyword, a builtin, a particle, a property name) would need its own order: then none.
struct SpreadStatement {
    uint64_t first = 0;
    uint64_t last = 0;
    std::vector<std::string> lines;  // first..last in the target language
    bool changed = false;
};

std::optional<std::string> word_for_word(const Token& t, const Token* before, const Renderer& r, Lang target) {
    const bool en = target == Lang::En;
    switch (t.kind.tag) {
        case TokenTag::Text: return r.text_literal(std::string(t.text));
        case TokenTag::Keyword:
            if (t.kind.is_keyword(static_cast<uint8_t>(Keyword::KwYes))) return std::string(en ? "yes" : "はい");
            if (t.kind.is_keyword(static_cast<uint8_t>(Keyword::KwNo))) return std::string(en ? "no" : "いいえ");
            if (t.kind.is_keyword(static_cast<uint8_t>(Keyword::KwNothing))) return std::string(en ? "nothing" : "なし");
            return std::nullopt;
        case TokenTag::Builtin:
        case TokenTag::Particle: return std::nullopt;
        case TokenTag::Name:
            if (before != nullptr && before->kind.is(TokenTag::Dot)) {
                std::optional<std::string> name = translate_name(target, t.text);
                if (name && *name != t.text) return std::nullopt;
            }
            return std::string(t.text);
        case TokenTag::Semicolon: return std::nullopt;  // several statements: their lines are not theirs alone
        default: return std::string(t.text);
    }
}

// The line with the tokens on it replaced by their translations (columns counted in code points).
std::string replace_tokens(std::string_view line, const std::vector<std::pair<const Token*, std::string>>& words) {
    std::string out;
    size_t at = 0;       // bytes of the line copied so far
    uint64_t col = 1;    // the column at `at`
    for (const auto& [token, word] : words) {
        while (col < token->span.col_start && at < line.size()) {
            size_t from = at;
            utf8_next(line, at);
            out.append(line.substr(from, at - from));
            ++col;
        }
        while (col < token->span.col_end && at < line.size()) {
            utf8_next(line, at);
            ++col;
        }
        out += word;
    }
    out.append(line.substr(at));
    return out;
}

std::optional<SpreadStatement> translate_spread(const LineTable& table, const std::vector<std::string_view>& lines,
                                                uint64_t first, uint64_t last, Lang target) {
    const Renderer r(target, {});
    SpreadStatement spread{first, last, {}, false};
    const Token* before = nullptr;
    for (uint64_t n = first; n <= last; ++n) {
        std::vector<std::pair<const Token*, std::string>> words;
        for (const Token& t : table.on_line(n)) {
            std::optional<std::string> word = word_for_word(t, before, r, target);
            if (!word) return std::nullopt;
            if (*word != t.text) words.emplace_back(&t, std::move(*word));
            before = &t;
        }
        spread.changed = spread.changed || !words.empty();
        spread.lines.push_back(replace_tokens(lines[n - 1], words));
    }
    return spread;
}

std::vector<Token> spread_tokens(const ReadProgram& program, uint64_t first, uint64_t last) {
    std::vector<Token> tokens;
    for (uint64_t n = first; n <= last; ++n) {
        const std::vector<Token>& on = program.table.on_line(n);
        tokens.insert(tokens.end(), on.begin(), on.end());
    }
    return tokens;
}

// The statement that runs over lines first..last, as the parser reads it.
std::optional<ParsedLine> read_spread(const ReadProgram& program, uint64_t first, uint64_t last) {
    for (uint64_t n = first; n <= last; ++n)
        if (program.with_errors.count(n) != 0) return std::nullopt;
    std::vector<Token> tokens = spread_tokens(program, first, last);
    for (const Token& t : tokens)
        if (t.kind.is(TokenTag::Semicolon)) return std::nullopt;
    LineResult result = parse_line_quiet(tokens, program.command_names);
    if (ParsedLine* parsed = std::get_if<ParsedLine>(&result)) return std::move(*parsed);
    return std::nullopt;
}

// The statement rendered in the target language with its line breaks where the source has them
// (between the items of its lists and tables), each line followed by its comment; none when the
// rendering does not come out on as many lines.
std::optional<SpreadStatement> render_spread(const ReadProgram& program, const std::vector<std::string_view>& lines,
                                             uint64_t first, uint64_t last, const ParsedLine& meaning, const KeySet& keys,
                                             BareNames& bare_names, Lang target) {
    const std::vector<Token> tokens = spread_tokens(program, first, last);
    Renderer renderer(target, tokens, &keys, &bare_names);
    renderer.keep_line_breaks();
    std::optional<std::string> text = render_line(renderer, meaning.content);
    if (!text || renderer.unreadable()) return std::nullopt;
    std::vector<std::string_view> parts = collect_lines(*text);
    if (!text->empty() && text->back() == '\n') return std::nullopt;
    if (parts.size() != last - first + 1) return std::nullopt;
    SpreadStatement spread{first, last, {}, true};
    for (uint64_t n = first; n <= last; ++n) {
        // Each line keeps its own indentation; the formatter lays it out where the program's blocks
        // match up.
        std::string line(leading_indent(lines[n - 1]));
        line += parts[n - first];
        const std::vector<Token>& on = program.table.on_line(n);
        std::string tail = on.empty() ? std::string() : line_tail(lines[n - 1], on.back().span.col_end);
        if (!tail.empty()) {
            line += "  ";
            line += tail;
        }
        spread.lines.push_back(std::move(line));
    }
    return spread;
}

// The first error the check finds in a program: which, and on which line.
struct Mistake {
    MessageId message;
    uint64_t line;

    friend bool operator==(const Mistake&, const Mistake&) = default;
};

std::optional<Mistake> first_mistake(const std::string& source, Lang lang) {
    for (const CheckDiagnostic& d : check_source(source, lang).diagnostics)
        if (!is_warning(d.message)) return Mistake{d.message, d.span.line};
    return std::nullopt;
}

}  // namespace

// Readings of a whole translation before it is given up. Each reading writes lines that do not read
// back as their source another way; one or two readings settle every program but contrived ones.
constexpr int kMaxReadings = 6;

Translation translate_program(std::string_view source, Lang target) {
    // Text enters the core here: malformed UTF-8 becomes U+FFFD, as the lexer reads it.
    const std::string text = utf8_sanitize(source);
    const std::vector<std::string_view> lines = collect_lines(text);
    const ReadProgram program(text, lines);
    // Lines the check does not read as written are copied; where the blocks do not match up, or a line
    // does not read, no line may move from the block it was written in.
    const ReadingFaults faults = reading_faults(text);
    const bool keep_layout = !faults.unreadable.empty() || !faults.unmatched.empty();

    // Every line that reads, continued ones included, may name a key.
    KeyCollector collector;
    for (TokenLine piece : split_lines(program.lexed.tokens)) {
        LineResult result = parse_line_quiet(piece, program.command_names);
        if (const ParsedLine* parsed = std::get_if<ParsedLine>(&result)) collector.line(parsed->content);
    }
    const KeySet& keys = collector.keys;

    Translation result;
    std::vector<Way> ways(lines.size(), Way::AsWritten);
    std::vector<std::optional<std::vector<ParsedLine>>> meanings(lines.size());

    // Statements over several lines are translated word for word where they can be; else they are
    // copied as written and count as not translated.
    std::set<uint64_t> untranslated;
    std::vector<SpreadStatement> spreads;
    std::vector<ParsedLine> spread_meanings;
    BareNames bare_names;
    for (const auto& [first, last] : multi_line_statements(program.lexed.tokens)) {
        bool reads = true;
        for (uint64_t n = first; n <= last; ++n) reads = reads && faults.unreadable.count(n) == 0;
        std::optional<ParsedLine> meaning;
        if (reads) meaning = read_spread(program, first, last);
        std::optional<SpreadStatement> spread;
        if (meaning) spread = translate_spread(program.table, lines, first, last, target);
        if (meaning && !spread) spread = render_spread(program, lines, first, last, *meaning, keys, bare_names, target);
        if (!spread) {
            for (uint64_t n = first; n <= last; ++n) untranslated.insert(n);
        } else if (spread->changed) {
            spreads.push_back(std::move(*spread));
            spread_meanings.push_back(std::move(*meaning));
        }
    }

    for (uint64_t n = 1; n <= lines.size(); ++n) {
        const std::vector<Token>& tokens = program.on_line(n);
        if (program.table.multi_line.count(n) != 0) continue;
        // A line the check cannot read is copied, also one of no token at all (a control character),
        // and a misspelt end word is not taken for a call.
        if (faults.unreadable.count(n) != 0) {
            untranslated.insert(n);
            continue;
        }
        if (tokens.empty()) continue;
        if (program.with_errors.count(n) == 0) meanings[n - 1] = read_pieces(tokens, program.command_names);
        if (meanings[n - 1]) {
            ways[n - 1] = Way::Usual;
        } else {
            untranslated.insert(n);
        }
    }

    // The line in the target language, written the given way, without its line feed; none when a
    // piece has no form there.
    auto render = [&](uint64_t n, Way way) -> std::optional<std::string> {
        const std::vector<Token>& tokens = program.on_line(n);
        std::vector<std::string> pieces;
        const std::vector<std::span<const Token>> spans = semicolon_pieces(tokens);
        const std::vector<ParsedLine>& parsed = *meanings[n - 1];
        for (size_t i = 0; i < parsed.size(); ++i) {
            Renderer renderer(target, spans[i], &keys, &bare_names, way == Way::Bracketed);
            std::optional<std::string> piece = render_line(renderer, parsed[i].content);
            if (!piece || renderer.unreadable()) return std::nullopt;
            pieces.push_back(std::move(*piece));
        }
        std::string out(leading_indent(lines[n - 1]));
        out += join(pieces, "; ");
        std::string tail = line_tail(lines[n - 1], tokens.back().span.col_end);
        if (!tail.empty()) {
            out += "  ";
            out += tail;
        }
        return out;
    };

    // Each line is written out, and the whole translation read back: a line that does not read as the
    // line it came from is written again with every operand in brackets, and when even that does not
    // read the same, it is kept as written. Keeping a line may change how the lines around it are
    // lexed (the names a program makes decide how Japanese words are cut), so the reading is repeated
    // until every translated line reads the same.
    std::vector<std::optional<std::string>> rendered(lines.size());
    auto write_out = [&]() {
        std::string out;
        out.reserve(text.size() + text.size() / 2);
        for (uint64_t n = 1; n <= lines.size(); ++n) {
            std::optional<std::string>& line = rendered[n - 1];
            if (ways[n - 1] != Way::AsWritten && !line) {
                line = render(n, ways[n - 1]);
                if (!line) {
                    ways[n - 1] = Way::AsWritten;
                    untranslated.insert(n);
                }
            }
            out += ways[n - 1] == Way::AsWritten ? lines[n - 1] : std::string_view(*line);
            out += '\n';
        }
        match_final_line_feed(out, text);
        return out;
    };
    // The translated lines of statements over several lines take the place of the copied ones.
    for (const SpreadStatement& spread : spreads) {
        for (uint64_t n = spread.first; n <= spread.last; ++n) {
            ways[n - 1] = Way::Usual;
            rendered[n - 1] = spread.lines[n - spread.first];
        }
    }
    std::vector<bool> spread_line(lines.size(), false);
    for (const SpreadStatement& spread : spreads)
        for (uint64_t n = spread.first; n <= spread.last; ++n) spread_line[n - 1] = true;
    // Every line kept as written from here on: the text as written, each line that its translation
    // would have changed named.
    auto all_as_written = [&]() {
        for (uint64_t n = 1; n <= lines.size(); ++n) {
            if (ways[n - 1] == Way::AsWritten) continue;
            ways[n - 1] = Way::AsWritten;
            if (rendered[n - 1] && *rendered[n - 1] != lines[n - 1]) untranslated.insert(n);
        }
        return write_out();
    };
    // Writes the translation out and reads it back until every translated line reads as its source.
    auto settle = [&]() -> std::string {
        std::string out = write_out();
        for (int reading = 1;; ++reading) {
            if (reading > kMaxReadings) {
                // Lines kept as written kept changing how others read: the whole program as written.
                out = all_as_written();
                break;
            }
            const std::vector<std::string_view> out_lines = collect_lines(out);
            const ReadProgram reread(out, out_lines);
            std::set<std::string> own_names = program.lexed.user_names;
            own_names.insert(reread.lexed.user_names.begin(), reread.lexed.user_names.end());
            bool all_same = true;
            for (size_t i = 0; i < spreads.size(); ++i) {
                const SpreadStatement& spread = spreads[i];
                if (ways[spread.first - 1] == Way::AsWritten) continue;
                std::optional<ParsedLine> again = read_spread(reread, spread.first, spread.last);
                if (again && same_meaning(spread_meanings[i].content, again->content, own_names)) continue;
                all_same = false;
                for (uint64_t n = spread.first; n <= spread.last; ++n) {
                    ways[n - 1] = Way::AsWritten;
                    untranslated.insert(n);
                }
            }
            for (uint64_t n = 1; n <= lines.size(); ++n) {
                if (ways[n - 1] == Way::AsWritten || spread_line[n - 1]) continue;
                std::optional<std::vector<ParsedLine>> again;
                if (n <= out_lines.size() && reread.table.multi_line.count(n) == 0 && reread.with_errors.count(n) == 0)
                    again = read_pieces(reread.on_line(n), reread.command_names);
                const std::vector<ParsedLine>& before = *meanings[n - 1];
                bool same = again && again->size() == before.size();
                for (size_t i = 0; same && i < before.size(); ++i)
                    same = same_meaning(before[i].content, (*again)[i].content, own_names);
                if (same) continue;
                all_same = false;
                rendered[n - 1].reset();
                if (ways[n - 1] == Way::Usual) {
                    ways[n - 1] = Way::Bracketed;
                } else {
                    ways[n - 1] = Way::AsWritten;
                    untranslated.insert(n);
                }
            }
            if (all_same) break;
            out = write_out();
        }
        return out;
    };
    std::string out = settle();
    auto laid_out = [&](const std::string& written) { return keep_layout ? written : lay_out_by_blocks(written); };

    // A program with a mistake keeps it: the check finds in the translation the first mistake it finds
    // in the original, on the same line. Where it finds another, the line where the two part is kept as
    // written (the translation's earlier mistake, or else the original's), and the rest read again.
    // The original is checked only once the translation differs from it.
    std::optional<std::optional<Mistake>> original_mistake;
    for (int round = 1;; ++round) {
        const std::string final_text = laid_out(out);
        if (final_text == text) break;
        if (!original_mistake) original_mistake = first_mistake(text, target);
        const std::optional<Mistake>& wanted = *original_mistake;
        if (!wanted) break;
        const std::optional<Mistake> found = first_mistake(final_text, target);
        if (found == wanted) break;
        std::vector<uint64_t> suspects;
        if (found && found->line < wanted->line) suspects.push_back(found->line);
        suspects.push_back(wanted->line);
        if (found && found->line > wanted->line) suspects.push_back(found->line);
        std::optional<uint64_t> keep;
        for (uint64_t n : suspects) {
            if (n >= 1 && n <= lines.size() && ways[n - 1] != Way::AsWritten && rendered[n - 1] &&
                *rendered[n - 1] != lines[n - 1]) {
                keep = n;
                break;
            }
        }
        if (!keep || round > kMaxReadings) {
            out = all_as_written();
            break;
        }
        // A statement over several lines is kept whole.
        uint64_t from = *keep;
        uint64_t to = *keep;
        for (const SpreadStatement& spread : spreads) {
            if (spread.first <= *keep && *keep <= spread.last) {
                from = spread.first;
                to = spread.last;
            }
        }
        for (uint64_t n = from; n <= to; ++n) {
            ways[n - 1] = Way::AsWritten;
            untranslated.insert(n);
        }
        out = settle();
    }

    for (uint64_t n = 1; n <= lines.size(); ++n)
        if (ways[n - 1] == Way::Bracketed) result.bracketed.push_back(n);
    result.untranslated.assign(untranslated.begin(), untranslated.end());
    result.unmatched.assign(faults.unmatched.begin(), faults.unmatched.end());
    result.text = laid_out(out);
    return result;
}

std::string translate_source(std::string_view source, Lang target) { return translate_program(source, target).text; }

std::optional<std::string> translate_stmt(Lang target, const Stmt& stmt, SourceTokens tokens) {
    return Renderer(target, tokens).stmt(stmt);
}

std::string translate_command(Lang target, const Expr& expr, SourceTokens tokens) {
    return Renderer(target, tokens).command(expr);
}

std::string translate_target(Lang target, const Target& where, SourceTokens tokens) {
    return Renderer(target, tokens).target(where);
}

std::string fill_usage(Lang target, std::string_view usage, const std::vector<std::optional<Expr>>& slots,
                       bool function_form, SourceTokens tokens) {
    return Renderer(target, tokens).usage(usage, slots, function_form);
}

std::string translate_fetch_part(Lang target, const Expr& expr, SourceTokens tokens) {
    return Renderer(target, tokens).fetch_part(expr);
}

RenderedExpr translate_expr(Lang target, const Expr& expr, SourceTokens tokens) {
    return Renderer(target, tokens).expr(expr);
}

std::string translate_expr_paren(Lang target, const Expr& expr, uint8_t least, SourceTokens tokens) {
    return Renderer(target, tokens).paren(expr, least);
}

std::optional<std::string> translate_name(Lang target, std::string_view name) {
    const bool en = target == Lang::En;
    // The first row that matches wins, so "title" gives 題名.
    for (const PropName& row : PAGE_PROPS) {
        if (row.ja == name || equals_ignoring_ascii_case(row.en, name)) return std::string(en ? row.en : row.ja);
    }
    for (const PropName& row : DATE_PARTS) {
        if (row.ja == name || row.en == name) return std::string(en ? row.en : row.ja);
    }
    Builtin b = builtin_by_name(name);
    if (b != kNoBuiltin) {
        const BuiltinDef& def = builtin_info(b);
        const WordList& words = en ? def.en_of_names : def.ja_nouns;
        if (!words.empty()) return std::string(words[0]);
    }
    return std::nullopt;
}

}  // namespace vexlor
