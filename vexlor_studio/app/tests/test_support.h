// Helpers shared by the window's unit tests: pumping the GLib main loop, and a responder that records
// its one outcome and can be waited for from the test's (main) thread.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "main_loop_ports.h"
#include "shell_ports.h"

namespace vexlor::studio::testing {

// Runs the default main context until `done` holds or 10 s pass; returns whether it holds.
inline bool pump_until(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(200);
    }
    return true;
}

// What a responder got: every call is recorded, so a second answer would show.
struct Recorded {
    std::mutex mutex;
    std::vector<Outcome> outcomes;

    std::optional<Outcome> wait() {
        if (!pump_until([this] {
                std::lock_guard lock(mutex);
                return !outcomes.empty();
            }))
            return std::nullopt;
        std::lock_guard lock(mutex);
        return outcomes.front();
    }
};

class RecordingResponder final : public Responder {
public:
    explicit RecordingResponder(std::shared_ptr<Recorded> into) : into_(std::move(into)) {}
    void answer(Json value) override { add({true, value.dump()}); }
    void reject(std::string text) override { add({false, std::move(text)}); }

private:
    void add(Outcome outcome) {
        std::lock_guard lock(into_->mutex);
        into_->outcomes.push_back(std::move(outcome));
    }
    std::shared_ptr<Recorded> into_;
};

}  // namespace vexlor::studio::testing
