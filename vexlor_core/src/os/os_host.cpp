/*
 * Hands each host operation of OsHost to the os function of the same name and returns that
 * function's result unchanged. Only sleeping and the HTTP GET call before_waiting() first, so that
 * it runs before the call that waits.
 */
#include "os/os_host.h"

#include <atomic>

#include "os/http.h"
#include "os/os.h"

namespace vexlor {

void OsHost::sleep_seconds(double seconds, const StopFlag& stop) {
    // Passed when stop holds nothing: it is never set, so the sleep is never asked to end early;
    // being static, it outlives every call that refers to it.
    static const std::atomic<bool> never(false);
    // Called before handing over to os::sleep_seconds, so it runs before any waiting starts.
    before_waiting();
    os::sleep_seconds(seconds, stop ? *stop : never);
}

Result<std::string, std::string> OsHost::read_file(const std::string& path) { return os::read_file(path); }

HostStatus OsHost::write_file(const std::string& path, std::string_view text, bool append) {
    return os::write_file(path, text, append);
}

bool OsHost::file_exists(const std::string& path) { return os::file_exists(path); }

Result<std::vector<std::string>, std::string> OsHost::list_dir(const std::string& path) {
    return os::list_dir(path);
}

HostStatus OsHost::delete_path(const std::string& path) { return os::delete_path(path); }

HostStatus OsHost::make_dir(const std::string& path) { return os::make_dir(path); }

Result<FetchResponse, std::string> OsHost::http_get(const std::string& url) {
    // As with sleeping, before_waiting() runs before the request is made.
    before_waiting();
    return os::http_get(url);
}

HostStatus OsHost::open_external(const std::string& target) { return os::open_external(target); }

int64_t OsHost::now_ms() { return os::now_ms(); }

int32_t OsHost::tz_offset_minutes() { return os::tz_offset_minutes(); }

uint64_t OsHost::random_u64() { return os::random_u64(); }

HostStatus OsHost::copy_file(const std::string& from, const std::string& to) {
    return os::copy_file(from, to);
}

HostStatus OsHost::move_file(const std::string& from, const std::string& to) {
    return os::move_file(from, to);
}

bool OsHost::is_dir(const std::string& path) { return os::is_dir(path); }

Result<FilePart, std::string> OsHost::read_file_part(const std::string& path, uint64_t offset, size_t length) {
    return os::read_file_part(path, offset, length);
}

}  // namespace vexlor
