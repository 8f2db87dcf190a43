/*
 * Lays out diagnostics for a terminal. quote_line writes the heading and the source line behind a
 * numbered gutter, and records the display column where each character starts. carets_under turns
 * a span's 1-based columns into an indent and a run of ^ over those recorded columns.
 * render_location and render_report stack these with the message, the suggestion and the hint.
 * display_width and is_terminal_control decide how each code point is drawn. strip_comment stands
 * apart: it cuts a line at its comment and trims the blanks around what is left.
 */
#include "messages/render.h"

#include <array>
#include <cstdint>
#include <vector>

#include "unicode/tables.h"
#include "utf8.h"
#include "value/uint_text.h"

namespace vexlor {

namespace {

struct WideRange {
    char32_t first;
    char32_t last;
};

// Inclusive, sorted. Only these count as two columns; see display_width.
constexpr std::array<WideRange, 14> kWideRanges{{
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
}};

// The gutter is three columns wide so that line numbers up to 999 line up; longer ones widen it.
constexpr size_t kGutterDigits = 3;

// Drops trailing Unicode White_Space, whole characters at a time.
void trim_end(std::string& text) {
    // `keep` is the byte offset just past the last character that is not white space, and
    // utf8_next moves `i` past one whole character. For example, "ab \n" gives keep 2, so the text
    // becomes "ab".
    size_t keep = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (!unicode::is_white_space(utf8_next(text, i))) keep = i;
    }
    text.resize(keep);
}

// Decodes the character at byte `i` and sets `next` to the byte after it, so callers can step
// through whole characters.
bool is_space_at(std::string_view s, size_t i, size_t& next) {
    next = i;
    return unicode::is_white_space(utf8_next(s, next));
}

}  // namespace

// The search can stop at the first range that starts above c, because the ranges are sorted. For
// example, U+3042 lies in 0x3041–0x33FF and takes 2 columns, while U+00E9 stops at the first range
// and takes 1.
int display_width(char32_t c) {
    if (c < 0x80) return 1;
    for (const WideRange& r : kWideRanges) {
        if (c < r.first) break;
        if (c <= r.last) return 2;
    }
    return 1;
}

// C0 controls, DEL and the C1 block, plus the bidirectional formatting marks, which can reorder or
// hide text on a terminal.
bool is_terminal_control(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Puts hex digits in front until the value is used up and there are at least four. For 0x1B the
// digits come out as B, 1, 0, 0, giving "U+001B", and 0x1F600 gives "U+1F600".
std::string code_point_name(char32_t c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string digits;
    for (uint32_t v = static_cast<uint32_t>(c); v != 0 || digits.size() < 4; v >>= 4)
        digits.insert(digits.begin(), kHex[v & 0xF]);
    return "U+" + digits;
}

std::string show_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const char32_t c = utf8_next(text, i);
        // Line breaks and tabs are kept as they are, because the report's own layout uses them.
        if (c != U'\n' && c != U'\t' && is_terminal_control(c)) {
            out += code_point_name(c);
        } else {
            utf8_append(out, c);
        }
    }
    return out;
}

QuotedLine quote_line(bool warning, Lang lang, uint64_t line, std::string_view source_line, Controls controls) {
    const std::string line_no = uint_to_string(line);
    QuotedLine q;
    std::string& out = q.head;

    if (lang == Lang::Ja) {
        out += line_no;
        out += warning ? " 行目に注意があります" : " 行目でつまずきました";
    } else {
        out += warning ? "A note on line " : "I got stuck on line ";
        out += line_no;
    }
    out += '\n';

    // Trailing CR/LF is removed so the quoted line ends with exactly one line break, the one added
    // below.
    while (!source_line.empty() && (source_line.back() == '\n' || source_line.back() == '\r')) {
        source_line.remove_suffix(1);
    }
    const std::u32string chars = utf8_decode(source_line);

    std::string gutter;
    if (line_no.size() < kGutterDigits) gutter.assign(kGutterDigits - line_no.size(), ' ');
    gutter += line_no;
    gutter += " | ";
    out += gutter;
    // Each character as it is shown, and the column where the next one starts.
    q.columns.resize(chars.size() + 1);
    size_t column = gutter.size();  // the gutter is ASCII: one column per byte
    q.columns[0] = column;
    for (size_t i = 0; i < chars.size(); ++i) {
        // A tab is drawn as a single space, so it takes exactly the one column that display_width
        // gives it.
        const char32_t c = chars[i] == U'\t' ? U' ' : chars[i];
        if (controls == Controls::Shown && is_terminal_control(c)) {
            const std::string name = code_point_name(c);
            out += name;
            column += name.size();
        } else {
            utf8_append(out, c);
            column += static_cast<size_t>(display_width(c));
        }
        q.columns[i + 1] = column;
    }
    out += '\n';
    return q;
}

Carets carets_under(const QuotedLine& quoted, Span span) {
    // Columns are 1-based and col_end is exclusive; 0 means "before the first column". A span past the
    // end of the line points just after it, and an empty span still marks one character.
    const uint64_t n = quoted.columns.size() - 1;
    // With a 6-column gutter on "abcdef", the span 3..5 gives s=2 and e=4, so indent=columns[2]=8
    // and count=columns[4]-8=2. An empty span 3..3 is widened to e=3 and gets one caret. A start
    // of 10 clamps to s=n=6, so one caret sits just after the line.
    uint64_t s = span.col_start == 0 ? 0 : span.col_start - 1;
    if (s > n) s = n;
    uint64_t e = span.col_end == 0 ? 0 : span.col_end - 1;
    if (e < s + 1) e = s + 1;
    if (e > n) e = n;
    const size_t indent = quoted.columns[s];
    const size_t count = e > s ? quoted.columns[e] - indent : 0;
    return Carets{indent, count == 0 ? 1 : count};
}

std::string render_location(bool warning, Lang lang, Span span, std::string_view source_line, Controls controls) {
    const QuotedLine quoted = quote_line(warning, lang, span.line, source_line, controls);
    const Carets carets = carets_under(quoted, span);
    std::string out = quoted.head;
    out.append(carets.indent, ' ');
    out.append(carets.count, '^');
    out += '\n';
    return out;
}

std::string render_report(bool warning, Lang lang, Span span, std::string_view source_line,
                          std::string_view message, std::optional<std::string_view> suggestion,
                          std::optional<std::string_view> hint, Controls controls) {
    std::string out = render_location(warning, lang, span, source_line, controls);
    // Message parts are escaped only when controls are shown, so the quoted line and the text
    // follow the same rule.
    auto text = [&](std::string_view part) {
        if (controls == Controls::Shown) out += show_controls(part);
        else out += part;
    };
    text(message);
    out += '\n';
    if (suggestion) {
        out += lang == Lang::Ja ? "もしかして：" : "Did you mean: ";
        text(*suggestion);
        out += '\n';
    }
    if (hint) {
        out += hint_label(lang);
        text(*hint);
        out += '\n';
    }
    // Removes the final line break, along with any trailing blanks a part ended with.
    trim_end(out);
    return out;
}

std::string_view hint_label(Lang lang) { return lang == Lang::Ja ? "ヒント：" : "Hint: "; }

std::string_view strip_comment(std::string_view line) {
    static constexpr std::array<std::string_view, 4> kMarkers{"#", "＃", "//", "※"};
    size_t cut = line.size();
    // The cut is made at the earliest place where any of the markers appears.
    for (std::string_view marker : kMarkers) {
        const size_t at = line.find(marker);
        if (at != std::string_view::npos && at < cut) cut = at;
    }
    line = line.substr(0, cut);

    size_t start = 0;
    size_t next = 0;
    while (start < line.size() && is_space_at(line, start, next)) start = next;
    size_t end = start;
    size_t i = start;
    while (i < line.size()) {
        if (!is_space_at(line, i, next)) end = next;
        i = next;
    }
    return line.substr(start, end - start);
}

}  // namespace vexlor
