/*
 * Runs "vexlor build": it parses the words with the build rules, reads the program, hands it to
 * build_exe_worker and reports the outcome in one line. Bad usage and unreadable input return
 * status 2 before any build is tried; a build that fails returns 1.
 */
#include "build_command.h"

#include <charconv>
#include <ostream>
#include <string>

#include "args.h"
#include "build.h"
#include "cli.h"
#include "messages/render.h"
#include "texts.h"

namespace vexlor {

namespace {

// Fields in order: "--lang" as the language option, no "--json", kOneFileBuilt as the complaint
// for a second FILE, "-o" allowed and "--way" allowed.
const ArgRules kBuildArgs{"--lang", false, cli_text::kOneFileBuilt, true, true};

int usage_error(std::ostream& err, Lang lang, std::string_view what) {
    err << usage_complaint(lang, what, kBuildUsage);
    return kExitUsage;
}

// One line for a person: which file, how big, which way, and the note when there is one.
std::string summary(const BuiltExe& built, Lang lang) {
    char digits[24];
    // to_chars writes no terminator, so the string runs up to the end it reports: a size of 123456
    // becomes "123456".
    std::string size(digits, std::to_chars(digits, digits + sizeof digits, built.size).ptr);
    const std::string path = show_controls(built.path);
    std::string line = lang == Lang::En ? "Made \"" + path + "\" (" + size + " bytes, " + built.method + ")"
                                        : "「" + path + "」を作りました（" + size + " バイト、" + built.method + "）";
    if (built.note) line.append(" ").append(show_controls(*built.note));
    return line;
}

}  // namespace

int run_build(std::span<const std::string_view> args, std::istream& in, std::ostream& out, std::ostream& err,
              Lang message_lang) {
    ParsedFileArgs parsed = parse_file_args(args, kBuildArgs, message_lang);
    if (!parsed.args) return usage_error(err, message_lang, parsed.error);
    const FileArgs& options = *parsed.args;
    // With standard input there is no file name to take OUT from; this is checked before anything
    // is read from the stream.
    if (options.file == "-" && !options.output)
        return usage_error(err, message_lang, cli_text::kStdinNeedsOutput.in(message_lang));
    SourceText source = read_source(options.file, in, message_lang);
    if (source.error) {
        err << "vexlor: " << *source.error << "\n";
        return kExitUsage;
    }
    // Only the executable's language follows --lang here; the command's own complaints above stay
    // in message_lang.
    const Lang lang = options.lang.value_or(message_lang);
    BuildRequest request{std::move(source.text), std::string(options.output.value_or(options.file)), lang};
    // The embedded way chosen: no native way to try, and so no note about falling back.
    Result<BuiltExe, BuildError> built = options.way == BuildWay::Embedded ? build_exe_worker(request, NativeWay{})
                                                                           : build_exe_worker(request);
    if (!built.ok()) {
        // The rejection text is flushed right away, since nothing more is written before
        // returning.
        err << show_controls(built.error().text) << "\n";
        err.flush();
        return kExitProblem;
    }
    out << summary(built.value(), lang) << "\n";
    out.flush();
    return kExitOk;
}

}  // namespace vexlor
