/*
 * Tests the text-walking helpers and page display. The walks over lines, split pieces, words and
 * characters each yield one piece per next call until they return an empty optional. The
 * white-space helpers squash, trim and replace characters. attr_values_next takes attribute values
 * from HTML start tags, and page_text and value_to_text render a page by its content type. collect
 * drives any walk-and-next pair to the end, and make_page builds a page value whose tokens or JSON
 * tree may be supplied ready-made.
 */
#include "value/text_steps.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "value/display.h"
#include "value/page.h"

namespace vexlor {
namespace {

using Texts = std::vector<std::string>;

// The walk is taken by value and next is called on it until the result is empty; each result must
// offer text(), which is kept.
template <typename Walk, typename Next>
Texts collect(Walk walk, Next next) {
    Texts out;
    while (auto v = next(walk)) out.emplace_back(v->text());
    return out;
}

TEST(LineRule, CutsAfterLineFeeds) {
    struct Row { const char* in; Texts lines; };
    // A text ending in a line feed gives no empty last line, so "\n\n" gives two empty lines, not
    // three. A carriage return is dropped only when it comes directly before a line feed.
    const Row rows[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\n", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"\n", {""}},
        {"\n\n", {"", ""}},
        {"a\r", {"a\r"}},          // the last piece keeps its carriage return
        {"a\r\r\n", {"a\r"}},      // only one carriage return goes with the line feed
        {"a\rb\nc", {"a\rb", "c"}},
        {"\u3042\r\n\u3044", {"\u3042", "\u3044"}},
    };
    for (const Row& r : rows) {
        Texts got;
        LineWalk w = text_lines(r.in);
        while (auto line = lines_next(w)) got.emplace_back(*line);
        EXPECT_EQ(got, r.lines) << r.in;
        // lines_next_value must give the same lines as lines_next, read through text().
        EXPECT_EQ(collect(text_lines(r.in), lines_next_value), r.lines) << r.in;
    }
    // The line comes back as code points: あ and b make two characters, and the CR LF is dropped.
    LineWalk w = text_lines("\u3042b\r\n");
    EXPECT_EQ(lines_next_chars(w), std::u32string(U"\u3042b"));
    EXPECT_FALSE(lines_next_chars(w).has_value());
}

TEST(SquashWhitespace, JoinsWordsWithSingleSpaces) {
    struct Row { const char* in; const char* out; };
    // Any run of white space, including U+3000, U+00A0 and U+2028, becomes one ASCII space, and
    // white space at either end is dropped.
    const Row rows[] = {
        {" a \t b\n", "a b"},
        {"", ""},
        {" \t\r\n ", ""},
        {"a\u3000\u3000b", "a b"},
        {"x\u00A0y\u2028z", "x y z"},
        {"word", "word"},
        {"\u3042 \u3044", "\u3042 \u3044"},
    };
    for (const Row& r : rows) EXPECT_EQ(squash_whitespace(r.in), r.out) << r.in;
}

TEST(ReplaceChar, EveryOccurrence) {
    struct Row { const char* in; char32_t c; const char* with; const char* out; };
    // The replacement may be empty, which removes the character; a multi-byte character is matched
    // as one whole code point.
    const Row rows[] = {
        {"a\"b\"", U'"', "\"\"", "a\"\"b\"\""},
        {"a b c", U' ', "", "abc"},
        {"\u65E5\u672C\u65E5", U'\u65E5', "x", "x\u672Cx"},
        {"", U'a', "b", ""},
        {"abc", U'z', "y", "abc"},
    };
    for (const Row& r : rows) EXPECT_EQ(replace_char(r.in, r.c, r.with), r.out) << r.in;
}

TEST(TextSteps, SplitWordsAndCharacters) {
    struct SplitRow { const char* in; const char* sep; Texts out; };
    // Empty pieces are kept and an empty input gives one empty piece. "aaa" split by "aa" gives ""
    // and "a", so matches are taken from the left without overlap.
    const SplitRow splits[] = {
        {"a,,b", ",", {"a", "", "b"}},
        {"", ",", {""}},
        {",a,", ",", {"", "a", ""}},
        {"a--b--", "--", {"a", "b", ""}},
        {"aaa", "aa", {"", "a"}},
        {"no separator", ";", {"no separator"}},
        {"\u3042\u3001\u3044", "\u3001", {"\u3042", "\u3044"}},
    };
    for (const SplitRow& r : splits)
        EXPECT_EQ(collect(split_text(r.in, r.sep), split_next_value), r.out) << r.in << " / " << r.sep;

    struct Row { const char* in; Texts out; };
    // Unlike splitting, a text with no words, empty or blank, yields no pieces at all.
    const Row words[] = {
        {" a  b\tc\n", {"a", "b", "c"}},
        {"", {}},
        {"   ", {}},
        {"one", {"one"}},
        {"\u3042\u3000\u3044", {"\u3042", "\u3044"}},
    };
    for (const Row& r : words) EXPECT_EQ(collect(text_words(r.in), words_next_value), r.out) << r.in;

    const Row chars[] = {
        {"a\u3042\U0001F600", {"a", "\u3042", "\U0001F600"}},
        {"", {}},
        {" \n", {" ", "\n"}},
    };
    for (const Row& r : chars) EXPECT_EQ(collect(text_chars(r.in), chars_next_value), r.out) << r.in;
}

TEST(TrimWhitespace, BothEnds) {
    struct Row { const char* in; const char* out; };
    const Row rows[] = {{"  a b  ", "a b"}, {"", ""}, {"\u3000x\u3000", "x"}, {" \t ", ""}, {"x", "x"}};
    for (const Row& r : rows) EXPECT_EQ(trim_whitespace(r.in), r.out) << r.in;
}

// These short builders keep the token lists below readable.
HtmlToken start(std::string name, std::vector<HtmlAttr> attrs = {}) { return HtmlStartTag{std::move(name), std::move(attrs)}; }
HtmlToken end(std::string name) { return HtmlEndTag{std::move(name)}; }
HtmlToken chunk(std::string text) { return HtmlText{std::move(text)}; }

TEST(AttrValues, WalksStartTagsOfOneName) {
    // Only the first matching attribute of a tag counts, so "/ignored" is skipped. Names are
    // matched as written, so "HREF" is skipped. Values are trimmed, so " " gives "". Start tags
    // without the attribute, end tags and text are passed over.
    const std::vector<HtmlToken> tokens = {
        start("a", {{"class", "x"}, {"href", "  /one  "}, {"href", "/ignored"}}),
        chunk("text"),
        end("a"),
        start("a", {{"name", "n"}}),
        start("link", {{"href", "/style.css"}}),
        start("a", {{"HREF", "/case"}}),
        start("a", {{"href", " "}}),
        start("img", {{"src", "pic.png"}}),
        start("a", {{"href", "/two"}}),
    };
    EXPECT_EQ(collect(AttrWalk{}, [&](AttrWalk& w) { return attr_values_next(tokens, w, "a", "href"); }),
              (Texts{"/one", "", "/two"}));
    EXPECT_EQ(collect(AttrWalk{}, [&](AttrWalk& w) { return attr_values_next(tokens, w, "img", "src"); }),
              (Texts{"pic.png"}));
    EXPECT_EQ(collect(AttrWalk{}, [&](AttrWalk& w) { return attr_values_next({}, w, "a", "href"); }), Texts{});
}

// When tokens are left empty the page has none, and the rows below show page_text making them from
// the body.
Value make_page(std::string content_type, std::string body, std::optional<std::vector<HtmlToken>> tokens = {},
                std::optional<JsonValue> json = {}) {
    auto p = std::make_unique<Page>();
    p->content_type = std::move(content_type);
    p->body = std::move(body);
    p->tokens = std::move(tokens);
    p->json = std::move(json);
    return page_value(std::move(p));
}

TEST(PageText, PlainTextHtmlAndJson) {
    const std::vector<HtmlToken> html = {
        start("html"), start("head"), start("title"), chunk("Title"), end("title"),
        start("style"), chunk("p { color: red }"), end("style"), end("head"),
        start("body"), start("h1"), chunk("  Big   news "), end("h1"),
        start("p"), chunk("first"), start("br"), chunk("second"), start("b"), chunk(" bold"), end("b"), end("p"),
        start("script"), chunk("var x = '<p>';"), end("script"),
        start("table"), start("tr"), start("td"), chunk("a"), end("td"), start("td"), chunk("b"), end("td"), end("tr"),
        end("table"), chunk("tail"), end("body"), end("html"),
    };
    JsonObject members;
    members.push_back({"a", JsonValue::array({JsonValue::unsigned_int(1), JsonValue::signed_int(-2),
                                              JsonValue::floating(2.5), JsonValue::string("q\"\n")})});
    members.push_back({"b", JsonValue::object({})});
    members.push_back({"c", JsonValue::array({})});
    members.push_back({"d", JsonValue::null()});

    struct Row { Value page; const char* text; };
    // As these rows show, the body is shown as it stands for "text/plain" and for "text/HTML" with
    // the body "whatever". The tokens are rendered instead for "text/plain; charset=utf-8" with a
    // body starting "\n <", for "text/HTML" with "<p>whatever", and for an empty content type.
    // Rendering drops head, style and script text, breaks lines at h1, p, br and table rows, and
    // separates cells with a space.
    const Row rows[] = {
        {make_page("text/plain", "  hello\n  world  "), "  hello\n  world  "},
        {make_page("text/plain; charset=utf-8", "\n <p>x</p>", html), "Big news\nfirst\nsecond bold\na b\ntail"},
        // the content type is compared as written
        {make_page("text/HTML", "whatever", html), "whatever"},
        {make_page("text/HTML", "<p>whatever", html), "Big news\nfirst\nsecond bold\na b\ntail"},
        {make_page("", "plain", html), "Big news\nfirst\nsecond bold\na b\ntail"},
        {make_page("text/html", "<p>x</p>"), "x"},  // tokens made on first use
        {make_page("application/json", "{}", {}, JsonValue::object(std::move(members))),
         "{\n  \"a\": [\n    1,\n    -2,\n    2.5,\n    \"q\\\"\\n\"\n  ],\n  \"b\": {},\n  \"c\": [],\n  \"d\": null\n}"},
    };
    // Both calls must agree, even with Lang::Ja, so the page text is the same in that language.
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(page_text(rows[i].page.page()), rows[i].text) << "row " << i;
        EXPECT_EQ(value_to_text(rows[i].page, Lang::Ja), rows[i].text) << "row " << i;
    }
}

TEST(PageText, JsonTooDeepToWriteShowsNothing) {
    JsonValue doc = JsonValue::null();
    // The loop runs kJsonMaxDepth + 1 times, wrapping null one level deeper than the depth limit
    // allows.
    for (size_t i = 0; i <= kJsonMaxDepth; ++i) {
        JsonArray items;
        items.push_back(std::move(doc));
        doc = JsonValue::array(std::move(items));
    }
    Value p = make_page("application/json", "", {}, std::move(doc));
    // A JSON tree past the depth limit gives an empty display rather than partial output.
    EXPECT_EQ(page_display(p.page()), "");
}

}  // namespace
}  // namespace vexlor
