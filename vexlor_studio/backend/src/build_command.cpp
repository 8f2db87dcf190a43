#include "build_command.h"

#include "messages/internal_error.h"

namespace vexlor::studio {

std::string build_internal_error_text(Lang lang) { return internal_error_diagnostic(lang, "build_exe").rendered; }

Result<BuiltExe, BuildError> run_build(const BuildWorker& worker, const BuildRequest& request) {
    try {
        if (worker) return worker(request);
    } catch (...) {
        // What the fault said is not shown; the report says that the build broke inside.
    }
    return err(BuildError{BuildError::Kind::Internal, build_internal_error_text(request.lang)});
}

}  // namespace vexlor::studio
