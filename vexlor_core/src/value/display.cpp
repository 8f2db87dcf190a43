/*
 * Turns values into display text in English or Japanese, with numbers and dates in fixed formats.
 * show walks lists and tables recursively under a depth cap and a byte budget that DisplayRun
 * keeps for each top-level display. Both limits end in an ellipsis, so a list that holds itself
 * still prints in bounded space. Integer and number formatting and date_parts are public as well,
 * and value_to_text and value_plain_text are thin entry points over value_display.
 */
#include "value/display.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "value/json.h"
#include "value/page.h"

namespace vexlor {

namespace {

constexpr std::string_view kEllipsis = "\u2026";

// One display of one value: where its text began in `out`, and whether the byte budget ran out.
struct DisplayRun {
    std::string& out;
    Lang lang;
    // The size of out when this display began, so that only bytes added since then count against
    // the budget.
    size_t start;
    // This flag is shared by every nesting level, so after one cut the enclosing lists and tables
    // also stop before their next item without adding a second ellipsis.
    bool truncated = false;

    bool over_budget() const { return out.size() - start > kDisplayMaxBytes; }
};

// Before each item of a list or table: gives false (and marks the cut) once the budget is spent.
bool may_show_item(DisplayRun& run, size_t index) {
    if (run.truncated) return false;
    // The budget is checked only between items, so a single long item such as a large text can run
    // past kDisplayMaxBytes.
    if (!run.over_budget()) return true;
    if (index > 0) run.out += ", ";
    run.out += kEllipsis;
    run.truncated = true;
    return false;
}

void append_padded(std::string& out, uint64_t n, size_t width) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    size_t len = static_cast<size_t>(r.ptr - buf);
    // For example, n = 7 with width 3 gives "007".
    if (len < width) out.append(width - len, '0');
    out.append(buf, r.ptr);
}

void show_date(const DateValue& d, std::string& out) {
    CivilTime c = date_parts(d.epoch_ms, d.offset_minutes);
    // Four characters at least, a minus sign counting as one of them.
    if (c.year < 0) {
        out += '-';
        // The magnitude is taken in unsigned arithmetic, and the sign counts toward the four
        // characters. For example, year -5 prints as "-005".
        append_padded(out, static_cast<uint64_t>(0) - static_cast<uint64_t>(c.year), 3);
    } else {
        append_padded(out, static_cast<uint64_t>(c.year), 4);
    }
    out += '-';
    append_padded(out, c.month, 2);
    out += '-';
    append_padded(out, c.day, 2);
    if (d.date_only) return;
    out += ' ';
    append_padded(out, c.hour, 2);
    out += ':';
    append_padded(out, c.minute, 2);
    out += ':';
    append_padded(out, c.second, 2);
}

void show(const Value& v, DisplayRun& run, size_t depth) {
    // Depth grows by one for each nested list or table, so a list that contains itself stops here
    // instead of recursing forever.
    if (depth > kDisplayMaxDepth) {
        run.out += kEllipsis;
        return;
    }
    std::string& out = run.out;
    switch (v.kind()) {
        case ValueKind::Nothing: out += run.lang == Lang::Ja ? "なし" : "nothing"; return;
        case ValueKind::Bool:
            if (run.lang == Lang::Ja) out += v.as_bool() ? "はい" : "いいえ";
            else out += v.as_bool() ? "yes" : "no";
            return;
        case ValueKind::Int: append_integer(out, v.as_int()); return;
        case ValueKind::Float: append_number(out, v.as_float()); return;
        case ValueKind::Text: out += v.text(); return;
        case ValueKind::List: {
            // The list stays borrowed for reading while its items are shown. Since borrows allow
            // many readers, meeting the same list again deeper down is allowed.
            auto items = read_list(v);
            out += '[';
            for (size_t i = 0; i < items->size(); ++i) {
                if (!may_show_item(run, i)) break;
                if (i) out += ", ";
                show((*items)[i], run, depth + 1);
            }
            out += ']';
            return;
        }
        case ValueKind::Table: {
            auto table = read_table(v);
            out += '{';
            for (size_t i = 0; i < table->size(); ++i) {
                if (!may_show_item(run, i)) break;
                if (i) out += ", ";
                out += table->keys()[i];
                out += ": ";
                show(table->values()[i], run, depth + 1);
            }
            out += '}';
            return;
        }
        case ValueKind::Page: out += page_display(v.page()); return;
        case ValueKind::Date: show_date(v.as_date(), out); return;
        case ValueKind::Loop: out += kEllipsis; return;
    }
}

// Floor division for a positive divisor, without overflow.
int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    // C++ division truncates toward zero, so a negative quotient with a remainder is moved down by
    // one. For example, -7 / 2 gives -3 and then -4.
    if ((a % b) != 0 && a < 0) --q;
    return q;
}

}  // namespace

void value_display(const Value& value, std::string& out, Lang lang, size_t depth) {
    // Only this display's output counts toward the budget, whatever out already held.
    DisplayRun run{out, lang, out.size()};
    show(value, run, depth);
}

std::string value_to_text(const Value& value, Lang lang) {
    std::string out;
    value_display(value, out, lang, 0);
    return out;
}

std::string value_plain_text(const Value& value, Lang lang) {
    // A Nothing becomes empty and a text is returned raw. Every other kind goes through the capped
    // display.
    if (value.kind() == ValueKind::Nothing) return std::string();
    if (value.kind() == ValueKind::Text) return std::string(value.text());
    return value_to_text(value, lang);
}

void append_integer(std::string& out, int64_t n) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
}

void append_number(std::string& out, double x) {
    if (std::isnan(x)) {
        out += "NaN";
        return;
    }
    if (std::isinf(x)) {
        out += x > 0 ? "\u221E" : "-\u221E";
        return;
    }
    char buf[64];
    if (std::fabs(x) >= 1e16) {
        // Shortest round-trip mantissa; the exponent goes without its plus sign.
        auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
        for (const char* p = buf; p != r.ptr; ++p)
            if (*p != '+') out += *p;
        return;
    }
    // Ten places, correctly rounded from the float's exact value (ties to even).
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 10);
    const char* end = r.ptr;
    if (std::find(static_cast<const char*>(buf), end, '.') != end) {
        while (end[-1] == '0') --end;
        if (end[-1] == '.') --end;
    }
    std::string_view digits(buf, static_cast<size_t>(end - buf));
    // Negative values that round to zero at ten places, such as -0.0 or -1e-12, give "-0", which
    // is printed as "0".
    out += digits == "-0" ? std::string_view("0") : digits;
}

std::string format_integer(int64_t n) {
    std::string s;
    append_integer(s, n);
    return s;
}

std::string format_number(double x) {
    std::string s;
    append_number(s, x);
    return s;
}

CivilTime date_parts(int64_t epoch_ms, int32_t offset_minutes) {
    int64_t s = floor_div(epoch_ms, 1000) + int64_t{offset_minutes} * 60;
    // Flooring keeps t in the range 0 to 86399 for instants before the epoch. For example,
    // epoch_ms = -1 gives days = -1 and t = 86399, which is 23:59:59.
    int64_t days = floor_div(s, 86400);
    int64_t t = s - days * 86400;
    int64_t z = days + 719468;
    // The day count is split into 400-year eras of 146097 days each, so the year arithmetic below
    // works within a single era.
    int64_t era = floor_div(z, 146097);
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t day = doy - (153 * mp + 2) / 5 + 1;
    int64_t month = mp < 10 ? mp + 3 : mp - 9;
    int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    // Day 0 gives 4 here, and negative day counts are brought back into the range 0 to 6.
    int64_t weekday = (days + 4) % 7;
    if (weekday < 0) weekday += 7;
    CivilTime c;
    c.year = year;
    c.month = static_cast<uint32_t>(month);
    c.day = static_cast<uint32_t>(day);
    c.hour = static_cast<uint32_t>(t / 3600);
    c.minute = static_cast<uint32_t>((t % 3600) / 60);
    c.second = static_cast<uint32_t>(t % 60);
    c.weekday = static_cast<uint32_t>(weekday);
    return c;
}

std::string page_display(const Page& page) {
    if (page.json) {
        std::string out;
        // If the JSON cannot be written, the page displays as an empty text.
        if (!json_write_pretty(*page.json, out)) return std::string();
        return out;
    }
    return page_text(page);
}

}  // namespace vexlor
