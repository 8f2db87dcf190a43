// The builtins that only transform values: text, conversions, numbers, lists and tables. Reached
// from call_builtin and from property access (a builtin's noun written as a property of a value).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "messages/catalogue.h"
#include "runtime/builtins_args.h"
#include "runtime/builtins_dispatch.h"
#include "runtime/ops.h"
#include "unicode/case_map.h"
#include "utf8.h"
#include "value/compare.h"
#include "value/display.h"
#include "value/numbers.h"
#include "value/page.h"
#include "value/text_positions.h"
#include "value/text_steps.h"

namespace vexlor {

namespace {

// Computes the builtins that only transform values. value_builtin picks the builtin by its tag and
// passes the first argument, or Nothing when it is absent, to one helper per builtin. Each helper
// returns a BuiltinOutcome: either a finished value or a failure built from the message catalogue
// in the caller's language. Text is counted, sorted and reversed by character rather than by byte.
// Lists are read or written through the borrow guards from read_list and write_list. On a list,
// Sort and Reverse change that list and return it; on text, they build new text.
BuiltinOutcome done(Value v) { return BuiltinOutcome::done(std::move(v)); }
BuiltinOutcome failed(BuiltinError e) { return BuiltinOutcome::failed(std::move(e)); }
BuiltinOutcome text_done(std::string s) { return done(text_value_from_string(std::move(s))); }

// Every non-overlapping occurrence, scanned from the left; the search text is not empty.
std::string replace_all(std::string_view text, std::string_view search, std::string_view with) {
    std::string out;
    size_t pos = 0;
    for (;;) {
        // Each search starts just past the previous match, so replaced text is never searched
        // again. For example, "aaa" with search "aa" and "b" finds a match at 0, appends "" and
        // "b", sets pos to 2, finds nothing more, and appends "a", giving "ba". An empty search
        // would match at pos every time without moving it, which is why callers check for that
        // first.
        size_t hit = text.find(search, pos);
        if (hit == std::string_view::npos) break;
        out.append(text, pos, hit - pos);
        out += with;
        pos = hit + search.size();
    }
    out.append(text, pos);
    return out;
}

// The new text before every character and once more at the end.
std::string insert_around_chars(std::string_view text, std::string_view with) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        out += with;
        size_t start = i;
        // utf8_next steps over one whole character, so the new text never lands inside a
        // multi-byte sequence. For example, "ab" with "-" gives "-a-b-", and empty text gives just
        // "-".
        utf8_next(text, i);
        out.append(text, start, i - start);
    }
    out += with;
    return out;
}

BuiltinOutcome length(const Value& v, Lang lang) {
    switch (v.kind()) {
        // Text, list and table give their own size. A page counts the characters of its page text,
        // not its bytes.
        case ValueKind::Text: return done(Value::integer(static_cast<int64_t>(text_length(v))));
        case ValueKind::List: return done(Value::integer(static_cast<int64_t>(read_list(v)->size())));
        case ValueKind::Table: return done(Value::integer(static_cast<int64_t>(read_table(v)->size())));
        case ValueKind::Page: return done(Value::integer(static_cast<int64_t>(utf8_length(page_text(v.page())))));
        default: return failed(wrong_kind_error(Builtin::Length, "文字かリスト", "text or a list", v.kind(), lang));
    }
}

BuiltinOutcome replace(const Value& v, const Value& find, const Value& with, Lang lang) {
    switch (v.kind()) {
        case ValueKind::Text: {
            std::string search = key_text(find, lang);
            // An empty search leaves text as it was, which also keeps replace_all's rule. The page
            // case below does something different and inserts the new text around every character
            // instead.
            if (search.empty()) return done(v);
            return text_done(replace_all(v.text(), search, key_text(with, lang)));
        }
        case ValueKind::List: {
            // Works on a copy of the items, comparing whole items with value_equals. Every equal
            // item is replaced, not just the first, and a text item is never matched by a
            // substring.
            std::vector<Value> items = list_items(v);
            for (Value& item : items)
                if (value_equals(item, find)) item = with;
            return done(list_value(std::move(items)));
        }
        case ValueKind::Page: {
            std::string text = page_text(v.page());
            // find and with are turned into text by key_text, so on a page even a number is
            // replaced as its written characters.
            std::string search = key_text(find, lang);
            std::string repl = key_text(with, lang);
            return text_done(search.empty() ? insert_around_chars(text, repl) : replace_all(text, search, repl));
        }
        default: return failed(wrong_kind_error(Builtin::Replace, "文字", "text", v.kind(), lang));
    }
}

BuiltinOutcome split(std::span<const Value> args, Lang lang) {
    std::string text = arg_text(args, 0, lang);
    std::vector<Value> pieces;
    std::optional<Value> sep_value = arg_value(args, 1);
    // A missing separator and a Nothing separator both mean splitting into words.
    if (!sep_value || sep_value->kind() == ValueKind::Nothing) {
        WordWalk walk = text_words(text);
        while (auto piece = words_next_value(walk)) pieces.push_back(std::move(*piece));
        return done(list_value(std::move(pieces)));
    }
    std::string sep = key_text(*sep_value, lang);
    // An empty separator splits into characters, and exactly "\n" splits into lines with
    // text_lines. Any other separator splits at each of its occurrences.
    if (sep.empty()) {
        CharWalk walk = text_chars(text);
        while (auto piece = chars_next_value(walk)) pieces.push_back(std::move(*piece));
    } else if (sep == "\n") {
        LineWalk walk = text_lines(text);
        while (auto piece = lines_next_value(walk)) pieces.push_back(std::move(*piece));
    } else {
        SplitWalk walk = split_text(text, sep);
        while (auto piece = split_next_value(walk)) pieces.push_back(std::move(*piece));
    }
    return done(list_value(std::move(pieces)));
}

// Room for the joined text: texts by their length, other items by a guess; never more than a string holds.
size_t joined_size_guess(std::span<const Value> items, size_t sep_size, size_t max) {
    constexpr size_t kOtherItemGuess = 8;
    size_t total = 0;
    // The separator is counted from the second item on. For example, texts "ab" and "c" with ","
    // give 2 + (1 + 1) = 4, and a non-text item counts as 8.
    for (size_t i = 0; i < items.size(); ++i) {
        size_t part = (items[i].kind() == ValueKind::Text ? items[i].text().size() : kOtherItemGuess) +
                      (i ? sep_size : 0);
        // Checked before adding, so total can never pass max or wrap around.
        if (part > max - total) return max;
        total += part;
    }
    return total;
}

BuiltinOutcome join(std::span<const Value> args, Lang lang) {
    // The first argument must be a list: expect_list's failure is returned as it is.
    auto list = expect_list(Builtin::Join, arg_or_nothing(args, 0), lang);
    if (!list.ok()) return failed(std::move(list).error());
    std::optional<Value> sep_value = arg_value(args, 1);
    std::string sep;
    // A missing or Nothing separator joins the items with nothing between them.
    if (sep_value && sep_value->kind() != ValueKind::Nothing) sep = key_text(*sep_value, lang);
    std::string out;
    {
        // Showing an item only reads, so the items are shown under one shared borrow instead of copied.
        auto items = read_list(list.value());
        out.reserve(joined_size_guess(*items, sep.size(), out.max_size()));
        for (size_t i = 0; i < items->size(); ++i) {
            if (i) out += sep;
            const Value& item = (*items)[i];
            // Text items are appended as they are; every other item goes through value_display.
            if (item.kind() == ValueKind::Text) out += item.text();
            else value_display(item, out, lang, 0);
        }
    }
    return text_done(std::move(out));
}

BuiltinOutcome number_result(const Value& v, Lang lang, double (*f)(double)) {
    auto x = expect_number(v, lang);
    if (!x.ok()) return failed(std::move(x).error());
    // f runs on a double, so an Int argument to Round, Floor or Ceil is also converted to double
    // first.
    return done(number_value(f(x.value())));
}

BuiltinOutcome abs_value(const Value& v, Lang lang) {
    // Integers are kept exact here instead of going through double, which cannot hold every
    // integer above 2^53.
    if (v.kind() == ValueKind::Int) {
        int64_t n = v.as_int();
        // As negation does: the most negative integer has no positive integer, so it becomes a number.
        if (n == std::numeric_limits<int64_t>::min()) return done(Value::number(9223372036854775808.0));
        return done(Value::integer(n < 0 ? -n : n));
    }
    return number_result(v, lang, [](double x) { return std::fabs(x); });
}

BuiltinOutcome square_root(const Value& v, Lang lang) {
    auto x = expect_number(v, lang);
    if (!x.ok()) return failed(std::move(x).error());
    // -0.0 is not below 0, so it passes and its square root is -0.0.
    if (x.value() < 0)
        return failed(builtin_error_hint(msg::E0322, pick_lang_text(lang, "平方根", "sqrt"), describe_value(v, lang),
                                         pick_lang_text(lang, "マイナスの数の平方根は求められません。",
                                                        "Negative numbers have no square root.")));
    return done(number_value(trim_float_noise(std::sqrt(x.value()))));
}

BuiltinOutcome sum(const Value& v, Lang lang) {
    auto numbers = list_numbers(Builtin::Sum, v, lang);
    if (!numbers.ok()) return failed(std::move(numbers).error());
    // Starts from integer 0 and adds with arith_op, so a list of integers stays an integer. Any
    // failure of an addition is returned unchanged. An empty list gives 0.
    Value total = Value::integer(0);
    for (const Value& n : numbers.value()) {
        BuiltinOutcome step = arith_op(BinOp::Add, total, n, lang);
        if (!step.is_done()) return step;
        total = std::move(step).value();
    }
    return done(std::move(total));
}

BuiltinOutcome average(const Value& v, Lang lang) {
    auto numbers = list_numbers(Builtin::Average, v, lang);
    if (!numbers.ok()) return failed(std::move(numbers).error());
    // An empty list fails with E0319 instead of dividing by zero.
    if (numbers.value().empty()) return failed(builtin_error(msg::E0319, {pick_lang_text(lang, "平均", "average")}));
    // Starting from -0.0 keeps the sign: -0.0 + x is x for every x, while 0.0 + -0.0 would give
    // 0.0. A list holding only -0.0 therefore averages to -0.0. For example, [1, 2, 4] gives 7 /
    // 3.
    double total = -0.0;
    for (const Value& n : numbers.value()) total += value_as_number(n).value_or(0.0);
    double mean = total / static_cast<double>(numbers.value().size());
    return done(number_value(trim_float_noise(mean)));
}

BuiltinOutcome extreme(Builtin builtin, const Value& v, Lang lang) {
    bool want_max = builtin == Builtin::Max;
    auto list = expect_list(builtin, v, lang);
    if (!list.ok()) return failed(std::move(list).error());
    std::vector<Value> items = list_items(list.value());
    if (items.empty())
        return failed(builtin_error(
            msg::E0319, {want_max ? pick_lang_text(lang, "最大", "max") : pick_lang_text(lang, "最小", "min")}));
    // The first item is the starting best, replaced only on a strict Greater or Less. Ties
    // therefore keep the earliest item: in [2, 5, 5], the max is the item at index 1.
    size_t best = 0;
    for (size_t i = 1; i < items.size(); ++i) {
        Ordering order = value_order(items[i], items[best]);
        // Any pair that cannot be ordered, such as a number against text, fails with E0321 naming
        // both.
        if (order == Ordering::Incomparable)
            return failed(builtin_error(msg::E0321, {describe_value(items[i], lang), describe_value(items[best], lang)}));
        if (want_max ? order == Ordering::Greater : order == Ordering::Less) best = i;
    }
    return done(items[best]);
}

BuiltinOutcome end_item(Builtin builtin, const Value& v, Lang lang) {
    bool last = builtin == Builtin::Last;
    if (v.kind() == ValueKind::Text) {
        size_t n = text_length(v);
        // Empty text gives empty text, while an empty list below fails.
        if (n == 0) return text_done(std::string());
        std::string_view c = text_char(v, last ? n - 1 : 0);
        size_t at = 0;
        // text_char gives the view of one character; utf8_next decodes its code point, which is
        // then encoded again as a text of its own.
        return text_done(utf8_encode(utf8_next(c, at)));
    }
    if (v.kind() == ValueKind::List) {
        // Only the item at the end is read: the list is not copied.
        Value item;
        bool empty = false;
        {
            auto items = read_list(v);
            empty = items->empty();
            if (!empty) item = (*items)[last ? items->size() - 1 : 0];
        }
        // The error is built once the read borrow has ended.
        if (empty)
            return failed(builtin_error(
                msg::E0319, {last ? pick_lang_text(lang, "最後", "last") : pick_lang_text(lang, "最初", "first")}));
        return done(std::move(item));
    }
    return failed(wrong_kind_error(builtin, "リスト", "a list", v.kind(), lang));
}

BuiltinOutcome sort(const Value& v, Lang lang) {
    if (v.kind() == ValueKind::Text) {
        std::u32string chars = utf8_decode(v.text());
        // Text is sorted by Unicode code point, one character at a time.
        std::stable_sort(chars.begin(), chars.end());
        return text_done(utf8_encode(chars));
    }
    if (v.kind() == ValueKind::List) {
        {
            auto items = write_list(v);
            // When sort_in_place reports success, the list is already in order where it is stored,
            // and the same value is returned.
            if (sort_in_place(*items)) return done(v);
        }
        // Sorted as copies, so the list stays whole (and readable by the comparison) until the new
        // order is put in.
        ListItems sorted(sort_values(list_items(v), lang));
        // old receives the previous items, so they are released only after the write borrow has
        // ended.
        ListItems old;
        {
            auto items = write_list(v);
            old = std::exchange(*items, std::move(sorted));
        }
        return done(v);
    }
    return failed(wrong_kind_error(Builtin::Sort, "リスト", "a list", v.kind(), lang));
}

BuiltinOutcome reverse(const Value& v, Lang lang) {
    if (v.kind() == ValueKind::Text) {
        std::u32string chars = utf8_decode(v.text());
        std::reverse(chars.begin(), chars.end());
        return text_done(utf8_encode(chars));
    }
    if (v.kind() == ValueKind::List) {
        {
            auto items = write_list(v);
            // The list is reversed where it is stored, and the same value is returned, not a copy.
            std::reverse(items->begin(), items->end());
        }
        return done(v);
    }
    return failed(wrong_kind_error(Builtin::Reverse, "リスト", "a list", v.kind(), lang));
}

BuiltinOutcome keys_or_values(Builtin builtin, const Value& v, Lang lang) {
    if (v.kind() != ValueKind::Table) return failed(wrong_kind_error(builtin, "表", "a table", v.kind(), lang));
    std::vector<Value> out;
    {
        auto table = read_table(v);
        if (builtin == Builtin::Keys) {
            // Keys become text values, in the order the table gives them. The list is built only
            // after the read borrow has ended.
            for (const std::string& key : table->keys()) out.push_back(text_value_from_str(key));
        } else {
            out = table->values();
        }
    }
    return done(list_value(std::move(out)));
}

}  // namespace

BuiltinOutcome value_builtin(Builtin builtin, std::span<const Value> args, Lang lang) {
    // Split and Join take the whole argument span because their second argument is optional.
    Value a = arg_or_nothing(args, 0);
    switch (builtin) {
        case Builtin::Length: return length(a, lang);
        case Builtin::Replace: return replace(a, arg_or_nothing(args, 1), arg_or_nothing(args, 2), lang);
        case Builtin::Split: return split(args, lang);
        case Builtin::Join: return join(args, lang);
        case Builtin::Contains: return contains_value(a, arg_or_nothing(args, 1), lang);
        case Builtin::Upper: return text_done(unicode::text_upper(arg_text(args, 0, lang)));
        case Builtin::Lower: return text_done(unicode::text_lower(arg_text(args, 0, lang)));
        case Builtin::ToNumber: {
            std::optional<Value> n = to_number_value(a);
            // When to_number_value finds no number, the failure is E0312, which describes the
            // argument.
            if (!n) return failed(builtin_error(msg::E0312, {describe_value(a, lang)}));
            return done(std::move(*n));
        }
        case Builtin::ToText: return text_done(value_to_text(a, lang));
        case Builtin::Round: return number_result(a, lang, [](double x) { return std::round(x); });
        case Builtin::Floor: return number_result(a, lang, [](double x) { return std::floor(x); });
        case Builtin::Ceil: return number_result(a, lang, [](double x) { return std::ceil(x); });
        case Builtin::Abs: return abs_value(a, lang);
        case Builtin::Sqrt: return square_root(a, lang);
        case Builtin::Sum: return sum(a, lang);
        case Builtin::Average: return average(a, lang);
        case Builtin::Max:
        case Builtin::Min: return extreme(builtin, a, lang);
        case Builtin::Last:
        case Builtin::First: return end_item(builtin, a, lang);
        case Builtin::Sort: return sort(a, lang);
        case Builtin::Reverse: return reverse(a, lang);
        case Builtin::Keys:
        case Builtin::Values: return keys_or_values(builtin, a, lang);
        default: return done(Value());  // builtins with effects have no value of their own here
    }
}

}  // namespace vexlor
