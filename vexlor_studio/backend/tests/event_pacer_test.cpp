// The pacing of events towards a page: output one batch at a time, each once the page took the one
// before; every other event at once, with what is queued ahead of it; output that can no longer matter
// dropped; and every receipt settled exactly when its output is taken or dropped.
#include "event_pacer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "run_events.h"

namespace vexlor::studio {
namespace {

// One step of a case. Pushes name their run and, for output, the bytes; `ready` is what push answers.
// Take expects the batch as text ("#2 o1:100 input1"), or "-" for none.
struct Step {
    enum Kind { Output, Clear, Input, Finished, Stopped, Window, Take, Taken, ForgetPage, Close, Unsettled } kind;
    size_t value = 0;  // the run of a push; the batch of Taken; the expected bytes of Unsettled
    size_t bytes = 0;  // of Output; the room of Taken
    bool ready = true;  // of a push
    std::string batch;  // of Take
};

Step out(size_t run, size_t bytes, bool ready) { return {Step::Output, run, bytes, ready, {}}; }
Step push(Step::Kind kind, size_t run) { return {kind, run, 0, true, {}}; }
Step take(std::string batch) { return {Step::Take, 0, 0, true, std::move(batch)}; }
// `room`: what the page says it would take in its next batch (0: nothing said).
Step taken(size_t batch, size_t room = 0) { return {Step::Taken, batch, room, true, {}}; }
Step unsettled(size_t bytes) { return {Step::Unsettled, bytes, 0, true, {}}; }
Step step(Step::Kind kind) { return {kind, 0, 0, true, {}}; }

std::string describe(const PacedBatch& batch) {
    std::string text = "#" + std::to_string(batch.number);
    for (const auto& [name, payload] : batch.events) {
        const std::string run = payload.contains("runId") ? payload["runId"].dump() : "";
        text += ' ';
        if (name == kOutputEvent) text += "o" + run + ":" + std::to_string(payload["text"].get<std::string>().size());
        else if (name == kClearEvent) text += "clear" + run;
        else if (name == kInputRequestEvent) text += "input" + run;
        else if (name == kFinishedEvent) text += (payload["stopped"] == true ? "stop" : "fin") + run;
        else text += "win";
    }
    return text;
}

TEST(EventPacer, PacesOutputAndNeverHoldsBackOtherEvents) {
    constexpr size_t K20 = 20'000;  // two of them make a batch
    const auto pieces = [](size_t count) {
        std::string text;
        for (size_t i = 0; i < count; ++i) text += " o1:20000";
        return text;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"output goes one batch at a time, each once the one before was taken",
         {out(1, K20, true), out(1, K20, true), out(1, K20, true), take("#1 o1:20000 o1:20000"), take("-"),
          out(1, K20, false), unsettled(4 * K20), taken(1), unsettled(2 * K20), take("#2 o1:20000 o1:20000"),
          taken(2), unsettled(0), take("-")}},
        {"a question goes at once, with the output queued ahead of it",
         {out(1, K20, true), out(1, K20, true), out(1, K20, true), take("#1 o1:20000 o1:20000"),
          push(Step::Input, 1), take("#2 o1:20000 input1"), take("-"), taken(2), unsettled(0)}},
        {"an event alone goes at once; so does the output before the next one",
         {push(Step::Window, 0), take("#1 win"), out(1, 10, true), take("#2 o1:10"), out(1, 10, false), take("-"),
          push(Step::Window, 0), take("#3 o1:10 win"), taken(1), unsettled(20), taken(3), unsettled(0)}},
        {"clear drops its run's queued output, not another run's",
         {out(1, K20, true), out(1, K20, true), out(1, K20, true), take("#1 o1:20000 o1:20000"), out(2, 10, false),
          out(1, 5, false), unsettled(3 * K20 + 15), push(Step::Clear, 1), unsettled(2 * K20 + 10),
          take("#2 o2:10 clear1"), taken(2), unsettled(0)}},
        {"the finish of a stopped run drops its queued output",
         {out(1, K20, true), out(1, K20, true), out(1, K20, true), take("#1 o1:20000 o1:20000"),
          push(Step::Stopped, 1), unsettled(2 * K20), take("#2 stop1"), take("-")}},
        {"the finish of a run that was not stopped keeps its output ahead of it",
         {out(1, K20, true), out(1, K20, true), out(1, K20, true), take("#1 o1:20000 o1:20000"),
          push(Step::Finished, 1), take("#2 o1:20000 fin1"), unsettled(3 * K20)}},
        {"a page loaded anew took nothing; output moves on",
         {out(1, K20, true), out(1, K20, true), out(1, K20, true), take("#1 o1:20000 o1:20000"),
          step(Step::ForgetPage), unsettled(K20), take("#2 o1:20000")}},
        {"a page with room for more gets batches up to it, within the least and the most a batch carries",
         [&] {
             // Enough output queued for every batch of the case.
             std::vector<Step> steps(25, out(1, K20, true));
             for (Step next : {take("#1" + pieces(2)), taken(1, 100'000), take("#2" + pieces(5)), taken(2, 10'000'000),
                               take("#3" + pieces(kBatchOutputMostBytes / K20 + 1)), taken(3, 1), take("#4" + pieces(2)),
                               taken(4), take("#5" + pieces(2))})
                 steps.push_back(next);
             return steps;
         }()},
        {"closing drops everything, now and later",
         {out(1, K20, true), out(1, K20, true), out(1, K20, true), take("#1 o1:20000 o1:20000"), step(Step::Close),
          unsettled(0), out(1, 10, false), push(Step::Finished, 1), unsettled(0), take("-")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto held = std::make_shared<size_t>(0);
        EventPacer pacer;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            Json payload = Json::object();
            if (s.kind < Step::Window) payload["runId"] = s.value;
            switch (s.kind) {
                case Step::Output: {
                    payload["text"] = std::string(s.bytes, 'x');
                    *held += s.bytes;
                    OutputReceipt receipt([held, bytes = s.bytes] { *held -= bytes; });
                    EXPECT_EQ(pacer.push(kOutputEvent, std::move(payload), std::move(receipt)), s.ready);
                    break;
                }
                case Step::Clear: EXPECT_TRUE(pacer.push(kClearEvent, std::move(payload))); break;
                case Step::Input:
                    payload["prompt"] = "?";
                    EXPECT_TRUE(pacer.push(kInputRequestEvent, std::move(payload)));
                    break;
                case Step::Finished:
                case Step::Stopped:
                    payload["ok"] = true;
                    payload["stopped"] = s.kind == Step::Stopped;
                    pacer.push(kFinishedEvent, std::move(payload));
                    break;
                case Step::Window: EXPECT_TRUE(pacer.push("window://close-requested", std::move(payload))); break;
                case Step::Take: {
                    std::optional<PacedBatch> batch = pacer.take();
                    EXPECT_EQ(batch ? describe(*batch) : "-", s.batch);
                    break;
                }
                case Step::Taken: pacer.taken(s.value, s.bytes); break;
                case Step::ForgetPage: pacer.forget_page(); break;
                case Step::Close: pacer.close(); break;
                case Step::Unsettled:
                    EXPECT_EQ(*held, s.value) << "bytes whose receipts are not settled";
                    EXPECT_EQ(pacer.pending_output_bytes(), s.value);
                    break;
            }
        }
    }
}

}  // namespace
}  // namespace vexlor::studio
