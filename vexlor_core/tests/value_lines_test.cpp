// The program's lines as reports and hints count them.
#include "value/text_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexlor {
namespace {

// One case of collect_lines: the text and the lines expected back, with a name to print if the
// case fails.
struct LinesCase {
    const char* name;
    std::string text;
    std::vector<std::string_view> lines;
};

// Lines end at "\n", and one "\r" directly before it is removed. A final feed adds no empty line,
// and any other "\r" stays in the line.
TEST(CollectLines, Cases) {
    const LinesCase cases[] = {
        {"empty text", "", {}},
        {"one line without a feed", "a", {"a"}},
        {"a final feed makes no empty line", "a\n", {"a"}},
        {"carriage return and line feed", "a\r\nb\n", {"a", "b"}},
        {"an empty line between", "a\n\nb", {"a", "", "b"}},
        {"a lone carriage return stays", "a\r", {"a\r"}},
        {"a carriage return inside a line stays", "a\rb\nc", {"a\rb", "c"}},
        {"only a carriage return before the feed goes", "a\r\r\n", {"a\r"}},
        {"only feeds", "\n\n", {"", ""}},
        {"a feed alone", "\n", {""}},
        {"japanese", "「あ」と表示\r\nおわり", {"「あ」と表示", "おわり"}},
    };
    for (const LinesCase& c : cases) EXPECT_EQ(collect_lines(c.text), c.lines) << c.name;
}

TEST(CollectLines, ViewsPointIntoTheText) {
    const std::string text = "ab\ncd";
    std::vector<std::string_view> lines = collect_lines(text);
    ASSERT_EQ(lines.size(), 2u);
    // The second line starts right after "ab\n", inside text's own storage, so the views are valid
    // only while text lives.
    EXPECT_EQ(lines[1].data(), text.data() + 3);
}

}  // namespace
}  // namespace vexlor
