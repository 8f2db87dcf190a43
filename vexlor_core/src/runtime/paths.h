// How a file name that a program writes becomes the path the host opens, and which data format the
// name asks for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexlor {

// Which rules say that a path is absolute. Windows also takes a leading backslash, any drive prefix
// ("C:\x", "C:x") and the "\\server\share" forms as complete; POSIX only a leading slash.
enum class PathStyle : unsigned char { Posix, Windows };

#ifdef _WIN32
inline constexpr PathStyle kHostPathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kHostPathStyle = PathStyle::Posix;
#endif

// The name trimmed of Unicode white space at both ends, joined to the base folder unless it is
// complete on its own. Dot and dot-dot components are kept as written. An empty base folder (the
// folder of a program named without one) leaves the name as it is, and so does an absent one.
std::string resolve_path(const std::optional<std::string>& base_folder, std::string_view text,
                         PathStyle style = kHostPathStyle);

// The extension of the name's last component, ASCII letters lower-cased; empty when the component has
// no dot, begins with its only dot (".csv") or is "..". Trailing separators are passed over.
std::string file_extension(std::string_view text);

// The last component of a path (trailing separators passed over); empty for a root or "..", "." or "".
std::string_view path_file_name(std::string_view path, PathStyle style = kHostPathStyle);

// The folder and the name joined with one separator (none added when the folder already ends in one).
std::string join_path(std::string_view folder, std::string_view name, PathStyle style = kHostPathStyle);

}  // namespace vexlor
