// The channel that carries typed lines from `send_input` to a run that asks for input: unbounded, so
// sending never blocks the thread that handles commands, and closed when either end is released.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace vexlor::studio {

struct InputChannelState;

// The sending end, kept in the run's registry entry. Releasing it closes the channel: a question
// waiting on the other end then gets no line.
class InputSender {
public:
    InputSender() = default;
    explicit InputSender(std::shared_ptr<InputChannelState> state) : state_(std::move(state)) {}
    InputSender(InputSender&&) noexcept = default;
    InputSender& operator=(InputSender&& other) noexcept;
    InputSender(const InputSender&) = delete;
    InputSender& operator=(const InputSender&) = delete;
    ~InputSender();

    // Queues one line as it is. Dropped when the receiving end is gone.
    void send(std::string line);

private:
    void close();
    std::shared_ptr<InputChannelState> state_;
};

// The receiving end, owned by the run's host.
class InputReceiver {
public:
    enum class Status { Line, TimedOut, Closed };
    struct Received {
        Status status;
        std::string line;  // the line exactly as sent, for Line only
    };

    InputReceiver() = default;
    explicit InputReceiver(std::shared_ptr<InputChannelState> state) : state_(std::move(state)) {}
    InputReceiver(InputReceiver&&) noexcept = default;
    InputReceiver& operator=(InputReceiver&& other) noexcept;
    InputReceiver(const InputReceiver&) = delete;
    InputReceiver& operator=(const InputReceiver&) = delete;
    ~InputReceiver();

    // Throws away every line already queued, without waiting.
    void drain();
    // The oldest queued line; waits at most `timeout` for one. Closed once the sender is gone and
    // nothing is queued.
    Received receive_for(std::chrono::milliseconds timeout);

private:
    void close();
    std::shared_ptr<InputChannelState> state_;
};

struct InputChannel {
    InputSender sender;
    InputReceiver receiver;
};

InputChannel make_input_channel();

}  // namespace vexlor::studio
