// The build: a program becomes a stand-alone Windows x64 console executable. The native way is
// tried first (native_way.h); when it gives up, the embedded way writes the console runner's image
// followed by the program's source (vexlor_runner/src/embedded_program.h), which the runner checks,
// compiles and runs at every start.
//
// The studio's build_exe command and `vexlor build` both call build_exe_worker with a BuildRequest
// and show either the BuiltExe or the BuildError's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lang.h"
#include "native_way.h"
#include "result.h"

namespace vexlor {

struct BuildRequest {
    std::string source;    // the whole program text
    std::string out_path;  // the requested output path (exe_output_path gives the one written)
    Lang lang = Lang::Ja;  // the language of the build's texts and of the program's messages
};

struct BuiltExe {
    std::string path;                 // the output path written
    uint64_t size = 0;                // of the written file, as the file system reports it
    std::string method;               // "native" or "embedded"
    std::optional<std::string> note;  // why the embedded way was taken, when the native way gave up
};

struct BuildError {
    enum class Kind : uint8_t {
        HasErrors,     // the program has errors: their reports and a closing sentence; nothing written
        CannotCreate,  // the output file (or its folder) could not be made; the target is untouched
        Internal,      // a fault inside the build: the internal-error report
    };
    Kind kind;
    std::string text;  // the rejection text, in the request's language
};

// The build, as both callers run it: checks the program, then writes the executable. Never throws:
// a fault inside is caught here and becomes BuildError::Internal. Blocks its thread (checking and
// writing a few megabytes); runs alongside other builds.
Result<BuiltExe, BuildError> build_exe_worker(const BuildRequest& request);
// The same with a given native way (an empty one: always the embedded way); for tests.
Result<BuiltExe, BuildError> build_exe_worker(const BuildRequest& request, const NativeWay& native);

// The path the build writes: an "exe" extension (any letter case) is kept, a "vx" extension (any
// letter case) becomes "exe", and any other path gets ".exe" added to its whole name. The extension
// is what follows the last "." of the last component; a name that only begins with "." has none.
std::string exe_output_path(std::string_view requested);

// The note of a build that took the embedded way because the native way gave up, with the reason
// (its white space at the end removed) inside.
std::string fallback_note(std::string_view reason, Lang lang);

}  // namespace vexlor
