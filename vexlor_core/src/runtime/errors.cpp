/*
 * Builds run-time errors and diagnostics, names value kinds for beginners, describes values
 * briefly, and reads numbers and list positions for builtins. For a wrong-kind error (E0317), the
 * first argument is the builtin's first word in the language. run_error_diagnostic with source
 * lines finds that builtin again and makes a cheap substring check for whether the line holds
 * another of its names. Only then does it lex the line and, among the tokens inside the error's
 * span, take the name actually written. Every message text is chosen by pick_lang_text between a
 * Japanese and an English form.
 */
#include "runtime/errors.h"

#include <cmath>

#include "lexer/lexer.h"
#include "messages/catalogue.h"
#include "unicode/chars.h"
#include "utf8.h"
#include "value/display.h"
#include "value/numbers.h"
#include "value/uint_text.h"

namespace vexlor {

namespace {

struct KindNames {
    std::string_view ja;
    std::string_view en;
};

// Indexed by ValueKind. Integers and numbers are both "a number" to a beginner.
constexpr KindNames KIND_NAMES[] = {
    {"なし", "nothing"},
    {"はい／いいえ", "yes/no"},
    {"数", "a number"},
    {"数", "a number"},
    {"文字", "text"},
    {"リスト", "a list"},
    {"表", "a table"},
    {"ページ", "a page"},
    {"日時", "a date"},
    {"くりかえしの途中", "a loop"},
};

// Appended when describe_value cuts a text short.
constexpr std::string_view kEllipsis = "\u2026";

}  // namespace

// Gives a builtin's error its place in the program; the message is copied, while the arguments and
// hint are moved out.
RunError run_error_at(BuiltinError error, Span span) {
    return RunError{error.message, std::move(error.args), std::move(error.hint), span};
}

CheckDiagnostic run_error_diagnostic(const RunError& error) {
    CheckDiagnostic d = diagnostic_new(error.message, error.span, error.args);
    d.hint = error.hint;
    return d;
}

namespace {

// The builtin that a message names by its first word in the language; none when no builtin is.
Builtin builtin_of_first_word(std::string_view named, Lang lang) {
    // Scans every builtin and returns the first whose first word in the language equals the named
    // word exactly.
    for (const BuiltinDef& row : BUILTINS)
        if ((lang == Lang::En ? builtin_phrase_en(row.id) : builtin_phrase_ja(row.id)) == named) return row.id;
    return kNoBuiltin;
}

// Characters as a token's text holds them (folded by normalize_char), ASCII letters lowered.
std::u32string folded_lowered(std::string_view s) {
    std::u32string out = utf8_decode(s);
    for (char32_t& c : out) {
        c = normalize_char(c);
        if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
    }
    return out;
}

// A cheap check before any lexing: true when the folded, lowered line contains, anywhere as a
// substring, a name of the builtin other than the named one. Japanese looks at verbs and nouns,
// English at names and "of" names.
bool may_write_otherwise(Builtin builtin, std::string_view named, std::string_view source_line, Lang lang) {
    const BuiltinDef& row = builtin_info(builtin);
    const std::u32string line = folded_lowered(source_line);
    const bool ja = lang == Lang::Ja;
    for (const auto* names : {ja ? &row.ja_verbs : &row.en_names, ja ? &row.ja_nouns : &row.en_of_names})
        for (std::string_view name : names->span())
            if (name != named && line.find(folded_lowered(name)) != std::u32string::npos) return true;
    return false;
}

// Walks the line's tokens and keeps only those whose columns fall inside the error's span. The
// first that is a name of the builtin in the language is returned, unless it is the named word
// itself.
std::optional<std::string> word_among(Builtin builtin, std::string_view named, std::span<const Token> line_tokens,
                                      Span span, Lang lang) {
    const BuiltinDef& row = builtin_info(builtin);
    // English words are the builtin's whatever their letter case, as the parser takes them.
    auto lowered = [](std::string_view word) {
        std::string out(word);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    };
    // Only a word of the message's own language is named as written: a Japanese word in an English
    // message (or the other way round) would read as a foreign word, and the translation of the
    // program, which writes the builtin's first word, would be told of another one.
    auto is_name_of = [&](std::string_view word) {
        if (lang == Lang::Ja) {
            for (const auto* names : {&row.ja_verbs, &row.ja_nouns})
                for (std::string_view w : names->span())
                    if (w == word) return true;
            return false;
        }
        const std::string low = lowered(word);
        for (const auto* names : {&row.en_names, &row.en_of_names})
            for (std::string_view w : names->span())
                if (w == low) return true;
        return false;
    };
    for (const Token& t : line_tokens) {
        // The line is lexed alone, as line 1: only the columns are compared.
        if (t.span.col_start < span.col_start || t.span.col_end > span.col_end) continue;
        std::string word(t.text);
        // A property in quotes (x の 「count」), as a translation writes an English second name.
        if (t.kind.is(TokenTag::Text)) {
            const std::u32string chars = utf8_decode(t.text);
            // A quoted token needs at least one character between its two quote marks to name
            // anything.
            if (chars.size() < 3) continue;
            // Drops the first and last characters, the quote marks: 「count」, seven characters,
            // gives count.
            word = utf8_encode(std::u32string_view(chars).substr(1, chars.size() - 2));
        }
        if (!is_name_of(word)) continue;
        // Compared lowered, so "Count" written for the named "count" gives none and the message
        // keeps its own word.
        if (lowered(word) == named) return std::nullopt;
        return word;
    }
    return std::nullopt;
}

}  // namespace

bool builtin_may_be_written_otherwise(std::string_view named, std::string_view source_line, Lang lang) {
    const Builtin builtin = builtin_of_first_word(named, lang);
    return builtin != kNoBuiltin && may_write_otherwise(builtin, named, source_line, lang);
}

std::optional<std::string> builtin_word_as_written(std::string_view named, std::string_view source_line, Span span,
                                                   Lang lang) {
    const Builtin builtin = builtin_of_first_word(named, lang);
    if (builtin == kNoBuiltin || span.line == 0 || !may_write_otherwise(builtin, named, source_line, lang))
        return std::nullopt;
    return word_among(builtin, named, tokenize(source_line).tokens, span, lang);
}

std::optional<std::string> builtin_word_as_written(std::string_view named, std::span<const Token> line_tokens, Span span,
                                                   Lang lang) {
    const Builtin builtin = builtin_of_first_word(named, lang);
    // Here the tokens are already at hand, so the substring check is skipped and the tokens are
    // searched directly.
    if (builtin == kNoBuiltin || span.line == 0) return std::nullopt;
    return word_among(builtin, named, line_tokens, span, lang);
}

CheckDiagnostic run_error_diagnostic(const RunError& error, std::span<const std::string_view> lines, Lang lang) {
    CheckDiagnostic d = run_error_diagnostic(error);
    // Only E0317 puts the builtin's first word as its first argument, as wrong_kind_error does.
    // Lines are numbered from 1, so line - 1 indexes the list, and a line outside it leaves the
    // message unchanged.
    if (d.message == msg::E0317 && !d.args.empty() && error.span.line >= 1 && error.span.line <= lines.size()) {
        if (auto written = builtin_word_as_written(d.args.front(), lines[error.span.line - 1], error.span, lang))
            d.args.front() = std::move(*written);
    }
    return d;
}

BuiltinError builtin_error(MessageId message, std::vector<std::string> args) {
    return BuiltinError{message, std::move(args), std::nullopt};
}

std::string remove_position_hint(Lang lang) {
    const BuiltinDef& row = builtin_info(Builtin::Remove);
    // The example comes from the Remove builtin's row in the builtin table, in the language's
    // quotes.
    if (lang == Lang::En) return "For example: \"" + std::string(row.example_en) + "\".";
    return "例：「" + std::string(row.example_ja) + "」";
}

std::string fetch_credentials_hint(Lang lang) {
    return pick_lang_text(lang,
                          "アドレスに書いた名前とパスワード（ホストの前の「名前:パスワード@」）は送りません。"
                          "その部分をアドレスから消してください。",
                          "A name and password written in an address (\"name:password@\" before the host) are never "
                          "sent. Take that part out of the address.");
}

// The error carries exactly two arguments and a hint.
BuiltinError builtin_error_hint(MessageId message, std::string arg0, std::string arg1, std::string hint) {
    return BuiltinError{message, {std::move(arg0), std::move(arg1)}, std::move(hint)};
}

// The arguments are, in order, the builtin's first word, the expected kind, the given kind's name
// and the builtin's example. run_error_diagnostic relies on the first of these.
BuiltinError wrong_kind_error(Builtin builtin, std::string_view expected_ja, std::string_view expected_en,
                              ValueKind given, Lang lang) {
    const BuiltinDef& row = builtin_info(builtin);
    bool ja = lang == Lang::Ja;
    return builtin_error(msg::E0317, {std::string(ja ? builtin_phrase_ja(builtin) : builtin_phrase_en(builtin)),
                                      std::string(ja ? expected_ja : expected_en),
                                      std::string(kind_name(given, lang)),
                                      std::string(ja ? row.example_ja : row.example_en)});
}

std::string pick_lang_text(Lang lang, std::string_view ja, std::string_view en) {
    return std::string(lang == Lang::Ja ? ja : en);
}

std::string_view kind_name(ValueKind kind, Lang lang) {
    auto i = static_cast<size_t>(kind);
    // A kind past the table's end is named as nothing, index 0.
    if (i >= std::size(KIND_NAMES)) i = 0;
    return lang == Lang::Ja ? KIND_NAMES[i].ja : KIND_NAMES[i].en;
}

// Numbers and yes/no values are shown as they print. Texts are quoted in the language's quote
// marks and cut to kDescribeMaxChars characters, with an ellipsis when cut. Any other kind is
// given only its name.
std::string describe_value(const Value& value, Lang lang) {
    switch (value.kind()) {
        case ValueKind::Bool:
        case ValueKind::Int:
        case ValueKind::Float:
            return value_to_text(value, lang);
        case ValueKind::Text: {
            std::string_view text = value.text();
            size_t pos = 0;
            size_t chars = 0;
            // Characters are counted by utf8_next, so the cut never splits a multi-byte character.
            while (pos < text.size() && chars < kDescribeMaxChars) {
                utf8_next(text, pos);
                ++chars;
            }
            std::string shown(text.substr(0, pos));
            if (pos < text.size()) shown += kEllipsis;
            return lang == Lang::Ja ? "「" + shown + "」" : "\"" + shown + "\"";
        }
        default:
            return std::string(kind_name(value.kind(), lang));
    }
}

// Yes/no becomes 1 or 0, and texts are read by text_to_number, which may give none. Lists, tables
// and the other kinds give none.
std::optional<Value> to_number_value(const Value& value) {
    switch (value.kind()) {
        case ValueKind::Int:
        case ValueKind::Float:
            return value;
        case ValueKind::Bool:
            return Value::integer(value.as_bool() ? 1 : 0);
        case ValueKind::Text:
            return text_to_number(value.text());
        default:
            return std::nullopt;
    }
}

Result<double, BuiltinError> expect_number(const Value& value, Lang lang) {
    // Whatever value_as_number cannot read is reported as E0308 with a short description of the
    // value.
    if (auto x = value_as_number(value)) return *x;
    return err(builtin_error(msg::E0308, {describe_value(value, lang)}));
}

int64_t saturating_trunc(double x) {
    // NaN has no integer value and becomes 0.
    if (std::isnan(x)) return 0;
    // 2^63 is exact as a double; everything at or above it (and at or below -2^63) saturates.
    if (x >= 9223372036854775808.0) return INT64_MAX;
    if (x <= -9223372036854775808.0) return INT64_MIN;
    // Inside the range the cast truncates toward zero: -2.7 gives -2.
    return static_cast<int64_t>(x);
}

Result<size_t, BuiltinError> list_index(const Value& index, size_t length, Lang lang) {
    std::optional<Value> n = to_number_value(index);
    int64_t position = 0;
    if (n && n->kind() == ValueKind::Int) {
        position = n->as_int();
    } else if (n && n->kind() == ValueKind::Float && std::isfinite(n->as_float()) &&
               std::trunc(n->as_float()) == n->as_float()) {
        // A whole float as big as 1e30 saturates instead of overflowing the cast, and then fails
        // the range check.
        position = saturating_trunc(n->as_float());
    } else {
        return err(builtin_error(msg::E0303, {describe_value(index, lang)}));
    }
    // position >= 1 is tested first, so the cast to unsigned cannot wrap a negative number.
    if (position >= 1 && static_cast<uint64_t>(position) <= length) return static_cast<size_t>(position - 1);
    return err(builtin_error(msg::E0302, {format_integer(position), uint_to_string(length)}));
}

std::string key_text(const Value& value, Lang lang) {
    // Texts are used byte for byte; other values as value_to_text shows them in the language.
    if (value.kind() == ValueKind::Text) return std::string(value.text());
    return value_to_text(value, lang);
}

}  // namespace vexlor
