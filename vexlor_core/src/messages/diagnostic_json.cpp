/*
 * Turns finished diagnostics into JSON text, one object per diagnostic, with a fixed key order.
 */
#include "messages/diagnostic_json.h"

#include <cstdint>

namespace vexlor {

namespace {

// A missing hint or suggestion becomes JSON null rather than an empty string.
nlohmann::ordered_json optional_text(const std::optional<std::string>& text) {
    if (text) return *text;
    return nullptr;
}

}  // namespace

nlohmann::ordered_json diagnostic_json(const Diagnostic& diag) {
    // Only the byte 1 is a warning; a damaged severity must not become a third word.
    bool warning = static_cast<uint8_t>(diag.severity) == 1;
    // ordered_json keeps insertion order, so the keys always appear in the order written here.
    // for_console is not written.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["code"] = diag.code;
    object["severity"] = warning ? "Warning" : "Error";
    object["line"] = diag.line;
    object["col_start"] = diag.col_start;
    object["col_end"] = diag.col_end;
    object["message"] = diag.message;
    object["hint"] = optional_text(diag.hint);
    object["suggestion"] = optional_text(diag.suggestion);
    object["rendered"] = diag.rendered;
    return object;
}

std::string json_text(const nlohmann::ordered_json& value) {
    // The output is compact (indent -1) and keeps non-ASCII as UTF-8. Invalid UTF-8 is replaced
    // with U+FFFD instead of throwing.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string diagnostics_json_text(std::span<const Diagnostic> diags) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const Diagnostic& diag : diags) array.push_back(diagnostic_json(diag));
    return json_text(array);
}

}  // namespace vexlor
