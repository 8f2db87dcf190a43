// The HTML reader: character references, the token list, and the readable text of a page.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "runtime/html.h"
#include "value/page.h"

namespace vexlor {
namespace {

// Tokens in one line: <p class="x"> for a start tag, </p> for an end tag, [text] for a text.
std::string shown_tokens(const std::vector<HtmlToken>& tokens) {
    // Renders tokens in the notation the rows below are written in. Tokens are joined with no
    // separator and attributes print in their stored order, so a row checks token order, attribute
    // order and values together; an attribute with an empty value still prints as name="".
    std::string out;
    for (const HtmlToken& token : tokens) {
        if (const auto* start = std::get_if<HtmlStartTag>(&token)) {
            out += "<" + start->name;
            for (const HtmlAttr& a : start->attrs) out += " " + a.name + "=\"" + a.value + "\"";
            out += ">";
        } else if (const auto* end = std::get_if<HtmlEndTag>(&token)) {
            out += "</" + end->name + ">";
        } else {
            out += "[" + std::get<HtmlText>(token).text + "]";
        }
    }
    return out;
}

// Expects decode_entities to turn named, decimal and hex references into their characters,
// including a "+" before the digits. It must leave references as written when the code point is a
// surrogate, lies above U+10FFFF or exceeds 32 bits, the digits are empty, signed negative or
// mixed with letters, the name has the wrong case, or no ";" ends it. Only one pass runs, so
// "&amp;amp;" gives "&amp;".
TEST(HtmlEntities, Decoding) {
    struct Row { const char* in; const char* out; };
    const Row rows[] = {
        {"plain text", "plain text"},
        {"&lt;p&gt;", "<p>"},
        {"&amp;&quot;&apos;", "&\"'"},
        {"a&nbsp;b", "a b"},
        {"&copy;&yen;", "\u00A9\u00A5"},
        {"&#65;&#x42;&#X43;", "ABC"},
        {"&#+65;&#x+42;", "AB"},
        {"&#x3042;&#12354;", "\u3042\u3042"},
        {"&#x1F600;", "\U0001F600"},
        // invalid references stay as written
        {"&#xD800;", "&#xD800;"},
        {"&#x110000;", "&#x110000;"},
        {"&#4294967296;", "&#4294967296;"},
        {"&#;&#x;&#+;&#-1;&#1a;", "&#;&#x;&#+;&#-1;&#1a;"},
        {"&AMP;", "&AMP;"},
        {"& b;", "& b;"},
        {"&amp;amp;", "&amp;"},
        {"&verylongname;", "&verylongname;"},
        {"&#00000065;", "A"},           // nine bytes of name: still read
        {"&#000000065;", "&#000000065;"},  // ten: the ";" is too far
        {"a & b &", "a & b &"},
        {"&lt&gt;", "&lt>"},
    };
    // Streams the input after a failed comparison so the log names the failing row.
    for (const Row& row : rows) EXPECT_EQ(decode_entities(row.in), row.out) << row.in;
}

// Expects tag and attribute names lower-cased and attribute values entity-decoded, duplicates kept
// in order. Contents of script, style and noscript are dropped, even when unclosed; textarea keeps
// its inner markup as raw text. Comments, doctypes and processing instructions produce no token,
// and an unclosed comment swallows everything after it.
TEST(HtmlTokens, Walk) {
    struct Row { const char* html; const char* tokens; };
    const Row rows[] = {
        {"<P CLASS=x>Hi</P>", "<p class=\"x\">[Hi]</p>"},
        {"<a href='x>y'>go</a>", "<a href=\"x>y\">[go]</a>"},
        {"<a title=\"a>b\" href=c>", "<a title=\"a>b\" href=\"c\">"},
        {"a < b", "[a < b]"},
        {"a <3 b", "[a ]<3 b=\"\">"},  // a digit is a name character: an unclosed tag runs to the end
        {"x</>y", "[x</>y]"},
        {"<script>if (a<b) {}</script>", "<script></script>"},
        {"<STYLE>p{}</style >after", "<style></style>[after]"},
        {"<noscript><p>x</p></noscript>", "<noscript></noscript>"},
        {"<title>A &amp; B</title>", "<title>[A & B]</title>"},
        {"<textarea><b>raw</b></textarea>", "<textarea>[<b>raw</b>]</textarea>"},
        {"<script>never closed <p>", "<script></script>"},
        {"<!-- x --> y", "[ y]"},
        {"a<!-- never closed <p>b</p>", "[a]"},
        {"<!DOCTYPE html><?xml x?>t", "[t]"},
        {"<!-->x-->y", "[y]"},
        {"<input disabled value=5>", "<input disabled=\"\" value=\"5\">"},
        {"<input disabled  value = \"5\" />", "<input disabled=\"\" value=\"5\">"},
        {"<a href=\"?a=1&amp;b=2\">", "<a href=\"?a=1&b=2\">"},
        {"<a b=1 b=2 =3>", "<a b=\"1\" b=\"2\" 3=\"\">"},
        {"<a href=\"never closed>text", "<a href=\"never closed>text\">"},
        {"<x:y-z>", "<x:y-z>"},
        {"</p class=x>", "</p>"},
        {"<br/>a<br />", "<br>[a]<br>"},
        {"&lt;b&gt; &amp; <i>x</i>", "[<b> & ]<i>[x]</i>"},
        {"", ""},
    };
    for (const Row& row : rows) EXPECT_EQ(shown_tokens(html_tokenize(row.html)), row.tokens) << row.html;
}

// Every page gets the same fixed address; only the content type and body differ between rows.
std::unique_ptr<Page> make_page(std::string content_type, std::string body) {
    auto page = std::make_unique<Page>();
    page->address = "https://h/a/b.html";
    page->content_type = std::move(content_type);
    page->body = std::move(body);
    return page;
}

// Expects html_walk to fill page->tokens on its first call and then return that same vector by
// reference. Editing body afterwards has no effect on the stored list, so a caller that changes
// body after the first walk still reads the old tokens.
TEST(HtmlTokens, MadeOnceAndKept) {
    auto page = make_page("text/html", "<p>a</p>");
    EXPECT_FALSE(page->tokens.has_value());
    const std::vector<HtmlToken>* first = &html_walk(*page);
    EXPECT_EQ(shown_tokens(*first), "<p>[a]</p>");
    page->body = "<i>changed</i>";  // the stored list is what later readers get
    EXPECT_EQ(&html_walk(*page), first);
    EXPECT_EQ(shown_tokens(html_walk(*page)), "<p>[a]</p>");
}

// Expects block tags (p, br, li, h4, blockquote, hr) to become line breaks, while adjacent inline
// elements join with nothing and table cells join with a space. Runs of blanks, including no-break
// and ideographic spaces, collapse to one, and blank lines are dropped. Content of head, script,
// style, noscript, template, svg and textarea is left out; a stray closing tag of those does not
// start skipping.
TEST(HtmlPageText, Squashing) {
    struct Row { const char* content_type; const char* body; const char* text; };
    // A text/plain body is kept byte for byte, blanks included, unless it begins with a tag after
    // leading blanks; then it is read as HTML, as "  <p>a</p>" gives "a".
    const Row rows[] = {
        {"text/html", "<p>a</p><p>  b   c </p>", "a\nb c"},
        {"text/html", "<table><tr><td>1</td><td>2</td></tr></table>", "1 2"},
        {"text/html", "<p>x\u00A0\u00A0y\u3000 z</p>", "x y z"},
        {"text/html", "one\r\ntwo\n\n\n   \nthree", "one\ntwo\nthree"},
        {"text/html", "<span>a</span><span>b</span><br>c<li>d", "ab\nc\nd"},
        {"text/html",
         "<head><meta x><title>T</title></head><script>s</script><style>t</style><noscript>n</noscript>"
         "<template>u</template><svg><text>v</text></svg><textarea>w</textarea>seen",
         "seen"},
        {"text/html", "</head></svg>a<head>b</head>c", "ac"},  // stray closing skip tags
        {"text/html", "<h4>h</h4><blockquote>q</blockquote><hr>end", "h\nq\nend"},
        {"text/html", "<p>&lt;b&gt; &amp; &#x41;</p>", "<b> & A"},
        {"text/plain", "1 < 2", "1 < 2"},
        {"", "1 < 2", "1 < 2"},
        {"", "1 <b>2</b>", "1 2"},
        {"text/plain", "  <p>a</p>", "a"},
        {"text/plain", "  keep   this \n", "  keep   this \n"},
        {"application/xhtml+xml", "a<br>b", "a\nb"},
        {"text/html", "", ""},
    };
    for (const Row& row : rows) {
        auto page = make_page(row.content_type, row.body);
        EXPECT_EQ(page_text(*page), row.text) << row.content_type << " | " << row.body;
    }
}

// Multi-megabyte runs of references, each one read with a look a few bytes ahead: the whole page in one
// pass (the time of it is measured in bench/, not here).
TEST(HtmlEntities, LongRunsOfReferences) {
    // One million references each: 4,000,000 bytes without semicolons and 5,000,000 with them.
    std::string unterminated;
    std::string terminated;
    for (int i = 0; i < 1'000'000; ++i) {
        unterminated += "&amp";
        terminated += "&amp;";
    }
    // Without a ";" no reference decodes, so the output equals the input.
    EXPECT_EQ(decode_entities(unterminated), unterminated);
    EXPECT_EQ(decode_entities(terminated), std::string(1'000'000, '&'));
    // The closing ";" completes only the last reference. Trace: the 4,000,000 bytes plus ";"
    // shrink by 5 and gain the 1-byte "&", giving 3,999,997 bytes, the run's size minus 3.
    auto page = make_page("text/html", "<p>" + unterminated + ";</p>");
    std::string text = page_text(*page);
    EXPECT_EQ(text.size(), unterminated.size() - 3);
    // The last nine bytes are two undecoded "&amp" followed by the decoded "&".
    EXPECT_EQ(text.substr(text.size() - 9), "&amp&amp&");  // the last one has its ";"
}

}  // namespace
}  // namespace vexlor
