// The page's request as JSON, read from the value the page posted (shell_surface.h, part 1) rather
// than from a JSON text of it: a request that carries a program of millions of characters (the
// checker's, a whole draft) is read on the window's thread, which meanwhile takes no other request
// and draws nothing, and writing its JSON text out and reading it back took about three times as
// long as taking its texts as they are (60 MB: 3 s against 0.9 s). The JSON is the one
// parse_page_message gives for the engine's JSON text of the value.
#pragma once

#include <jsc/jsc.h>

#include <string>

#include "result.h"
#include "shell_ports.h"

namespace vexlor::studio {

// Objects and arrays nested deeper than this are refused (kBadRequestText): a request is a few deep.
inline constexpr int kMaxRequestDepth = 64;

// As JSON.stringify and parse_page_message read it: members whose value is undefined or a function
// left out (null in an array), numbers that are whole and below 1e21 as integers, NaN and the
// infinities as null. A text that holds a lone surrogate gives kLoneSurrogateText.
Result<Json, std::string> page_message_of(JSCValue* value);

}  // namespace vexlor::studio
