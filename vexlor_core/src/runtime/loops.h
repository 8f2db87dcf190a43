// The walks of "for each": over a list's items, a table's keys, a text's characters or the numbers
// 1 .. n. The machine's IterStart makes the walk, IterNext takes its items one by one.
#pragma once

#include <optional>

#include "lang.h"
#include "runtime/errors.h"
#include "value.h"

namespace vexlor {

struct LoopState;  // runtime/page.h

// A loop value, or E0314 for a value that cannot be walked.
BuiltinOutcome loop_start(const Value& src, Lang lang);
// The next item of a walk, or none when it is used up.
std::optional<Value> loop_next(LoopState& loop);

}  // namespace vexlor
