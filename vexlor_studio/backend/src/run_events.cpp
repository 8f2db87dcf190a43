#include "run_events.h"

#include <utility>

#include "messages/diagnostic_json.h"

namespace vexlor::studio {

Json finished_payload(const FinishedEvent& event) {
    Json payload = Json::object();
    payload["runId"] = event.run_id;
    payload["ok"] = event.ok;
    payload["stopped"] = event.stopped;
    if (event.error) payload["error"] = diagnostic_json(*event.error);
    return payload;
}

namespace {

Json run_payload(uint32_t run_id) {
    Json payload = Json::object();
    payload["runId"] = run_id;
    return payload;
}

}  // namespace

RunEvents::RunEvents(std::shared_ptr<EventSink> sink, uint32_t run_id) : sink_(std::move(sink)), run_id_(run_id) {}

size_t RunEvents::append_output(std::string_view text) {
    std::lock_guard lock(buffer_mutex_);
    buffer_.append(text);
    return buffer_.size();
}

void RunEvents::flush_output() {
    std::lock_guard events(event_mutex_);
    std::string taken;
    {
        std::lock_guard lock(buffer_mutex_);
        if (buffer_.empty()) return;
        taken = std::exchange(buffer_, std::string());
    }
    Json payload = run_payload(run_id_);
    payload["text"] = std::move(taken);
    emit_locked(kOutputEvent, std::move(payload));
}

void RunEvents::clear_output() {
    std::lock_guard events(event_mutex_);
    {
        std::lock_guard lock(buffer_mutex_);
        buffer_.clear();
    }
    emit_locked(kClearEvent, run_payload(run_id_));
}

void RunEvents::request_input(std::string_view prompt) {
    std::lock_guard events(event_mutex_);
    Json payload = run_payload(run_id_);
    payload["prompt"] = std::string(prompt);
    emit_locked(kInputRequestEvent, std::move(payload));
}

void RunEvents::finish(const FinishedEvent& event) {
    std::lock_guard events(event_mutex_);
    emit_locked(kFinishedEvent, finished_payload(event));
    finished_ = true;
}

void RunEvents::emit_locked(std::string_view name, Json payload) {
    if (finished_ || !sink_) return;
    try {
        sink_->emit(name, std::move(payload));
    } catch (...) {
        // The page misses this one event; the run is not the place to fail for it.
    }
}

}  // namespace vexlor::studio
