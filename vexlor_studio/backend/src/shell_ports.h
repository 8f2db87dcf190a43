// The two ports through which the studio's back end meets whatever carries it: the GTK window, the
// stdio bridge of the browser tests, or the in-process fakes of the unit tests. Nothing behind these
// ports knows GTK or WebKit.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace vexlor::studio {

using Json = nlohmann::ordered_json;

// The answer to one command invocation. Exactly one of answer or reject is called, exactly once, from
// any thread (asynchronous commands answer from a worker). The carrier owns what happens next; a
// responder destroyed without an answer is a fault of the back end, which the carrier rejects as such.
class Responder {
public:
    virtual ~Responder() = default;
    virtual void answer(Json value) = 0;
    virtual void reject(std::string text) = 0;
};

// The rejection text of a command name the back end does not know; every carrier rejects such an
// invocation with it (the dispatcher leaves the invocation untouched).
inline std::string unknown_command_text(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

// The rejection text a carrier gives when a responder is destroyed without an answer.
inline constexpr std::string_view kNoAnswerText = "internal error: the command ended without an answer";

// The claim of one output event on the output its run may hold (run_events.h): the run counts the
// event's text as held until the receipt is settled, which the carrier does once the page has taken
// the text, or has dropped the event. Settled at the latest when destroyed; only the first settling
// counts. Settling takes a lock of the run's own that is never held while anything else is locked,
// so it may happen on any thread, with any lock held.
class OutputReceipt {
public:
    OutputReceipt() = default;
    explicit OutputReceipt(std::function<void()> settle) : settle_(std::move(settle)) {}
    OutputReceipt(OutputReceipt&& other) noexcept : settle_(std::exchange(other.settle_, nullptr)) {}
    OutputReceipt& operator=(OutputReceipt&& other) noexcept {
        if (this != &other) {
            settle();
            settle_ = std::exchange(other.settle_, nullptr);
        }
        return *this;
    }
    OutputReceipt(const OutputReceipt&) = delete;
    OutputReceipt& operator=(const OutputReceipt&) = delete;
    ~OutputReceipt() { settle(); }

    void settle() {
        if (std::function<void()> settle = std::exchange(settle_, nullptr)) settle();
    }

private:
    std::function<void()> settle_;
};

// Where run events go ("vexlor://output" and the others). Callable from any thread; events emitted
// from one thread reach the page in the order they were emitted. The back end may call it while it
// holds a lock of its own (to keep one run's events in order), so emit must not call back into the
// back end.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void emit(std::string_view name, Json payload) = 0;
    // An output event with its receipt. A carrier that paces output to the page keeps the receipt
    // until the page has taken the text; by default the text counts as taken once emitted.
    virtual void emit_output(std::string_view name, Json payload, OutputReceipt receipt) {
        emit(name, std::move(payload));
        receipt.settle();
    }
};

}  // namespace vexlor::studio
