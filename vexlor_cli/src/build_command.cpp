#include "build_command.h"

#include <charconv>
#include <ostream>
#include <string>

#include "args.h"
#include "build/build.h"
#include "cli.h"

namespace vexlor {

namespace {

constexpr std::string_view kBuildUsage = "usage: vexlor build FILE [-o OUT] [--lang ja|en]";

constexpr ArgRules kBuildArgs{"--lang", false, "only one FILE may be built", true};

int usage_error(std::ostream& err, std::string_view what) {
    err << "vexlor: " << what << " (" << kBuildUsage << ")\n";
    return kExitUsage;
}

// One line for a person: which file, how big, which way, and the note when there is one.
std::string summary(const BuiltExe& built, Lang lang) {
    char digits[24];
    std::string size(digits, std::to_chars(digits, digits + sizeof digits, built.size).ptr);
    std::string line = lang == Lang::En ? "Made \"" + built.path + "\" (" + size + " bytes, " + built.method + ")"
                                        : "「" + built.path + "」を作りました（" + size + " バイト、" + built.method + "）";
    if (built.note) line.append(" ").append(*built.note);
    return line;
}

}  // namespace

int run_build(std::span<const std::string_view> args, std::istream& in, std::ostream& out, std::ostream& err) {
    ParsedFileArgs parsed = parse_file_args(args, kBuildArgs);
    if (!parsed.args) return usage_error(err, parsed.error);
    const FileArgs& options = *parsed.args;
    if (options.file == "-" && !options.output) return usage_error(err, "a program from standard input needs -o OUT");
    const Lang lang = options.lang.value_or(Lang::Ja);
    SourceText source = read_source(options.file, in, lang);
    if (source.error) {
        err << "vexlor: " << *source.error << "\n";
        return kExitUsage;
    }
    BuildRequest request{std::move(source.text), std::string(options.output.value_or(options.file)), lang};
    Result<BuiltExe, BuildError> built = build_exe_worker(request);
    if (!built.ok()) {
        err << built.error().text << "\n";
        err.flush();
        return kExitProblem;
    }
    out << summary(built.value(), lang) << "\n";
    out.flush();
    return kExitOk;
}

}  // namespace vexlor
