// What every subcommand does first: read its arguments, one FILE ("-" is standard input) with options before or
// after it, and "--" ending the options so that a file named like an option can still be given; then
// read that FILE.
#pragma once

#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lang.h"

namespace vexlor {

struct ArgRules {
    std::string_view lang_option;     // "--lang", "--to", or empty when the command takes no language
    bool json_flag = false;           // whether "--json" is accepted
    std::string_view second_file;     // the complaint when a second FILE is given
    bool output_option = false;       // whether "-o OUT" is accepted
};

struct FileArgs {
    std::string_view file;
    std::optional<Lang> lang;  // none when the language option was not given
    bool json = false;
    std::optional<std::string_view> output;  // OUT of "-o OUT", when given
};

struct ParsedFileArgs {
    std::optional<FileArgs> args;
    std::string error;  // one line for the usage complaint, set when args is none
};

// The language option is accepted as "--NAME ja|en" and as "--NAME=ja|en".
ParsedFileArgs parse_file_args(std::span<const std::string_view> args, const ArgRules& rules);

struct SourceText {
    std::string text;
    std::optional<std::string> error;  // why it could not be read, as one line
};

// The whole file as bytes; "-" is standard input. After standard input is read to its end, its
// end-of-file state is cleared, so that a running program's questions meet the end of input rather
// than a failed stream. A file that is not UTF-8 (saved in another encoding) is refused, in `lang`,
// with the line of its first byte that is not: read on, its words would be wrong in ways that point
// nowhere near the cause.
SourceText read_source(std::string_view file, std::istream& in, Lang lang = Lang::Ja);

}  // namespace vexlor
