#include "recent.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "os/posix_fd.h"
#include "replace_file.h"
#include "shell_ports.h"

namespace vexlor::studio {
namespace {

namespace fs = std::filesystem;

// The list kept in `file`; none when there is no file or it is not a list of paths.
std::optional<std::vector<std::string>> read_list(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream bytes;
    bytes << in.rdbuf();
    const Json list = Json::parse(bytes.str(), nullptr, false);
    if (!list.is_array()) return std::nullopt;
    std::vector<std::string> paths;
    for (const Json& path : list)
        if (path.is_string()) paths.push_back(path.get<std::string>());
    return paths;
}

// `path` after the paths in `list`, unless it is there already or the list is full.
void append_new(std::vector<std::string>& list, const std::string& path) {
    if (list.size() < kMaxRecentFiles && std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
}

}  // namespace

Result<std::vector<std::string>, std::string> RecentFiles::change(const RecentChange& change) const {
    std::error_code error;
    fs::create_directories(file_.parent_path(), error);
    // The windows' turns: held from the reading to the writing, a few microseconds.
    const fs::path lock_path = fs::path(file_).concat(".lock");
    posix::Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.get() < 0) return err(std::string(std::strerror(errno)));
    while (::flock(lock.get(), LOCK_EX) != 0)
        if (errno != EINTR) return err(std::string(std::strerror(errno)));

    const std::optional<std::vector<std::string>> kept = read_list(file_);
    std::vector<std::string> list;
    for (const std::string& path : change.add) append_new(list, path);
    const auto forgotten = [&](const std::string& path) {
        return std::find(change.forget.begin(), change.forget.end(), path) != change.forget.end();
    };
    for (const std::string& path : kept ? *kept : change.known)
        if (!forgotten(path)) append_new(list, path);
    if (kept && list == *kept) return list;
    auto written = replace_file(file_.string(), Json(list).dump(), 0600);
    if (!written) return err(std::move(written.error()));
    return list;
}

}  // namespace vexlor::studio
