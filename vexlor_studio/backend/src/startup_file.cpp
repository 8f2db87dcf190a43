/*
 * Picks the startup file from the command-line arguments and returns it as a UTF-8 path.
 */
#include "startup_file.h"

#include <filesystem>
#include <system_error>

#include "utf8.h"

namespace vexlor::studio {

std::optional<std::string> startup_file(std::span<const std::string> arguments) {
    for (const std::string& argument : arguments) {
        if (argument.starts_with('-')) continue;
        std::error_code error;
        // A non-file or an error, such as a missing path, just moves on to the next argument.
        if (!std::filesystem::is_regular_file(argument, error)) continue;
        std::filesystem::path canonical = std::filesystem::canonical(argument, error);
        if (error) return utf8_sanitize(argument);
        return utf8_sanitize(canonical.string());
    }
    return std::nullopt;
}

}  // namespace vexlor::studio
