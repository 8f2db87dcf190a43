#include "studio_host.h"

#include <thread>
#include <utility>

namespace vexlor::studio {

StudioHost::StudioHost(std::shared_ptr<RunEvents> events, InputReceiver input, StopFlag stop_flag)
    : events_(std::move(events)), input_(std::move(input)), stop_flag_(std::move(stop_flag)) {}

void StudioHost::write_output(std::string_view text) {
    if (events_->append_output(text) <= kOutputFlushThresholdBytes) return;
    events_->flush_output();
    std::this_thread::sleep_for(kOutputFlushPause);
}

void StudioHost::clear_output() { events_->clear_output(); }

std::optional<std::string> StudioHost::read_input(std::string_view prompt) {
    events_->flush_output();
    input_.drain();
    events_->request_input(prompt);
    while (true) {
        if (stop_requested(stop_flag_)) return std::nullopt;
        InputReceiver::Received received = input_.receive_for(kInputWaitStep);
        switch (received.status) {
            case InputReceiver::Status::Line: return std::move(received.line);
            case InputReceiver::Status::Closed: return std::nullopt;
            case InputReceiver::Status::TimedOut: break;
        }
    }
}

void StudioHost::before_waiting() { events_->flush_output(); }

}  // namespace vexlor::studio
