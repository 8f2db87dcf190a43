// Builtins written name first: every English command ("save x to f", "replace a with b in s") and the
// verb-first Japanese form ("表示 x", "保存 x, 「メモ.txt」"). The first argument takes the parameter
// that needs no introducing word; the others are introduced by their prepositions, in any order.
#include <algorithm>

#include "builtins.h"
#include "lexer/words.h"
#include "messages/catalogue.h"
#include "parser/parser.h"
#include "parser/phrase.h"

namespace vexlor {

namespace {

// A word counts as English only if every byte is below 0x80, so any UTF-8 multi-byte character
// marks it as Japanese; an empty view counts as ASCII.
bool is_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Folds only A–Z, so "SAVE" matches "save" while every other byte, including UTF-8 bytes, must
// match exactly; views of different lengths fail at once.
bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// True when text equals any listed word under ascii_iequal; an empty list gives false.
bool text_among(std::string_view text, std::span<const std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [text](std::string_view w) { return ascii_iequal(text, w); });
}

// Words that may follow a builtin's name and are passed over ("make folder x", "remove item 2 from l").
struct SkippedWords {
    // The builtin being parsed must equal this one for its words to be passed over, and at most
    // one such word, the first after the name, is skipped.
    Builtin builtin;
    std::span<const std::string_view> words;
};

// Only these builtins pass over a word; parse_en_command stops at the first entry that matches.
const SkippedWords SKIPPED_WORDS[] = {
    {Builtin::MakeFolder, FOLDER_WORDS},
    {Builtin::Remove, ITEM_WORDS},
};

// After "ask", this word turns the call into AskNumber only when a value can start right after it;
// otherwise "number" stays to be read as the argument.
constexpr std::string_view ASK_NUMBER_WORD = "number";

// Takes a pointer so it can be applied straight to peek(p), which is null past the last token.
bool is_comma(const Token* t) { return t != nullptr && t->kind.tag == TokenTag::Comma; }

// Scans parameters in order and returns the first required one with no value; slots must have one
// entry per parameter, which both callers ensure by sizing them from def.params.
std::optional<size_t> first_missing_required(const BuiltinDef& def, const std::vector<std::optional<Expr>>& slots) {
    for (size_t i = 0; i < def.params.size(); ++i)
        if (def.params[i].required && !slots[i].has_value()) return i;
    return std::nullopt;
}

// The common end of both call forms: the first missing required argument is reported, otherwise
// the call is built and rejected if its tree is higher than check_height allows.
ParseResult<Expr> finish_call(Builtin b, std::vector<std::optional<Expr>> slots, std::vector<Expr> rest, Span span) {
    const BuiltinDef& def = builtin_info(b);
    if (std::optional<size_t> missing = first_missing_required(def, slots))
        return err(missing_argument(b, *missing, span));
    Expr call(BuiltinCallExpr{b, std::move(slots), std::move(rest)}, span);
    if (auto d = check_height(call)) return err(std::move(*d));
    return call;
}

// The builtin word at start is followed by "of". A name the table writes before "of" ("upper of x")
// reads on as the builtin (the "of" is passed over: nothing is returned); a page property or a part
// of a date spelt like a builtin ("text of page") is that property; any other builtin of one value
// is not written with "of", and the report shows it without.
std::optional<ParseResult<Expr>> read_with_of(Parser& p, Builtin b, size_t start) {
    // Called with p.pos on the "of" token and start on the builtin word; returns nullopt to let
    // parse_en_command go on, or a finished result or error.
    const BuiltinDef& def = builtin_info(b);
    const Token& word = p.tokens[start];
    // "upper of x": only "of" is consumed, so the caller then reads x as the builtin's argument in
    // the usual way.
    if (text_among(word.text, def.en_of_names.span())) {
        advance(p);
        return std::nullopt;
    }
    // A property or date-part name wins over the builtin; the object is read at unary level, so in
    // "text of page + 1" the object is only "page".
    if (page_prop_by_name(word.text) != kNoProp || date_part_by_name(word.text) != kNoProp) {
        advance(p);
        ParseResult<Expr> object = parse_unary(p);
        if (!object) return object;
        Span span = merge_spans(word.span, object->span);
        return ParseResult<Expr>(Expr(PropExpr{std::move(object).value(), std::string(word.text), 0, 0}, span));
    }
    // With no function form or no parameters nothing is reported and "of" is left unread for the
    // rest of parse_en_command.
    if (!def.function_form || def.params.empty()) return std::nullopt;
    // The position of "of" is kept so the message can quote its text after the value is read.
    const size_t of = p.pos;
    advance(p);
    ParseResult<Expr> value = parse_unary(p);
    CheckDiagnostic d = diagnostic_new(msg::E0109, word.span, {p.tokens[of].text, word.text});
    // When no value can be read, the span stays on the word alone and the hint falls back to the
    // builtin's example.
    if (!value) return ParseResult<Expr>(err(diagnostic_with_hint(std::move(d), example_hint(b))));
    // The report marks what its example replaces: the word, "of" and the value.
    d.span = merge_spans(word.span, value.value().span);
    // The rewrite joins the word and the value's source text: word "sqrt" and value "n" give the
    // hint key "@h:without_of:sqrt n".
    std::string without = std::string(word.text) + " " + text_of_span(p.tokens, value.value().span);
    return ParseResult<Expr>(err(diagnostic_with_hint(std::move(d), "@h:without_of:" + without)));
}

}  // namespace

ParseResult<Expr> parse_en_command(Parser& p, Builtin b) {
    size_t start = p.pos;
    const Token& word = *advance(p);

    // A "(" touching the name on the same line ("upper(x)") makes a call with bracketed arguments;
    // with a space between, the bracket is left to start an ordinary value.
    const Token* next = peek(p);
    if (next != nullptr && next->kind.tag == TokenTag::LParen && next->span.line == word.span.line &&
        next->span.col_start == word.span.col_end)
        return builtin_call_from_parens(p, b, start);

    // Only English spellings go through read_with_of; "of" after a Japanese name is left for the
    // argument reading.
    if (next != nullptr && next->kind.is_keyword(static_cast<uint8_t>(Keyword::KwOf)) && is_ascii(word.text)) {
        if (std::optional<ParseResult<Expr>> read = read_with_of(p, b, start)) return std::move(*read);
        // read_with_of may have consumed "of", so the following token is looked at again.
        next = peek(p);
    }

    if (next != nullptr) {
        for (const SkippedWords& skipped : SKIPPED_WORDS) {
            if (skipped.builtin == b && text_among(next->text, skipped.words)) {
                advance(p);
                break;
            }
        }
        // Looks one token beyond next, so "ask number" needs a value after "number" before it
        // switches builtins.
        const Token* after = peek_at(p, 1);
        if (b == Builtin::Ask && ascii_iequal(next->text, ASK_NUMBER_WORD) && after != nullptr &&
            can_start_value(*after)) {
            advance(p);
            b = Builtin::AskNumber;
        }
    }

    // Taken after the Ask switch, so the parameters are those of the builtin finally chosen.
    const BuiltinDef& def = builtin_info(b);
    // One slot per parameter; rest gathers extra values of a rest parameter, and preps collects
    // every introducing word of every parameter.
    std::vector<std::optional<Expr>> slots(def.params.size());
    std::vector<Expr> rest;
    std::vector<std::string_view> preps;
    std::optional<size_t> plain;
    for (size_t i = 0; i < def.params.size(); ++i) {
        const ParamDef& param = def.params[i];
        preps.insert(preps.end(), param.preps.begin(), param.preps.end());
        // plain is the first parameter with no introducing words: in "save x to f", x fills it and
        // f needs "to".
        if (param.preps.empty() && !plain) plain = i;
    }
    bool english = is_ascii(word.text);

    // Japanese arguments use parse_argument_value; English ones read a single unary operand when
    // tight, otherwise a whole expression.
    auto read_value = [&p, english](bool tight) -> ParseResult<Expr> {
        if (!english) return parse_argument_value(p);
        return tight ? parse_unary(p) : parse_expr(p);
    };

    if (plain) {
        const Token* first = peek(p);
        // The plain slot is filled only when the first token can start a value and is not itself
        // an introducing word, so a command that opens with a preposition leaves it empty for
        // finish_call to report if it is required.
        if (first != nullptr && can_start_value(*first) && !is_word_among(*first, preps)) {
            // For a function-form builtin only one operand is read, so in "sqrt x + 1" the "+ 1"
            // is left to the caller.
            ParseResult<Expr> value = read_value(def.function_form);
            if (!value) return value;
            slots[*plain] = std::move(value).value();
            // A rest parameter takes each further comma-separated expression into rest, not into
            // slots.
            if (def.params[*plain].rest) {
                while (is_comma(peek(p))) {
                    advance(p);
                    ParseResult<Expr> more = read_value(false);
                    if (!more) return more;
                    rest.push_back(std::move(more).value());
                }
            }
        }
    }

    // Japanese form: each further comma-separated value fills the next empty slot in parameter
    // order; once every slot is full the comma is left unread.
    if (!english) {
        while (is_comma(peek(p))) {
            auto empty = std::find_if(slots.begin(), slots.end(), [](const auto& s) { return !s.has_value(); });
            if (empty == slots.end()) break;
            advance(p);
            ParseResult<Expr> value = parse_argument_value(p);
            if (!value) return value;
            *empty = std::move(value).value();
        }
    }

    // "fetch <part> from <address>": the value read before "from" becomes the page part and goes
    // in the second slot, the address in the first; this call is built here with only the height
    // check, not through finish_call.
    if (b == Builtin::Fetch && eat_keyword(p, Keyword::KwFrom)) {
        std::optional<Expr> part;
        // The part stays empty when no plain value was read, as in "fetch from a".
        if (slots[0].has_value()) part = page_part_argument(std::move(*slots[0]));
        ParseResult<Expr> address = parse_expr(p);
        if (!address) return address;
        std::vector<std::optional<Expr>> fetch_slots;
        fetch_slots.emplace_back(std::move(address).value());
        fetch_slots.emplace_back(std::move(part));
        Expr call(BuiltinCallExpr{b, std::move(fetch_slots), std::move(rest)}, span_from(p, start));
        if (auto d = check_height(call)) return err(std::move(*d));
        return call;
    }

    // Introduced parameters may come in any order; each pass reads one introducing word and the
    // expression after it.
    while (const Token* t = peek(p)) {
        // "wait 3 seconds": the seconds keyword is passed over wherever it appears among the
        // arguments.
        if (b == Builtin::Wait && t->kind.is_keyword(static_cast<uint8_t>(Keyword::KwSeconds))) {
            advance(p);
            continue;
        }
        std::optional<size_t> introduced;
        for (size_t i = 0; i < def.params.size(); ++i) {
            const ParamDef& param = def.params[i];
            // A word only introduces a parameter that is still empty, so a second "to" ends the
            // loop instead of overwriting the first value.
            if (!slots[i].has_value() && !param.preps.empty() && is_word_among(*t, param.preps.span())) {
                introduced = i;
                break;
            }
        }
        // A token that introduces no empty parameter ends the command and is left for the caller.
        if (!introduced) break;
        advance(p);
        ParseResult<Expr> value = parse_expr(p);
        if (!value) return value;
        slots[*introduced] = std::move(value).value();
    }

    return finish_call(b, std::move(slots), std::move(rest), span_from(p, start));
}

ParseResult<Expr> builtin_call_from_args(Builtin b, std::vector<Expr> args, Span span) {
    // These builtins gather two or more positional arguments into one list, so "sum(1, 2, 3)"
    // becomes a call on [1, 2, 3]; a single argument is passed as it is.
    bool gathers = b == Builtin::Sum || b == Builtin::Average || b == Builtin::Max || b == Builtin::Min;
    if (gathers && args.size() >= 2) {
        Expr list(ListExpr{std::move(args)}, span);
        args.clear();
        args.push_back(std::move(list));
    }
    const BuiltinDef& def = builtin_info(b);
    size_t n = def.params.size();
    std::vector<Expr> rest;
    // Extra arguments are allowed only when the last parameter is a rest parameter: with 2
    // parameters and 4 arguments, args[2] and args[3] move to rest and args shrinks to 2.
    if (args.size() > n) {
        if (n == 0 || !def.params[n - 1].rest) {
            // The error names the builtin by its Japanese phrase, whichever form the call was
            // written in.
            CheckDiagnostic d = diagnostic_new(msg::E0108, span, {builtin_phrase_ja(b)});
            return err(diagnostic_with_hint(std::move(d), example_hint(b)));
        }
        for (size_t i = n; i < args.size(); ++i) rest.push_back(std::move(args[i]));
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(n), args.end());
    }
    // Fewer arguments than parameters leave the trailing slots empty, which finish_call reports
    // when any of them is required.
    std::vector<std::optional<Expr>> slots(n);
    for (size_t i = 0; i < args.size(); ++i) slots[i] = std::move(args[i]);
    return finish_call(b, std::move(slots), std::move(rest), span);
}

}  // namespace vexlor
