// What building and walking a text costs, counted rather than timed: the bytes copied while a text
// grows by appends in every shape of loop that beginners write, and the characters stepped over while
// a loop reads a text by position. Both must stay within a small multiple of the text made or walked;
// a text copied whole on every append, or walked from its start for every position, would count in
// the hundreds of billions here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/sanitizers.h"
#include "program_run.h"
#include "value/text_positions.h"

namespace vexlor {
namespace {

using namespace test;

// The appends of the main forms, and the length of the main walks. The other forms and walks run a
// tenth as many, which still shows a square cost clearly (and so does everything under the sanitizers,
// which run the machine many times slower).
#if defined(VEXLOR_ADDRESS_SANITIZER) || defined(VEXLOR_THREAD_SANITIZER)
constexpr int kFull = 100'000;
#else
constexpr int kFull = 1'000'000;
#endif
constexpr int kTenth = kFull / 10;

struct Shape {
    const char* what;
    std::string loop;  // "@" stands for the loop's body
};

// Every shape of loop runs its body `count` times; `w` is the text "ab" inside the body.
std::vector<Shape> shapes(int count) {
    const std::string n = std::to_string(count);
    const std::string half = std::to_string(count / 1000);
    return {
        {"repeat", "repeat " + n + "\n  w = \"ab\"\n@end\n"},
        {"for", "for k from 1 to " + n + "\n  w = \"ab\"\n@end\n"},
        {"while with a counter", "k = 0\nwhile k < " + n + "\n  k += 1\n  w = \"ab\"\n@end\n"},
        {"while that reads the text", "while length of x < LIMIT\n  w = \"ab\"\n@end\n"},
        {"for each", "for each w in ws\n@end\n"},
        {"nested", "repeat " + half + "\n  repeat 1000\n    w = \"ab\"\n  @  end\nend\n"},
    };
}

struct Form {
    const char* what;
    const char* append;
    size_t adds;  // bytes each append adds
    int count;    // appends
};

const Form kForms[] = {
    {"a literal", "x += \"a\"", 1, kFull},
    {"an expression", "x += w + \",\"", 3, kFull},
    {"a literal, x = x + ...", "x = x + \"a\"", 1, kTenth},
    {"add ... to", "add \"a\" to x", 1, kTenth},
    {"a longer sum", "x = x + w + \",\"", 3, kTenth},
    {"a template", "x += \"{w},\"", 3, kTenth},
};

std::string program(const Shape& shape, const Form& form, bool in_command) {
    std::string loop = shape.loop;
    loop.replace(loop.find('@'), 1, std::string("  ") + form.append + "\n");
    if (size_t at = loop.find("LIMIT"); at != std::string::npos) {
        loop.replace(at, 5, std::to_string(static_cast<size_t>(form.count) * form.adds));
    }
    std::string code = "x = \"\"\n" + loop;
    // The list that `for each` walks (the other shapes are given it too, and leave it alone).
    std::string setup = "ws = []\n";
    if (loop.find("in ws") != std::string::npos) setup += "repeat " + std::to_string(form.count) + "\n  add \"ab\" to ws\nend\n";
    if (in_command) return setup + "to build(ws)\n" + code + "return x\nend\nsay length of build(ws)\n";
    return setup + code + "say length of x\n";
}

TEST(TextCosts, AppendsCopyInProportionToTheTextInEveryLoopShape) {
    for (bool in_command : {false, true}) {
        for (const Form& form : kForms) {
            for (const Shape& shape : shapes(form.count)) {
                const std::string source = program(shape, form, in_command);
                const size_t made = static_cast<size_t>(form.count) * form.adds;
                const uint64_t before = text_bytes_copied();
                SourceRun ran = run_source(source.c_str(), Lang::En);
                const uint64_t copied = text_bytes_copied() - before;
                const std::string what = std::string(in_command ? "in a command, " : "top level, ") + shape.what +
                                         ", " + form.what;
                EXPECT_FALSE(ran.outcome.error.has_value()) << what;
                EXPECT_EQ(ran.output, std::to_string(made) + "\n") << what;
                // What is appended, the old bytes each time the text moves to twice the room, and an
                // expression's own text: four times the text is ample.
                EXPECT_LE(copied, 4 * made) << what << ": " << copied << " bytes copied for " << made;
            }
        }
    }
}

TEST(TextCosts, AWalkByPositionStepsInProportionToTheText) {
    // Texts made by a join (one block) and by appends (a text that grew in place), ASCII, Japanese and
    // both, walked by position forwards, backwards and by `while`.
    const struct {
        const char* what;
        const char* make;  // N stands for the text's length
    } texts[] = {
        {"ASCII joined", "parts = []\nrepeat N\n  add \"a\" to parts\nend\ntext = join parts with \"\"\n"},
        {"Japanese appended", "text = \"\"\nrepeat N\n  text += \"あ\"\nend\n"},
        {"Japanese joined", "parts = []\nrepeat N\n  add \"あ\" to parts\nend\ntext = join parts with \"\"\n"},
        {"mixed appended", "text = \"\"\nrepeat N / 2\n  text += \"aあ\"\nend\n"},
    };
    const struct {
        const char* what;
        const char* walk;
    } walks[] = {
        {"for", "for i from 1 to length of text\n  if text[i] == c\n    count += 1\n  end\nend\n"},
        {"while", "i = 1\nwhile i <= length of text\n  if text[i] == c\n    count += 1\n  end\n  i += 1\nend\n"},
        {"backwards", "for i from length of text to 1\n  if text[i] == c\n    count += 1\n  end\nend\n"},
        {"first and last", "for i from 1 to length of text\n  if last of text == c or first of text == c\n    count += 1\n  end\nend\n"},
    };
    for (bool in_command : {false, true}) {
        for (size_t t = 0; t < std::size(texts); ++t) {
            for (size_t w = 0; w < std::size(walks); ++w) {
                // The first two texts walked forwards at the top level at full length, the rest at a
                // tenth of it.
                const int length = t < 2 && w < 2 && !in_command ? kFull : kTenth;
                std::string make = texts[t].make;
                make.replace(make.find('N'), 1, std::to_string(length));
                std::string walk = std::string("count = 0\nc = \"あ\"\n") + walks[w].walk;
                std::string source = in_command ? "to work()\n" + make + walk + "return count\nend\nsay work() >= 0\n"
                                                : make + walk + "say count >= 0\n";
                const std::string what = std::string(in_command ? "in a command, " : "top level, ") + texts[t].what +
                                         ", " + walks[w].what;
                const uint64_t before = text_chars_stepped();
                SourceRun ran = run_source(source.c_str(), Lang::En);
                const uint64_t stepped = text_chars_stepped() - before;
                EXPECT_EQ(ran.output, "yes\n") << what;
                // Counting the text once or twice, a step for each position, and for a walk backwards
                // the steps from the mark below each position: 40 times its length at most.
                EXPECT_LE(stepped, 40 * static_cast<uint64_t>(length)) << what << ": " << stepped << " characters stepped";
            }
        }
    }
}

}  // namespace
}  // namespace vexlor
