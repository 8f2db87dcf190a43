// The host of a program that runs in a console: output goes to standard output and is flushed at
// each write, a question reads one line from standard input, and clearing writes the terminal's
// clear-screen sequence. Only portable C++ I/O, so the Windows console runner uses it as it is, once
// it has pointed the standard streams at the console (use_windows_standard_handles).
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "os/os_host.h"

namespace vexlor {

// ESC "[2J" (clear the screen) and ESC "[H" (cursor home).
inline constexpr std::string_view kClearScreen = "\x1b[2J\x1b[H";

// The console slots (output, clearing and input) of its own; the other operations are the operating
// system's, unchanged, with nothing to do before waiting (every write is flushed at once, so no output
// is pending).
class ConsoleHost : public OsHost {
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

#ifdef _WIN32
// Points std::cout, std::cerr and std::cin straight at the process's standard handles, so that text
// passes as UTF-8 bytes, unchanged (no line-end translation): to a pipe or a file with WriteFile; to a
// console through its wide-character calls, which show every character whatever the code page; input
// likewise, where a line typed as Ctrl+Z ends the input. A missing handle writes nothing and reads
// the end of input. Call once at start-up, before anything is written.
void use_windows_standard_handles();
#endif

}  // namespace vexlor
