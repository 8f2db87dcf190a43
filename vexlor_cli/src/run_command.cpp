#include "run_command.h"

#include <exception>
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "args.h"
#include "cli.h"
#include "compile/compiler.h"
#include "host/console.h"
#include "pipeline.h"
#include "runtime/errors.h"
#include "value/text_steps.h"
#include "vm.h"

namespace vexlor {

namespace {

constexpr std::string_view kRunUsage = "usage: vexlor run FILE [--lang ja|en]";

constexpr ArgRules kRunArgs{"--lang", false, "only one FILE may be run"};

int usage_error(std::ostream& err, std::string_view what) {
    err << "vexlor: " << what << " (" << kRunUsage << ")\n";
    return kExitUsage;
}

// Relative file names of the program resolve against the folder of its file; a program read from
// standard input uses them as they are.
std::optional<std::string> base_folder_of(std::string_view file) {
    if (file == "-") return std::nullopt;
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(file), ec);
    if (ec) return std::nullopt;
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) return std::nullopt;
    return folder.string();
}

void report(std::ostream& out, std::ostream& err, std::string_view rendered) {
    out.flush();
    err << "\n" << rendered << "\n";
    err.flush();
}

std::string_view internal_failure_text(Lang lang) {
    return lang == Lang::Ja
               ? "Vexlor の中でうまくいかないことが起きました（あなたのプログラムのせいではないかもしれません）。"
               : "Something went wrong inside Vexlor (it may not be your program's fault).";
}

}  // namespace

int run_run(std::span<const std::string_view> args, std::istream& in, std::ostream& out, std::ostream& err) {
    ParsedFileArgs parsed = parse_file_args(args, kRunArgs);
    if (!parsed.args) return usage_error(err, parsed.error);
    const FileArgs& options = *parsed.args;
    SourceText source = read_source(options.file, in);
    if (source.error) {
        err << "vexlor: " << *source.error << "\n";
        return kExitUsage;
    }
    Lang lang = options.lang.value_or(Lang::Ja);
    try {
        CheckResult checked = check_source(source.text, lang);
        std::vector<std::string_view> lines = collect_lines(source.text);
        for (const CheckDiagnostic& d : checked.diagnostics) {
            if (is_warning(d.message)) continue;
            report(out, err, make_report(d, lines, lang).rendered);
            return kExitProblem;
        }
        Program program = compile_program(checked.statements, checked.names);
        ConsoleHost host(out, in);
        RunContext context{base_folder_of(options.file), host, make_stop_flag(), lang};
        RunOutcome outcome = run_program(program, context);
        if (outcome.kind != RunOutcome::Kind::Failed) return kExitOk;
        report(out, err, make_report(run_error_diagnostic(*outcome.error), lines, lang).rendered);
        return kExitProblem;
    } catch (const std::exception& e) {
        report(out, err, std::string(internal_failure_text(lang)) + "\n(" + e.what() + ")");
        return kExitProblem;
    }
}

}  // namespace vexlor
