#include "stand_in_backend.h"

#include <atomic>
#include <thread>

namespace vexlor::studio {
namespace {

// Corner brackets are tried before straight quotes. For `x「hi」"y"` the result is "hi". An opening
// mark with no closing one falls through to the next pair, and with no pair at all the result is
// empty, so the output is just "\n".
std::string first_quoted(const std::string& source) {
    for (const auto& [open, close] : {std::pair<std::string, std::string>{"「", "」"}, {"\"", "\""}}) {
        const size_t start = source.find(open);
        if (start == std::string::npos) continue;
        const size_t end = source.find(close, start + open.size());
        if (end != std::string::npos) return source.substr(start + open.size(), end - start - open.size());
    }
    return "";
}

}  // namespace

CommandHandler make_stand_in_backend(std::shared_ptr<EventSink> events) {
    auto next_id = std::make_shared<std::atomic<uint32_t>>(0);
    return [events, next_id](std::string_view name, const Json& args, std::unique_ptr<Responder>& responder) {
        if (name != "run_code") return false;
        const auto source = args.find("source");
        if (source == args.end() || !source->is_string()) {
            responder->reject("invalid args `source` for command `run_code`: command run_code missing required key source");
            return true;
        }
        const uint32_t id = ++*next_id;
        // The thread holds its own copies of the sink and the text, so it does not depend on the
        // handler or the caller's arguments staying alive.
        std::thread([events, id, text = first_quoted(source->get<std::string>())] {
            events->emit("vexlor://output", Json{{"runId", id}, {"text", text + "\n"}});
            events->emit("vexlor://finished", Json{{"runId", id}, {"ok", true}, {"stopped", false}});
        }).detach();
        // Taking the responder out leaves the caller's pointer null, which shows the request was
        // answered here.
        std::exchange(responder, nullptr)->answer(id);
        return true;
    };
}

}  // namespace vexlor::studio
