// What every subcommand does first: read its arguments, one FILE ("-" is standard input) with options before or
// after it, and "--" ending the options so that a file named like an option can still be given; then
// read that FILE.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lang.h"
#include "texts.h"

namespace vexlor {

// How `vexlor build` makes the executable: the native way (falling back to the embedded way for a
// program it cannot compile), or the embedded way alone.
enum class BuildWay : uint8_t { Native, Embedded };

struct ArgRules {
    std::string_view lang_option;     // "--lang", "--to", or empty when the command takes no language
    bool json_flag = false;           // whether "--json" is accepted
    CliText second_file;              // the complaint when a second FILE is given
    bool output_option = false;       // whether "-o OUT" is accepted
    bool way_option = false;          // whether "--way native|embedded" is accepted
};

struct FileArgs {
    std::string_view file;
    std::optional<Lang> lang;  // none when the language option was not given
    bool json = false;
    std::optional<std::string_view> output;  // OUT of "-o OUT", when given
    BuildWay way = BuildWay::Native;
};

struct ParsedFileArgs {
    std::optional<FileArgs> args;
    std::string error;  // what is wrong, in the message language, set when args is none
};

// The language option and "--way" are accepted as "--NAME VALUE" and as "--NAME=VALUE". The
// complaint is written in `lang`.
ParsedFileArgs parse_file_args(std::span<const std::string_view> args, const ArgRules& rules, Lang lang);

// The language the "--lang" option names among the arguments (before any "--"), when it names one;
// the message language of the command's own complaints.
std::optional<Lang> lang_option_in(std::span<const std::string_view> args);

// Whether the arguments ask for the help ("--help" or "-h" before any "--").
bool asks_for_help(std::span<const std::string_view> args);

struct SourceText {
    std::string text;
    std::optional<std::string> error;  // why it could not be read, as one line
};

// The whole file as bytes; "-" is standard input. After standard input is read to its end, its
// end-of-file state is cleared, so that a running program's questions meet the end of input rather
// than a failed stream. A file that is not UTF-8 (saved in another encoding) is refused, in `lang`,
// with the line of its first byte that is not: read on, its words would be wrong in ways that point
// nowhere near the cause.
SourceText read_source(std::string_view file, std::istream& in, Lang lang);

}  // namespace vexlor
