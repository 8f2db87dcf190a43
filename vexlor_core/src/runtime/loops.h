// The walks of "for each": over a list's items, a table's keys, a text's characters or the numbers
// 1 .. n. The machine's IterStart makes the walk, IterNext takes its items one by one.
//
// A walk sees the items its list had when the walk started, whatever the loop does to the list. It
// reads the list in place and gets a copy of the items only when the list is about to change (see
// ListBlock), so a loop that leaves its list alone costs no copy.
#pragma once

#include <optional>

#include "lang.h"
#include "runtime/errors.h"
#include "value/page.h"
#include "value/value.h"

namespace vexlor {

// A loop value, or E0314 for a value that cannot be walked.
BuiltinOutcome loop_start(const Value& src, Lang lang);

// The walks other than a list's next item: counts, texts, table keys, and the end of a list.
std::optional<Value> loop_next_other(LoopState& loop);

// The next item of a walk, or none when it is used up.
inline std::optional<Value> loop_next(LoopState& loop) {
    if (loop.source == LoopState::Source::List) {
        // No borrow is taken: a list is changed only under a write borrow, which first hands this
        // walk its copy, and nothing runs a loop while a write borrow is held.
        const ListItems& items = static_cast<const ListBlock*>(loop.list.block())->items;
        if (loop.next < items.size()) return items[loop.next++];
    }
    return loop_next_other(loop);
}

// loop_next for the machine: stores the next item into `dst` and says whether there was one (`dst`
// keeps its value at the end), so that no optional value is made and destroyed per item.
inline bool loop_next_into(LoopState& loop, Value& dst) {
    if (loop.source == LoopState::Source::List) {
        const ListItems& items = static_cast<const ListBlock*>(loop.list.block())->items;
        if (loop.next < items.size()) {
            dst = items[loop.next++];
            return true;
        }
    }
    std::optional<Value> item = loop_next_other(loop);
    if (!item) return false;
    dst = std::move(*item);
    return true;
}

}  // namespace vexlor
