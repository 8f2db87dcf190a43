#include "run.h"

#include "compile/compiler.h"
#include "pipeline.h"
#include "value/text_steps.h"

namespace vexlor {

Result<Program, Diagnostic> compile_source(std::string_view source, Lang lang) {
    CheckResult checked = check_source(source, lang);
    for (const CheckDiagnostic& d : checked.diagnostics)
        if (!is_warning(d.message)) return err(make_report(d, collect_lines(source), lang));
    return compile_program(checked.statements, checked.names);
}

}  // namespace vexlor
