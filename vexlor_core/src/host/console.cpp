/*
 * ConsoleHost works on a pair of streams. Output and prompts go to out_ and are flushed at once, a
 * question reads one line from in_, and clearing writes the clear-screen sequence. The file,
 * clock, random and web operations forward to the native functions. Those native functions that
 * return an optional error text are wrapped by status into a HostStatus. On Windows the web
 * request is refused with a fixed text.
 */
#include "host/console.h"

#include <iostream>
#include <utility>

#include "host/http.h"
#include "host/native.h"
#include "utf8.h"

namespace vexlor {

namespace {

[[maybe_unused]] Err<std::string> not_available_text() { return err(std::string("not available yet")); }

// An error text becomes an Err; no text means success.
HostStatus status(std::optional<std::string> error) {
    if (error) return err(std::move(*error));
    return std::monostate{};
}

}  // namespace

ConsoleHost::ConsoleHost() : out_(std::cout), in_(std::cin) {}
ConsoleHost::ConsoleHost(std::ostream& out, std::istream& in) : out_(out), in_(in) {}

void ConsoleHost::write_output(std::string_view text) {
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    out_.flush();
    out_.clear();  // a failed write is ignored, and must not silence the writes after it
}

// Goes through write_output, so the sequence is flushed and a failed write is cleared like any
// other output.
void ConsoleHost::clear_output() { write_output(kClearScreen); }

std::optional<std::string> ConsoleHost::read_input(std::string_view prompt) {
    if (!prompt.empty()) {
        out_.write(prompt.data(), static_cast<std::streamsize>(prompt.size()));
        // A space separates the prompt from the answer; an empty prompt writes nothing at all.
        out_.put(' ');
        out_.flush();
        out_.clear();
    }
    std::string line;
    if (!std::getline(in_, line)) return std::nullopt;  // end of input or a read error
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    // A line that sanitizing would change, because it is not valid UTF-8, gets the same nullopt as
    // end of input.
    if (utf8_sanitize(line) != line) return std::nullopt;
    return line;
}

void ConsoleHost::sleep_seconds(double seconds, const StopFlag& stop) {
    // When no stop flag is given, a static flag that is always false is passed, so the sleep runs
    // to its full length.
    static const std::atomic<bool> never(false);
    native::sleep_seconds(seconds, stop ? *stop : never);
}

Result<std::string, std::string> ConsoleHost::read_file(const std::string& path) { return native::read_file(path); }
HostStatus ConsoleHost::write_file(const std::string& path, std::string_view text, bool append) {
    return status(native::write_file(path, std::string(text), append));
}
bool ConsoleHost::file_exists(const std::string& path) { return native::file_exists(path); }
Result<std::vector<std::string>, std::string> ConsoleHost::list_dir(const std::string& path) {
    return native::list_dir(path);
}
HostStatus ConsoleHost::delete_path(const std::string& path) { return status(native::delete_path(path)); }
HostStatus ConsoleHost::make_dir(const std::string& path) { return status(native::make_dir(path)); }
#ifndef _WIN32
Result<FetchResponse, std::string> ConsoleHost::http_get(const std::string& url) { return native::http_get(url); }
#else
// not_available_text is marked [[maybe_unused]] because only this branch calls it.
Result<FetchResponse, std::string> ConsoleHost::http_get(const std::string&) { return not_available_text(); }
#endif
HostStatus ConsoleHost::open_external(const std::string& target) { return status(native::open_external(target)); }
int64_t ConsoleHost::now_ms() { return native::now_ms(); }
int32_t ConsoleHost::tz_offset_minutes() { return native::tz_offset_minutes(); }
uint64_t ConsoleHost::random_u64() { return native::random_u64(); }
HostStatus ConsoleHost::copy_file(const std::string& from, const std::string& to) {
    return status(native::copy_file(from, to));
}
HostStatus ConsoleHost::move_file(const std::string& from, const std::string& to) {
    return status(native::move_file(from, to));
}
bool ConsoleHost::is_dir(const std::string& path) { return native::is_dir(path); }

}  // namespace vexlor
