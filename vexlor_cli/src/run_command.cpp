#include "run_command.h"

#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "args.h"
#include "cli.h"
#include "os/console.h"
#include "run.h"
#include "texts.h"

namespace vexlor {

namespace {

const ArgRules kRunArgs{"--lang", false, cli_text::kOneFileRun};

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

}  // namespace

int run_run(std::span<const std::string_view> args, std::istream& in, std::ostream& out, std::ostream& err,
            Lang message_lang) {
    ParsedFileArgs parsed = parse_file_args(args, kRunArgs, message_lang);
    if (!parsed.args) {
        err << usage_complaint(message_lang, parsed.error, kRunUsage);
        return kExitUsage;
    }
    const FileArgs& options = *parsed.args;
    SourceText source = read_source(options.file, in, message_lang);
    if (source.error) {
        err << "vexlor: " << *source.error << "\n";
        return kExitUsage;
    }
    ConsoleHost host(out, in);
    SourceRunOutcome outcome = run_source(source.text, host, make_stop_flag(), base_folder_of(options.file),
                                          options.lang.value_or(message_lang));
    if (outcome.kind != SourceRunOutcome::Kind::Failed) return kExitOk;
    out.flush();  // the report follows the output made before it
    err << "\n" << console_failure_text(outcome) << "\n";
    err.flush();
    return kExitProblem;
}

}  // namespace vexlor
