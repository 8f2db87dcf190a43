/*
 * Turns program values into JSON documents and JSON text, turns file bytes into text, and words
 * the problems met while writing JSON. One ToJson walker serves each call and starts with an empty
 * count and path. convert() dispatches on the value's kind, and lists and tables pass through
 * container(), which checks self-containment and depth before array() or object() call back into
 * convert() for each item. text() writes the outermost list or table entry by entry through
 * json_write_pretty_entries, converting entry i only inside the writer's callback. The value count
 * is shared by the whole walk, so it bounds every value visited, repeats included.
 */
#include "runtime/data.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "messages/catalogue.h"
#include "utf8.h"
#include "value/display.h"
#include "value/numbers.h"
#include "value/page.h"
#include "value/uint_text.h"

namespace vexlor {

namespace {

// One walk from a value to its document. `path` holds the lists and tables being written, outermost
// first: meeting one of them again means a value inside itself.
class ToJson {
public:
    explicit ToJson(Lang lang) : lang_(lang) {}

    // Every call counts one value, so the same shared list put in ten times is counted, with all
    // its items, ten times. Non-negative integers become unsigned JSON integers and negative ones
    // signed.
    Result<JsonValue, JsonWriteProblem> convert(const Value& v) {
        if (++count_ > kJsonMaxValues) return err(JsonWriteProblem::TooLarge);
        switch (v.kind()) {
            case ValueKind::Nothing: return JsonValue::null();
            case ValueKind::Bool: return JsonValue::boolean(v.as_bool());
            case ValueKind::Int: {
                int64_t n = v.as_int();
                if (n >= 0) return JsonValue::unsigned_int(static_cast<uint64_t>(n));
                return JsonValue::signed_int(n);
            }
            case ValueKind::Float: {
                double x = v.as_float();
                // JSON numbers cannot be NaN or infinite, so such a float is written as the text
                // format_number gives it.
                if (std::isfinite(x)) return JsonValue::floating(x);
                return JsonValue::string(format_number(x));
            }
            case ValueKind::Text: return JsonValue::string(std::string(v.text()));
            case ValueKind::Page: {
                const Page& page = v.page();
                // A page read as JSON is written as that document itself; any other page is
                // written as its visible text.
                if (page.json) return *page.json;
                return JsonValue::string(page_text(page));
            }
            case ValueKind::List:
            case ValueKind::Table: return container(v);
            case ValueKind::Date:
            // Dates and loops have no JSON form, so they become the text the language shows for
            // them.
            case ValueKind::Loop: return JsonValue::string(value_to_text(v, lang_));
        }
        return JsonValue::null();
    }

    // The document's text, written one entry of the outermost list or table at a time: the whole
    // document is never held, only the values and the text.
    Result<std::string, JsonWriteProblem> text(const Value& v) {
        // A value that is not a list or table is converted whole and written at once; the writer
        // refusing it is reported as TooDeep.
        std::string out;
        if (v.kind() != ValueKind::List && v.kind() != ValueKind::Table) {
            auto doc = convert(v);
            if (!doc.ok()) return err(doc.error());
            if (!json_write_pretty(doc.value(), out)) return err(JsonWriteProblem::TooDeep);
            return out;
        }
        // The outermost container does not pass through convert() or container(), so it is counted
        // here and its block is pushed on the path directly. An entry that holds it is then caught
        // as HoldsItself.
        if (++count_ > kJsonMaxValues) return err(JsonWriteProblem::TooLarge);
        const bool object = v.kind() == ValueKind::Table;
        std::vector<std::string> keys;
        std::vector<Value> values;  // copies, so no borrow is held while converting
        if (object) {
            auto table = read_table(v);
            keys = table->keys();
            values = table->values();
        } else {
            auto items = read_list(v);
            values.assign(items->begin(), items->end());
        }
        path_.push_back(v.block());
        std::optional<JsonWriteProblem> problem;
        bool written = json_write_pretty_entries(
            object, values.size(),
            [&](size_t i, JsonMember& entry) {
                auto j = convert(values[i]);
                if (!j.ok()) {
                    problem = j.error();
                    return false;
                }
                // Keys and values come from the same table read, so index i pairs each key with
                // its value.
                if (object) entry.key = std::move(keys[i]);
                entry.value = std::move(j).value();
                return true;
            },
            out);
        path_.pop_back();
        // The callback returning false makes the writer fail too, so a conversion problem is
        // checked first and reported in place of TooDeep.
        if (problem) return err(*problem);
        // The entries are bounded as the writer demands, and their floats are finite: this cannot fail.
        if (!written) return err(JsonWriteProblem::TooDeep);
        return out;
    }

private:
    Result<JsonValue, JsonWriteProblem> container(const Value& v) {
        SharedBlock* block = v.block();
        // Blocks are compared by address. A list that appears twice side by side is never on the
        // path at once, so it is only counted; only a list inside itself is refused.
        if (std::find(path_.begin(), path_.end(), block) != path_.end()) return err(JsonWriteProblem::HoldsItself);
        // The path holds every open container, the outermost included, so at kJsonMaxDepth open
        // ones the next nesting is refused.
        if (path_.size() >= kJsonMaxDepth) return err(JsonWriteProblem::TooDeep);
        path_.push_back(block);
        auto result = v.kind() == ValueKind::List ? array(v) : object(v);
        path_.pop_back();
        return result;
    }

    Result<JsonValue, JsonWriteProblem> array(const Value& v) {
        ListItems items = *read_list(v);  // a copy, so no borrow is held while converting
        JsonArray out;
        out.reserve(items.size());
        for (const Value& item : items) {
            auto j = convert(item);
            if (!j.ok()) return err(j.error());
            out.push_back(std::move(j).value());
        }
        return JsonValue::array(std::move(out));
    }

    Result<JsonValue, JsonWriteProblem> object(const Value& v) {
        std::vector<std::string> keys;
        std::vector<Value> values;
        {
            auto table = read_table(v);
            keys = table->keys();
            values = table->values();
        }
        JsonObject out;
        out.reserve(keys.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            auto j = convert(values[i]);
            if (!j.ok()) return err(j.error());
            out.push_back(JsonMember{std::move(keys[i]), std::move(j).value()});
        }
        return JsonValue::object(std::move(out));
    }

    Lang lang_;
    size_t count_ = 0;
    std::vector<SharedBlock*> path_;
};

}  // namespace

// Invalid UTF-8 is first repaired by utf8_sanitize, then one leading byte order mark is dropped. A
// text shorter than the mark simply fails the compare.
std::string decode_file_text(std::string_view bytes) {
    std::string text = utf8_sanitize(bytes);
    if (text.compare(0, kUtf8ByteOrderMark.size(), kUtf8ByteOrderMark) == 0) text.erase(0, kUtf8ByteOrderMark.size());
    return text;
}

std::string json_write_problem_text(JsonWriteProblem problem, Lang lang) {
    switch (problem) {
        case JsonWriteProblem::HoldsItself:
            return pick_lang_text(lang, "リストや表が自分自身を中に入れているので、JSON にできません",
                                  "a list or table holds itself, so it cannot be written as JSON");
        case JsonWriteProblem::TooDeep:
            return pick_lang_text(lang, "リストや表の入れ子が " + uint_to_string(kJsonMaxDepth) + " 段より深くなっています",
                                  "lists and tables are nested more than " + uint_to_string(kJsonMaxDepth) +
                                      " levels deep");
        case JsonWriteProblem::TooLarge:
            return pick_lang_text(lang, "中身が多すぎて JSON にできません", "it holds too many values to write as JSON");
    }
    return std::string();
}

std::string json_write_problem_hint(JsonWriteProblem problem, Lang lang) {
    // The count grows with each repeat of a shared list, so TooLarge asks about repeated
    // insertion. HoldsItself and TooDeep share the hint about a list inside itself.
    if (problem == JsonWriteProblem::TooLarge)
        return pick_lang_text(lang, "同じリストや表を何度も入れていないか確かめてください。",
                              "Check that the same list or table has not been put in many times.");
    return pick_lang_text(lang, "リストや表を、それ自身の中に入れていないか確かめてください。",
                          "Check that no list or table has been put inside itself.");
}

Result<JsonValue, JsonWriteProblem> value_to_json(const Value& value, Lang lang) { return ToJson(lang).convert(value); }

Result<std::string, JsonWriteProblem> json_text(const Value& value, Lang lang) {
    // A JSON page is first made into a value, so that an outermost list or table goes through the
    // entry-by-entry writing instead of being written whole as a document.
    if (value.kind() == ValueKind::Page && value.page().json) return ToJson(lang).text(json_to_value(*value.page().json));
    return ToJson(lang).text(value);
}

Result<Value, BuiltinError> json_read_value(std::string_view text, std::string_view path_text) {
    auto doc = json_read(text);
    // A read failure becomes E0316 with the path, the word "JSON" and the reader's own description
    // of the fault.
    if (!doc.ok()) return err(builtin_error(msg::E0316, {std::string(path_text), "JSON", doc.error().text()}));
    return json_to_value(std::move(doc).value());
}

}  // namespace vexlor
