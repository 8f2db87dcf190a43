/*
 * Splits a text into its lines by handing it to text_line_views.
 */
#include "lib/lines.h"

#include "value/text_steps.h"

namespace vexlor {

std::vector<std::string_view> collect_lines(std::string_view text) { return text_line_views(text); }

}  // namespace vexlor
