#include "runtime/paths.h"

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

}  // namespace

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
