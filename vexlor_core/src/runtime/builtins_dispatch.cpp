#include "runtime/builtins_dispatch.h"

#include <string>

#include "runtime/page.h"
#include "value/display.h"
#include "vm.h"

namespace vexlor {

namespace {

[[noreturn]] void not_available(std::string_view what) {
    throw InternalFailure(std::string(what) + ": not available yet");
}

}  // namespace

// Only Say is served here so far: its values joined by one blank, as one line.
BuiltinOutcome call_builtin(const RunContext& context, Builtin builtin, std::span<const Value> args) {
    if (builtin == Builtin::Say) {
        std::string line;
        for (size_t i = 0; i < args.size(); ++i) {
            if (i) line += ' ';
            line += value_to_text(args[i], context.lang);
        }
        line += '\n';
        context.host.write_output(line);
        return BuiltinOutcome::done(Value());
    }
    not_available(std::string("builtin ") + std::string(builtin_debug_name(builtin)));
}

BuiltinOutcome value_builtin(Builtin builtin, std::span<const Value>, Lang) {
    not_available(std::string("builtin ") + std::string(builtin_debug_name(builtin)));
}

BuiltinOutcome page_property(const Page&, uint8_t, Lang) { not_available("page properties"); }

}  // namespace vexlor
