// The display text of an operating-system error, as file and network errors show it to the user.
#pragma once

#include <string>
#include <system_error>

namespace vexlor {

// The system's message for the error (its trailing line break removed) followed by " (os error N)".
std::string io_error_text(const std::error_code& error);
// The same for a raw code of the platform's own numbering (errno values here, Windows error codes in
// the Windows build).
std::string io_error_text(int os_code);
// The same form around a message that the caller got from the system itself (the Windows host asks
// the system for its message in UTF-16 rather than in the local code page).
std::string os_error_text(std::string message, long long os_code);

}  // namespace vexlor
