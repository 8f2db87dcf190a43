#include "messages/io_error.h"

#include <charconv>

namespace vexlor {

std::string io_error_text(const std::error_code& error) {
    std::string text = error.message();
    // Windows system messages end with a line break (and sometimes spaces before it).
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof buf, error.value());
    text += " (os error ";
    text.append(buf, res.ptr);
    text += ')';
    return text;
}

std::string io_error_text(int os_code) { return io_error_text(std::error_code(os_code, std::system_category())); }

}  // namespace vexlor
