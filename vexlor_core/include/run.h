// From a program's source text to the end of its run: the one sequence that every place which runs
// programs goes through (the vexlor command, the studio's run worker, the console runner). Each
// brings its own host and stop flag; everything between the text and the answer happens here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "compile/bytecode.h"
#include "host.h"
#include "lang.h"
#include "messages/catalogue.h"
#include "result.h"

namespace vexlor {

// The program's bytecode, or the report of its first error in the checker's order, rendered in the
// language (warnings never stop it). A fault of the implementation throws (InternalFailure or
// another exception); the caller's boundary turns it into the internal-error report.
Result<Program, Diagnostic> compile_source(std::string_view source, Lang lang);

// How a run of a source text ended.
struct SourceRunOutcome {
    enum class Kind : uint8_t {
        Ended,    // the program ran to its end
        Stopped,  // the stop flag ended it, or no input could come any more, or it failed while the
                  // stop flag was set (an error of a run that is being stopped is not reported)
        Failed,
    };
    // Where a failure arose.
    enum class Stage : uint8_t {
        Check,     // the check found an error: the program never started
        Run,       // a run-time error
        Internal,  // a fault inside the implementation, anywhere from checking to rendering
    };

    Kind kind = Kind::Ended;
    Stage stage = Stage::Check;        // meaningful only when Failed
    std::optional<Diagnostic> error;   // present exactly when Failed; "E0000" for Internal
    std::string detail;                // Internal only: the fault's own text, empty when it had none
};

// Checks, compiles and runs the source on the calling thread with the host, the stop flag (read
// only), the folder that relative file names resolve against (none: used as they are) and the
// language of every report. Reports are rendered with the source's own lines. Never throws for a
// fault of the implementation: any exception on the way is caught here and answered as an Internal
// failure whose report says so, with the exception's text as its detail, whatever the stop flag says.
SourceRunOutcome run_source(std::string_view source, Host& host, StopFlag stop_flag,
                            std::optional<std::string> base_folder, Lang lang);

// The text a console shows for a failed run (without the line feeds around it): the report of a check
// or run-time error as a console shows it; for an internal failure the report's message, a line feed
// and the detail between parentheses. Terminal controls are written as code points (render.h).
std::string console_failure_text(const SourceRunOutcome& outcome);

}  // namespace vexlor
