// The files the studio's windows opened last, newest first, one list for every window: windows are
// processes of their own, and each page's storage is its own copy, which another window's writes never
// reach. The list is kept in one file (JSON, an array of paths); each change reads it again right
// before writing it, under a lock that the windows take in turn, so that what another window added
// since this one last looked stays in it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "result.h"

namespace vexlor::studio {

// How many paths the list keeps.
inline constexpr size_t kMaxRecentFiles = 8;

struct RecentChange {
    std::vector<std::string> add;     // put first, the first of them the newest
    std::vector<std::string> forget;  // taken out
    // What an older studio kept in its page: taken only while no list is kept yet, after `add`.
    std::vector<std::string> known;
};

class RecentFiles {
public:
    explicit RecentFiles(std::filesystem::path file) : file_(std::move(file)) {}

    // Makes the change on the list as it is kept now and keeps the result (at most kMaxRecentFiles
    // paths, none twice); the list after it. An empty change only reads. A list that cannot be read
    // (not there, not JSON) counts as none; a failure to keep it is the system's text.
    Result<std::vector<std::string>, std::string> change(const RecentChange& change) const;

private:
    std::filesystem::path file_;
};

}  // namespace vexlor::studio
