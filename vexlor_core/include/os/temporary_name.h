// The name of a new file made beside a target, so that the target can be written whole and then
// replaced in one rename: in the target's folder, and never longer than a file name may be, however
// long the target's own name is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vexlor {

// The most bytes one component of a path may have (Linux's NAME_MAX on every common file system).
inline constexpr size_t kMaxNameBytes = 255;

// The target's folder, then `lead`, the target's name, ".", `random` and ".tmp". The target's name is
// shortened at its end (never inside a UTF-8 character) as far as the last component needs to stay
// within kMaxNameBytes.
std::string temporary_name_beside(std::string_view target, std::string_view lead, std::string_view random);

// From the first call on, a write beyond the process's file-size limit fails with EFBIG and is handled
// like a full disk, instead of the system ending the whole process with SIGXFSZ (which would leave the
// temporary file behind). Nothing on Windows, which has no such limit.
void ignore_file_size_signal();

}  // namespace vexlor
