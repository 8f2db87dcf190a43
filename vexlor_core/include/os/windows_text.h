// Text across the Windows boundary: the system takes and gives UTF-16, the core speaks UTF-8, and a
// failed call becomes the display text that every host error uses. Windows only.
#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

namespace vexlor::win {

// UTF-8 to UTF-16; each malformed sequence becomes U+FFFD.
std::wstring widen(std::string_view text);
// UTF-16 to UTF-8; each lone surrogate becomes U+FFFD.
std::string narrow(std::wstring_view text);
// Whether the UTF-16 text has no lone surrogate.
bool is_valid_utf16(std::wstring_view text);

// The system's message for a Windows error code, followed by " (os error N)": in the language that
// prefer_message_language chose where the system has it, else in the user's. Codes of the web client
// (12000 to 12999) take their message from winhttp.dll.
std::string error_text(unsigned long code);
// The same for the error of the last failed call on this thread.
std::string last_error_text();
// Asks for the system's messages in the program's language (Japanese or English) from now on, as its
// other messages are.
void prefer_message_language(bool english);
// Whether the language chosen there is English (the texts of the console's own failures follow it).
bool message_language_is_english();

}  // namespace vexlor::win

#endif  // _WIN32
