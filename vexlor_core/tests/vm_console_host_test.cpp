#include "os/console.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <utility>

namespace vexlor {
namespace {

TEST(ConsoleHost, WritesAndClearsOnStandardOutput) {
    std::ostringstream out;
    std::istringstream in;
    ConsoleHost host(out, in);
    host.write_output("こんにちは\n");
    host.clear_output();
    EXPECT_EQ(out.str(), "こんにちは\n\x1b[2J\x1b[H");
}

TEST(ConsoleHost, ReadsOneLinePerQuestion) {
    std::ostringstream out;
    std::istringstream in("taro\r\n\nlast");
    ConsoleHost host(out, in);
    struct Row {
        std::string prompt;
        std::optional<std::string> answer;
    };
    const Row rows[] = {
        {"Name?", "taro"},  // the carriage return before the line feed goes
        {"", ""},
        {"Again?", "last"},  // a last line without a line feed still counts
        {"More?", std::nullopt},  // end of input
    };
    for (const Row& r : rows) EXPECT_EQ(host.read_input(r.prompt), r.answer) << r.prompt;
    // The prompt is followed by one space; an empty prompt writes nothing.
    EXPECT_EQ(out.str(), "Name? Again? More? ");
}

TEST(ConsoleHost, InputThatIsNotUtf8GivesNoAnswer) {
    std::ostringstream out;
    std::istringstream in("ab\xff\ncd\n");
    ConsoleHost host(out, in);
    EXPECT_EQ(host.read_input(""), std::nullopt);
}

TEST(ConsoleHost, SleepEndsOnAStopRequestOrANonPositiveTime) {
    std::ostringstream out;
    std::istringstream in;
    ConsoleHost host(out, in);
    StopFlag stop = make_stop_flag();
    host.sleep_seconds(0, stop);
    host.sleep_seconds(-1, stop);
    host.sleep_seconds(std::nan(""), stop);
    stop->store(true);
    host.sleep_seconds(1e12, stop);  // would wait for 115 days without the stop
    SUCCEED();
}

// Counts the calls of the hook, and asks for a stop from inside it: a sleep that still ends at once
// shows that the hook ran before the waiting began.
class HookHost : public ConsoleHost {
public:
    HookHost(std::ostream& out, std::istream& in, StopFlag stop) : ConsoleHost(out, in), stop_(std::move(stop)) {}
    int hooks = 0;

protected:
    void before_waiting() override {
        ++hooks;
        stop_->store(true);
    }

private:
    StopFlag stop_;
};

TEST(OsHost, TheHookRunsBeforeEverySleepAndWebRequest) {
    std::ostringstream out;
    std::istringstream in;
    StopFlag stop = make_stop_flag();
    HookHost host(out, in, stop);
    host.sleep_seconds(1e12, stop);  // ends at once only because the hook asked for a stop first
    EXPECT_EQ(host.hooks, 1);
    host.sleep_seconds(0, stop);  // also for no time at all
    EXPECT_EQ(host.hooks, 2);
    EXPECT_FALSE(host.http_get("file:///nothing").ok());  // refused without any connection
    EXPECT_EQ(host.hooks, 3);
    host.file_exists("/nothing");
    host.now_ms();
    EXPECT_EQ(host.hooks, 3);  // the other operations never wait
}

}  // namespace
}  // namespace vexlor
