/*
 * Implements the machine's reads and writes of a value's parts. A property name that is one of
 * ListFiles' nouns lists a folder unless the table, page or date already has a member of that
 * name. Index access covers texts (by character), lists and tables. Any index that is not a text
 * becomes a key through key_text. Each list or table borrow sits in its own scope, so that values
 * taken out or replaced are released only after the borrow has ended.
 */
#include "runtime/access.h"

#include <string>
#include <utility>
#include <vector>

#include "builtins.h"
#include "lexer/words.h"
#include "messages/catalogue.h"
#include "runtime/builtins_dispatch.h"
#include "runtime/context.h"
#include "runtime/props.h"
#include "utf8.h"
#include "value/display.h"
#include "value/numbers.h"
#include "value/page.h"
#include "value/text_positions.h"

namespace vexlor {

namespace {

BuiltinOutcome failure(BuiltinError e) { return BuiltinOutcome::failed(std::move(e)); }

// The key an index value names: a text is read where it stands, any other value is shown into `made`.
std::string_view key_of(const Value& index, std::string& made, Lang lang) {
    // A text index gives a view into the index's own text; otherwise the view points into `made`,
    // which the caller must keep alive as long as the key is used.
    if (index.kind() == ValueKind::Text) return index.text();
    made = key_text(index, lang);
    return made;
}

// Whether the name means ListFiles. Almost no property name is one of its nouns, so those are looked at
// first, and the walk over every builtin (which decides) runs only for them.
bool names_list_files(std::string_view name) {
    const BuiltinDef& row = builtin_info(Builtin::ListFiles);
    auto holds = [name](const WordList& words) {
        for (std::string_view w : words)
            if (w == name) return true;
        return false;
    };
    // The two word lists are cheap to check, so builtin_by_name runs only when the name is among
    // them. That call can still decide on another builtin and give false.
    if (!holds(row.ja_nouns) && !holds(row.en_of_names)) return false;
    return builtin_by_name(name) == Builtin::ListFiles;
}

}  // namespace

BuiltinOutcome get_prop_of(const RunContext& context, const Value& obj, std::string_view name, Lang lang) {
    if (names_list_files(name)) {
        bool own_name = false;
        // Only tables, pages and dates can have their own member of that name. Any other value,
        // such as a text, is listed as a folder whenever the name matches.
        if (obj.kind() == ValueKind::Table) {
            auto table = read_table(obj);
            own_name = table_get(*table, name) != nullptr;
        } else if (obj.kind() == ValueKind::Page) {
            own_name = page_prop_by_name(name) != kNoProp;
        } else if (obj.kind() == ValueKind::Date) {
            own_name = date_part_by_name(name) != kNoProp;
        }
        if (!own_name) {
            // The value itself becomes ListFiles' single argument, the folder.
            const Value args[] = {obj};
            return call_builtin(context, Builtin::ListFiles, args);
        }
    }
    return get_property(obj, name, lang);
}

std::optional<BuiltinError> set_prop_of(const Value& obj, std::string_view name, Value value, Lang lang) {
    // Only tables take a named value. The E0322 report names the property and the value's kind and
    // adds the hint text.
    if (obj.kind() != ValueKind::Table) {
        return builtin_error_hint(msg::E0322, std::string(name), std::string(kind_name(obj, lang)),
                                  pick_lang_text(lang, "中身に名前をつけて入れられるのは 表 だけです。",
                                                 "Only tables can hold named values."));
    }
    auto table = write_table(obj);
    table_insert(*table, name, std::move(value));
    return std::nullopt;
}

BuiltinOutcome get_index_of(const Value& obj, const Value& index, Lang lang) {
    switch (obj.kind()) {
        case ValueKind::Text: {
            // A text is indexed by character, not by byte. list_index checks the index against the
            // character count and reports any error it finds.
            Result<size_t, BuiltinError> pos = list_index(index, text_length(obj), lang);
            if (!pos) return failure(std::move(pos).error());
            return BuiltinOutcome::done(text_value_from_str(text_char(obj, *pos)));
        }
        case ValueKind::List: {
            auto items = read_list(obj);
            Result<size_t, BuiltinError> pos = list_index(index, items->size(), lang);
            if (!pos) return failure(std::move(pos).error());
            // The item is copied out while the read borrow is still held.
            return BuiltinOutcome::done((*items)[*pos]);
        }
        case ValueKind::Table:
        case ValueKind::Page: {
            std::string made;
            // Tables and pages read an index exactly as they read a property name, but without the
            // ListFiles check made by get_prop_of.
            return get_property(obj, key_of(index, made, lang), lang);
        }
        default:
            // Any other kind, such as a number, gives E0311 naming that kind.
            return failure(builtin_error(msg::E0311, {std::string(kind_name(obj, lang))}));
    }
}

std::optional<BuiltinError> set_index_of(const Value& obj, const Value& index, Value value, Lang lang) {
    switch (obj.kind()) {
        case ValueKind::List: {
            std::optional<Value> n = to_number_value(index);
            Value old;
            {
                auto items = write_list(obj);
                size_t length = items->size();
                // Only an integer equal to length + 1 appends; with three items, index 4 appends.
                // The >= 1 check keeps a negative integer from wrapping around in the unsigned
                // cast. Any other index goes to list_index, which decides whether it is valid.
                if (n && n->kind() == ValueKind::Int && n->as_int() >= 1 &&
                    static_cast<uint64_t>(n->as_int()) == uint64_t{length} + 1) {
                    items->push_back(std::move(value));
                    return std::nullopt;
                }
                Result<size_t, BuiltinError> pos = list_index(index, length, lang);
                if (!pos) return std::move(pos).error();
                old = std::exchange((*items)[*pos], std::move(value));
            }
            return std::nullopt;  // the replaced item is released after the list is free again
        }
        case ValueKind::Table: {
            // The key is made before the table is taken for changing: showing the index may read the table.
            std::string made;
            std::string_view key = key_of(index, made, lang);
            auto table = write_table(obj);
            table_insert(*table, key, std::move(value));
            return std::nullopt;
        }
        default:
            return builtin_error(msg::E0311, {std::string(kind_name(obj, lang))});
    }
}

Value make_table_of(std::span<const Value> pairs, Lang lang) {
    Table table = table_new();
    // Values are taken two at a time. A trailing key with no value is ignored, so five values make
    // two entries.
    for (size_t p = 0; p + 1 < pairs.size(); p += 2) {
        std::string made;
        table_insert(table, key_of(pairs[p], made, lang), pairs[p + 1]);
    }
    return table_value(std::move(table));
}

Value concat_of(std::span<const Value> parts, Lang lang) {
    std::string text;
    for (const Value& part : parts) {
        // The pieces of a template are mostly texts and integers: those go straight in.
        if (part.kind() == ValueKind::Text) text += part.text();
        else if (part.kind() == ValueKind::Int) append_integer(text, part.as_int());
        else value_display(part, text, lang, 0);
    }
    // The pieces are gathered into one string and turned into a text value only once, at the end.
    return text_value_from_string(std::move(text));
}

}  // namespace vexlor
