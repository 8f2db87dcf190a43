// A stand-in for the studio's back end, used by the window until the real dispatcher is wired in
// (studio_main.cpp, make_backend). It knows one command, `run_code`: it answers a new run id and then,
// from a thread of its own, emits the text between the first quotes of the source (「…」 or "…") and a
// line feed as "vexlor://output", then "vexlor://finished" with ok true. Every other name is unknown.
#pragma once

#include <memory>

#include "command_handler.h"

namespace vexlor::studio {

CommandHandler make_stand_in_backend(std::shared_ptr<EventSink> events);

}  // namespace vexlor::studio
