/*
 * Wraps a page, or a loop's items moved into a new LoopState, as a value.
 */
#include "value/page.h"

namespace vexlor {

Value page_value(std::unique_ptr<Page> page) { return Value::adopt(page.release()); }

Value loop_value(std::vector<Value> items) { return Value::adopt(new LoopState(std::move(items))); }

}  // namespace vexlor
