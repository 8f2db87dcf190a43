// "vexlor build FILE [-o OUT] [--lang ja|en] [--way native|embedded]": the studio's build of a
// stand-alone Windows executable, from the command line.
#pragma once

#include <iosfwd>
#include <span>
#include <string_view>

#include "lang.h"

namespace vexlor {

// OUT defaults to FILE (whose ".vx" becomes ".exe"); a program on standard input needs -o. Success
// writes one line naming the file, its size and the way it was made, and gives status 0; a program
// with errors or a file that cannot be made writes the studio's rejection text on err and gives 1.
// The executable's messages are in message_lang unless --lang names another. "--way embedded" makes
// it the embedded way without trying the native one.
int run_build(std::span<const std::string_view> args, std::istream& in, std::ostream& out, std::ostream& err,
              Lang message_lang);

}  // namespace vexlor
