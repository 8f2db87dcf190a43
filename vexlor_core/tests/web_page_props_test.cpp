// The parts of a fetched page: title, headings, links and images resolved against the page address,
// tables, data, html, and names that are no page part.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "runtime/page_props.h"
#include "runtime/props.h"
#include "value/page.h"
#include "vm_test_support.h"

namespace vexlor {
namespace {

using test::shown;

Value make_page(std::string body, std::string address = "https://h/a/b.html", std::string content_type = "text/html",
                std::optional<JsonValue> json = {}) {
    auto page = std::make_unique<Page>();
    page->address = std::move(address);
    page->content_type = std::move(content_type);
    page->body = std::move(body);
    page->json = std::move(json);
    page->status = 200;
    return page_value(std::move(page));
}

// Asks for the property with Lang::En and renders the result through shown. Expectations therefore
// read as a type word and value ("text A B", "list [...]", "int 5"), or as an error code with its
// argument ("E0318 [作者]").
std::string prop(const Value& page, std::string_view name) { return shown(get_property(page, name, Lang::En)); }

// Traced example: "/a/./b/../c" drops "." to give "/a/b/../c", then ".." removes b to give "/a/c".
// A trailing "." or ".." leaves a trailing slash. ".." never climbs above the root. Empty segments
// from "//" are kept. Text after "?" or "#" is left untouched. A path without a leading slash gets
// one, and an empty path becomes "/".
TEST(WebNormPath, DotSegments) {
    struct Row { const char* in; const char* out; };
    const Row rows[] = {
        {"/a/../../b", "/b"},
        {"/a//b/", "/a//b/"},
        {"/a/b/..", "/a/"},
        {"/a/b/.", "/a/b/"},
        {"/a/./b/../c", "/a/c"},
        {"/x?p=../y", "/x?p=../y"},
        {"/x/../y#../z", "/y#../z"},
        {"a/b", "/a/b"},
        {"..", "/"},
        {"", "/"},
        {"/", "/"},
        {"/../../..", "/"},
        {"/.", "/"},
        {"/..", "/"},
        {"/a//.", "/a//"},
        {"/a/..", "/"},
    };
    for (const Row& row : rows) EXPECT_EQ(norm_path(row.in), row.out) << row.in;
}

// Several hrefs are left out: fragment-only hrefs, javascript: in any letter case, data:, blank
// hrefs and anchors without href. A result already listed is dropped: "../a/c.html" resolves to
// the first link, and ' /e ' is trimmed to "/e". "//f/g" takes the page's scheme. "?q=1" keeps the
// page path. mailto: and the upper-case HTTPS address pass through unchanged. Upper-case tag and
// attribute names are read too.
TEST(WebPageUrls, LinksResolvedAgainstThePage) {
    Value page = make_page(
        "<a href='c.html'>1</a><a href=\"../z\">2</a><a href=/e>3</a><a href=//f/g>4</a><a href='?q=1'>5</a>"
        "<a href=./>6</a><a href='#top'>skip</a><a href='JavaScript:alert(1)'>skip</a><a href='data:x'>skip</a>"
        "<a href='  '>blank</a><a>none</a><a href='mailto:a@b.c'>mail</a><a href='../a/c.html'>same as 1</a>"
        "<a href=' /e '>same as 3</a><a href='HTTPS://Other/X'>abs</a><A HREF='/p?x=1#frag'>q</A>");
    EXPECT_EQ(prop(page, "links"),
              "list [https://h/a/c.html, https://h/z, https://h/e, https://f/g, https://h/a/b.html?q=1, https://h/a/, "
              "mailto:a@b.c, HTTPS://Other/X, https://h/p?x=1#frag]");
    EXPECT_EQ(prop(page, "リンク"), prop(page, "links"));
}

// A base with no path gets "/" before a query. The base's query and fragment are cut before
// joining, and "?r=2" replaces only the query. User info and port survive, and ".." stops at the
// root. An unparsable base returns the value as it is. "c:d" counts as absolute, but in "c/d:e" a
// slash precedes the colon, so it is joined as a relative path.
TEST(WebPageUrls, BaseAddressForms) {
    struct Row { const char* base; const char* value; const char* out; };
    const Row rows[] = {
        {"https://h", "x.png", "https://h/x.png"},
        {"https://h?q", "?r", "https://h/?r"},
        {"https://h/dir/?q=1#f", "x", "https://h/dir/x"},
        {"https://h/dir/page?q=1", "?r=2", "https://h/dir/page?r=2"},
        {"http://u:p@h:8080/a/", "../../b", "http://u:p@h:8080/b"},
        {"not an address", "x/y", "x/y"},
        {"https://h/a", "c:d", "c:d"},
        {"https://h/a/", "c/d:e", "https://h/a/c/d:e"},
    };
    for (const Row& row : rows) EXPECT_EQ(resolve_url(row.base, row.value), row.out) << row.base << " + " << row.value;
}

// Only the first title counts, with whitespace runs collapsed and the ends trimmed: "  A   B\n "
// becomes "A B". The h4 and the blank h2 are not listed. Text of inner tags joins its heading ("B
// C"). The h1 nested in the h2 yields no entry of its own, so "DEF" stays one heading. An img
// without src and a repeated src are skipped. The html property returns the body unchanged.
TEST(WebPageProps, TitleHeadingsImagesHtml) {
    const std::string body =
        "<html><head><title>  A   B\n </title><title>second</title></head><body>"
        "<h1>A</h1><h4>x</h4><h2> </h2><h3>B <b>C</b></h3><h2>D<h1>E</h1>F</h2>"
        "<img src='i.png'><img alt=none><img src='i.png'><img src='/j.gif'></body></html>";
    Value page = make_page(body);
    struct Row { const char* name; std::string expected; };
    const Row rows[] = {
        {"title", "text A B"},
        {"タイトル", "text A B"},
        {"headings", "list [A, B C, DEF]"},
        {"images", "list [https://h/a/i.png, https://h/j.gif]"},
        {"html", "text " + body},
        {"HTML", "text " + body},
        {"data", "nothing nothing"},
    };
    for (const Row& row : rows) EXPECT_EQ(prop(page, row.name), row.expected) << row.name;
    Value bare = make_page("<p>no title</p>");
    EXPECT_EQ(prop(bare, "title"), "text ");
    EXPECT_EQ(prop(bare, "headings"), "list []");
    EXPECT_EQ(prop(bare, "tables"), "list []");
    // a heading left open at the end is dropped
    EXPECT_EQ(prop(make_page("<h1>a</h1><h2>open"), "headings"), "list [a]");
}

// The header row's th cells name the columns. An empty header cell is named by its 1-based
// position, "2". A cell past the header's width is dropped, and a short row gets empty text for
// its missing cells. Each table becomes a list with one table per data row.
TEST(WebPageProps, Tables) {
    Value page = make_page(
        "<table><tr><th>名前</th><th></th></tr><tr><td>太郎</td><td>9</td><td>x</td></tr><tr><td>花子</td></tr></table>");
    BuiltinOutcome tables = get_property(page, "tables", Lang::En);
    // is_done must hold before value() is read; otherwise the outcome is not a value.
    ASSERT_TRUE(tables.is_done());
    auto outer = read_list(tables.value());
    ASSERT_EQ(outer->size(), 1u);
    auto rows = read_list((*outer)[0]);
    ASSERT_EQ(rows->size(), 2u);
    const Value* name = table_get(*read_table((*rows)[0]), "名前");
    const Value* second = table_get(*read_table((*rows)[0]), "2");
    ASSERT_TRUE(name && second);
    EXPECT_EQ(shown(*name), "text 太郎");
    EXPECT_EQ(shown(*second), "text 9");  // cells stay texts
    EXPECT_EQ(read_table((*rows)[0])->size(), 2u);  // the cell beyond the header is left out
    EXPECT_EQ(shown(*table_get(*read_table((*rows)[1]), "2")), "text ");

    // In the fourth case both header cells are named "a", so the row's "3" replaces "1<br>2" under
    // that one key. The last case shows header text collapsed to "x y" and the blank header named
    // "2".
    struct Row { const char* html; const char* expected; };
    const Row cases[] = {
        // the inner table comes first, and its text is not part of the outer cell
        {"<table><tr><td>k</td></tr><tr><td>out<table><tr><td>i</td></tr><tr><td>in</td></tr></table>side</td></tr></table>",
         "list [[{i: in}], [{k: outside}]]"},
        {"<table><tr><td>never closed</td></tr>", "list []"},
        {"<table></table><table><tr><th>only header</th></tr></table>", "list [[], []]"},
        // cells without tr, a br inside a cell, text outside cells, repeated column names
        {"<table>junk<td>a<td>a<tr><td>1<br>2<td>3</table>", "list [[{a: 3}]]"},
        {"</table><td>x</td><tr>", "list []"},
        {"<table><tr><td> x  y </td><td></td></tr><tr><td>1</td><td>2</td></tr></table>", "list [[{x y: 1, 2: 2}]]"},
    };
    for (const Row& row : cases) EXPECT_EQ(prop(make_page(row.html), "tables"), row.expected) << row.html;
}

// data converts the parsed JSON, turning true into yes and null into nothing. text pretty-prints
// it with two-space indents, and the page's own text conversion gives the same string. html keeps
// the raw body.
TEST(WebPageProps, JsonPageData) {
    JsonObject members;
    members.push_back({"name", JsonValue::string("Vexlor")});
    members.push_back({"n", JsonValue::array({JsonValue::unsigned_int(1), JsonValue::floating(2.5),
                                              JsonValue::boolean(true), JsonValue::null()})});
    Value page = make_page("{\"name\":\"Vexlor\",\"n\":[1,2.5,true,null]}", "https://h/api", "application/json",
                           JsonValue::object(std::move(members)));
    EXPECT_EQ(prop(page, "data"), "table {name: Vexlor, n: [1, 2.5, yes, nothing]}");
    const std::string pretty = "{\n  \"name\": \"Vexlor\",\n  \"n\": [\n    1,\n    2.5,\n    true,\n    null\n  ]\n}";
    EXPECT_EQ(prop(page, "text"), "text " + pretty);
    EXPECT_EQ(value_to_text(page, Lang::En), pretty);
    EXPECT_EQ(prop(page, "html"), "text {\"name\":\"Vexlor\",\"n\":[1,2.5,true,null]}");
    EXPECT_EQ(prop(page, "links"), "list []");
}

// length counts characters of the tag-free text: "héllo" is 5 although é takes two UTF-8 bytes.
// "Text" is accepted as a spelling of text.
TEST(WebPageProps, OtherNames) {
    Value page = make_page("<p>héllo</p>");
    EXPECT_EQ(prop(page, "length"), "int 5");
    EXPECT_EQ(prop(page, "長さ"), "int 5");
    EXPECT_EQ(prop(page, "作者"), "E0318 [作者]");
    EXPECT_EQ(prop(page, "Text"), "text héllo");
}

// Clearing the list from the first call leaves the next call's list intact, so each read builds a
// new list.
TEST(WebPageProps, ResultsAreNewValues) {
    Value page = make_page("<a href=x>x</a>");
    BuiltinOutcome first = get_property(page, "links", Lang::En);
    write_list(first.value())->clear();
    EXPECT_EQ(prop(page, "links"), "list [https://h/a/x]");
}

}  // namespace
}  // namespace vexlor
