// In-process carriers for the back end's tests: an event sink that records every event and a
// responder that records its one answer, both waited on with a generous limit (a limit that is reached
// fails the test; it is never a measure of speed).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "event_pacer.h"
#include "messages/diagnostic_json.h"
#include "run_events.h"
#include "shell_ports.h"
#include "studio.h"

namespace vexlor::studio::testing {

// Long enough for a loaded machine under a sanitizer; reached only when something never happens.
inline constexpr std::chrono::seconds kPatience{20};

struct RecordedEvent {
    std::string name;
    Json payload;
};

// The events' names, in order.
inline std::vector<std::string> names(const std::vector<RecordedEvent>& events) {
    std::vector<std::string> out;
    for (const RecordedEvent& event : events) out.push_back(event.name);
    return out;
}

class RecordingSink final : public EventSink {
public:
    void emit(std::string_view name, Json payload) override {
        {
            std::lock_guard lock(mutex_);
            events_.push_back({std::string(name), std::move(payload)});
        }
        changed_.notify_all();
    }

    std::vector<RecordedEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

    // The events of one run, in the order emitted.
    std::vector<RecordedEvent> of_run(uint32_t run_id) const {
        std::vector<RecordedEvent> picked;
        for (RecordedEvent& event : events())
            if (event.payload.value("runId", Json()) == Json(run_id)) picked.push_back(std::move(event));
        return picked;
    }

    // Waits until the events so far satisfy `done`; false when they do not within the limit. `done`
    // runs with the sink locked: it must not call the sink.
    bool wait_until(const std::function<bool(const std::vector<RecordedEvent>&)>& done) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return done(events_); });
    }

    // Waits until some event satisfies `match`.
    bool wait_for(const std::function<bool(const RecordedEvent&)>& match) const {
        return wait_until([&](const std::vector<RecordedEvent>& events) {
            for (const RecordedEvent& event : events)
                if (match(event)) return true;
            return false;
        });
    }

    // Waits until `count` events have the name.
    bool wait_for_count(std::string_view name, size_t count) const {
        return wait_until([&](const std::vector<RecordedEvent>& events) {
            size_t seen = 0;
            for (const RecordedEvent& event : events) seen += event.name == name;
            return seen >= count;
        });
    }

    bool wait_for_event(std::string_view name, uint32_t run_id) const {
        return wait_for([&](const RecordedEvent& e) { return e.name == name && e.payload["runId"] == Json(run_id); });
    }

    // The run's finished payload, once it came (null when it never did).
    Json finished(uint32_t run_id) const {
        if (!wait_for_event(kFinishedEvent, run_id)) return Json();
        for (const RecordedEvent& event : of_run(run_id))
            if (event.name == kFinishedEvent) return event.payload;
        return Json();
    }

    // Everything the run's output events carried, joined.
    std::string output_of(uint32_t run_id) const {
        std::string text;
        for (const RecordedEvent& event : of_run(run_id))
            if (event.name == kOutputEvent) text += event.payload["text"].get<std::string>();
        return text;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<RecordedEvent> events_;
};

// A slow page behind the carriers' own pacing (event_pacer.h): it takes `per_batch` over every batch
// with output before it says it took it; while paused it takes no more output, and other events still
// reach it at once. What reached it is in seen().
class PacedPage final : public EventSink {
public:
    explicit PacedPage(std::chrono::milliseconds per_batch) : per_batch_(per_batch), thread_([this] { work(); }) {}
    ~PacedPage() override {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        ready_.notify_all();
        thread_.join();
    }

    void emit(std::string_view name, Json payload) override {
        pacer_.push(name, std::move(payload));
        wake();
    }
    void emit_output(std::string_view name, Json payload, OutputReceipt receipt) override {
        pacer_.push(name, std::move(payload), std::move(receipt));
        wake();
    }

    void pause() { paused_ = true; }
    const RecordingSink& seen() const { return seen_; }
    // Output queued or handed over and not taken yet; the most there ever was.
    size_t pending() const { return pacer_.pending_output_bytes(); }
    size_t most_pending() const { return most_pending_; }
    // Batches with output the page took, and their output's bytes.
    size_t batches_taken() const { return batches_taken_; }
    size_t bytes_taken() const { return bytes_taken_; }

    // Waits until `done` holds, looking every millisecond; false when it does not within the limit.
    static bool wait_until(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + kPatience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

private:
    void wake() {
        note_pending();
        std::lock_guard lock(mutex_);
        ready_.notify_all();
    }
    void note_pending() {
        const size_t now = pacer_.pending_output_bytes();
        size_t most = most_pending_.load();
        while (now > most && !most_pending_.compare_exchange_weak(most, now)) {
        }
    }
    void work() {
        while (true) {
            std::optional<PacedBatch> batch;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return closing_ || (batch = pacer_.take()).has_value(); });
                if (!batch) return;
            }
            note_pending();
            size_t output = 0;
            for (auto& [name, payload] : batch->events) {
                if (name == kOutputEvent) output += payload["text"].get_ref<const std::string&>().size();
                seen_.emit(name, std::move(payload));
            }
            if (output == 0) continue;
            std::this_thread::sleep_for(per_batch_);
            if (paused_) continue;
            pacer_.taken(batch->number);
            bytes_taken_ += output;
            ++batches_taken_;
        }
    }

    const std::chrono::milliseconds per_batch_;
    EventPacer pacer_;
    RecordingSink seen_;
    std::atomic<bool> paused_{false};
    std::atomic<size_t> most_pending_{0};
    std::atomic<size_t> batches_taken_{0};
    std::atomic<size_t> bytes_taken_{0};
    std::mutex mutex_;
    std::condition_variable ready_;
    bool closing_ = false;  // guarded by mutex_
    std::thread thread_;    // last: it starts with everything above in place
};

// How one invocation was answered.
struct Outcome {
    bool answered = false;  // false: no answer within the limit
    bool ok = false;
    Json value;          // the answer when ok
    std::string error;   // the rejection text when not ok
    std::thread::id thread;  // the thread that answered
};

class RecordingResponder final : public Responder {
public:
    struct Box {
        std::mutex mutex;
        std::condition_variable done;
        int calls = 0;
        Outcome outcome;
    };

    explicit RecordingResponder(std::shared_ptr<Box> box) : box_(std::move(box)) {}
    void answer(Json value) override { finish(true, std::move(value), {}); }
    void reject(std::string text) override { finish(false, Json(), std::move(text)); }

private:
    void finish(bool ok, Json value, std::string error) {
        {
            std::lock_guard lock(box_->mutex);
            ++box_->calls;
            box_->outcome = Outcome{true, ok, std::move(value), std::move(error), std::this_thread::get_id()};
        }
        box_->done.notify_all();
    }
    std::shared_ptr<Box> box_;
};

// Invokes the command and waits for its answer. An unknown command fails the test.
inline Outcome invoke(Studio& studio, std::string_view name, const Json& args = Json::object()) {
    auto box = std::make_shared<RecordingResponder::Box>();
    std::unique_ptr<Responder> responder = std::make_unique<RecordingResponder>(box);
    if (!studio.dispatch_command(name, args, responder)) {
        ADD_FAILURE() << "unknown command " << name;
        return {};
    }
    EXPECT_EQ(responder, nullptr) << "a known command takes the responder";
    std::unique_lock lock(box->mutex);
    box->done.wait_for(lock, kPatience, [&] { return box->calls > 0; });
    EXPECT_LE(box->calls, 1) << "answered more than once";
    return box->outcome;
}

// A folder of the running test's own, not there yet: under the temporary folder, named `lead`, the
// process and the test.
inline std::filesystem::path test_folder(std::string_view lead) {
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   (std::string(lead) + std::to_string(::getpid()) + "-" +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    return folder;
}

// The answer of a command expected to succeed.
inline Json answer_of(Studio& studio, std::string_view name, const Json& args = Json::object()) {
    Outcome outcome = invoke(studio, name, args);
    EXPECT_TRUE(outcome.answered && outcome.ok) << name << " was rejected: " << outcome.error;
    return outcome.value;
}

}  // namespace vexlor::studio::testing
