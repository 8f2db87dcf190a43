// Fetch: one web page asked of the host, checked for its status and kept as a page value.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/errors.h"
#include "value/json.h"
#include "value/value.h"

namespace vexlor {

struct RunContext;  // runtime/context.h

// The page at the address (argument 0), or its part named by argument 1. E0306 when no answer came,
// E0307 for a status of 400 or above; both name the address as requested.
BuiltinOutcome fetch_builtin(const RunContext& context, std::span<const Value> args);

// The address as Fetch requests it: trimmed, and "https://" put in front of an address without a scheme.
std::string fetch_address(std::string_view written);

// The body's JSON document when the page is declared or looks like JSON and the body reads as JSON.
std::optional<JsonValue> page_json(std::string_view content_type, std::string_view body);

}  // namespace vexlor
