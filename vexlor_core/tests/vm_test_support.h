// Shared helpers of the engine's tests: value builders and one-line texts of outcomes, so that a
// table row can state the expected result as text.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "messages/catalogue.h"
#include "runtime/errors.h"
#include "value/display.h"
#include "value/value.h"

namespace vexlor::test {

inline Value text(std::string_view s) { return text_value_from_str(s); }
inline Value num(double x) { return Value::number(x); }
inline Value integer(int64_t n) { return Value::integer(n); }
inline Value yes() { return Value::boolean(true); }
inline Value no() { return Value::boolean(false); }
inline Value list(std::vector<Value> items) { return list_value(std::move(items)); }
inline Value table(std::vector<std::pair<std::string, Value>> entries) {
    Table t = table_new();
    for (auto& [k, v] : entries) table_insert(t, k, v);
    return table_value(std::move(t));
}

// "int 3", "num 0.5", "text ab", "bool yes", "list [1, 2]" ... with the display text in English.
inline std::string shown(const Value& v) {
    static const char* const kinds[] = {"nothing", "bool", "int", "num", "text", "list", "table", "page", "date", "loop"};
    return std::string(kinds[static_cast<int>(v.kind())]) + " " + value_to_text(v, Lang::En);
}

// "E0302 [0, 3]" or, with a hint of its own, "E0310 [x, y] hint: ...".
inline std::string shown(const BuiltinError& e) {
    std::string s(message_def(e.message).code);
    s += " [";
    for (size_t i = 0; i < e.args.size(); ++i) s += (i ? ", " : "") + e.args[i];
    s += "]";
    if (e.hint) s += " hint: " + *e.hint;
    return s;
}

inline std::string shown(const BuiltinOutcome& o) {
    if (o.is_done()) return shown(o.value());
    if (o.is_stopped()) return "stopped";
    return shown(o.error());
}

}  // namespace vexlor::test
