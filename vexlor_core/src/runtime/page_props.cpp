/*
 * Answers the page properties a program asks for by code. Each code is turned into a Value built
 * from the page's tokens, body or JSON. Link and image lists go through page_urls, which filters
 * each attribute value, resolves it with resolve_url and norm_path, and drops repeats. The title,
 * headings and tables each make one pass over the tokens from html_walk. Tables use a stack of
 * TableState, so a table nested inside another is collected on its own and finishes before the
 * table around it.
 */
#include "runtime/page_props.h"

#include <optional>
#include <unordered_set>
#include <utility>

#include "runtime/builtins_dispatch.h"
#include "runtime/html.h"
#include "value/uint_text.h"
#include "value/numbers.h"
#include "value/text_steps.h"

namespace vexlor {

namespace {

// These values are the codes page_property switches on; any other code gives nothing.
enum PageProp : uint8_t { Text = 0, Title = 1, Headings = 2, Links = 3, Images = 4, Tables = 5, Data = 6, Html = 7 };

// Only h1–h3 count as headings; h4–h6 never reach the headings list.
constexpr std::string_view kHeadingTags[] = {"h1", "h2", "h3"};

bool is_heading_tag(std::string_view name) {
    for (std::string_view tag : kHeadingTags)
        if (tag == name) return true;
    return false;
}

// Only ASCII letters in the text are folded, so the prefix must already be lower case;
// "JavaScript:x" matches "javascript:".
bool starts_with_ascii_folded(std::string_view text, std::string_view lower_prefix) {
    if (text.size() < lower_prefix.size()) return false;
    for (size_t i = 0; i < lower_prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower_prefix[i]) return false;
    }
    return true;
}

// A scheme before the first ":" (letters, digits, "+", "-", "."): the address stands on its own.
bool has_scheme(std::string_view value) {
    size_t colon = value.find(':');
    // A colon at position 0 does not start a scheme, so ":x" counts as relative.
    if (colon == std::string_view::npos || colon == 0) return false;
    // Any other character before the colon makes the value relative: "mailto:x" has a scheme, but
    // "a/b:c" does not because of the '/'.
    for (char c : value.substr(0, colon)) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                  c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

Value text_list(std::vector<std::string> texts) {
    std::vector<Value> items;
    items.reserve(texts.size());
    for (std::string& t : texts) items.push_back(text_value_from_string(std::move(t)));
    return list_value(std::move(items));
}

// One open HTML table while the tables are read.
struct TableState {
    // Finished rows of this table; a row that ended with no cells is never added.
    std::vector<std::vector<std::string>> rows;
    // Empty means no row is open, which is different from an open row that has no cells yet.
    std::optional<std::vector<std::string>> row;
    // Text goes into the cell only while it is open; text between cells is dropped.
    std::optional<std::string> cell;

    void finish_cell() {
        if (!cell) return;
        // A cell outside any "<tr>" still opens a row, so its text is kept.
        if (!row) row.emplace();
        row->push_back(squash_whitespace(*cell));
        cell.reset();
    }
    void finish_row() {
        finish_cell();
        if (!row) return;
        // An empty "<tr></tr>" leaves rows unchanged.
        if (!row->empty()) rows.push_back(std::move(*row));
        row.reset();
    }
};

// The first row is the header. Each later row becomes a table keyed by the header texts. A short
// row fills the missing columns with empty text, and cells past the header's width are dropped.
// For example, the header ["Name", ""] gives the keys "Name" and "2".
Value table_rows_value(const std::vector<std::vector<std::string>>& rows) {
    std::vector<Value> out;
    // A table that has only a header row also gives an empty list, because the loop starts at row
    // 1.
    if (rows.empty()) return list_value(std::move(out));
    const std::vector<std::string>& header = rows.front();
    std::vector<std::string> columns;
    columns.reserve(header.size());
    for (size_t i = 0; i < header.size(); ++i)
        columns.push_back(header[i].empty() ? uint_to_string(i + 1) : header[i]);
    for (size_t r = 1; r < rows.size(); ++r) {
        Table table = table_new();
        for (size_t c = 0; c < columns.size(); ++c) {
            std::string_view cell = c < rows[r].size() ? std::string_view(rows[r][c]) : std::string_view();
            table_insert(table, columns[c], text_value_from_str(cell));
        }
        out.push_back(table_value(std::move(table)));
    }
    return list_value(std::move(out));
}

}  // namespace

std::string norm_path(std::string_view path) {
    // The query or fragment is split off first, so ".." inside "?a/../b" is left alone.
    size_t suffix_at = path.find_first_of("?#");
    std::string_view suffix = suffix_at == std::string_view::npos ? std::string_view() : path.substr(suffix_at);
    std::string_view part = path.substr(0, suffix_at == std::string_view::npos ? path.size() : suffix_at);

    // Example: "/a/b/../c/./d?x" keeps ["", "a", "c", "d"] and comes out as "/a/c/d?x".
    std::vector<std::string_view> kept;
    size_t start = 0;
    while (true) {
        size_t slash = part.find('/', start);
        std::string_view segment = part.substr(start, slash == std::string_view::npos ? part.npos : slash - start);
        if (segment == "..") {
            // The empty segment before a leading "/" stays: ".." never climbs above the root.
            if (kept.size() >= 2) kept.pop_back();
        } else if (segment != ".") {
            kept.push_back(segment);
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    std::string out;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) out += '/';
        out += kept[i];
    }
    // An empty result, such as from "" or "?x", becomes "/" before the suffix is added.
    if (out.empty() || out.front() != '/') out.insert(out.begin(), '/');
    // A path that ends in a dot segment names a folder; the root already ends with its "/" (a second
    // one would make an empty segment that was never written).
    if ((part.ends_with("/.") || part.ends_with("/..")) && out != "/") out += '/';
    out += suffix;
    return out;
}

std::string resolve_url(std::string_view base, std::string_view value) {
    if (has_scheme(value)) return std::string(value);
    size_t sep = base.find("://");
    if (sep == std::string_view::npos) return std::string(value);
    std::string_view scheme = base.substr(0, sep);
    std::string_view rest = base.substr(sep + 3);
    size_t authority_end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authority_end);
    std::string_view base_path = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
    // The base's own query and fragment are never carried into the result.
    base_path = base_path.substr(0, base_path.find_first_of("?#"));

    std::string out(scheme);
    out += "://";
    if (value.starts_with("//")) {
        // A value starting with "//" keeps only the base's scheme, and its path is not normalized.
        out += value.substr(2);
        return out;
    }
    out += authority;
    if (value.starts_with("/")) {
        out += norm_path(value);
    } else if (value.starts_with("?")) {
        // A value that is only a query replaces the base's query: "/dir/page" with "?p=2" gives
        // "/dir/page?p=2".
        out += norm_path(std::string(base_path) + std::string(value));
    } else {
        size_t last_slash = base_path.rfind('/');
        std::string directory = last_slash == std::string_view::npos ? std::string("/")
                                                                     : std::string(base_path.substr(0, last_slash + 1));
        out += norm_path(directory + std::string(value));
    }
    return out;
}

std::vector<std::string> page_urls(const Page& page, std::string_view tag, std::string_view attr) {
    const std::vector<HtmlToken>& tokens = html_walk(page);
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    AttrWalk walk;
    while (std::optional<Value> v = attr_values_next(tokens, walk, tag, attr)) {
        std::string_view value = v->text();
        if (value.empty() || value.front() == '#' || starts_with_ascii_folded(value, "javascript:") ||
            starts_with_ascii_folded(value, "data:"))
            continue;
        std::string resolved = resolve_url(page.address, value);
        // Repeats are found after resolution, so "a.html" and "./a.html" appear once, at the
        // position of the first.
        if (seen.insert(resolved).second) out.push_back(std::move(resolved));
    }
    return out;
}

// The text of the first "<title>" is read, including text inside tags nested in it. Without a
// closing tag, reading runs to the end of the tokens.
std::string page_title(const Page& page) {
    std::string title;
    bool inside = false;
    for (const HtmlToken& token : html_walk(page)) {
        if (const auto* start = std::get_if<HtmlStartTag>(&token)) {
            if (start->name == "title") inside = true;
        } else if (const auto* end = std::get_if<HtmlEndTag>(&token)) {
            if (inside && end->name == "title") break;
        } else if (inside) {
            title += std::get<HtmlText>(token).text;
        }
    }
    return squash_whitespace(title);
}

// While a heading is open, other heading starts are ignored and their text is kept. Only the
// matching end tag closes it, so "<h1>a<h2>b</h2>c</h1>" gives "abc".
std::vector<std::string> page_headings(const Page& page) {
    std::vector<std::string> out;
    std::optional<std::string> open_name;
    std::string text;
    for (const HtmlToken& token : html_walk(page)) {
        if (const auto* start = std::get_if<HtmlStartTag>(&token)) {
            if (!open_name && is_heading_tag(start->name)) {
                open_name = start->name;
                text.clear();
            }
        } else if (const auto* end = std::get_if<HtmlEndTag>(&token)) {
            if (open_name && end->name == *open_name) {
                std::string squashed = squash_whitespace(text);
                if (!squashed.empty()) out.push_back(std::move(squashed));
                open_name.reset();
            }
        } else if (open_name) {
            text += std::get<HtmlText>(token).text;
        }
    }
    return out;
}

// Tags outside every table are ignored. Text inside a nested table goes only to the nested table's
// cells. A table with no "</table>" is still on the stack at the end and is not in the result.
Value page_tables(const Page& page) {
    std::vector<TableState> stack;
    std::vector<std::vector<std::vector<std::string>>> finished;
    for (const HtmlToken& token : html_walk(page)) {
        if (const auto* start = std::get_if<HtmlStartTag>(&token)) {
            if (start->name == "table") {
                stack.emplace_back();
            } else if (stack.empty()) {
                continue;
            } else if (start->name == "tr") {
                stack.back().finish_row();
                stack.back().row.emplace();
            } else if (start->name == "td" || start->name == "th") {
                stack.back().finish_cell();
                stack.back().cell.emplace();
            } else if (start->name == "br" && stack.back().cell) {
                *stack.back().cell += ' ';
            }
        } else if (const auto* end = std::get_if<HtmlEndTag>(&token)) {
            if (stack.empty()) continue;
            if (end->name == "td" || end->name == "th") {
                stack.back().finish_cell();
            } else if (end->name == "tr") {
                stack.back().finish_row();
            } else if (end->name == "table") {
                TableState state = std::move(stack.back());
                stack.pop_back();
                // Flushes a cell or row that was left open when the table closed.
                state.finish_row();
                finished.push_back(std::move(state.rows));
            }
        } else if (!stack.empty() && stack.back().cell) {
            *stack.back().cell += std::get<HtmlText>(token).text;
        }
    }
    std::vector<Value> tables;
    tables.reserve(finished.size());
    for (const auto& rows : finished) tables.push_back(table_rows_value(rows));
    return list_value(std::move(tables));
}

// The Lang argument is not used. The Data property is nothing when the page has no JSON. The Html
// property is the raw body, whatever the content type.
BuiltinOutcome page_property(const Page& page, uint8_t code, Lang) {
    switch (code) {
        case Text: return BuiltinOutcome::done(text_value_from_string(page_text(page)));
        case Title: return BuiltinOutcome::done(text_value_from_string(page_title(page)));
        case Headings: return BuiltinOutcome::done(text_list(page_headings(page)));
        case Links: return BuiltinOutcome::done(text_list(page_urls(page, "a", "href")));
        case Images: return BuiltinOutcome::done(text_list(page_urls(page, "img", "src")));
        case Tables: return BuiltinOutcome::done(page_tables(page));
        case Data: return BuiltinOutcome::done(page.json ? json_to_value(*page.json) : Value::nothing());
        case Html: return BuiltinOutcome::done(text_value_from_str(page.body));
        default: return BuiltinOutcome::done(Value::nothing());
    }
}

}  // namespace vexlor
