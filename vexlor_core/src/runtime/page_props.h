// The parts of a fetched page that a program can ask for by name (text, title, headings, links,
// images, tables, data, html), and the resolution of the page's link and image addresses against the
// page's own address.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "value/page.h"

namespace vexlor {

// The value of one attribute of every start tag with the tag name, resolved against the page's
// address, in document order; empty values, fragments ("#...") and "javascript:" / "data:" addresses
// are left out, and an address already in the list is not repeated.
std::vector<std::string> page_urls(const Page& page, std::string_view tag, std::string_view attr);

// The address `value` (as written in a link) made absolute against the page address `base`.
std::string resolve_url(std::string_view base, std::string_view value);

// The path with its "." and ".." segments resolved (never climbing above the root); the query and
// fragment are kept as they are.
std::string norm_path(std::string_view path);

// The first title's text, white space collapsed.
std::string page_title(const Page& page);
// The texts of the h1, h2 and h3 headings that are not empty, in document order.
std::vector<std::string> page_headings(const Page& page);
// Each HTML table (inner tables before the table around them) as a list of tables: one per row after
// the header row, keyed by the header's cell texts (or the column number for an empty header cell).
Value page_tables(const Page& page);

}  // namespace vexlor
