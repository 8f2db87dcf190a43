// The build_exe command's side of the builder: what it hands to the build worker, what it answers, and
// the boundary around the worker. The worker itself (checking, the output path, the native and the
// embedded way) belongs to the builder and is handed to the studio as a BuildWorker.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "lang.h"
#include "result.h"
#include "shell_ports.h"

namespace vexlor::studio {

struct BuildRequest {
    std::string source;    // the whole program text
    std::string out_path;  // the output path as the page gave it
    Lang lang = Lang::Ja;  // the message language
};

// A finished build.
struct BuiltExe {
    std::string path;                 // the final output path
    uint64_t size = 0;                // the written file's size as the file system reports it
    std::string method;               // "native" or "embedded"
    std::optional<std::string> note;  // why the embedded way was used, when it was
};

// Why a build was not made; `text` is the rejection text in the request's language.
struct BuildError {
    enum class Kind : uint8_t {
        HasErrors,     // the program's errors, each rendered and followed by a blank line, then the count
        CannotCreate,  // the output file could not be written
        Internal,      // the internal-error report's rendered text
    };
    Kind kind = Kind::Internal;
    std::string text;
};

using BuildWorker = std::function<Result<BuiltExe, BuildError>(const BuildRequest& request)>;

// {"path", "size", "method", "note"} in this order; no note is written as null.
Json built_exe_json(const BuiltExe& built);

// The rendered internal-error report with the detail "build_exe": what a build that broke inside is
// rejected with.
std::string build_internal_error_text(Lang lang);

// Runs the worker; a fault that escapes it, and a missing worker, become the internal error.
Result<BuiltExe, BuildError> run_build(const BuildWorker& worker, const BuildRequest& request);

}  // namespace vexlor::studio
