/*
 * Sends each builtin call to its group in a fixed order: effect builtins, Fetch, file builtins,
 * and then the pure value builtins. An id in the file-and-web range that none of these handles
 * throws InternalFailure instead of reaching value_builtin.
 */
#include "runtime/builtins_dispatch.h"

#include <string>

#include "runtime/builtins_effects.h"
#include "runtime/builtins_files.h"
#include "runtime/builtins_web.h"
#include "runtime/context.h"
#include "value/page.h"

namespace vexlor {

namespace {

[[noreturn]] void not_available(std::string_view what) {
    throw InternalFailure(std::string(what) + ": not available yet");
}

// Files (Save ... Copy, Open) and Fetch: the builtins that reach files and the web.
bool is_file_or_web_builtin(Builtin builtin) {
    auto id = static_cast<uint8_t>(builtin);
    // This relies on the Builtin enum keeping Save through Open in one run of consecutive ids.
    return id >= static_cast<uint8_t>(Builtin::Save) && id <= static_cast<uint8_t>(Builtin::Open);
}

}  // namespace

BuiltinOutcome call_builtin(const RunContext& context, Builtin builtin, std::span<const Value> args) {
    if (is_effect_builtin(builtin)) return effect_builtin(context, builtin, args);
    // Fetch is tested before the file group, so it never reaches file_builtin.
    if (builtin == Builtin::Fetch) return fetch_builtin(context, args);
    if (is_file_builtin(builtin)) return file_builtin(context, builtin, args);
    if (is_file_or_web_builtin(builtin))
        not_available(std::string("builtin ") + std::string(builtin_debug_name(builtin)));
    // Only the language is passed on, since value builtins use no host or run state.
    return value_builtin(builtin, args, context.lang);
}

}  // namespace vexlor
