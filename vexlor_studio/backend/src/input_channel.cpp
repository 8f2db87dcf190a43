/*
 * Both ends share one InputChannelState through shared_ptr, so it lives until the last end is
 * released. Each end's close clears its flag under the mutex and drops its share. A moved-from end
 * holds no state, so its close does nothing. Lines flow from send into the deque and out through
 * receive_for, which waits on the condition variable.
 */
#include "input_channel.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace vexlor::studio {

struct InputChannelState {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::string> lines;
    bool sender_alive = true;
    bool receiver_alive = true;
};

InputChannel make_input_channel() {
    auto state = std::make_shared<InputChannelState>();
    return InputChannel{InputSender(state), InputReceiver(state)};
}

// Assigning over a live sender closes its old channel first, so a receiver waiting there wakes as
// Closed.
InputSender& InputSender::operator=(InputSender&& other) noexcept {
    if (this != &other) {
        close();
        state_ = std::move(other.state_);
    }
    return *this;
}

InputSender::~InputSender() { close(); }

void InputSender::close() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        state_->sender_alive = false;
    }
    // Notifying every waiter lets receive_for see sender_alive false without waiting out its
    // timeout.
    state_->arrived.notify_all();
    state_.reset();
}

void InputSender::send(std::string line) {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        // Once the receiver is gone, lines are discarded instead of piling up with no reader.
        if (!state_->receiver_alive) return;
        state_->lines.push_back(std::move(line));
    }
    state_->arrived.notify_one();
}

InputReceiver& InputReceiver::operator=(InputReceiver&& other) noexcept {
    if (this != &other) {
        close();
        state_ = std::move(other.state_);
    }
    return *this;
}

InputReceiver::~InputReceiver() { close(); }

void InputReceiver::close() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        state_->receiver_alive = false;
        // Clearing frees the queued lines now rather than when the sender lets go of the state.
        state_->lines.clear();
    }
    state_.reset();
}

void InputReceiver::drain() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->lines.clear();
}

InputReceiver::Received InputReceiver::receive_for(std::chrono::milliseconds timeout) {
    if (!state_) return {Status::Closed, {}};
    std::unique_lock lock(state_->mutex);
    // The predicate guards against spurious wakeups. Queued lines are returned before Closed is
    // reported, so lines sent just before the sender closed are still read.
    state_->arrived.wait_for(lock, timeout, [&] { return !state_->lines.empty() || !state_->sender_alive; });
    if (!state_->lines.empty()) {
        std::string line = std::move(state_->lines.front());
        state_->lines.pop_front();
        return {Status::Line, std::move(line)};
    }
    if (!state_->sender_alive) return {Status::Closed, {}};
    return {Status::TimedOut, {}};
}

}  // namespace vexlor::studio
