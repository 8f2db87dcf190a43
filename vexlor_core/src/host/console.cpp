#include "host/console.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>

#include "utf8.h"
#include "value.h"

namespace vexlor {

namespace {

constexpr std::string_view kNotAvailable = "not available yet";

[[noreturn]] void not_available(const char* slot) {
    throw InternalFailure(std::string("host operation ") + slot + ": not available yet");
}

Err<std::string> not_available_text() { return err(std::string(kNotAvailable)); }

}  // namespace

void sleep_with_stop(double seconds, const StopFlag& stop) {
    if (!(seconds > 0)) return;
    seconds = std::min(seconds, kMaxSleepSeconds);
    using clock = std::chrono::steady_clock;
    auto duration = std::chrono::nanoseconds(static_cast<int64_t>(std::llround(seconds * 1e9)));
    const auto deadline = clock::now() + duration;
    constexpr auto kSlice = std::chrono::milliseconds(20);
    for (;;) {
        auto now = clock::now();
        if (now >= deadline || stop_requested(stop)) return;
        std::this_thread::sleep_for(std::min<clock::duration>(deadline - now, kSlice));
    }
}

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

void ConsoleHost::sleep_seconds(double seconds, const StopFlag& stop) { sleep_with_stop(seconds, stop); }

Result<std::string, std::string> ConsoleHost::read_file(const std::string&) { return not_available_text(); }
HostStatus ConsoleHost::write_file(const std::string&, std::string_view, bool) { return not_available_text(); }
bool ConsoleHost::file_exists(const std::string&) { not_available("file_exists"); }
Result<std::vector<std::string>, std::string> ConsoleHost::list_dir(const std::string&) {
    return not_available_text();
}
HostStatus ConsoleHost::delete_path(const std::string&) { return not_available_text(); }
HostStatus ConsoleHost::make_dir(const std::string&) { return not_available_text(); }
Result<FetchResponse, std::string> ConsoleHost::http_get(const std::string&) { return not_available_text(); }
HostStatus ConsoleHost::open_external(const std::string&) { return not_available_text(); }
int64_t ConsoleHost::now_ms() { not_available("now_ms"); }
int32_t ConsoleHost::tz_offset_minutes() { not_available("tz_offset_minutes"); }
uint64_t ConsoleHost::random_u64() { not_available("random_u64"); }
HostStatus ConsoleHost::copy_file(const std::string&, const std::string&) { return not_available_text(); }
HostStatus ConsoleHost::move_file(const std::string&, const std::string&) { return not_available_text(); }
bool ConsoleHost::is_dir(const std::string&) { not_available("is_dir"); }

}  // namespace vexlor
