// The host of a program that runs in a console: output goes to standard output and is flushed at
// each write, a question reads one line from standard input, and clearing writes the terminal's
// clear-screen sequence. Only portable C++ I/O, so the Windows console runner uses it as it is.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "host/native_host.h"

namespace vexlor {

// ESC "[2J" (clear the screen) and ESC "[H" (cursor home).
inline constexpr std::string_view kClearScreen = "\x1b[2J\x1b[H";

// The console slots (1 to 3) of its own; the other operations are the native ones, unchanged, with
// nothing to do before waiting (every write is flushed at once, so no output is pending).
class ConsoleHost : public NativeHost {
public:
    // Standard output and input by default; other streams for tests.
    ConsoleHost();
    ConsoleHost(std::ostream& out, std::istream& in);

    void write_output(std::string_view text) override;
    void clear_output() override;
    std::optional<std::string> read_input(std::string_view prompt) override;

private:
    std::ostream& out_;
    std::istream& in_;
};

}  // namespace vexlor
