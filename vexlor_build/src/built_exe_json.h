// The result of a build as the studio answers build_exe: an object with exactly the fields path,
// size, method and note, in this order (note is null when there is none).
#pragma once

#include <nlohmann/json.hpp>

#include "build.h"

namespace vexlor {

inline nlohmann::ordered_json built_exe_json(const BuiltExe& built) {
    nlohmann::ordered_json out;
    out["path"] = built.path;
    out["size"] = built.size;
    out["method"] = built.method;
    out["note"] = built.note ? nlohmann::ordered_json(*built.note) : nlohmann::ordered_json(nullptr);
    return out;
}

}  // namespace vexlor
