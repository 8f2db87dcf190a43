// The entry points through which the engine runs builtins: the one dispatcher the machine calls for
// every builtin call, the pure value builtins that property access applies to a value, and the
// properties of a fetched page.
#pragma once

#include <cstdint>
#include <span>

#include "builtins.h"
#include "lang.h"
#include "runtime/errors.h"
#include "value/value.h"

namespace vexlor {

struct RunContext;  // runtime/context.h
struct Page;        // value/page.h

// Runs one builtin with the argument values in parameter order (a call may carry fewer values than
// the builtin has parameters). Reads the arguments only; copies what it keeps or returns.
BuiltinOutcome call_builtin(const RunContext& context, Builtin builtin, std::span<const Value> args);

// The builtins that compute a result from their arguments alone (no host, no run state). A builtin
// that this does not compute gives nothing.
BuiltinOutcome value_builtin(Builtin builtin, std::span<const Value> args, Lang lang);

// A property of a fetched page, by the code of its name (page_prop_by_name).
BuiltinOutcome page_property(const Page& page, uint8_t code, Lang lang);

}  // namespace vexlor
