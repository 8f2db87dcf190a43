#include "host/console.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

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

}  // namespace
}  // namespace vexlor
