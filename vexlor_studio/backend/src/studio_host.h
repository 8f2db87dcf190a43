// The host of a program that runs in the studio: its console is the window. Output collects in the
// run's buffer (sent by the flusher, or at once past a size threshold; a print waits while the run
// holds as much output as it may), clearing drops what was not sent yet and tells the window, and a question shows its prompt in the window and waits for a line
// from send_input. Every other operation is the operating system's; sleeping and fetching first send
// what the program printed.
//
// All operations run on the run's worker thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "input_channel.h"
#include "os/os_host.h"
#include "run_events.h"

namespace vexlor::studio {

// Held-back output above this many bytes is sent at once: bounds what piles up between flusher turns.
inline constexpr size_t kOutputFlushThresholdBytes = 16'383;
// The pause after a write that sent output slows down a program that prints without pause, so the
// window keeps up.
inline constexpr std::chrono::milliseconds kOutputFlushPause{5};
// The most one output event carries: what the buffer may hold below the threshold, and one piece.
inline constexpr size_t kOutputEventMostBytes = 32 * 1024;
// A longer write goes into the buffer in pieces of at most this many bytes (cut between characters),
// each waiting for room and each sent at once, so that even one huge write never takes the run past
// its held-output bound, and reaches the page in events no larger than those of many short writes.
inline constexpr size_t kOutputPieceBytes = kOutputEventMostBytes - kOutputFlushThresholdBytes;
static_assert(kOutputPieceBytes > kOutputFlushThresholdBytes, "a piece alone is sent at once");

// How many bytes of `text` make its first piece: all of it up to `most` bytes, else the longest
// prefix of at most `most` bytes that does not end inside a character.
size_t output_piece_length(std::string_view text, size_t most);
// A question looks at the stop flag at least this often while it waits.
inline constexpr std::chrono::milliseconds kInputWaitStep{100};

class StudioHost final : public OsHost {
public:
    StudioHost(std::shared_ptr<RunEvents> events, InputReceiver input, StopFlag stop_flag);

    void write_output(std::string_view text) override;
    void clear_output() override;
    // Sends pending output, throws away lines typed before the question, sends the input request,
    // then waits for a line; none when the run is being stopped or its input is closed.
    std::optional<std::string> read_input(std::string_view prompt) override;

protected:
    void before_waiting() override;

private:
    std::shared_ptr<RunEvents> events_;
    InputReceiver input_;
    StopFlag stop_flag_;
};

}  // namespace vexlor::studio
