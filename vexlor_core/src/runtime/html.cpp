/*
 * Turns HTML page bodies into tokens and into the plain text a reader of the page would see.
 * html_tokenize scans for "<" signs, passes over comments and declarations, and decodes entity
 * references in text and attribute values. It takes the content of raw-text elements whole,
 * keeping it only for title and textarea. html_walk tokenizes a page on first use and keeps the
 * tokens on the page. build_page_text drops text inside unseen elements, puts line breaks around
 * block elements, then squashes blanks line by line and drops empty lines. page_text picks this
 * walk, the body as it stands, or the JSON display.
 */
#include "runtime/html.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "unicode/chars.h"
#include "utf8.h"
#include "value/display.h"
#include "value/text_steps.h"

namespace vexlor {

namespace {

struct NamedReference {
    std::string_view name;
    std::string_view text;
};

// A non-breaking space becomes an ordinary blank: beginners compare and split page texts by blanks.
constexpr NamedReference kNamedReferences[] = {
    {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"},
    {"nbsp", " "}, {"copy", "\u00A9"}, {"yen", "\u00A5"},
};

// The ";" of a reference stands within this many bytes after its "&".
constexpr size_t kReferenceReach = 10;

// Elements whose content is not markup; only title and textarea keep it as text.
constexpr std::string_view kRawTextTags[] = {"script", "style", "textarea", "title", "noscript"};
// The content of these becomes a single text token; the content of the other raw-text elements is
// dropped.
constexpr std::string_view kKeptRawTextTags[] = {"title", "textarea"};

// Elements whose text a reader of the page never sees.
constexpr std::string_view kSkipTags[] = {"head", "script", "style", "noscript", "template", "svg", "title", "textarea"};

// Elements that stand on lines of their own in the page text.
constexpr std::string_view kBlockTags[] = {
    "p", "div", "br", "li", "ul", "ol", "h1", "h2", "h3", "h4", "h5", "h6", "tr", "table", "section",
    "article", "header", "footer", "nav", "main", "aside", "blockquote", "pre", "dt", "dd", "hr", "form",
    "figure", "body",
};

// A linear search of a small fixed list, compared exactly, so names must already be lowered.
template <size_t N>
bool is_one_of(std::string_view name, const std::string_view (&names)[N]) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Only ASCII whitespace separates attributes; no non-ASCII character counts as space.
bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A "<" not followed by one of these characters, after an optional "/", is ordinary text.
bool is_tag_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '-';
}

std::string ascii_lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

// Gives -1 for a character that is not a digit; letters count only when hex is set.
int digit_value(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The digits of a numeric reference as an unsigned 32-bit number: an optional "+", then at least one
// digit and nothing else.
std::optional<uint32_t> read_reference_number(std::string_view digits, bool hex) {
    // The running value never exceeds UINT32_MAX before multiplying, so n * 16 + 15 stays well
    // inside 64 bits. A reference like "#x110000" is read here and refused by the caller.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    const uint64_t base = hex ? 16 : 10;
    uint64_t n = 0;
    for (char c : digits) {
        int d = digit_value(c, hex);
        if (d < 0) return std::nullopt;
        n = n * base + static_cast<uint64_t>(d);
        if (n > UINT32_MAX) return std::nullopt;
    }
    return static_cast<uint32_t>(n);
}

// What the reference named between "&" and ";" stands for, or none when it is no reference.
std::optional<std::string> reference_text(std::string_view name) {
    // Names are matched exactly, so "AMP" is no reference and stays as written.
    for (const NamedReference& ref : kNamedReferences)
        if (ref.name == name) return std::string(ref.text);
    if (name.size() < 2 || name.front() != '#') return std::nullopt;
    std::optional<uint32_t> code;
    if (name[1] == 'x' || name[1] == 'X') code = read_reference_number(name.substr(2), true);
    else code = read_reference_number(name.substr(1), false);
    // Numbers past U+10FFFF and surrogate halves are not characters, so the reference is left as
    // text.
    if (!code || *code > 0x10FFFF || (*code >= 0xD800 && *code <= 0xDFFF)) return std::nullopt;
    return utf8_encode(static_cast<char32_t>(*code));
}

void append_text_chunk(std::vector<HtmlToken>& tokens, std::string_view text) {
    // Empty stretches between tags produce no token.
    if (!text.empty()) tokens.emplace_back(HtmlText{decode_entities(text)});
}

// The attributes of an opening tag, from the text between its name and its ">", as written.
std::vector<HtmlAttr> read_attributes(std::string_view text) {
    std::vector<HtmlAttr> attrs;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        while (i < n && (is_ascii_space(text[i]) || text[i] == '/')) ++i;
        if (i >= n) break;
        size_t name_start = i;
        while (i < n && !is_ascii_space(text[i]) && text[i] != '=' && text[i] != '/') ++i;
        if (i == name_start) {  // a stray "=": not a name, pass over it
            ++i;
            continue;
        }
        HtmlAttr attr;
        attr.name = ascii_lowered(text.substr(name_start, i - name_start));
        while (i < n && is_ascii_space(text[i])) ++i;
        if (i < n && text[i] == '=') {
            ++i;
            while (i < n && is_ascii_space(text[i])) ++i;
            size_t value_start;
            size_t value_end;
            if (i < n && (text[i] == '"' || text[i] == '\'')) {
                char quote = text[i];
                value_start = i + 1;
                size_t close = text.find(quote, value_start);
                value_end = close == std::string_view::npos ? n : close;
                // A quote that is never closed makes the value run to the end of the tag.
                i = close == std::string_view::npos ? n : close + 1;
            } else {
                value_start = i;
                while (i < n && !is_ascii_space(text[i])) ++i;
                value_end = i;
            }
            attr.value = decode_entities(text.substr(value_start, value_end - value_start));
        }
        attrs.push_back(std::move(attr));
    }
    return attrs;
}

// The position of the ">" that ends a tag whose name ends at `from`: the first one outside quotes.
size_t tag_end(std::string_view body, size_t from) {
    char quote = 0;
    for (size_t i = from; i < body.size(); ++i) {
        char c = body[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return std::string_view::npos;
}

std::string build_page_text(const std::vector<HtmlToken>& tokens) {
    std::string raw;
    // Counts the unseen elements currently open, so a nested one must close before text shows
    // again; an unmatched closing tag never takes the count below zero.
    size_t skip_depth = 0;
    for (const HtmlToken& token : tokens) {
        if (const auto* start = std::get_if<HtmlStartTag>(&token)) {
            if (is_one_of(start->name, kSkipTags)) ++skip_depth;
            else if (is_one_of(start->name, kBlockTags)) raw += '\n';
            else if (start->name == "td" || start->name == "th") raw += ' ';
        } else if (const auto* end = std::get_if<HtmlEndTag>(&token)) {
            if (is_one_of(end->name, kSkipTags)) {
                if (skip_depth > 0) --skip_depth;
            } else if (is_one_of(end->name, kBlockTags)) {
                raw += '\n';
            }
        } else if (skip_depth == 0) {
            raw += std::get<HtmlText>(token).text;
        }
    }
    std::string out;
    LineWalk walk = text_lines(raw);
    // Nested blocks leave runs of line feeds; dropping empty lines after squashing leaves one
    // break between visible lines.
    while (auto line = lines_next(walk)) {
        std::string squashed = squash_whitespace(*line);
        if (squashed.empty()) continue;
        if (!out.empty()) out += '\n';
        out += squashed;
    }
    return out;
}

}  // namespace

// Text without "&" is copied at once. A reference that is unknown, or whose ";" lies beyond the
// reach, keeps its "&", and scanning goes on just after it.
std::string decode_entities(std::string_view text) {
    if (text.find('&') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        size_t amp = text.find('&', pos);
        if (amp == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        out.append(text.substr(pos, amp - pos));
        // Only the reach is searched: looking further at every "&" would make a long run of them
        // (a page of "&amp" without ";") take time in the square of its length.
        size_t name_size = text.substr(amp + 1, kReferenceReach).find(';');
        if (name_size != std::string_view::npos) {
            // In "&amp;x" the name is "amp", three bytes, so decoding resumes after the ";" at
            // "x".
            if (auto replaced = reference_text(text.substr(amp + 1, name_size))) {
                out += *replaced;
                pos = amp + 1 + name_size + 1;
                continue;
            }
        }
        out += '&';
        pos = amp + 1;
    }
    return out;
}

std::vector<HtmlToken> html_tokenize(std::string_view body) {
    // Lowering ASCII keeps every byte in place, so positions found in the lowered copy hold in the
    // body.
    const std::string lower = ascii_lowered(body);
    const std::string_view low(lower);
    const size_t n = body.size();
    std::vector<HtmlToken> tokens;
    size_t pos = 0;   // start of the text not yet emitted
    size_t scan = 0;  // where the search for the next "<" goes on
    while (true) {
        size_t lt = body.find('<', scan);
        if (lt == std::string_view::npos) {
            append_text_chunk(tokens, body.substr(pos));
            break;
        }
        if (low.substr(lt, 4) == "<!--") {
            append_text_chunk(tokens, body.substr(pos, lt - pos));
            size_t close = low.find("-->", lt + 4);
            // A comment that never closes hides the rest of the body.
            pos = scan = close == std::string_view::npos ? n : close + 3;
            continue;
        }
        // Declarations such as "<!DOCTYPE html>" and "<?xml ...?>" are dropped up to the next ">".
        if (low.substr(lt, 2) == "<!" || low.substr(lt, 2) == "<?") {
            append_text_chunk(tokens, body.substr(pos, lt - pos));
            size_t close = low.find('>', lt + 2);
            pos = scan = close == std::string_view::npos ? n : close + 1;
            continue;
        }
        size_t name_start = lt + 1;
        bool closing = name_start < n && body[name_start] == '/';
        if (closing) ++name_start;
        size_t name_end = name_start;
        while (name_end < n && is_tag_name_char(body[name_end])) ++name_end;
        if (name_end == name_start) {  // "a < b": the "<" is ordinary text
            // Only scan moves on; pos stays, so the "<" remains in the text still to be emitted.
            scan = lt + 1;
            continue;
        }
        append_text_chunk(tokens, body.substr(pos, lt - pos));
        std::string name(low.substr(name_start, name_end - name_start));
        size_t gt = tag_end(body, name_end);
        size_t attrs_end = gt == std::string_view::npos ? n : gt;
        // A tag without ">" runs to the end of the body and ends the scan.
        pos = scan = gt == std::string_view::npos ? n : gt + 1;
        if (closing) {
            // Attributes on closing tags are not kept.
            tokens.emplace_back(HtmlEndTag{std::move(name)});
            continue;
        }
        std::vector<HtmlAttr> attrs = read_attributes(body.substr(name_end, attrs_end - name_end));
        // The name is copied here because it is still needed for the raw-text checks below.
        tokens.emplace_back(HtmlStartTag{name, std::move(attrs)});
        if (!is_one_of(name, kRawTextTags)) continue;
        // The content ends at the first "</" followed by the name, in any letter case, or at the
        // end of the body.
        size_t content_end = low.find("</" + name, pos);
        if (content_end == std::string_view::npos) content_end = n;
        if (is_one_of(name, kKeptRawTextTags)) append_text_chunk(tokens, body.substr(pos, content_end - pos));
        // An end tag is always added after the content, so build_page_text's count of unseen
        // elements stays balanced.
        tokens.emplace_back(HtmlEndTag{std::move(name)});
        size_t close = low.find('>', content_end);
        pos = scan = close == std::string_view::npos ? n : close + 1;
    }
    return tokens;
}

const std::vector<HtmlToken>& html_walk(const Page& page) {
    // The first call tokenizes the body and keeps the tokens on the page; later calls reuse them.
    if (!page.tokens) page.tokens = html_tokenize(page.body);
    return *page.tokens;
}

std::string page_text(const Page& page) {
    if (page.json) return page_display(page);
    std::string_view body_start = trim_whitespace(page.body);
    // A body counts as plain text only when a content type is given, it does not mention html, and
    // the trimmed body does not start with "<". With no content type the body is always walked as
    // HTML.
    bool plain = !page.content_type.empty() && page.content_type.find("html") == std::string::npos &&
                 (body_start.empty() || body_start.front() != '<');
    // The plain body is returned untrimmed; only the test looked at the trimmed form.
    if (plain) return page.body;
    return build_page_text(html_walk(page));
}

}  // namespace vexlor
