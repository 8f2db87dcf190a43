#include "os/console.h"

#include <iostream>

#include "utf8.h"

namespace vexlor {

ConsoleHost::ConsoleHost() : out_(std::cout), in_(std::cin) {}
ConsoleHost::ConsoleHost(std::ostream& out, std::istream& in) : out_(out), in_(in) {}

void ConsoleHost::write_output(std::string_view text) {
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    out_.flush();
    out_.clear();  // a failed write is ignored, and must not silence the writes after it
}

void ConsoleHost::clear_output() { write_output(kClearScreen); }

std::optional<std::string> ConsoleHost::read_input(std::string_view prompt) {
    if (!prompt.empty()) {
        out_.write(prompt.data(), static_cast<std::streamsize>(prompt.size()));
        out_.put(' ');
        out_.flush();
        out_.clear();
    }
    std::string line;
    if (!std::getline(in_, line)) return std::nullopt;  // end of input or a read error
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (utf8_sanitize(line) != line) return std::nullopt;
    return line;
}

}  // namespace vexlor
