// The host of a program that runs in a console: output goes to standard output and is flushed at
// each write, a question reads one line from standard input, and clearing writes the terminal's
// clear-screen sequence. Only portable C++ I/O, so the Windows console runner uses it as it is.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"

namespace vexlor {

// ESC "[2J" (clear the screen) and ESC "[H" (cursor home).
inline constexpr std::string_view kClearScreen = "\x1b[2J\x1b[H";

// The console slots (1 to 3) of its own; sleeping and the other machine operations are the native
// ones, unchanged (no output is pending, since every write is flushed at once).
class ConsoleHost : public Host {
public:
    // Standard output and input by default; other streams for tests.
    ConsoleHost();
    ConsoleHost(std::ostream& out, std::istream& in);

    void write_output(std::string_view text) override;
    void clear_output() override;
    std::optional<std::string> read_input(std::string_view prompt) override;
    void sleep_seconds(double seconds, const StopFlag& stop) override;

    Result<std::string, std::string> read_file(const std::string& path) override;
    HostStatus write_file(const std::string& path, std::string_view text, bool append) override;
    bool file_exists(const std::string& path) override;
    Result<std::vector<std::string>, std::string> list_dir(const std::string& path) override;
    HostStatus delete_path(const std::string& path) override;
    HostStatus make_dir(const std::string& path) override;
    Result<FetchResponse, std::string> http_get(const std::string& url) override;
    HostStatus open_external(const std::string& target) override;
    int64_t now_ms() override;
    int32_t tz_offset_minutes() override;
    uint64_t random_u64() override;
    HostStatus copy_file(const std::string& from, const std::string& to) override;
    HostStatus move_file(const std::string& from, const std::string& to) override;
    bool is_dir(const std::string& path) override;

private:
    std::ostream& out_;
    std::istream& in_;
};

}  // namespace vexlor
