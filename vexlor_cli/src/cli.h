// The vexlor command: its subcommands, their arguments and what they write.
// Kept apart from main() so the tests can drive it with string streams.
#pragma once

#include <iosfwd>
#include <span>
#include <string_view>

#include "lang.h"

namespace vexlor {

// Exit statuses shared by every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitProblem = 1;  // the program has an error (or a run failed)
inline constexpr int kExitUsage = 2;    // bad usage or an unreadable file

// args are the words after the command's own name. in stands for the FILE "-". `environment` is the
// message language where --lang is not given (environment_lang of texts.h for the real command).
int run_cli(std::span<const std::string_view> args, std::istream& in, std::ostream& out, std::ostream& err,
            Lang environment);

}  // namespace vexlor
