// "vexlor run FILE [--lang ja|en]": check, compile and run a program in the console.
#pragma once

#include <iosfwd>
#include <span>
#include <string_view>

#include "lang.h"

namespace vexlor {

// The program's output goes to out (flushed at each write) and its questions read lines from in.
// A check error, a run-time error or a fault inside the system is reported on err after a line
// feed, and gives status 1; a program that ends (also by running out of input) gives 0. Messages are
// in message_lang unless --lang names another.
int run_run(std::span<const std::string_view> args, std::istream& in, std::ostream& out, std::ostream& err,
            Lang message_lang);

}  // namespace vexlor
