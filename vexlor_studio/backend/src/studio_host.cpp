#include "studio_host.h"

#include <thread>
#include <utility>

namespace vexlor::studio {

StudioHost::StudioHost(std::shared_ptr<RunEvents> events, InputReceiver input, StopFlag stop_flag)
    : events_(std::move(events)), input_(std::move(input)), stop_flag_(std::move(stop_flag)) {}

size_t output_piece_length(std::string_view text, size_t most) {
    if (text.size() <= most) return text.size();
    size_t end = most;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return end > 0 ? end : most;  // no character starts in reach: not UTF-8, cut anywhere
}

void StudioHost::write_output(std::string_view text) {
    bool sent = false;
    while (!text.empty()) {
        const std::string_view piece = text.substr(0, output_piece_length(text, kOutputPieceBytes));
        text.remove_prefix(piece.size());
        if (!events_->wait_for_room(piece.size(), stop_flag_)) {
            // Stopped: what the run still holds back is never shown.
            events_->drop_output();
            return;
        }
        if (events_->append_output(piece) <= kOutputFlushThresholdBytes) continue;
        events_->flush_output();
        sent = true;
    }
    // Once per write: the pieces of one long write are paced by the room the page leaves.
    if (sent) std::this_thread::sleep_for(kOutputFlushPause);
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
