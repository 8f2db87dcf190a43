// All a user sees of a file, to compare before and after a write: what the name is (a link, and
// where it leads), and of the file it names its kind, number of names, owner, group, mode, device
// number and extended attributes (those the test may read, in every namespace).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <string>

namespace vexlor::test {

struct Look {
    std::string link;  // where the name leads, when it is a link
    mode_t kind = 0;   // S_IFMT of the file; 0: nothing there
    nlink_t names = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;  // 07777
    dev_t device = 0;
    std::map<std::string, std::string> attributes;
    bool operator==(const Look&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Look& l) {
    out << "{link '" << l.link << "', kind 0" << std::oct << l.kind << ", mode 0" << l.mode << std::dec << ", "
        << l.names << " names, owner " << l.uid << ":" << l.gid << ", device " << l.device << ", attributes:";
    for (const auto& [name, value] : l.attributes) out << " " << name << "=" << value;
    return out << "}";
}

inline Look look(const std::filesystem::path& p) {
    Look l;
    std::error_code ec;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(p, ec)))
        l.link = std::filesystem::read_symlink(p, ec).string();
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) return l;
    l.kind = st.st_mode & S_IFMT;
    l.names = st.st_nlink;
    l.uid = st.st_uid;
    l.gid = st.st_gid;
    l.mode = st.st_mode & 07777;
    l.device = st.st_rdev;
    char names[4096];
    const ssize_t n = ::listxattr(p.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        char value[4096];
        const ssize_t v = ::getxattr(p.c_str(), names + at, value, sizeof value);
        l.attributes[names + at] = v >= 0 ? std::string(value, static_cast<size_t>(v)) : "(unreadable)";
    }
    return l;
}

// The names in a folder, to see that nothing was left beside a file.
inline std::set<std::string> entries(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Whether the file system of the folder keeps user.* attributes (tmpfs before Linux 6.6 does not).
inline bool keeps_user_attributes(const std::filesystem::path& dir) {
    const std::filesystem::path probe = dir / ".attribute-probe";
    { std::ofstream(probe) << ""; }
    const bool kept = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
    std::filesystem::remove(probe);
    return kept;
}

}  // namespace vexlor::test
