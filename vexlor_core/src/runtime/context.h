// What the caller of a run gives the runtime besides the program: where relative file names resolve,
// the host through which every outside effect goes, the stop request and the language of messages.
// The machine hands it to every builtin and property read unchanged.
#pragma once

#include <optional>
#include <string>

#include "host.h"
#include "lang.h"

namespace vexlor {

// The host is borrowed for the run's length.
struct RunContext {
    // Relative file names resolve against it; absent: they are used unchanged.
    std::optional<std::string> base_folder;
    Host& host;
    StopFlag stop_flag;
    Lang lang = Lang::Ja;
};

}  // namespace vexlor
