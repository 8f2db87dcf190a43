// A file written whole or not at all: the bytes go into a new file made beside the target under a
// name no other file has, which then replaces the target in one rename. Whatever fails, the target
// is as it was and the new file is gone; another file that happens to have a similar name is never
// touched, and two writers of the same target never write into each other's file.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "host.h"

namespace vexlor {

// The pieces, one after the other, as the file at path. The error is the system's text.
HostStatus write_new_file(const std::string& path, std::initializer_list<std::string_view> pieces);

}  // namespace vexlor
