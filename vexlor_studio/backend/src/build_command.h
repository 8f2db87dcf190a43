// The build_exe command's side of the builder: the boundary around the build worker. The worker itself
// (checking, the output path, the native and the embedded way) belongs to the builder; the carriers
// hand vexlor::build_exe_worker to the studio as its BuildWorker, and tests hand their own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "build.h"
#include "built_exe_json.h"
#include "lang.h"
#include "result.h"
#include "shell_ports.h"

namespace vexlor::studio {

// The builder's own records (vexlor_build/src/build.h), named here as the back end uses them.
using vexlor::BuildError;
using vexlor::BuildRequest;
using vexlor::BuiltExe;
using vexlor::built_exe_json;

using BuildWorker = std::function<Result<BuiltExe, BuildError>(const BuildRequest& request)>;

// The rendered internal-error report with the detail "build_exe": what a build that broke inside is
// rejected with.
std::string build_internal_error_text(Lang lang);

// Runs the worker; a fault that escapes it, and a missing worker, become the internal error.
Result<BuiltExe, BuildError> run_build(const BuildWorker& worker, const BuildRequest& request);

}  // namespace vexlor::studio
