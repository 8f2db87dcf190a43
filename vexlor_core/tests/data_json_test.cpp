/*
 * Tests the JSON reader and writer. json_read and json_read_value turn text into a document and
 * then into values, with exact error sentences and line and column positions, a bound on nesting,
 * and an E0316 error that names the file. json_text, json_float_text and json_write_pretty turn
 * values back into indented text. The helpers read_shown and written reduce results to strings
 * that can be compared. Several tests compare two routes to the same result: values made from a
 * moved document against a document only read, or a value written entry by entry against its whole
 * document written at once. Values that hold themselves are built on purpose, and their cycles are
 * cleared before each test ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "runtime/data.h"
#include "value/json.h"
#include "value/numbers.h"
#include "value/page.h"
#include "vm_test_support.h"

using namespace vexlor;
using namespace vexlor::test;

namespace {

std::string read_error(std::string_view text) {
    // Any text that reads gives "ok"; otherwise only the error's sentence is returned, so each
    // case compares the message and its position alone.
    auto r = json_read(text);
    if (r.ok()) return "ok";
    return r.error().text();
}

// The kinds and texts of a value read from JSON, one level deep for lists and tables.
std::string read_shown(std::string_view text) {
    // Failures are shown whole through shown, error code and file name included.
    auto r = json_read_value(text, "f.json");
    if (!r.ok()) return shown(r.error());
    const Value& v = r.value();
    if (v.kind() == ValueKind::List) {
        std::string out;
        // Each item is shown in parentheses as kind and text, e.g. (int 1)(num 2.5). An empty list
        // or table therefore shows as the empty string, as "{}" does in the Values cases.
        for (const Value& item : *read_list(v)) out += "(" + shown(item) + ")";
        return out;
    }
    if (v.kind() == ValueKind::Table) {
        std::string out;
        auto t = read_table(v);
        for (size_t i = 0; i < t->keys().size(); ++i) out += "(" + t->keys()[i] + ": " + shown(t->values()[i]) + ")";
        return out;
    }
    return shown(v);
}

std::string written(const Value& v, Lang lang = Lang::En) {
    auto r = json_text(v, lang);
    // A JsonWriteProblem is shown as its enum number, the same form whole() uses, so a failure on
    // one route can match a failure on the other.
    if (!r.ok()) return "problem " + std::to_string(static_cast<int>(r.error()));
    return r.value();
}

struct ErrorCase {
    const char* input;
    const char* expected;
};

TEST(JsonReader, ErrorSentencesAndPositions) {
    const ErrorCase cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"[1,2,]", "trailing comma at line 1 column 6"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"[\n  1,\n]", "trailing comma at line 3 column 1"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"ab\\", "EOF while parsing a string at line 1 column 4"},
        {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulx", "expected ident at line 1 column 4"},
        {"tx", "expected ident at line 1 column 2"},
        {"x", "expected value at line 1 column 1"},
        {"[,1]", "expected value at line 1 column 2"},
        {"{\"a\":}", "expected value at line 1 column 6"},
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"\\u00g0\"", "invalid escape at line 1 column 6"},
        {"01", "invalid number at line 1 column 2"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-x", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.x", "invalid number at line 1 column 3"},
        {"1e", "EOF while parsing a value at line 1 column 2"},
        {"1e+x", "invalid number at line 1 column 4"},
        {"1e400", "number out of range at line 1 column 5"},
        {"[-1e400]", "number out of range at line 1 column 7"},
        {"1e99999999999", "number out of range at line 1 column 12"},
        {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{,}", "key must be a string at line 1 column 2"},
        {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
        {"\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9"},
        {"[1]x", "trailing characters at line 1 column 4"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
    };
    // The input is streamed on failure so the failing case is named.
    for (const ErrorCase& c : cases) EXPECT_EQ(read_error(c.input), c.expected) << c.input;
}

TEST(JsonReader, NestingIsBoundedWithoutExhaustingTheStack) {
    // Exactly kJsonReadMaxDepth nested lists read, and one more fails at the first bracket past
    // the limit. For lists that is column 129. For objects, five bytes each, it is 128 * 5 + 1 =
    // 641.
    std::string deepest_allowed = std::string(kJsonReadMaxDepth, '[') + std::string(kJsonReadMaxDepth, ']');
    EXPECT_EQ(read_error(deepest_allowed), "ok");
    std::string one_more = std::string(kJsonReadMaxDepth + 1, '[') + std::string(kJsonReadMaxDepth + 1, ']');
    EXPECT_EQ(read_error(one_more), "recursion limit exceeded at line 1 column 129");
    std::string objects;
    for (size_t i = 0; i <= kJsonReadMaxDepth; ++i) objects += "{\"a\":";
    EXPECT_EQ(read_error(objects), "recursion limit exceeded at line 1 column 641");
    // A million open brackets fail at that same column, so the reader stops at the limit rather
    // than descending through them all.
    EXPECT_EQ(read_error(std::string(1'000'000, '[')), "recursion limit exceeded at line 1 column 129");
}

struct ValueCase {
    const char* input;
    const char* expected;
};

TEST(JsonReader, Values) {
    // A duplicate key keeps its first place but takes the last value, so a shows 3 before b. Whole
    // floats such as 1.0, 1E2 and 0.1e1 become integers, and underflowing numbers become 0.
    // 18446744073709551616, one past the unsigned 64-bit range, becomes a num.
    const ValueCase cases[] = {
        {"[1, 2.5, \"x\", null, true]", "(int 1)(num 2.5)(text x)(nothing nothing)(bool yes)"},
        {"{\"b\": 1, \"a\": 2}", "(b: int 1)(a: int 2)"},
        {"{\"a\": 1, \"b\": 2, \"a\": 3}", "(a: int 3)(b: int 2)"},
        {" \t\r\n false \n", "bool no"},
        {"\"\\ud83d\\ude00 \\u3042 \\\" \\\\ \\/ \\t\"", "text \xF0\x9F\x98\x80 \xE3\x81\x82 \" \\ / \t"},
        {"[-0, 1.0, 1E2, 1e-400, -1e-400]", "(int 0)(int 1)(int 100)(int 0)(int 0)"},
        {"[9223372036854775807, -9223372036854775808]", "(int 9223372036854775807)(int -9223372036854775808)"},
        {"18446744073709551616", "num 1.8446744073709552e19"},
        {"0.1e1", "int 1"},
        {"0e99999999999", "int 0"},
        {"{}", ""},
        {"\"\"", "text "},
    };
    for (const ValueCase& c : cases) EXPECT_EQ(read_shown(c.input), c.expected) << c.input;
}

// Reading a file uses its document up as it makes the values (texts given away, each array and object
// freed once made); the values must be those the document gives when it is only read.
TEST(JsonReader, UsingTheDocumentUpGivesWhatReadingItGives) {
    const std::string long_text(300, 'x');
    std::string deep;
    // 100 levels, each a list holding a table with a 300-byte text, so texts are moved and arrays
    // and objects freed at many depths.
    for (int i = 0; i < 100; ++i) deep += "[{\"k\": \"" + long_text + "\", \"n\": " + std::to_string(i) + "}, ";
    deep += "null";
    for (int i = 0; i < 100; ++i) deep += "]";
    const std::string docs[] = {
        "[1, 2.5, \"x\", null, true, -9223372036854775808, 18446744073709551615, 1.0]",
        "{\"a\": {\"b\": [[], {}, [\"" + long_text + "\", \"" + long_text + "\"]]}, \"a\": 2, \"c\": \"\"}",
        "\"" + long_text + "\"",
        "[{\"id\": 1, \"tags\": [\"p\", \"q\"]}, {\"tags\": [], \"id\": 2}, {\"id\": 3}]",
        deep,
        "7",
    };
    for (const std::string& text : docs) {
        auto read = json_read(text);
        ASSERT_TRUE(read.ok()) << text;
        const JsonValue& doc = read.value();
        // Converting from a const reference gives the expected text. The moved copy must match it,
        // and converting the original again must still match.
        std::string expected = written(json_to_value(doc));
        // Only this copy is used up; doc stays as read for the third conversion.
        JsonValue used = doc;
        EXPECT_EQ(written(json_to_value(std::move(used))), expected) << text;
        EXPECT_EQ(written(json_to_value(doc)), expected) << "the document only read is left as it was";
    }
}

TEST(JsonReader, FailureIsE0316NamingTheFileAsWritten) {
    // The file name is kept exactly as given, surrounding spaces included, and JSON follows it as
    // the second field.
    auto r = json_read_value("", " data.json ");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(shown(r.error()), "E0316 [ data.json , JSON, EOF while parsing a value at line 1 column 0]");
    auto trailing = json_read_value("[1,]", "x.json");
    ASSERT_FALSE(trailing.ok());
    EXPECT_EQ(shown(trailing.error()), "E0316 [x.json, JSON, trailing comma at line 1 column 4]");
}

struct FloatCase {
    double x;
    const char* expected;
};

TEST(JsonWriter, FloatForms) {
    // The forms switch at fixed bounds. 1e15 is written in full with .0, but 1e16 in exponent
    // form. 0.00001 stays plain, while 0.000001 becomes 1e-6. Exponents carry no plus sign or
    // leading zeros, and the extremes keep their shortest round-trip digits.
    const FloatCase cases[] = {
        {0.3, "0.3"},
        {1e16, "1e16"},
        {1.5e-7, "1.5e-7"},
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {0.000123, "0.000123"},
        {-2.5, "-2.5"},
        {123456.789, "123456.789"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {12345678901234567890.0, "1.2345678901234567e19"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
        {5e-324, "5e-324"},
        {-1e100, "-1e100"},
    };
    for (const FloatCase& c : cases) EXPECT_EQ(json_float_text(c.x), c.expected) << c.x;
}

TEST(JsonWriter, PrettyForm) {
    Value v = table({{"name", text("Ann")}, {"tags", list({text("a"), text("b")})}, {"empty", list({})}});
    // Two-space indentation, one item per line, and an empty list written as [] on its key's line.
    EXPECT_EQ(written(v), "{\n  \"name\": \"Ann\",\n  \"tags\": [\n    \"a\",\n    \"b\"\n  ],\n  \"empty\": []\n}");

    struct Case {
        Value value;
        const char* expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {Value(), "null"},
        {yes(), "true"},
        {integer(-42), "-42"},
        {integer(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {num(0.3), "0.3"},
        {num(1e16), "1e16"},
        {num(nan), "\"NaN\""},
        {num(inf), "\"\xE2\x88\x9E\""},
        {num(-inf), "\"-\xE2\x88\x9E\""},
        {text("a\"b\\c\n\r\t\b\f\x01\x1f\xC3\xA9/"), "\"a\\\"b\\\\c\\n\\r\\t\\b\\f\\u0001\\u001f\xC3\xA9/\""},
        {table({}), "{}"},
        {list({list({}), table({{"k", Value()}})}), "[\n  [],\n  {\n    \"k\": null\n  }\n]"},
    };
    for (const Case& c : cases) EXPECT_EQ(written(c.value), c.expected) << c.expected;
}

TEST(JsonWriter, ReadsBackWhatItWrites) {
    // Reading then writing this text gives back the same bytes, 1e16 and the escaped line break
    // included.
    const char* doc = "{\n  \"n\": 0.3,\n  \"big\": 1e16,\n  \"i\": 7,\n  \"s\": \"\xE3\x81\x82\\n\",\n  \"l\": [\n    true,\n    null\n  ]\n}";
    auto v = json_read_value(doc, "f.json");
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(written(v.value()), doc);
}

TEST(JsonWriter, PagesAndDates) {
    auto page = std::make_unique<Page>();
    // The page's document holds a float 1.0 and an unsigned 2, which the two expected texts below
    // show differently.
    page->json = JsonValue::array({JsonValue::floating(1.0), JsonValue::unsigned_int(2)});
    Value p = page_value(std::move(page));
    // On its own, a page's data is written as the value it makes; inside a list, as it came.
    EXPECT_EQ(written(p), "[\n  1,\n  2\n]");
    EXPECT_EQ(written(list({p})), "[\n  [\n    1.0,\n    2\n  ]\n]");
    // A date is written as a JSON string holding its English text.
    Value d = Value::date(DateValue{0, 0, true});
    EXPECT_EQ(written(d, Lang::En), "\"" + value_to_text(d, Lang::En) + "\"");
}

TEST(JsonWriter, ValuesInsideThemselvesAndTooDeepAreProblemsNotCrashes) {
    Value self = list({integer(1)});
    // Pushing the list onto itself makes a list that holds itself.
    write_list(self)->push_back(self);
    auto r = json_text(self, Lang::En);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), JsonWriteProblem::HoldsItself);

    Value t = table({});
    Value inner = list({t});
    // The table holds a list that holds the table, so the cycle runs through two levels.
    table_insert(*write_table(t), "loop", inner);
    ASSERT_FALSE(json_text(t, Lang::En).ok());
    EXPECT_EQ(json_text(t, Lang::En).error(), JsonWriteProblem::HoldsItself);

    // One list held twice is no cycle.
    Value shared = list({integer(1)});
    // The same list held twice is written out in full both times.
    EXPECT_EQ(written(list({shared, shared})), "[\n  [\n    1\n  ],\n  [\n    1\n  ]\n]");

    // depth counts every list including the empty innermost one, so nested(kJsonMaxDepth) is
    // exactly at the limit.
    auto nested = [](size_t depth) {
        Value v = list({});
        for (size_t i = 1; i < depth; ++i) v = list({v});
        return v;
    };
    EXPECT_TRUE(json_text(nested(kJsonMaxDepth), Lang::En).ok());
    auto deep = json_text(nested(kJsonMaxDepth + 1), Lang::En);
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error(), JsonWriteProblem::TooDeep);

    // A list that holds the previous level twice doubles at every level; its size is bounded.
    Value doubling = list({integer(1)});
    // After 40 doublings the text would hold 2^40 copies of 1. The value stays small because each
    // level holds the one below twice, but writing it must give TooLarge.
    for (int i = 0; i < 40; ++i) doubling = list({doubling, doubling});
    auto large = json_text(doubling, Lang::En);
    ASSERT_FALSE(large.ok());
    EXPECT_EQ(large.error(), JsonWriteProblem::TooLarge);

    // Dropping a list that holds itself is the value model's business; break the cycle first.
    write_list(self)->clear();
    write_table(t)->slots().clear();
}

// A list or table is written one entry at a time; the text, or the problem, must be that of its
// whole document written at once.
TEST(JsonWriter, EntryByEntryGivesTheWholeDocumentsText) {
    // The whole document is built with value_to_json and written with json_write_pretty. A problem
    // shows in the same form as written's, so the two routes are compared whether they succeed or
    // fail.
    auto whole = [](const Value& v) -> std::string {
        auto doc = value_to_json(v, Lang::En);
        if (!doc.ok()) return "problem " + std::to_string(static_cast<int>(doc.error()));
        std::string out;
        if (!json_write_pretty(doc.value(), out)) return "not written";
        return out;
    };
    auto nested = [](size_t depth) {
        Value v = list({integer(1)});
        for (size_t i = 1; i < depth; ++i) v = list({v});
        return v;
    };
    Value self = table({{"a", integer(1)}});
    // self holds a list that holds self, so both self and a list holding it must give HoldsItself
    // on either route.
    table_insert(*write_table(self), "me", list({self}));
    const Value values[] = {
        list({}),
        table({}),
        list({integer(-1), num(0.5), text("a\"b\n"), Value(), yes(), list({}), table({})}),
        table({{"k\tey", list({table({{"x", integer(1)}}), table({})})}, {"", text("")}}),
        list({table({{"id", integer(1)}, {"name", text("Ann")}}), table({{"name", text("Bob")}, {"id", integer(2)}})}),
        nested(kJsonMaxDepth),
        nested(kJsonMaxDepth + 1),
        list({integer(1), self}),
        self,
        text("only a text"),
        integer(7),
    };
    // Only the first 60 characters of the expected text are streamed, which is enough to tell the
    // case.
    for (const Value& v : values) EXPECT_EQ(written(v), whole(v)) << whole(v).substr(0, 60);
    write_table(self)->slots().clear();  // break the cycle
}

TEST(JsonWriter, ProblemTextsInBothLanguages) {
    EXPECT_EQ(json_write_problem_text(JsonWriteProblem::HoldsItself, Lang::En),
              "a list or table holds itself, so it cannot be written as JSON");
    // The Japanese TooDeep text is checked only for the number 512, not for its wording.
    EXPECT_NE(json_write_problem_text(JsonWriteProblem::TooDeep, Lang::Ja).find("512"), std::string::npos);
}

}  // namespace
