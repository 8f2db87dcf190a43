// The studio host and the events of one run, without the run's threads: output held back and sent
// past the size threshold, clearing, questions and their input, and the order of one run's events.
#include "studio_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "studio_test_support.h"
#include "utf8.h"

namespace vexlor::studio {
namespace {

using testing::names;
using testing::RecordedEvent;
using testing::RecordingSink;

size_t output_events(const RecordingSink& sink) {
    size_t count = 0;
    for (const RecordedEvent& event : sink.events()) count += event.name == kOutputEvent;
    return count;
}

struct HostFixture {
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::shared_ptr<RunEvents> events = std::make_shared<RunEvents>(sink, 7);
    InputChannel channel = make_input_channel();
    StopFlag stop = make_stop_flag();
    StudioHost host{events, std::move(channel.receiver), stop};
};

TEST(StudioHost, OutputIsSentAtOnceOnlyPastTheThreshold) {
    struct Case {
        std::vector<size_t> writes;        // bytes per write
        std::vector<size_t> sent_after;    // output events sent once each write returned
    };
    const Case cases[] = {
        {{16383}, {0}},
        {{16383, 1}, {0, 1}},
        {{16384}, {1}},
        {{10000, 6383}, {0, 0}},
        {{10000, 6384, 5}, {0, 1, 1}},
        {{1, 16383}, {0, 1}},
        // Longer than a piece: each piece is sent as it goes in.
        {{kOutputPieceBytes + 100}, {1}},
        {{kOutputPieceBytes + 16384}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.writes));
        HostFixture f;
        size_t total = 0;
        for (size_t i = 0; i < c.writes.size(); ++i) {
            f.host.write_output(std::string(c.writes[i], 'a'));
            total += c.writes[i];
            EXPECT_EQ(output_events(*f.sink), c.sent_after[i]) << "after write " << i;
        }
        f.events->flush_output();
        EXPECT_EQ(f.sink->output_of(7).size(), total) << "nothing lost or repeated";
    }
}

TEST(StudioHost, AWriteIsCutIntoPiecesBetweenCharacters) {
    const struct {
        std::string text;
        size_t most;
        size_t first;
    } cases[] = {
        {"abc", 3, 3},
        {"abcd", 3, 3},
        {"ab\u3042", 3, 2},      // あ is three bytes: it goes whole into the next piece
        {"ab\u3042", 4, 2},
        {"ab\u3042", 5, 5},
        {"\xF0\xA0\xAE\xB7x", 2, 2},  // no character starts in reach: cut where the piece ends
    };
    for (const auto& c : cases) EXPECT_EQ(output_piece_length(c.text, c.most), c.first) << c.text << " " << c.most;
}

// One huge print reaches the page as many short prints would: in events of at most 32 KiB, each
// cut between characters, nothing lost.
TEST(StudioHost, AHugeWriteIsSentInEventsNoLargerThanTheMost) {
    HostFixture f;
    f.host.write_output("ab");  // a little held already
    std::string huge;
    while (huge.size() < 200'000) huge += "むげん 1234\n";
    f.host.write_output(huge);
    f.events->flush_output();
    size_t events = 0;
    std::string shown;
    for (const RecordedEvent& event : f.sink->events()) {
        if (event.name != kOutputEvent) continue;
        const std::string text = event.payload["text"].get<std::string>();
        EXPECT_LE(text.size(), kOutputEventMostBytes);
        EXPECT_EQ(utf8_sanitize(text), text) << "cut inside a character";
        shown += text;
        ++events;
    }
    EXPECT_EQ(shown, "ab" + huge);
    EXPECT_GE(events, huge.size() / kOutputEventMostBytes);
}

TEST(StudioHost, ClearDropsOutputNotSentYet) {
    HostFixture f;
    f.host.write_output("見えない\n");
    f.host.clear_output();
    f.host.write_output("見える\n");
    f.events->flush_output();
    f.events->flush_output();  // nothing more to send
    const std::vector<RecordedEvent> events = f.sink->events();
    ASSERT_EQ(names(events), (std::vector<std::string>{"vexlor://clear", "vexlor://output"}));
    EXPECT_EQ(json_text(events[0].payload), R"({"runId":7})");
    EXPECT_EQ(events[1].payload["text"], "見える\n");
}

TEST(StudioHost, WaitingFirstSendsWhatWasPrinted) {
    HostFixture f;
    f.host.write_output("before the wait\n");
    f.host.sleep_seconds(0, f.stop);
    EXPECT_EQ(f.sink->output_of(7), "before the wait\n");
}

// Runs read_input on a thread of its own; the answer comes through the future.
std::future<std::optional<std::string>> ask(StudioHost& host, std::string prompt) {
    return std::async(std::launch::async, [&host, prompt] { return host.read_input(prompt); });
}

void wait_for_requests(const RecordingSink& sink, size_t count) {
    ASSERT_TRUE(sink.wait_for_count(kInputRequestEvent, count));
}

TEST(StudioHost, AQuestionShowsWhatWasPrintedThenAsksAndTakesOneLine) {
    HostFixture f;
    f.channel.sender.send("typed before the question");
    f.host.write_output("名前は？と聞きます\n");
    auto first = ask(f.host, "名前は？");
    wait_for_requests(*f.sink, 1);
    f.channel.sender.send("  太郎 ");
    f.channel.sender.send("二つ目");
    EXPECT_EQ(first.get(), std::optional<std::string>("  太郎 "));  // exactly as sent

    auto second = ask(f.host, "");
    wait_for_requests(*f.sink, 2);
    f.channel.sender.send("三つ目");
    EXPECT_EQ(second.get(), std::optional<std::string>("三つ目"));

    const std::vector<RecordedEvent> events = f.sink->events();
    ASSERT_EQ(names(events), (std::vector<std::string>{"vexlor://output", "vexlor://input-request",
                                                       "vexlor://input-request"}));
    EXPECT_EQ(json_text(events[1].payload), R"({"runId":7,"prompt":"名前は？"})");
    EXPECT_EQ(json_text(events[2].payload), R"({"runId":7,"prompt":""})");
}

TEST(StudioHost, AQuestionEndsWithoutALineWhenStoppedOrClosed) {
    {
        HostFixture f;
        auto answer = ask(f.host, "?");
        wait_for_requests(*f.sink, 1);
        f.stop->store(true);
        EXPECT_EQ(answer.get(), std::nullopt);
    }
    {
        HostFixture f;
        auto answer = ask(f.host, "?");
        wait_for_requests(*f.sink, 1);
        f.channel.sender = InputSender();  // the registry let go of the run
        EXPECT_EQ(answer.get(), std::nullopt);
    }
}

// A program that prints faster than the page takes its output waits once its run holds its bound; the
// bound holds throughout; and a stop ends a print that waits.
TEST(StudioHost, APrintWaitsForAPageThatIsBehindAndAStopEndsTheWait) {
    auto page = std::make_shared<testing::PacedPage>(std::chrono::milliseconds(50));
    auto events = std::make_shared<RunEvents>(page, 7);
    InputChannel channel = make_input_channel();
    StopFlag stop = make_stop_flag();
    StudioHost host(events, std::move(channel.receiver), stop);
    const std::string line = "むげん\n";
    std::atomic<size_t> most_held{0};
    std::atomic<bool> printing{true};
    std::thread printer([&] {
        while (!stop_requested(stop)) {
            host.write_output(line);
            most_held = std::max(most_held.load(), events->held_output());
        }
        printing = false;
    });
    ASSERT_TRUE(testing::PacedPage::wait_until([&] { return page->batches_taken() >= 10; }));
    page->pause();
    // Nothing is taken any more: the printer fills its bound and then waits.
    ASSERT_TRUE(testing::PacedPage::wait_until(
        [&] { return events->held_output() + line.size() > kHeldOutputLimitBytes; }));
    const auto stopped_at = std::chrono::steady_clock::now();
    stop->store(true);
    ASSERT_TRUE(testing::PacedPage::wait_until([&] { return !printing.load(); }));
    const auto latency = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped_at);
    printer.join();
    std::printf("a print that waited ended %lld ms after the stop\n", static_cast<long long>(latency.count()));
    EXPECT_LT(latency, std::chrono::seconds(1));  // a generous margin: the wait looks every 10 ms
    EXPECT_LE(most_held.load(), kHeldOutputLimitBytes);
    EXPECT_LE(page->most_pending(), kHeldOutputLimitBytes);
    EXPECT_EQ(events->held_output(), page->pending()) << "a stopped run drops what it had not sent";
    const std::string shown = page->seen().output_of(7);
    std::string lines;
    while (lines.size() < shown.size()) lines += line;
    EXPECT_TRUE(shown == lines) << "the page got every line whole and in order";
}

// A sink whose first output event does not return until released, as a slow window would.
class HeldSink final : public EventSink {
public:
    void emit(std::string_view name, Json payload) override {
        if (name == kOutputEvent) {
            std::unique_lock lock(mutex_);
            entered_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_; });
        }
        recorded_.emit(name, std::move(payload));
    }
    void wait_until_entered() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return entered_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    const RecordingSink& recorded() const { return recorded_; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
    RecordingSink recorded_;
};

// Output taken from the buffer is emitted before any event caused after the take, however slowly
// the emission goes.
TEST(RunEvents, AnOutputTakenBeforeAnotherEventIsEmittedBeforeIt) {
    struct Case {
        const char* name;
        std::function<void(RunEvents&)> then;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"clear", [](RunEvents& e) { e.clear_output(); }, {"vexlor://output", "vexlor://clear"}},
        {"finished", [](RunEvents& e) { e.finish(FinishedEvent{3, true, false, std::nullopt}); },
         {"vexlor://output", "vexlor://finished"}},
        {"question", [](RunEvents& e) { e.request_input("?"); }, {"vexlor://output", "vexlor://input-request"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sink = std::make_shared<HeldSink>();
        auto events = std::make_shared<RunEvents>(sink, 3);
        events->append_output("taken by the flusher\n");
        std::thread flusher([&] { events->flush_output(); });
        sink->wait_until_entered();
        std::thread worker([&] { c.then(*events); });
        // Give the second event every chance to overtake; it must wait instead.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        sink->release();
        flusher.join();
        worker.join();
        EXPECT_EQ(names(sink->recorded().events()), c.expected);
    }
}

TEST(RunEvents, FinishedIsTheLastEventOfTheRun) {
    auto sink = std::make_shared<RecordingSink>();
    RunEvents events(sink, 4);
    events.finish(FinishedEvent{4, false, false, std::nullopt});
    events.append_output("too late\n");
    events.flush_output();
    events.clear_output();
    events.request_input("?");
    ASSERT_EQ(names(sink->events()), (std::vector<std::string>{"vexlor://finished"}));
    EXPECT_EQ(json_text(sink->events()[0].payload), R"({"runId":4,"ok":false,"stopped":false})");
}

}  // namespace
}  // namespace vexlor::studio
