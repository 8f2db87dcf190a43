#include "runtime/paths.h"

#include <algorithm>
#include <vector>

#include "value/text_steps.h"

namespace vexlor {

namespace {

bool is_separator(char c, PathStyle style) { return c == '/' || (style == PathStyle::Windows && c == '\\'); }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Complete without a base: joining it to a folder would change what it names.
bool is_complete(std::string_view path, PathStyle style) {
    if (path.empty()) return false;
    if (is_separator(path[0], style)) return true;
    // "C:\x" and "C:x" both carry their own drive, which joining would replace.
    return style == PathStyle::Windows && path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':';
}

// The name without trailing separators; the last component is what follows its last separator.
std::string_view last_component(std::string_view path, PathStyle style) {
    while (!path.empty() && is_separator(path.back(), style)) path.remove_suffix(1);
    size_t cut = path.size();
    while (cut > 0 && !is_separator(path[cut - 1], style)) --cut;
    std::string_view name = path.substr(cut);
    if (style == PathStyle::Windows && cut == 0 && name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':')
        name.remove_prefix(2);
    return name;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A name taken apart for comparison: what it starts from, and its components with "." dropped and
// ".." applied. A relative name keeps the ".." that climb above where it starts.
struct NamedPlace {
    // "" for a relative name; otherwise "/" on POSIX, and on Windows a drive with its separator, a
    // bare separator (the current drive's root), a drive alone (its current folder) or a share.
    std::string root;
    bool rooted = false;  // starts from a root, not from a current folder
    std::vector<std::string> parts;

    size_t leading_ups() const {
        size_t n = 0;
        while (n < parts.size() && parts[n] == "..") ++n;
        return n;
    }
};

// Windows reads a component without the dots and blanks that end it ("a." and "a " are "a", "..." is
// "."), and its names do not tell ASCII letter cases apart.
std::string component_for_compare(std::string_view part, PathStyle style) {
    if (style == PathStyle::Posix || part == "." || part == "..") return std::string(part);
    while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.remove_suffix(1);
    if (part.empty()) return ".";
    std::string out(part);
    std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
    return out;
}

// The next component from `pos` on (separators before it skipped); empty at the end.
std::string_view next_component(std::string_view path, size_t& pos, PathStyle style) {
    while (pos < path.size() && is_separator(path[pos], style)) ++pos;
    size_t start = pos;
    while (pos < path.size() && !is_separator(path[pos], style)) ++pos;
    return path.substr(start, pos - start);
}

// GCC 12 (fixed in 13) warns, when it inlines the assignments of a root below, that the copy may
// overlap itself: a false positive of -Wrestrict about a short literal copied into a string.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
NamedPlace place_of(std::string_view path, PathStyle style) {
    NamedPlace place;
    size_t pos = 0;
    if (style == PathStyle::Windows) {
        if (path.size() >= 2 && is_separator(path[0], style) && is_separator(path[1], style)) {
            // A share (and the device forms, read the same way) is a root of its own.
            pos = 2;
            std::string server = component_for_compare(next_component(path, pos, style), style);
            std::string share = component_for_compare(next_component(path, pos, style), style);
            place.root = "\\\\" + server + "\\" + share + "\\";
            place.rooted = true;
        } else if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') {
            place.root = {ascii_lower(path[0]), ':'};
            pos = 2;
            if (pos < path.size() && is_separator(path[pos], style)) {
                place.root += '\\';
                place.rooted = true;
            }
        } else if (!path.empty() && is_separator(path[0], style)) {
            place.root = "\\";
            place.rooted = true;
        }
    } else if (!path.empty() && path[0] == '/') {
        place.root = "/";
        place.rooted = true;
    }
    while (pos < path.size()) {
        std::string_view raw = next_component(path, pos, style);
        if (raw.empty()) break;
        std::string part = component_for_compare(raw, style);
        if (part == ".") continue;
        if (part == "..") {
            if (!place.parts.empty() && place.parts.back() != "..") {
                place.parts.pop_back();
            } else if (!place.rooted) {
                place.parts.push_back(std::move(part));  // above where a relative name starts
            }  // a root's parent is the root itself
            continue;
        }
        place.parts.push_back(std::move(part));
    }
    return place;
}
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic pop
#endif

// Whether two starting points are one: the same root, or the current drive's root (a bare separator)
// against a drive's root, which may well be that drive.
bool same_start(const NamedPlace& a, const NamedPlace& b) {
    if (a.root == b.root) return true;
    auto drive_root = [](const std::string& r) { return r.size() == 3 && r[1] == ':' && r[2] == '\\'; };
    return (a.root == "\\" && drive_root(b.root)) || (b.root == "\\" && drive_root(a.root));
}

}  // namespace

BaseReach reach_of_base(const std::optional<std::string>& base_folder, std::string_view text, PathStyle style) {
    std::string_view trimmed = trim_whitespace(text);
    if (trimmed.empty()) return BaseReach::Empty;
    bool has_base = base_folder && !base_folder->empty();
    NamedPlace target = place_of(resolve_path(base_folder, trimmed, style), style);
    NamedPlace base = has_base ? place_of(*base_folder, style) : NamedPlace{};
    bool only_ups = target.leading_ups() == target.parts.size();
    if (!same_start(target, base)) {
        // Different starting points are compared only where the answer cannot depend on them: a
        // root holds every folder under it, and a drive's current folder ("C:", "C:..") is where the
        // program may well be working.
        if (target.rooted && target.parts.empty() && !base.rooted) return BaseReach::AboveBase;
        if (!target.rooted && only_ups) return target.parts.empty() ? BaseReach::BaseFolder : BaseReach::AboveBase;
        return BaseReach::Elsewhere;
    }
    bool is_prefix = target.parts.size() <= base.parts.size() &&
                     std::equal(target.parts.begin(), target.parts.end(), base.parts.begin());
    if (is_prefix) return target.parts.size() == base.parts.size() ? BaseReach::BaseFolder : BaseReach::AboveBase;
    // Climbing higher above the current folder than the base folder does reaches a folder that holds it.
    if (only_ups && target.leading_ups() > base.leading_ups()) return BaseReach::AboveBase;
    return BaseReach::Elsewhere;
}

std::string join_path(std::string_view folder, std::string_view name, PathStyle style) {
    std::string out(folder);
    if (!out.empty() && !is_separator(out.back(), style)) out += style == PathStyle::Windows ? '\\' : '/';
    out += name;
    return out;
}

std::string resolve_path(const std::optional<std::string>& base_folder, std::string_view text, PathStyle style) {
    std::string_view path = trim_whitespace(text);
    if (!base_folder || base_folder->empty() || is_complete(path, style)) return std::string(path);
    return join_path(*base_folder, path, style);
}

std::string_view path_file_name(std::string_view path, PathStyle style) {
    std::string_view name = last_component(path, style);
    if (name == "." || name == "..") return {};
    return name;
}

std::string file_extension(std::string_view text) {
    // Both separators count here: the format a name asks for must not depend on the machine.
    std::string_view name = last_component(text, PathStyle::Windows);
    if (name == "..") return {};
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string ext(name.substr(dot + 1));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

}  // namespace vexlor
