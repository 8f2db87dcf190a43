// How values become text: for printing, joining, files and messages, in the user's language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lang.h"
#include "value/value.h"

namespace vexlor {

struct Page;

// Lists and tables deeper than this show "…" in place of their contents; so do lists that hold themselves.
constexpr size_t kDisplayMaxDepth = 50;
// A value that holds one list many times over (itself twice, say) would show a text that doubles with
// every level; past this many bytes the remaining items of every open list and table become one "…".
constexpr size_t kDisplayMaxBytes = size_t{1} << 24;

struct CivilTime {
    int64_t year = 1970;
    uint32_t month = 1;    // 1-12
    uint32_t day = 1;      // 1-31
    uint32_t hour = 0;     // 0-23
    uint32_t minute = 0;   // 0-59
    uint32_t second = 0;   // 0-59
    uint32_t weekday = 4;  // 0 = Sunday ... 6 = Saturday
};

std::string value_to_text(const Value& value, Lang lang);
// Appends the display text of the value shown at the given depth (0 for a value shown on its own).
void value_display(const Value& value, std::string& out, Lang lang, size_t depth);
// The text of a value for data output: nothing is empty, a text is itself, the rest as displayed.
std::string value_plain_text(const Value& value, Lang lang);

std::string format_integer(int64_t n);
std::string format_number(double x);
// The same texts, appended to out without a text of their own in between.
void append_integer(std::string& out, int64_t n);
void append_number(std::string& out, double x);
CivilTime date_parts(int64_t epoch_ms, int32_t offset_minutes);
std::string page_display(const Page& page);

}  // namespace vexlor
