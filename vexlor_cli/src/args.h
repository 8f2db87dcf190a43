// The arguments every subcommand shares: one FILE ("-" is standard input) with options before or
// after it, and "--" ending the options so that a file named like an option can still be given.
#pragma once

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
};

struct FileArgs {
    std::string_view file;
    std::optional<Lang> lang;  // none when the language option was not given
    bool json = false;
};

struct ParsedFileArgs {
    std::optional<FileArgs> args;
    std::string error;  // one line for the usage complaint, set when args is none
};

// The language option is accepted as "--NAME ja|en" and as "--NAME=ja|en".
ParsedFileArgs parse_file_args(std::span<const std::string_view> args, const ArgRules& rules);

}  // namespace vexlor
