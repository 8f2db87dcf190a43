// The records behind the page and loop-state values: a fetched web page with its HTML tokens, and the
// state of one for-each loop. Both are shared blocks, counted like every other shared value.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "value/json.h"
#include "value/value.h"

namespace vexlor {

struct HtmlAttr {
    std::string name;
    std::string value;  // character references decoded
};

struct HtmlStartTag {
    std::string name;  // lower case
    std::vector<HtmlAttr> attrs;
};

struct HtmlEndTag {
    std::string name;  // lower case
};

struct HtmlText {
    std::string text;
};

using HtmlToken = std::variant<HtmlStartTag, HtmlEndTag, HtmlText>;

struct Page : SharedBlock {
    Page() : SharedBlock(ValueKind::Page) {}
    std::string address;
    std::string content_type;
    std::string body;
    uint16_t status = 0;
    std::optional<JsonValue> json;  // present when the content was JSON
    // Filled by the HTML reader on first use (html_walk, which a const page may call) and kept; the
    // page is otherwise never changed after it is made.
    mutable std::optional<std::vector<HtmlToken>> tokens;
};

struct LoopState : SharedBlock {
    explicit LoopState(std::vector<Value> v) : SharedBlock(ValueKind::Loop), items(std::move(v)) {}
    std::vector<Value> items;  // Items: a table's keys
    size_t next = 0;
    // A walk over a count or a text is made one item at a time instead of held as items, so that
    // walking a huge count or a long text takes no memory per item (neither can change meanwhile).
    // A walk over a list reads the list's items in place until the list changes, and then a copy of
    // the items as they were (see ListBlock), so it never copies a list that its loop leaves alone.
    enum class Source : uint8_t { Items, Count, Chars, List };
    Source source = Source::Items;
    int64_t count_to = 0;  // Count: the integers next + 1 .. count_to
    Value text;            // Chars: its characters from byte next_byte on
    size_t next_byte = 0;
    Value list;                    // List: the walked list, or the copy handed over when it changed
    ListBlock* walked = nullptr;   // List: the list whose walks this one is among, while it reads it in place
    LoopState* prev_walk = nullptr;  // the other walks of that list
    LoopState* next_walk = nullptr;
};

// Makes a value holding a new page or loop state (one reference, owned by the value).
Value page_value(std::unique_ptr<Page> page);
Value loop_value(std::vector<Value> items);

// The readable text of a page: its JSON written out, its body when it is plain text, or the text
// content of its HTML tokens (made on first use). Never fails. Defined with the HTML reader.
std::string page_text(const Page& page);

}  // namespace vexlor
