// The only way a running program reaches the world outside: the numbered operations below, in a fixed
// slot order that every implementation fills alike. The studio's host and the console host implement it, both on
// the operating system's operations (os/os_host.h); only builtins call it, always from the run's own
// thread, one synchronous call at a time.
//
// A host never throws for an outside failure: an operation that can fail returns an error text (for
// file operations the system's message followed by " (os error N)"), and the builtin that called it
// turns the text into the user's message unchanged.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "result.h"

namespace vexlor {

// The run's stop request: set from another thread, only read by the run and its host.
using StopFlag = std::shared_ptr<std::atomic<bool>>;

inline StopFlag make_stop_flag() { return std::make_shared<std::atomic<bool>>(false); }
inline bool stop_requested(const StopFlag& flag) { return flag && flag->load(std::memory_order_relaxed); }

// What a web request gives back when the server answered at all.
struct FetchResponse {
    std::string content_type;  // the "content-type" header, empty when absent
    std::string body;          // after content decoding, at most kMaxFetchBodyBytes
    std::string final_url;     // after redirects; empty means the requested address
    uint16_t status = 0;
};
inline constexpr size_t kMaxFetchBodyBytes = 52'428'800;
// The failure text of a web request refused because its address carries a name and password before
// its host: Fetch reports it with a hint of its own.
inline constexpr std::string_view kFetchCredentialsRefused = "An address with a name and password in it is not fetched";

// Success of an operation that gives nothing back, or the error text.
using HostStatus = Result<std::monostate, std::string>;

// A piece of a file: the bytes asked for (fewer where the file ends first) and the file's whole size.
struct FilePart {
    std::string bytes;
    uint64_t size = 0;
    char last = 0;  // the file's last byte, read through the same opening (0 when it is empty)
};

class Host {
public:
    virtual ~Host() = default;

    // 1. Shows the text unchanged; Say passes whole lines with their "\n".
    virtual void write_output(std::string_view text) = 0;
    // 2. Clears what the program has shown so far.
    virtual void clear_output() = 0;
    // 3. Shows the prompt (possibly empty) and waits for one line; none when the run is being stopped
    //    or no input can come any more (the asking builtin then ends the run as stopped).
    virtual std::optional<std::string> read_input(std::string_view prompt) = 0;
    // 4. Waits, ending early when the stop flag is set; not positive (or NaN) returns at once.
    virtual void sleep_seconds(double seconds, const StopFlag& stop) = 0;
    // 5. All the bytes of the file, undecoded.
    virtual Result<std::string, std::string> read_file(const std::string& path) = 0;
    // 6. Writes the text's bytes exactly, creating missing parent folders; append adds at the end.
    virtual HostStatus write_file(const std::string& path, std::string_view text, bool append) = 0;
    // 7. Whether anything (file or folder) is at the path.
    virtual bool file_exists(const std::string& path) = 0;
    // 8. The bare names in the folder, sorted by their UTF-8 bytes.
    virtual Result<std::vector<std::string>, std::string> list_dir(const std::string& path) = 0;
    // 9. Moves the file or folder to the recycle bin.
    virtual HostStatus delete_path(const std::string& path) = 0;
    // 10. Makes the folder and every missing folder above it; an existing folder is success.
    virtual HostStatus make_dir(const std::string& path) = 0;
    // 11. One GET request. An address that carries a name and password is refused with
    // kFetchCredentialsRefused, never sent.
    virtual Result<FetchResponse, std::string> http_get(const std::string& url) = 0;
    // 12. Opens an address or a file with its default program, without waiting for it.
    virtual HostStatus open_external(const std::string& target) = 0;
    // 13. Milliseconds since 1970-01-01 00:00 UTC; a clock before 1970 gives 0.
    virtual int64_t now_ms() = 0;
    // 14. Minutes east of UTC at this moment.
    virtual int32_t tz_offset_minutes() = 0;
    // 15. A fresh random number (no cryptographic claim).
    virtual uint64_t random_u64() = 0;
    // 16. Copies a file, replacing an existing destination file.
    virtual HostStatus copy_file(const std::string& from, const std::string& to) = 0;
    // 17. Moves a file, replacing an existing destination file.
    virtual HostStatus move_file(const std::string& from, const std::string& to) = 0;
    // 18. Whether the path is a folder.
    virtual bool is_dir(const std::string& path) = 0;

    // Up to `length` bytes of the file from `offset` on, with the file's size and its last byte.
    // Appending rows to a CSV file reads only its header and its last byte this way, so that adding
    // rows one at a time does not read the whole file each time, nor open it more than once to read.
    // This default reads the whole file and cuts the piece out; hosts on a file system read only the
    // piece and the last byte.
    virtual Result<FilePart, std::string> read_file_part(const std::string& path, uint64_t offset, size_t length) {
        auto whole = read_file(path);
        if (!whole.ok()) return err(std::move(whole).error());
        const std::string& bytes = whole.value();
        FilePart part;
        part.size = bytes.size();
        if (offset < bytes.size()) part.bytes = bytes.substr(static_cast<size_t>(offset), length);
        if (!bytes.empty()) part.last = bytes.back();
        return part;
    }
};

}  // namespace vexlor
