/*
 * Looks up a property of a value by name. Tables are searched by key, pages by their named
 * properties, and dates by their named parts. If that finds nothing, a builtin of that name is
 * called with the object as its only argument, so "x.name" can act like "name(x)". If no builtin
 * has that name either, the error carries a hint listing what the value offers.
 */
#include "runtime/props.h"

#include <string>

#include "builtins.h"
#include "lexer/words.h"
#include "messages/catalogue.h"
#include "runtime/builtins_dispatch.h"
#include "value/display.h"
#include "value/page.h"

namespace vexlor {

// Index 0 is Sunday; date_part reads these arrays at weekday % 7.
const std::array<std::string_view, 7> WEEKDAY_NAMES_JA = {"日曜日", "月曜日", "火曜日", "水曜日",
                                                          "木曜日", "金曜日", "土曜日"};
const std::array<std::string_view, 7> WEEKDAY_NAMES_EN = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                          "Thursday", "Friday", "Saturday"};

namespace {

// Codes 0–5 give year, month, day, hour, minute and second. Any other code gives the weekday name,
// and % 7 keeps the index inside the arrays.
BuiltinOutcome date_part(const DateValue& date, uint8_t code, Lang lang) {
    CivilTime t = date_parts(date.epoch_ms, date.offset_minutes);
    switch (code) {
        case 0: return BuiltinOutcome::done(Value::integer(t.year));
        case 1: return BuiltinOutcome::done(Value::integer(t.month));
        case 2: return BuiltinOutcome::done(Value::integer(t.day));
        case 3: return BuiltinOutcome::done(Value::integer(t.hour));
        case 4: return BuiltinOutcome::done(Value::integer(t.minute));
        case 5: return BuiltinOutcome::done(Value::integer(t.second));
        default: {
            const auto& names = lang == Lang::Ja ? WEEKDAY_NAMES_JA : WEEKDAY_NAMES_EN;
            return BuiltinOutcome::done(text_value_from_str(names[t.weekday % 7]));
        }
    }
}

// For a table the hint lists its keys in key order, joined by "・" in Japanese or ", " in English.
// Dates list their fixed parts, and any other value gets a general prompt.
std::string missing_name_hint(const Value& object, Lang lang) {
    if (object.kind() == ValueKind::Table) {
        auto table = read_table(object);
        if ((table->size() == 0)) return pick_lang_text(lang, "この表は空っぽです。", "This table is empty.");
        std::string hint = pick_lang_text(lang, "あるのは：", "It has: ");
        std::string_view sep = lang == Lang::Ja ? "・" : ", ";
        for (size_t i = 0; i < table->size(); ++i) {
            if (i) hint += sep;
            hint += table->keys()[i];
        }
        return hint;
    }
    if (object.kind() == ValueKind::Date) {
        return pick_lang_text(lang, "使えるのは：年・月・日・時・分・秒・曜日",
                              "You can use: year, month, day, hour, minute, second, weekday");
    }
    return pick_lang_text(lang, "名前を確かめてください。", "Check the name.");
}

}  // namespace

BuiltinOutcome get_property(const Value& object, std::string_view name, Lang lang) {
    switch (object.kind()) {
        case ValueKind::Table: {
            auto table = read_table(object);
            if (const Value* v = table_get(*table, name)) return BuiltinOutcome::done(*v);
            break;
        }
        case ValueKind::Page: {
            uint8_t code = page_prop_by_name(name);
            if (code != kNoProp) return page_property(object.page(), code, lang);
            // A name that is neither a page property nor a builtin fails here with E0318, so a
            // page never reaches the E0310 error with its hint.
            if (builtin_by_name(name) == kNoBuiltin) {
                return BuiltinOutcome::failed(builtin_error(msg::E0318, {std::string(name)}));
            }
            break;
        }
        case ValueKind::Date: {
            uint8_t code = date_part_by_name(name);
            if (code != kNoProp) return date_part(object.as_date(), code, lang);
            break;
        }
        default:
            break;
    }
    // Reached from the breaks above, and by values of any other kind.
    Builtin builtin = builtin_by_name(name);
    if (builtin != kNoBuiltin) {
        const Value args[] = {object};
        return value_builtin(builtin, args, lang);
    }
    return BuiltinOutcome::failed(builtin_error_hint(msg::E0310, describe_value(object, lang), std::string(name),
                                                     missing_name_hint(object, lang)));
}

}  // namespace vexlor
