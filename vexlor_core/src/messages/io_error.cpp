#include "messages/io_error.h"

#include <charconv>

namespace vexlor {

std::string os_error_text(std::string text, long long os_code) {
    // Windows system messages end with a line break (and sometimes spaces before it).
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, os_code);
    text += " (os error ";
    text.append(buf, res.ptr);
    text += ')';
    return text;
}

std::string io_error_text(const std::error_code& error) { return os_error_text(error.message(), error.value()); }

std::string io_error_text(int os_code) { return io_error_text(std::error_code(os_code, std::system_category())); }

}  // namespace vexlor
