#include "cli.h"

#include <array>
#include <exception>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "args.h"
#include "build_command.h"
#include "lang.h"
#include "messages/diagnostic_json.h"
#include "messages/render.h"
#include "output.h"
#include "pipeline/pipeline.h"
#include "run_command.h"
#include "texts.h"
#include "translate/format.h"
#include "translate/translate.h"
#include "value/text_steps.h"

namespace vexlor {

namespace {

// Every complaint is one line on standard error, then status 2.
int usage_error(std::ostream& err, Lang lang, std::string_view what, std::string_view usage) {
    err << usage_complaint(lang, what, usage);
    return kExitUsage;
}

const ArgRules kCheckArgs{"--lang", true, cli_text::kOneFileChecked};
const ArgRules kFormatArgs{"", false, cli_text::kOneFileGiven};
const ArgRules kTranslateArgs{"--to", false, cli_text::kOneFileGiven};

bool has_error(std::span<const Diagnostic> reports) {
    for (const Diagnostic& d : reports)
        if (d.severity != Severity::Warning) return true;
    return false;
}

int run_check(std::span<const std::string_view> args, std::istream& in, std::ostream& out, std::ostream& err,
              Lang message_lang) {
    ParsedFileArgs parsed = parse_file_args(args, kCheckArgs, message_lang);
    if (!parsed.args) return usage_error(err, message_lang, parsed.error, kCheckUsage);
    const FileArgs& options = *parsed.args;
    const Lang lang = options.lang.value_or(message_lang);
    SourceText source = read_source(options.file, in, lang);
    if (source.error) {
        err << "vexlor: " << *source.error << "\n";
        return kExitUsage;
    }
    std::vector<Diagnostic> reports;
    try {
        reports = check_reports(source.text, lang);
    } catch (const std::exception& e) {
        // A fault of the checker, not of the program: the studio answers such a check with no
        // problems; here it is also said, so that it is not mistaken for a clean program.
        if (options.json) out << "[]";
        err << "vexlor: " << fill_text(cli_text::kInternalCheck.in(lang), {show_controls(e.what())}) << "\n";
        return kExitProblem;
    }
    if (options.json) {
        out << diagnostics_json_text(reports);
    } else {
        for (const Diagnostic& d : reports) out << d.for_console << "\n\n";
    }
    out.flush();
    return has_error(reports) ? kExitProblem : kExitOk;
}

// Lines of a rewritten program, each with its number and text, under one sentence in the message
// language.
struct NamedLines {
    const CliText& sentence;
    const std::vector<uint64_t>& numbers;
};

// format and translate: the new text exactly as the core gives it, nothing added. A fault inside
// the core is not the program's: one fixed line, status 1. A program whose blocks do not match up,
// or with lines that do not read (which a translation leaves as written), keeps every line's
// indentation; those lines are named on standard error and the status is 1, so that such a rewrite
// never passes for a whole one.
int run_rewrite(std::span<const std::string_view> args, std::istream& in, std::ostream& out, std::ostream& err,
                Lang message_lang, bool translate) {
    const std::string_view usage = translate ? kTranslateUsage : kFormatUsage;
    ParsedFileArgs parsed = parse_file_args(args, translate ? kTranslateArgs : kFormatArgs, message_lang);
    if (!parsed.args) return usage_error(err, message_lang, parsed.error, usage);
    if (translate && !parsed.args->lang)
        return usage_error(err, message_lang, cli_text::kTargetMissing.in(message_lang), usage);
    SourceText source = read_source(parsed.args->file, in, message_lang);
    if (source.error) {
        err << "vexlor: " << *source.error << "\n";
        return kExitUsage;
    }
    Translation translation;
    Formatting formatting;
    try {
        if (translate) translation = translate_program(source.text, *parsed.args->lang);
        else formatting = format_program(source.text);
    } catch (const std::exception&) {
        // The studio's fixed rejection texts, English in either language.
        err << (translate ? "translate failed" : "format failed") << "\n";
        return kExitProblem;
    }
    const std::string& text = translate ? translation.text : formatting.text;
    out << text;
    out.flush();
    const NamedLines named[] = {
        {cli_text::kUnmatchedLines, translate ? translation.unmatched : formatting.unmatched},
        {translate ? cli_text::kUntranslatedLines : cli_text::kUnreadableLines,
         translate ? translation.untranslated : formatting.unreadable},
    };
    const std::vector<std::string_view> lines = collect_lines(text);
    int status = kExitOk;
    for (const NamedLines& group : named) {
        if (group.numbers.empty()) continue;
        err << group.sentence.in(message_lang) << "\n";
        for (uint64_t n : group.numbers) {
            std::string_view line = n <= lines.size() ? lines[n - 1] : std::string_view();
            // Without its indentation: spaces, tabs and ideographic spaces (U+3000).
            for (;;) {
                if (line.starts_with(' ') || line.starts_with('\t')) line.remove_prefix(1);
                else if (line.starts_with("\u3000")) line.remove_prefix(3);
                else break;
            }
            err << "  " << n << " | " << show_controls(line) << "\n";
        }
        status = kExitProblem;
    }
    return status;
}

int run_format(std::span<const std::string_view> args, std::istream& in, std::ostream& out, std::ostream& err,
               Lang message_lang) {
    return run_rewrite(args, in, out, err, message_lang, false);
}

int run_translate(std::span<const std::string_view> args, std::istream& in, std::ostream& out, std::ostream& err,
                  Lang message_lang) {
    return run_rewrite(args, in, out, err, message_lang, true);
}

using Subcommand = int (*)(std::span<const std::string_view>, std::istream&, std::ostream&, std::ostream&, Lang);

struct SubcommandRow {
    std::string_view name;
    Subcommand run;
};

constexpr std::array<SubcommandRow, 5> kSubcommands{{
    {"check", run_check},
    {"run", run_run},
    {"format", run_format},
    {"translate", run_translate},
    {"build", run_build},
}};

const SubcommandRow* find_subcommand(std::string_view name) {
    for (const SubcommandRow& row : kSubcommands)
        if (row.name == name) return &row;
    return nullptr;
}

bool is_help_word(std::string_view word) { return word == "help" || word == "--help" || word == "-h"; }

int dispatch(std::span<const std::string_view> args, std::istream& in, std::ostream& out, std::ostream& err,
             Lang environment) {
    // The command's own words are said in the language --lang names, wherever it stands.
    const Lang lang = lang_option_in(args).value_or(environment);
    if (args.empty()) return usage_error(err, lang, cli_text::kMissingCommand.in(lang), {});
    if (is_help_word(args.front())) {
        out << help_text(lang);
        return kExitOk;
    }
    if (args.front() == "--version") {
        out << version_line() << "\n";
        return kExitOk;
    }
    const SubcommandRow* row = find_subcommand(args.front());
    if (row == nullptr) return usage_error(err, lang, fill_text(cli_text::kUnknownCommand.in(lang), {args.front()}), {});
    if (asks_for_help(args.subspan(1))) {
        out << help_text(lang);
        return kExitOk;
    }
    return row->run(args.subspan(1), in, out, err, lang);
}

}  // namespace

int run_cli(std::span<const std::string_view> args, std::istream& in, std::ostream& out, std::ostream& err,
            Lang environment) {
    int status = dispatch(args, in, out, err, environment);
    return finish_output(status, out, err, lang_option_in(args).value_or(environment));
}

}  // namespace vexlor
