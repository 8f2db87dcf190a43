// The seam between the window and the studio's back end: one function that takes every command the
// page invokes. The window knows nothing of the commands themselves.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "shell_ports.h"

namespace vexlor::studio {

// Takes one invocation of a back-end command, on the window's main thread, one at a time.
// Returns true when it took the invocation: it moved `responder` out and answers it exactly once, now
// or later from any thread. Returns false when it does not know `name`, leaving `responder` untouched;
// the window then rejects the invocation with "Command <name> not found".
using CommandHandler =
    std::function<bool(std::string_view name, const Json& args, std::unique_ptr<Responder>& responder)>;

}  // namespace vexlor::studio
