// The builtins that work on files and folders: Save, Append, Read, Exists, ListFiles, Delete,
// MakeFolder, Move, Copy and Open. Each reaches the outside only through the run's host, with the
// file name resolved against the run's base folder.
#pragma once

#include <span>
#include <string>

#include "builtins.h"
#include "lang.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "value/value.h"

namespace vexlor {

struct RunContext;  // runtime/context.h

// True for the builtins above (Fetch is not one of them).
bool is_file_builtin(Builtin builtin);
// Runs one of them; another id is a fault of the caller.
BuiltinOutcome file_builtin(const RunContext& context, Builtin builtin, std::span<const Value> args);

// What a failed one is called inside E0305 ("Could not {verb} ..."), in the language.
std::string file_verb(Builtin builtin, Lang lang);

// Why a name with a zero character in it is refused (it would reach another file than the one named).
std::string invalid_name_text();

// Why Delete and Move refuse a name, and Copy a source, that reaches the base folder or a folder
// above it; empty for a name that reaches elsewhere.
std::string base_reach_reason(BaseReach reach, Lang lang);
// Why a name that Windows keeps for a device (names_device) is refused.
std::string device_name_reason(Lang lang);
// Why a link is not moved to the trash where the system would move what it leads to instead: under
// wine no call of a Windows program reaches a link itself (README, Platforms).
std::string trash_link_reason(Lang lang);
// Why a link is not moved where the system would move what it leads to instead (under wine, as above).
std::string move_link_reason(Lang lang);

}  // namespace vexlor
