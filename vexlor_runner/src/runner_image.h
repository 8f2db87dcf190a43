// The console runner's executable image (vexlor_runner.exe, cross-built for Windows with this
// program), carried in this program's read-only data. The embedded way writes it out unchanged.
#pragma once

#include <string_view>

namespace vexlor {

std::string_view runner_image();

}  // namespace vexlor
