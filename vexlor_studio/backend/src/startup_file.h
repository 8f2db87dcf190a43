// The file the studio was started with, which the page opens at start.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace vexlor::studio {

// The first argument (the program's own name left out) that does not begin with "-" and names an
// existing file (a folder does not count; a link counts when it leads to a file), made canonical
// (absolute, links resolved) with bytes that are not UTF-8 replaced by U+FFFD; the argument as given
// (likewise made UTF-8) when it cannot be made canonical; none when no argument fits. Looks again
// at every call.
std::optional<std::string> startup_file(std::span<const std::string> arguments);

}  // namespace vexlor::studio
