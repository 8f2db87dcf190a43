/*
 * Tests that output and replies from any thread reach the GLib main loop in order.
 * MainLoopEventSink gathers emitted events into batches for a callback on the main thread. It
 * holds output until the page acknowledges the previous batch with taken(number), and detach ends
 * delivery. MainLoopResponder hands exactly one Outcome to its Reply on a later turn of the loop.
 * The tests drive the default main context through pump_until and g_main_context_iteration.
 */
#include "main_loop_ports.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "test_support.h"

namespace vexlor::studio {
namespace {

using testing::pump_until;

// Threads may interleave, but each thread's own events must keep the order in which they were
// emitted.
TEST(MainLoopEventSink, EventsFromManyThreadsArriveOnTheMainThreadInTheirOrder) {
    constexpr int kThreads = 4;
    constexpr int kEach = 2000;
    const auto main_thread = std::this_thread::get_id();
    std::vector<ShellEvent> seen;
    bool off_main = false;
    int batches = 0;
    std::shared_ptr<MainLoopEventSink> sink;
    // `sink` is captured by reference so the callback can call taken; it is assigned before any
    // emit, so the callback never sees it empty.
    sink = MainLoopEventSink::create([&](uint64_t number, std::vector<ShellEvent> batch) {
        off_main |= std::this_thread::get_id() != main_thread;
        ++batches;
        for (auto& e : batch) seen.push_back(std::move(e));
        // Acknowledging each batch at once means queued output never waits for the page.
        sink->taken(number);  // a page that keeps up
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread holds its own copy of the shared_ptr, so the sink outlives every emitter.
        threads.emplace_back([sink, t] {
            for (int i = 0; i < kEach; ++i) sink->emit("vexlor://output", Json{{"runId", t}, {"text", std::to_string(i)}});
        });
    }
    // Delivery happens only while the main thread runs the loop, so pumping must start before the
    // threads are joined.
    ASSERT_TRUE(pump_until([&] { return seen.size() == kThreads * kEach; }));
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(off_main);
    EXPECT_LT(batches, kThreads * kEach);  // many events share a turn of the loop

    // next[t] is the index expected next from thread t; only order within a thread is checked,
    // never order across threads.
    std::vector<int> next(kThreads, 0);
    for (const auto& event : seen) {
        ASSERT_EQ(event.name, "vexlor://output");
        const Json payload = Json::parse(event.payload);
        const int t = payload["runId"];
        EXPECT_EQ(payload["text"], std::to_string(next[t])) << "thread " << t;
        ++next[t];
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kEach);
}

TEST(MainLoopEventSink, WindowEventsQueueBehindEarlierOnesAndNothingArrivesAfterDetach) {
    std::vector<std::string> names;
    auto sink = MainLoopEventSink::create([&](uint64_t, std::vector<ShellEvent> batch) {
        for (auto& e : batch) names.push_back(e.name + " " + e.payload);
    });
    sink->emit("vexlor://output", Json{{"runId", 1}, {"text", "a\xFF"}});
    sink->emit("window://close-requested", Json::object());
    sink->emit("vexlor://finished", Json{{"runId", 1}, {"ok", true}, {"stopped", false}});
    ASSERT_TRUE(pump_until([&] { return names.size() == 3; }));
    EXPECT_EQ(names[0], "vexlor://output {\"runId\":1,\"text\":\"a\xEF\xBF\xBD\"}");  // malformed text replaced
    EXPECT_EQ(names[1], "window://close-requested {}");
    EXPECT_EQ(names[2], "vexlor://finished {\"runId\":1,\"ok\":true,\"stopped\":false}");

    sink->detach();
    sink->emit("vexlor://output", Json{{"runId", 2}, {"text", "late"}});
    // Nothing may arrive here, so the loop is pumped a fixed number of times instead of waiting on
    // a condition that would never become true.
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(names.size(), 3u);
}

// Output goes to the page one batch at a time, each once the page took the one before; other events
// never wait for that; after detach nothing goes and the run gets its held output back.
TEST(MainLoopEventSink, OutputGoesNoFasterThanThePageTakesIt) {
    struct Delivered {
        uint64_t number;
        std::vector<std::string> names;
        size_t output_bytes = 0;
    };
    std::vector<Delivered> delivered;
    auto sink = MainLoopEventSink::create([&](uint64_t number, std::vector<ShellEvent> batch) {
        Delivered d{number, {}, 0};
        for (const ShellEvent& e : batch) {
            d.names.push_back(e.name);
            if (e.name == "vexlor://output") d.output_bytes += Json::parse(e.payload)["text"].get<std::string>().size();
        }
        delivered.push_back(std::move(d));
    });
    // Counts the output bytes whose OutputReceipt has not yet run, that is, output the sink still
    // holds.
    std::atomic<size_t> unsettled{0};
    auto emit_output = [&](size_t bytes) {
        unsettled += bytes;
        sink->emit_output("vexlor://output", Json{{"runId", 1}, {"text", std::string(bytes, 'x')}},
                          OutputReceipt([&unsettled, bytes] { unsettled -= bytes; }));
    };
    auto settle = [] {
        for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
    };
    constexpr size_t kEvent = 4 * 1024;
    // The total is three batches' worth, so the first batch fills exactly kBatchOutputBytes and
    // two batches' worth stays held.
    constexpr size_t kEvents = 3 * kBatchOutputBytes / kEvent;
    for (size_t i = 0; i < kEvents; ++i) emit_output(kEvent);
    ASSERT_TRUE(pump_until([&] { return !delivered.empty(); }));
    settle();
    ASSERT_EQ(delivered.size(), 1u) << "a second batch went before the first was taken";
    EXPECT_EQ(delivered[0].output_bytes, kBatchOutputBytes);
    // Receipts run only once a batch is taken, so every emitted byte is still counted, even the
    // bytes already delivered.
    EXPECT_EQ(unsettled.load(), kEvents * kEvent) << "output the page has not taken is still held";

    // This is not output, so it goes out without waiting for taken. To keep order it carries the
    // two held batches' worth ahead of it.
    sink->emit("vexlor://input-request", Json{{"runId", 1}, {"prompt", "?"}});
    ASSERT_TRUE(pump_until([&] { return delivered.size() == 2; }));
    EXPECT_EQ(delivered[1].names.back(), "vexlor://input-request") << "a question waits for no page";
    EXPECT_EQ(delivered[1].output_bytes, 2 * kBatchOutputBytes) << "with the output before it";

    // Taking batch 0 runs its receipts: unsettled drops from 3 to 2 times kBatchOutputBytes.
    sink->taken(delivered[0].number);
    settle();
    EXPECT_EQ(unsettled.load(), 2 * kBatchOutputBytes);
    // Batch 1 is not taken yet, so these 100 bytes must stay held.
    emit_output(100);
    settle();
    EXPECT_EQ(delivered.size(), 2u) << "the second batch is not taken yet";
    // Taking batch 1 frees the way for the held 100 bytes, which go out as batch 3.
    sink->taken(delivered[1].number);
    ASSERT_TRUE(pump_until([&] { return delivered.size() == 3; }));

    emit_output(100);  // waits behind the third batch
    // Detach also runs the receipts of delivered but untaken batches, which brings unsettled down
    // to 0.
    sink->detach();
    EXPECT_EQ(unsettled.load(), 0u) << "closing gives every run its held output back";
    // After detach the receipt still runs, since unsettled stays 0, but nothing is delivered.
    emit_output(100);
    sink->emit("vexlor://finished", Json{{"runId", 1}, {"ok", true}, {"stopped", false}});
    settle();
    EXPECT_EQ(delivered.size(), 3u);
    EXPECT_EQ(unsettled.load(), 0u);
}

struct Replies {
    std::vector<Outcome> outcomes;
    bool off_main = false;
};

// main_thread is read when record is called, on the main thread, so the Reply can flag any call
// made from another thread.
MainLoopResponder::Reply record(Replies& replies) {
    const auto main_thread = std::this_thread::get_id();
    return [&replies, main_thread](Outcome outcome) {
        replies.off_main |= std::this_thread::get_id() != main_thread;
        replies.outcomes.push_back(std::move(outcome));
    };
}

TEST(MainLoopResponder, TheFirstOutcomeReachesTheMainLoopOnceFromAnyThread) {
    const struct {
        const char* name;
        std::function<void(Responder&)> use;
        bool ok;
        std::string text;
    } cases[] = {
        {"answer", [](Responder& r) { r.answer(Json{{"runId", 7}}); }, true, R"({"runId":7})"},
        {"answer null", [](Responder& r) { r.answer(nullptr); }, true, "null"},
        {"malformed text in an answer", [](Responder& r) { r.answer("x\xC3"); }, true, "\"x\xEF\xBF\xBD\""},
        {"reject", [](Responder& r) { r.reject("translate failed"); }, false, "translate failed"},
        {"answer then reject", [](Responder& r) { r.answer(1); r.reject("late"); }, true, "1"},
        {"reject then answer", [](Responder& r) { r.reject("first"); r.answer(2); }, false, "first"},
        {"never answered", [](Responder&) {}, false, std::string(kNoAnswerText)},
    };
    for (const auto& c : cases) {
        Replies replies;
        auto responder = std::make_unique<MainLoopResponder>(record(replies));
        // The responder is used and destroyed on the worker thread. In the "never answered" case
        // only its destructor produces the kNoAnswerText rejection.
        std::thread([responder = std::move(responder), &c]() mutable {
            c.use(*responder);
            responder.reset();
        }).join();
        // Once the thread is joined nothing has arrived yet, because delivery waits for the main
        // loop.
        EXPECT_TRUE(replies.outcomes.empty()) << c.name << ": replied off the main loop";
        ASSERT_TRUE(pump_until([&] { return !replies.outcomes.empty(); })) << c.name;
        // Extra turns give a second, wrong outcome time to show up before the count is checked.
        for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
        ASSERT_EQ(replies.outcomes.size(), 1u) << c.name;
        EXPECT_FALSE(replies.off_main) << c.name;
        EXPECT_EQ(replies.outcomes[0].ok, c.ok) << c.name;
        EXPECT_EQ(replies.outcomes[0].text, c.text) << c.name;
    }
}

TEST(MainLoopResponder, AnAnswerOnTheMainThreadWaitsForTheNextTurn) {
    Replies replies;
    MainLoopResponder responder(record(replies));
    // Even an answer given on the main thread is posted for a later turn instead of being
    // delivered inside answer().
    responder.answer(true);
    EXPECT_TRUE(replies.outcomes.empty());
    ASSERT_TRUE(pump_until([&] { return !replies.outcomes.empty(); }));
    EXPECT_EQ(replies.outcomes[0].text, "true");
}

}  // namespace
}  // namespace vexlor::studio
