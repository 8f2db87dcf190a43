// The checks of the page never pile up: a newer check of another text supersedes the one running or
// waiting (which gives up and is answered at once with no diagnostics), and a check of the same text
// joins the one under way. The checks here are stand-ins that wait for the test to let them end.
#include "check_lane.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include "check_stop.h"
#include "studio_test_support.h"

namespace vexlor::studio {
namespace {

using testing::kPatience;
using testing::Outcome;
using testing::RecordingResponder;

// A check that answers [source] once the test lets its source end, or gives up when asked to (unless
// told to hold on regardless).
class Checks {
public:
    Json check(const std::string& source, Lang) {
        std::unique_lock lock(mutex_);
        started_.push_back(source);
        changed_.notify_all();
        // The lane asks a check to give up through a flag it does not signal here: look at it often.
        while (!released_.count(source) && !(check_stop_requested() && !hold_.count(source)))
            changed_.wait_for(lock, std::chrono::milliseconds(1));
        if (check_stop_requested()) gave_up_.insert(source);
        return Json::array({source});
    }
    CheckLane::Check as_check() {
        return [this](const std::string& source, Lang lang) { return check(source, lang); };
    }

    void release(const std::string& source) {
        std::lock_guard lock(mutex_);
        released_.insert(source);
        changed_.notify_all();
    }
    void hold(const std::string& source) {
        std::lock_guard lock(mutex_);
        hold_.insert(source);
    }
    bool wait_started(size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return started_.size() >= count; });
    }
    std::vector<std::string> started() {
        std::lock_guard lock(mutex_);
        return started_;
    }
    std::set<std::string> gave_up() {
        std::lock_guard lock(mutex_);
        return gave_up_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> started_;
    std::set<std::string> released_, hold_, gave_up_;
};

struct Asked {
    std::shared_ptr<RecordingResponder::Box> box = std::make_shared<RecordingResponder::Box>();

    void submit(CheckLane& lane, const std::string& source, Lang lang = Lang::En) {
        lane.submit(source, lang, std::make_unique<RecordingResponder>(box));
    }
    // The answer, once it came (waiting at most the test's patience).
    Outcome answer() const {
        std::unique_lock lock(box->mutex);
        box->done.wait_for(lock, kPatience, [&] { return box->calls > 0; });
        EXPECT_LE(box->calls, 1) << "answered more than once";
        return box->outcome;
    }
    bool answered() const {
        std::lock_guard lock(box->mutex);
        return box->calls > 0;
    }
};

// A lane over the scripted checks, and the count of work under way that it keeps.
struct Lane : ::testing::Test {
    Checks checks;
    std::shared_ptr<ActivityCount> activity = std::make_shared<ActivityCount>();
    CheckLane lane{checks.as_check(), activity};
};

TEST_F(Lane, ANewerCheckOfAnotherTextStopsTheRunningOneWhichIsAnsweredAtOnce) {
    Asked old_text, new_text;
    old_text.submit(lane, "a = 1");
    ASSERT_TRUE(checks.wait_started(1));
    new_text.submit(lane, "a = 12");
    // Answered before anything was let end: superseded, with no diagnostics.
    EXPECT_EQ(old_text.answer().value, Json::array());
    ASSERT_TRUE(checks.wait_started(2));
    EXPECT_EQ(checks.gave_up(), std::set<std::string>{"a = 1"});
    EXPECT_FALSE(new_text.answered());
    checks.release("a = 12");
    EXPECT_EQ(new_text.answer().value, Json::array({"a = 12"}));
    activity->wait_idle();
}

TEST_F(Lane, OnlyTheNewestOfTheChecksAskedMeanwhileIsMade) {
    checks.hold("first");  // it takes its time, asked to give up or not
    Asked first, second, third, same_as_third, fourth_in_other_language;
    first.submit(lane, "first");
    ASSERT_TRUE(checks.wait_started(1));
    second.submit(lane, "second");
    third.submit(lane, "third");
    same_as_third.submit(lane, "third");
    fourth_in_other_language.submit(lane, "third", Lang::Ja);
    for (const Asked* superseded : {&first, &second, &third, &same_as_third})
        EXPECT_EQ(superseded->answer().value, Json::array());
    checks.release("first");
    checks.release("third");
    EXPECT_EQ(fourth_in_other_language.answer().value, Json::array({"third"}));
    activity->wait_idle();
    EXPECT_EQ(checks.started(), (std::vector<std::string>{"first", "third"}));
}

TEST_F(Lane, ACheckOfTheSameTextJoinsTheOneUnderWay) {
    Asked editor, run;
    editor.submit(lane, "say 1");
    ASSERT_TRUE(checks.wait_started(1));
    run.submit(lane, "say 1");
    EXPECT_FALSE(editor.answered());
    checks.release("say 1");
    EXPECT_EQ(editor.answer().value, Json::array({"say 1"}));
    EXPECT_EQ(run.answer().value, Json::array({"say 1"}));
    activity->wait_idle();
    EXPECT_EQ(checks.started(), std::vector<std::string>{"say 1"});
    EXPECT_TRUE(checks.gave_up().empty());
}

TEST(CheckLane, EndingTheLaneAnswersEveryCheckNotYetAnswered) {
    Checks checks;
    auto activity = std::make_shared<ActivityCount>();
    Asked running, waiting;
    {
        CheckLane lane(checks.as_check(), activity);
        checks.hold("running");
        running.submit(lane, "running");
        ASSERT_TRUE(checks.wait_started(1));
        waiting.submit(lane, "waiting");
        EXPECT_EQ(running.answer().value, Json::array());
        checks.release("running");
        // The lane ends with "waiting" waiting or under way: asked to give up, it is answered.
    }
    EXPECT_EQ(waiting.answer().value, Json::array());
    activity->wait_idle();
}

}  // namespace
}  // namespace vexlor::studio
