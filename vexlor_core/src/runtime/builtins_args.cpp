/*
 * Small argument readers shared by the builtins. A missing argument never fails here: it reads as
 * nothing, none or an empty text. The list helpers copy items out of the list so that no borrow
 * outlives the call.
 */
#include "runtime/builtins_args.h"

#include "messages/catalogue.h"
#include "value/display.h"

namespace vexlor {

std::optional<Value> arg_value(std::span<const Value> args, size_t index) {
    if (index >= args.size()) return std::nullopt;
    return args[index];
}

Value arg_or_nothing(std::span<const Value> args, size_t index) {
    // A default Value is the nothing value.
    return index < args.size() ? args[index] : Value();
}

std::string arg_text(std::span<const Value> args, size_t index, Lang lang) {
    if (index >= args.size()) return std::string();
    const Value& v = args[index];
    // A text is copied as it is; any other value is converted with value_to_text in the language.
    if (v.kind() == ValueKind::Text) return std::string(v.text());
    return value_to_text(v, lang);
}

void say_line(Host& host, std::string_view text) {
    std::string line(text);
    line += '\n';
    host.write_output(line);
}

Result<Value, BuiltinError> expect_list(Builtin builtin, const Value& value, Lang lang) {
    // The wrong-kind report names the builtin, the expected kind "a list" in both languages, and
    // the value's actual kind.
    if (value.kind() != ValueKind::List) return err(wrong_kind_error(builtin, "リスト", "a list", value.kind(), lang));
    return value;
}

std::vector<Value> list_items(const Value& list) {
    auto items = read_list(list);
    // The copies are made while the read borrow is held, and the borrow ends when the function
    // returns.
    return {items->begin(), items->end()};
}

Result<std::vector<Value>, BuiltinError> list_numbers(Builtin builtin, const Value& value, Lang lang) {
    auto list = expect_list(builtin, value, lang);
    if (!list.ok()) return err(std::move(list).error());
    std::vector<Value> numbers;
    for (const Value& item : list_items(list.value())) {
        std::optional<Value> n = to_number_value(item);
        // The first item that is not a number stops the scan, and any numbers gathered before it
        // are dropped.
        if (!n) return err(builtin_error(msg::E0308, {describe_value(item, lang)}));
        numbers.push_back(std::move(*n));
    }
    return numbers;
}

}  // namespace vexlor
