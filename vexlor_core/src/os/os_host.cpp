#include "os/os_host.h"

#include <atomic>

#include "os/http.h"
#include "os/os.h"

namespace vexlor {

void NativeHost::sleep_seconds(double seconds, const StopFlag& stop) {
    static const std::atomic<bool> never(false);
    before_waiting();
    native::sleep_seconds(seconds, stop ? *stop : never);
}

Result<std::string, std::string> NativeHost::read_file(const std::string& path) { return native::read_file(path); }

HostStatus NativeHost::write_file(const std::string& path, std::string_view text, bool append) {
    return native::write_file(path, text, append);
}

bool NativeHost::file_exists(const std::string& path) { return native::file_exists(path); }

Result<std::vector<std::string>, std::string> NativeHost::list_dir(const std::string& path) {
    return native::list_dir(path);
}

HostStatus NativeHost::delete_path(const std::string& path) { return native::delete_path(path); }

HostStatus NativeHost::make_dir(const std::string& path) { return native::make_dir(path); }

Result<FetchResponse, std::string> NativeHost::http_get(const std::string& url) {
    before_waiting();
    return native::http_get(url);
}

HostStatus NativeHost::open_external(const std::string& target) { return native::open_external(target); }

int64_t NativeHost::now_ms() { return native::now_ms(); }

int32_t NativeHost::tz_offset_minutes() { return native::tz_offset_minutes(); }

uint64_t NativeHost::random_u64() { return native::random_u64(); }

HostStatus NativeHost::copy_file(const std::string& from, const std::string& to) {
    return native::copy_file(from, to);
}

HostStatus NativeHost::move_file(const std::string& from, const std::string& to) {
    return native::move_file(from, to);
}

bool NativeHost::is_dir(const std::string& path) { return native::is_dir(path); }

Result<FilePart, std::string> NativeHost::read_file_part(const std::string& path, uint64_t offset, size_t length) {
    return native::read_file_part(path, offset, length);
}

}  // namespace vexlor
