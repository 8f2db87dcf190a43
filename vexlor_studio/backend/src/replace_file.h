// Writing a file of the studio's own (a window's draft, the list of recent files) so that a failure
// half-way (a full disk, the file-size limit, a crash) leaves the file before it whole: the bytes go
// into a new file beside it, which takes its place once they are all written.
#pragma once

#include <string>
#include <string_view>

#include "result.h"

namespace vexlor::studio {

// Replaces the file `target` with `bytes` (a new file gets `mode`, less the umask). No fsync: what a
// process wrote outlives its crash without one. The failure is the system's text.
Result<bool, std::string> replace_file(const std::string& target, std::string_view bytes, unsigned mode);

}  // namespace vexlor::studio
