// The part every host that runs on this machine shares: every slot of the Host but the console's,
// filled with the operating system's operations from os/os.h and os/http.h. A host adds its own
// console slots (output, clearing and input) and, where it holds output back, sends it in
// before_waiting.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host.h"

namespace vexlor {

class OsHost : public Host {
public:
    // Calls before_waiting first, then waits as os::sleep_seconds does; a null stop flag never stops it.
    void sleep_seconds(double seconds, const StopFlag& stop) override;
    Result<std::string, std::string> read_file(const std::string& path) override;
    HostStatus write_file(const std::string& path, std::string_view text, bool append) override;
    bool file_exists(const std::string& path) override;
    Result<std::vector<std::string>, std::string> list_dir(const std::string& path) override;
    HostStatus delete_path(const std::string& path) override;
    HostStatus make_dir(const std::string& path) override;
    // Calls before_waiting first, then makes the request.
    Result<FetchResponse, std::string> http_get(const std::string& url) override;
    HostStatus open_external(const std::string& target) override;
    int64_t now_ms() override;
    int32_t tz_offset_minutes() override;
    uint64_t random_u64() override;
    HostStatus copy_file(const std::string& from, const std::string& to) override;
    HostStatus move_file(const std::string& from, const std::string& to) override;
    bool is_dir(const std::string& path) override;
    // Reads only the piece.
    Result<FilePart, std::string> read_file_part(const std::string& path, uint64_t offset, size_t length) override;

protected:
    // Called on the run's thread before an operation that may keep the program waiting (sleeping,
    // also for no time at all, and a web request), so that a host that holds output back can show
    // what was written before the wait. Does nothing here.
    virtual void before_waiting() {}
};

}  // namespace vexlor
