/*
 * Output is appended to Held::buffer under its own mutex. flush_output moves it into one event
 * while event_mutex_ is also held, so emission order matches the order of operations. Bytes handed
 * to the sink stay counted in unsettled until the event's receipt runs, which subtracts them and
 * wakes wait_for_room. Every other event goes through emit_locked, which stops sending once finish
 * has run.
 */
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
    std::lock_guard lock(held_->mutex);
    held_->buffer.append(text);
    return held_->buffer.size();
}

bool RunEvents::wait_for_room(size_t bytes, const StopFlag& stop) {
    std::unique_lock lock(held_->mutex);
    while (true) {
        if (stop_requested(stop)) return false;
        const size_t held = held_->buffer.size() + held_->unsettled;
        // Example with the 1 MiB limit: 900 KiB held and 200 KiB asked for waits. With nothing
        // held, even a 2 MiB write passes, so a single large write cannot wait forever.
        if (held == 0 || held + bytes <= kHeldOutputLimitBytes) return true;
        // The timed wait makes the loop check the stop flag even when no receipt signals room.
        held_->room.wait_for(lock, kRoomWaitStep);
    }
}

size_t RunEvents::held_output() const {
    std::lock_guard lock(held_->mutex);
    return held_->buffer.size() + held_->unsettled;
}

void RunEvents::flush_output() {
    // event_mutex_ is taken before the held mutex, the only order in which the two are locked.
    std::lock_guard events(event_mutex_);
    std::string taken;
    {
        std::lock_guard lock(held_->mutex);
        if (held_->buffer.empty()) return;
        taken = std::exchange(held_->buffer, std::string());
        // Counting the bytes as unsettled before unlocking keeps held_output unchanged while they
        // pass from buffer to event.
        held_->unsettled += taken.size();
    }
    const size_t bytes = taken.size();
    // The receipt gives the bytes back, however the event ends: taken by the page, dropped, or lost.
    OutputReceipt receipt([held = held_, bytes] {
        std::lock_guard lock(held->mutex);
        held->unsettled -= bytes;
        held->room.notify_all();
    });
    Json payload = run_payload(run_id_);
    payload["text"] = std::move(taken);
    emit_output_locked(std::move(payload), std::move(receipt));
}

void RunEvents::drop_output() {
    std::lock_guard lock(held_->mutex);
    std::string().swap(held_->buffer);
}

void RunEvents::clear_output() {
    std::lock_guard events(event_mutex_);
    {
        std::lock_guard lock(held_->mutex);
        // Output already emitted keeps counting as held until its receipt is settled.
        held_->buffer.clear();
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
    // Set after emitting, so the finished event itself still goes out.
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

void RunEvents::emit_output_locked(Json payload, OutputReceipt receipt) {
    if (finished_ || !sink_) return;  // the receipt is settled as it goes
    try {
        sink_->emit_output(kOutputEvent, std::move(payload), std::move(receipt));
    } catch (...) {
        // As above; a receipt the sink did not keep was settled when it was destroyed.
    }
}

}  // namespace vexlor::studio
