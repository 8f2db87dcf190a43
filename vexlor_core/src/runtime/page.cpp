/*
 * Builds the text a reader would see on a fetched page, and wraps pages and loop items as Values.
 * JSON pages go to page_display. Bodies that do not look like HTML are returned as they are. HTML
 * is rebuilt from its token list: script-like elements are dropped, block elements start new
 * lines, table cells are set apart by spaces, and then blank lines are removed. page_value and
 * loop_value hand a raw pointer to Value::adopt.
 */
#include "runtime/page.h"

#include <algorithm>
#include <string_view>

#include "value/display.h"
#include "value/text_steps.h"

namespace vexlor {

namespace {

// Elements whose text is not part of what a reader sees.
constexpr std::string_view kSkippedElements[] = {"script", "style", "noscript", "template"};

// Elements that stand on lines of their own.
constexpr std::string_view kBlockElements[] = {
    "address", "article", "aside", "blockquote", "body", "br", "caption", "dd", "details", "div",
    "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3",
    "h4", "h5", "h6", "header", "hr", "html", "li", "main", "nav", "ol",
    "p", "pre", "section", "summary", "table", "tbody", "tfoot", "thead", "title", "tr",
    "ul",
};

// Cells get a space instead of a newline, so a row stays on one line: "<td>a</td><td>b</td>" adds
// " a b" to the raw text.
constexpr std::string_view kCellElements[] = {"td", "th"};

template <size_t N>
bool is_one_of(std::string_view name, const std::string_view (&names)[N]) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

bool ascii_contains_folded(std::string_view text, std::string_view lower_word) {
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded.find(lower_word) != std::string::npos;
}

std::string html_text(const std::vector<HtmlToken>& tokens) {
    std::string raw;
    // This is a nesting count, not a flag, so a skipped element inside another keeps text hidden
    // until the outer one closes.
    size_t skipped = 0;  // how many skipped elements are open
    for (const HtmlToken& token : tokens) {
        if (const auto* start = std::get_if<HtmlStartTag>(&token)) {
            if (is_one_of(start->name, kSkippedElements)) ++skipped;
            else if (skipped == 0 && is_one_of(start->name, kBlockElements)) raw += '\n';
            else if (skipped == 0 && is_one_of(start->name, kCellElements)) raw += ' ';
        } else if (const auto* end = std::get_if<HtmlEndTag>(&token)) {
            if (is_one_of(end->name, kSkippedElements)) {
                // A stray closing tag with nothing open cannot push the count below zero.
                if (skipped > 0) --skipped;
            } else if (skipped == 0 && is_one_of(end->name, kBlockElements)) {
                // Closing a block also breaks the line, so text after "</p>" does not run into the
                // paragraph; the repeated breaks this makes are removed in the second pass.
                raw += '\n';
            }
        } else if (skipped == 0) {
            raw += std::get<HtmlText>(token).text;
        }
    }
    std::string out;
    // In the second pass each raw line is squashed and the empty ones are dropped, so runs of
    // block breaks become one newline and no blank line leads or trails.
    LineWalk walk = text_lines(raw);
    while (auto line = lines_next(walk)) {
        std::string squashed = squash_whitespace(*line);
        if (squashed.empty()) continue;
        if (!out.empty()) out += '\n';
        out += squashed;
    }
    return out;
}

}  // namespace

// After release the unique_ptr is empty; the Value created by adopt holds the page.
Value page_value(std::unique_ptr<Page> page) { return Value::adopt(page.release()); }

Value loop_value(std::vector<Value> items) { return Value::adopt(new LoopState(std::move(items))); }

std::string page_text(const Page& page) {
    if (page.json) return page_display(page);
    std::string_view body_start = trim_whitespace(page.body);
    // A missing content type counts as HTML, as does any type containing "html" in any ASCII case,
    // or a body whose first non-blank character is '<'. So "text/plain" with the body "<p>hi" is
    // read as HTML.
    bool html = page.content_type.empty() || ascii_contains_folded(page.content_type, "html") ||
                (!body_start.empty() && body_start.front() == '<');
    if (!html) return page.body;
    // An HTML page that has no token list gives empty text, not its raw markup.
    if (!page.tokens) return std::string();
    return html_text(*page.tokens);
}

}  // namespace vexlor
