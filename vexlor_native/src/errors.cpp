/*
 * Builds the texts of run-time errors while building: each error kind maps to its dictionary code,
 * and error_texts fills the slots known at build time and renames the rest to the slots the
 * executable fills. WordsAsWritten makes E0317 messages that name a builtin as the instruction's
 * line spells it, and lexes a line only once across calls in a row on it. Places keeps one quoted
 * line and interned head per source line, and one emit_place record per line and caret columns.
 */
#include "errors.h"

#include <array>
#include <vector>

#include "internal_failure.h"
#include "lexer/lexer.h"
#include "messages/catalogue.h"
#include "messages/render.h"
#include "runtime/errors.h"
#include "runtime_emit.h"
#include "unicode/tables.h"
#include "utf8.h"

namespace vexlor::native {

namespace {

// Collected on the first call only; every later lookup scans the same rows.
const std::vector<ErrorEntry>& dictionary() {
    static const std::vector<ErrorEntry> entries = collect_error_entries();
    return entries;
}

// CannotContain falls through to NegativeRoot, so both give E0322; error_texts tells them apart by
// what it puts into the message.
std::string_view code_of(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::DivideByZero: return "E0301";
        case ErrorKind::IndexOutOfRange: return "E0302";
        case ErrorKind::NotAnIndex: return "E0303";
        case ErrorKind::NotANumber: return "E0308";
        case ErrorKind::NotMadeYet: return "E0309";
        case ErrorKind::NoPositions: return "E0311";
        case ErrorKind::NotReadable: return "E0312";
        case ErrorKind::NotACount: return "E0313";
        case ErrorKind::CannotWalk: return "E0314";
        case ErrorKind::TooDeep: return "E0315";
        case ErrorKind::NotComparable: return "E0321";
        case ErrorKind::TooBig: return "E0324";
        case ErrorKind::NeedsArgument: return "E0319";
        case ErrorKind::BadRange: return "E0320";
        case ErrorKind::CannotContain:
        case ErrorKind::NegativeRoot: return "E0322";
        case ErrorKind::WrongKind: return "E0317";
        case ErrorKind::MissingKey: return "E0310";
    }
    // Reached only for a value outside the listed kinds, such as a number cast to ErrorKind.
    throw InternalFailure("エラー辞典にない");
}

constexpr BuiltinText kExpectedKinds[] = {
    {Builtin::Length, "文字かリスト", "text or a list"}, {Builtin::Replace, "文字", "text"},
    {Builtin::Join, "リスト", "a list"},    {Builtin::Sum, "リスト", "a list"},
    {Builtin::Average, "リスト", "a list"}, {Builtin::Max, "リスト", "a list"},
    {Builtin::Min, "リスト", "a list"},     {Builtin::Last, "リスト", "a list"},
    {Builtin::First, "リスト", "a list"},   {Builtin::Remove, "リスト", "a list"},
    {Builtin::Sort, "リスト", "a list"},    {Builtin::Reverse, "リスト", "a list"},
    {Builtin::Keys, "表", "a table"},       {Builtin::Values, "表", "a table"},
};

constexpr BuiltinText kItemNames[] = {
    {Builtin::Average, "平均", "average"}, {Builtin::Max, "最大", "max"}, {Builtin::Min, "最小", "min"},
    {Builtin::First, "最初", "first"},     {Builtin::Last, "最後", "last"},
};

// Whether a table's or a page's position can reach the builtin by one of its names (builtin_by_name).
bool reached_by_name(Builtin b) {
    // Filled once: a builtin is marked only when one of its Japanese nouns or English "of" names
    // resolves through builtin_by_name back to that same builtin, so a name claimed by another
    // builtin does not count.
    static const std::array<bool, kBuiltinCount> reached = [] {
        std::array<bool, kBuiltinCount> by_id{};
        for (const BuiltinDef& row : BUILTINS)
            for (const auto* names : {&row.ja_nouns, &row.en_of_names})
                for (std::string_view name : names->span())
                    if (builtin_by_name(name) == row.id) by_id[static_cast<size_t>(row.id)] = true;
        return by_id;
    }();
    return reached[static_cast<size_t>(b)];
}

}  // namespace

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again: "{0}" to "{0}x" in "{0}" gives "{0}x" and stops.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

std::span<const BuiltinText> expected_kind_texts() { return kExpectedKinds; }

std::span<const BuiltinText> needs_item_texts() { return kItemNames; }

// A linear scan that returns the first row with the code; every language but English gets the
// Japanese texts.
std::pair<std::string, std::string> dictionary_texts(Lang lang, std::string_view code) {
    for (const ErrorEntry& e : dictionary()) {
        if (e.code != code) continue;
        if (lang == Lang::En) return {e.message_en, e.hint_en};
        return {e.message_ja, e.hint_ja};
    }
    throw InternalFailure("エラー辞典にない");
}

// Each case fills a slot known while building or renames a placeholder to the one the executable
// fills, and the order matters: in NegativeRoot "{0}" becomes "sqrt" before "{1}" is renamed to
// "{0}", while the other order would turn the renamed slot into "sqrt" as well.
std::pair<std::string, std::string> error_texts(Lang lang, const ErrorSpec& spec) {
    auto [message, hint] = dictionary_texts(lang, code_of(spec.kind));
    const bool en = lang == Lang::En;
    switch (spec.kind) {
        case ErrorKind::NoPositions:
        case ErrorKind::CannotWalk: replace_all(message, "{0}", "{K}"); break;
        case ErrorKind::NeedsArgument: {
            std::string_view name = en ? spec.expected_en : spec.expected_ja;
            if (name.empty()) name = en ? builtin_phrase_en(spec.builtin) : builtin_phrase_ja(spec.builtin);
            replace_all(message, "{0}", name);
            break;
        }
        case ErrorKind::MissingKey: replace_all(message, "{1}", "{2}"); break;
        case ErrorKind::CannotContain:
            replace_all(message, "{0}", en ? "contains" : "含む");
            replace_all(message, "{1}", "{K}");
            replace_all(hint, "{2}", en ? "You can check text, lists and tables." : "含むかどうか調べられるのは、文字・リスト・表です。");
            break;
        case ErrorKind::NegativeRoot:
            replace_all(message, "{0}", en ? "sqrt" : "平方根");
            replace_all(message, "{1}", "{0}");
            replace_all(hint, "{2}", en ? "Negative numbers have no square root." : "マイナスの数の平方根は求められません。");
            break;
        case ErrorKind::WrongKind: {
            const BuiltinDef& def = builtin_info(spec.builtin);
            std::string_view word = spec.word;
            // The word as written, when the spec has one, takes the place of the builtin's phrase;
            // the hint's "{3}" gets the builtin's example.
            if (word.empty()) word = en ? builtin_phrase_en(spec.builtin) : builtin_phrase_ja(spec.builtin);
            replace_all(message, "{0}", word);
            replace_all(message, "{1}", en ? spec.expected_en : spec.expected_ja);
            replace_all(message, "{2}", "{K}");
            replace_all(hint, "{3}", en ? def.example_en : def.example_ja);
            break;
        }
        // The other kinds keep the dictionary texts, every placeholder left to the executable.
        default: break;
    }
    return {std::move(message), std::move(hint)};
}

std::vector<WordAsWritten> WordsAsWritten::at(Builtin builtin, Span span) {
    std::vector<WordAsWritten> found;
    if (span.line == 0 || span.line > lines_.size()) return found;
    const std::string& line = lines_[span.line - 1];
    for (const BuiltinText& e : kExpectedKinds) {
        // With a builtin given only its own row applies; with kNoBuiltin, every row whose builtin
        // is reached by name.
        if (builtin != kNoBuiltin ? e.builtin != builtin : !reached_by_name(e.builtin)) continue;
        const std::string_view first = lang_ == Lang::En ? builtin_phrase_en(e.builtin) : builtin_phrase_ja(e.builtin);
        if (!builtin_may_be_written_otherwise(first, line, lang_)) continue;
        // lexed_line_ starts at 0 and lines are numbered from 1, so the first line asked for is
        // always lexed; later calls on the same line reuse its tokens.
        if (lexed_line_ != span.line) {
            lexed_ = tokenize(line);
            lexed_line_ = span.line;
        }
        const std::optional<std::string> word = builtin_word_as_written(first, lexed_.tokens, span, lang_);
        if (!word) continue;
        // The same E0317 text error_texts gives, but naming the builtin by the word found in the
        // line.
        ErrorSpec spec{ErrorKind::WrongKind, e.builtin, e.ja, e.en};
        spec.word = *word;
        found.push_back({e.builtin, error_texts(lang_, spec).first});
    }
    return found;
}

bool blank_hint(std::string_view hint) {
    // Decodes the UTF-8 and tests every code point against Unicode White_Space, so a hint of
    // ideographic spaces is blank, as is an empty one.
    for (char32_t c : utf8_decode(hint))
        if (!unicode::is_white_space(c)) return false;
    return true;
}

uint64_t Places::at(x64::Assembler& as, Span span) {
    // The quoted line and its interned head are made for the first place on the line and kept for
    // all later ones.
    auto line = quoted_.find(span.line);
    if (line == quoted_.end()) {
        std::string_view source;
        if (span.line <= lines_.size()) source = lines_[span.line - 1];
        QuotedLine quoted = quote_line(false, lang_, span.line, source, Controls::Shown);
        const uint64_t text = as.intern_text(quoted.head);
        line = quoted_.emplace(span.line, Line{std::move(quoted), text}).first;
    }
    const Carets carets = carets_under(line->second.quoted, span);
    // Two spans on one line that put their carets under the same columns share one record;
    // try_emplace inserts the placeholder 0 so that emit_place runs only for a new key.
    auto [record, made] = records_.try_emplace({span.line, carets.indent, carets.count}, 0);
    if (made) record->second = emit_place(as, line->second.text, carets.indent, carets.count);
    return record->second;
}

}  // namespace vexlor::native
