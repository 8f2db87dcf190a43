// The page's requests read from the values it posts, as the window reads them: the same JSON as the
// text the engine writes of each value would give, read back (parse_page_message), for every kind of
// value a request may hold, and the same refusal of a text that holds a lone surrogate.
#include "page_values.h"

#include <gtest/gtest.h>

#include <string>

#include "page_requests.h"

namespace vexlor::studio {
namespace {

// The JSON of a value made by `expression` in a context of the test's own, both ways: as the window
// reads it now, and as the engine's JSON text of it reads back.
struct Both {
    Result<Json, std::string> read = err(std::string());
    Result<Json, std::string> through_text = err(std::string());
};

Both read_both(const std::string& expression) {
    // One context for the whole test, kept to its end: the script engine's own code that releases
    // one meets libstdc++'s type checks in the sanitizer build (window_ubsan.supp).
    static JSCContext* const context = jsc_context_new();
    JSCValue* value = jsc_context_evaluate(context, ("(" + expression + ")").c_str(), -1);
    Both both;
    both.read = page_message_of(value);
    char* text = jsc_value_to_json(value, 0);
    both.through_text = text ? parse_page_message(text) : err(std::string(kBadRequestText));
    g_free(text);
    g_object_unref(value);
    return both;
}

TEST(PageValues, ARequestReadsAsItsJsonTextWould) {
    const char* cases[] = {
        R"({op: "invoke", args: {command: "check_code", args: {source: "say 1\n", lang: "en"}}})",
        // Texts: Japanese, an emoji (a surrogate pair), NUL characters, quotes and controls, empty.
        R"({op: "file.write", args: {path: "/tmp/日本😀.vx", text: "a\u0000b\u0000\"\\\n\r\t\u0001", expect: null}})",
        R"({s: "", long: "0123456789".repeat(100000)})",
        // Numbers as JSON writes and reads them: whole ones as integers, below and above 64 bits.
        R"({n: [0, -0, 5, -3, 1.5, -2.25, 1e20, 1e21, 2 ** 53 + 2, -(2 ** 63), 2 ** 64, 4294967295, NaN, Infinity, -Infinity, 1e-7]})",
        // What JSON leaves out of an object, and writes as null in an array.
        R"({u: undefined, f: function () {}, a: [1, undefined, function () {}, null, true, false], t: true})",
        // Members in the engine's order (index-like names first), nested objects and arrays.
        R"({b: 1, 2: "two", a: {z: [[], {}], y: {x: [1, [2, [3]]]}}, 1: "one"})",
    };
    for (const char* c : cases) {
        const Both both = read_both(c);
        ASSERT_TRUE(both.through_text.ok()) << c;
        ASSERT_TRUE(both.read.ok()) << c << ": " << both.read.error();
        EXPECT_EQ(both.read.value().dump(), both.through_text.value().dump()) << c;
        // The same kinds of number, not only the same text.
        EXPECT_EQ(both.read.value(), both.through_text.value()) << c;
    }
}

TEST(PageValues, ATextWithALoneSurrogateIsRefusedAsItsJsonTextIs) {
    for (const char* c : {R"({op: "file.read", args: {path: "/tmp/\ud800.vx"}})", R"({op: "x", args: {list: ["a", "\udc00"]}})",
                          R"({op: "x", args: {text: "ok\ud83d"}})"}) {
        const Both both = read_both(c);
        ASSERT_FALSE(both.read.ok()) << c;
        EXPECT_EQ(both.read.error(), kLoneSurrogateText) << c;
        ASSERT_FALSE(both.through_text.ok()) << c;
        EXPECT_EQ(both.through_text.error(), kLoneSurrogateText) << c;
    }
}

TEST(PageValues, NestingBeyondAnyRequestsIsRefused) {
    std::string deep = "0";
    for (int i = 0; i <= kMaxRequestDepth; ++i) deep = "[" + deep + "]";
    const Both both = read_both(deep);
    ASSERT_FALSE(both.read.ok());
    EXPECT_EQ(both.read.error(), kBadRequestText);
}

}  // namespace
}  // namespace vexlor::studio
