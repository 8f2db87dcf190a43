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

// Where a name that a program wants to move, trash or copy as a whole points, as far as the folder the
// program works in is concerned. An empty name, ".", "sub/.." and the base folder's own full name all
// reach the base folder itself, and "..", "/" or a parent's full name reach a folder that holds it:
// taking either away would take the program and its files with it.
enum class BaseReach : unsigned char {
    Elsewhere,    // neither the base folder nor a folder above it, as far as the names show
    Empty,        // nothing left after trimming
    BaseFolder,   // the base folder itself (the current folder when there is no base folder)
    AboveBase,    // a folder that holds the base folder
};

// Decided on the names alone, "." and ".." taken lexically (the way the base folder's name would be
// read without links); Windows names compare without regard to ASCII letter case and ignore the dots
// and blanks that end a component. Without a base folder, and for a relative base against a complete
// name, only what is certain counts: a root, and a name made of "." and ".." alone.
BaseReach reach_of_base(const std::optional<std::string>& base_folder, std::string_view text,
                        PathStyle style = kHostPathStyle);

// Whether a component of the name is one that Windows keeps for a device (CON, PRN, AUX, NUL, COM1 to
// COM9 and LPT1 to LPT9, also with ¹, ² or ³ for the digit), in any letter case, whatever follows its
// first dot and with blanks before that dot: such a name reaches the device, never a file, so every
// way of running refuses it alike.
bool names_device(std::string_view text);

}  // namespace vexlor
