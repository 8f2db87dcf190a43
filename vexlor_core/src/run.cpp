/*
 * Takes a program's source through checking, compiling and running, and turns the result into an
 * outcome the caller can show. check_compile_run runs the stages in order and stops at the first
 * that fails. run_source wraps it so that any exception becomes a failure of the Internal stage.
 * compile_source is the shared compile step, and console_failure_text picks the text a console
 * prints for a failed outcome.
 */
#include "run.h"

#include <exception>
#include <utility>
#include <vector>

#include "compile/compiler.h"
#include "messages/internal_error.h"
#include "messages/render.h"
#include "os/wait_stop.h"
#include "pipeline/pipeline.h"
#include "runtime/context.h"
#include "runtime/errors.h"
#include "value/text_steps.h"
#include "vm/vm.h"

namespace vexlor {

namespace {

using Kind = SourceRunOutcome::Kind;
using Stage = SourceRunOutcome::Stage;

// Outcomes without an error carry Stage::Check and no diagnostic, so console_failure_text gives an
// empty text for them.
SourceRunOutcome ended(Kind kind) { return SourceRunOutcome{kind, Stage::Check, std::nullopt, {}}; }

SourceRunOutcome failed(Stage stage, Diagnostic error, std::string detail = {}) {
    return SourceRunOutcome{Kind::Failed, stage, std::move(error), std::move(detail)};
}

// Everything between the text and the answer, without the boundary: a fault throws through.
SourceRunOutcome check_compile_run(std::string_view source, Host& host, StopFlag stop_flag,
                                   std::optional<std::string> base_folder, Lang lang) {
    Result<Program, Diagnostic> compiled = compile_source(source, lang);
    if (!compiled.ok()) {
        // When a stop was asked for while checking or compiling, the run counts as stopped and the
        // check error is dropped.
        if (stop_requested(stop_flag)) return ended(Kind::Stopped);
        return failed(Stage::Check, std::move(compiled).error());
    }
    RunContext context{std::move(base_folder), host, stop_flag, lang};
    // Stop also ends a file operation's wait for another program (a pipe without a reader).
    const os::ScopedWaitStop wait_stop(stop_flag.get());
    RunOutcome outcome = run_program(compiled.value(), context);
    switch (outcome.kind) {
        case RunOutcome::Kind::Finished: return ended(Kind::Ended);
        case RunOutcome::Kind::Stopped: return ended(Kind::Stopped);
        case RunOutcome::Kind::Failed: break;
    }
    // A failure that comes after a stop request is reported as a stop, and its error is not shown.
    if (stop_requested(stop_flag)) return ended(Kind::Stopped);
    // The source lines are split only on this failure path; the same lines both place the run
    // error and render its report.
    const std::vector<std::string_view> lines = collect_lines(source);
    return failed(Stage::Run, make_report(run_error_diagnostic(*outcome.error, lines, lang), lines, lang));
}

}  // namespace

Result<Program, Diagnostic> compile_source(std::string_view source, Lang lang) {
    CheckResult checked = check_source(source, lang);
    // Diagnostics come in the checker's order and warnings are skipped, so a warning followed by
    // an error reports that error.
    for (const CheckDiagnostic& d : checked.diagnostics)
        if (!is_warning(d.message)) return err(make_report(d, collect_lines(source), lang));
    return compile_program(checked.statements, checked.names);
}

SourceRunOutcome run_source(std::string_view source, Host& host, StopFlag stop_flag,
                            std::optional<std::string> base_folder, Lang lang) {
    std::string detail;
    try {
        return check_compile_run(source, host, std::move(stop_flag), std::move(base_folder), lang);
    } catch (const std::exception& e) {
        detail = e.what();
    } catch (...) {
        // A fault that carries no text of its own.
    }
    // Reached only when a catch ran; for a fault that is not a std::exception, detail stays empty.
    return failed(Stage::Internal, internal_error_diagnostic(lang, detail), detail);
}

std::string console_failure_text(const SourceRunOutcome& outcome) {
    if (!outcome.error) return std::string();
    if (outcome.stage != Stage::Internal) return outcome.error->for_console;
    // Internal failures put the exception text in parentheses after the message and pass it
    // through show_controls; every other stage uses the report already rendered for the console.
    return show_controls(outcome.error->message + "\n(" + outcome.detail + ")");
}

}  // namespace vexlor
