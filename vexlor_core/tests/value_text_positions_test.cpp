// The characters of a text by position and its length, as a long text keeps them (a mark every few
// characters, the position found last, the ASCII start where character and byte are one), held to a
// plain walk of the text's bytes: texts whose ASCII start ends on or beside a mark, read in every
// order, and texts that grow by appends in place after their positions were counted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/ops.h"
#include "utf8.h"
#include "value/text_positions.h"
#include "value/value.h"

namespace vexlor {
namespace {

std::string repeated(std::string_view piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// The characters of the bytes, one by one, as a walk from the start finds them.
std::vector<std::string> walked(std::string_view bytes) {
    std::vector<std::string> chars;
    for (size_t at = 0; at < bytes.size();) {
        size_t from = at;
        utf8_next(bytes, at);
        chars.emplace_back(bytes.substr(from, at - from));
    }
    return chars;
}

// Positions in the orders a program reads them: forwards, backwards, and jumping about (far apart,
// then back near the last one found).
std::vector<std::vector<size_t>> orders(size_t length) {
    std::vector<size_t> forwards, backwards, jumping;
    for (size_t n = 0; n < length; ++n) forwards.push_back(n);
    for (size_t n = length; n-- > 0;) backwards.push_back(n);
    for (size_t n = 0; n < length; ++n) jumping.push_back((n * 37 + 11) % length);
    return {forwards, backwards, jumping};
}

// Every position of the text in every order, each order on a text of its own (its positions counted
// afresh), and its length.
void expect_every_position(const std::string& bytes, const std::string& what) {
    const std::vector<std::string> chars = walked(bytes);
    for (const std::vector<size_t>& order : orders(chars.size())) {
        Value text = text_value_from_str(bytes);
        for (size_t n : order) ASSERT_EQ(text_char(text, n), chars[n]) << what << ", position " << n + 1;
        EXPECT_EQ(text_length(text), chars.size()) << what;
    }
}

TEST(TextPositions, EveryPositionOfTextsWithAnAsciiStart) {
    const std::string a = "\u3042";  // three bytes
    for (size_t ascii : {0, 1, 31, 32, 33, 63, 64, 65, 70, 96, 100}) {
        struct Tail {
            const char* what;
            std::string bytes;
        };
        const Tail tails[] = {
            {"nothing", ""},
            {"one あ", a},
            {"40 あ and x", repeated(a, 40) + "x"},
            {"あ and ASCII by turns", repeated(a + "b", 40) + "x"},
            {"100 あ", repeated(a, 100)},
            {"a character of four bytes, then ASCII", "\U0001F600" + repeated("c", 70)},
        };
        for (const Tail& tail : tails) {
            expect_every_position(std::string(ascii, 'a') + tail.bytes,
                                  std::to_string(ascii) + " ASCII characters, then " + tail.what);
        }
    }
}

TEST(TextPositions, AnAsciiStartOfAWholeNumberOfMarks) {
    // The character after the ASCII start and its 40 あ: the mark of character 64 must be where it is.
    Value text = text_value_from_str(std::string(32, 'a') + repeated("\u3042", 40) + "x");
    EXPECT_EQ(text_char(text, 72), "x");
    EXPECT_EQ(text_char(text, 64), "\u3042");
    EXPECT_EQ(text_length(text), 73u);
}

// A text counted, then grown in place: its length and every position after each append, the positions
// read before the next append (so that each append finds them counted).
TEST(TextPositions, AppendsInPlaceAfterTheTextWasCounted) {
    const std::string a = "\u3042";
    struct Case {
        const char* what;
        std::string start;
        std::vector<std::string> appends;
    };
    const Case cases[] = {
        {"70 ASCII, one ASCII at a time", std::string(70, 'a'), {"b", "c", "d", "e", "f", "g", "h", "i", "j"}},
        {"70 ASCII, eight and more at a time", std::string(70, 'a'), {"01234567", "89abcdefghij", std::string(64, 'z')}},
        {"70 ASCII, then あ", std::string(70, 'a'), {a, "b", repeated(a, 40), "x"}},
        {"64 ASCII, then あ", std::string(64, 'a'), {a, "x"}},
        {"63 ASCII, long only after an append", std::string(63, 'a'), {"b", "c", a}},
        {"32 ASCII and 40 あ", std::string(32, 'a') + repeated(a, 40), {"x", a, std::string(30, 'y'), "z"}},
        {"あ only", repeated(a, 70), {"x", a, repeated(a, 31), "yz"}},
        {"nothing appended", std::string(70, 'a'), {"", "b", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Value text = text_value_from_str(c.start);
        std::string bytes = c.start;
        EXPECT_EQ(text_length(text), walked(bytes).size());
        for (const std::string& piece : c.appends) {
            // The last character read: the next position is found from it.
            if (!bytes.empty()) (void)text_char(text, walked(bytes).size() - 1);
            ASSERT_TRUE(append_in_place(text, text_value_from_str(piece), Lang::En));
            bytes += piece;
            ASSERT_EQ(text.text(), bytes);
            const std::vector<std::string> chars = walked(bytes);
            EXPECT_EQ(text_length(text), chars.size()) << "after appending \"" << piece << "\"";
            for (size_t n = 0; n < chars.size(); ++n)
                ASSERT_EQ(text_char(text, n), chars[n]) << "after appending \"" << piece << "\", position " << n + 1;
        }
    }
}

}  // namespace
}  // namespace vexlor
