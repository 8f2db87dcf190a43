// The JSON reader of program data files. Its error sentences and the positions it reports are part of
// what a user sees, so each check below happens at a fixed moment: either right after the offending
// byte was taken ("at"), or while it is only looked at ("ahead", one column further on).
//
// It recurses once per array or object, so kJsonReadMaxDepth bounds its stack.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>

#include "utf8.h"
#include "value/json.h"
#include "value/numbers.h"
#include "value/uint_text.h"

namespace vexlor {

namespace {

namespace sentence {
// JsonReadError::text appends " at line L column C" to one of these sentences, and users see the
// result.
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kExpectedColon = "expected `:`";
constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kNumberOutOfRange = "number out of range";
constexpr std::string_view kControlCharacter = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kKeyMustBeString = "key must be a string";
constexpr std::string_view kLoneLeadingSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingCharacters = "trailing characters";
constexpr std::string_view kUnexpectedEndOfHexEscape = "unexpected end of hex escape";
constexpr std::string_view kRecursionLimit = "recursion limit exceeded";
}  // namespace sentence

// Any byte that is not a hex digit gives -1, which hex4 reports as an invalid escape.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Every step gives false once the first error is recorded; the reader stops there.
class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    // Exactly one value may appear, with only whitespace after it; any other byte after the value
    // fails as trailing characters, reported at that byte's column.
    Result<JsonValue, JsonReadError> document() {
        JsonValue v;
        if (!value(0, v)) return err(error_);
        skip_space();
        if (i_ < s_.size()) {
            fail_ahead(sentence::kTrailingCharacters);
            return err(error_);
        }
        return v;
    }

private:
    std::string_view s_;
    size_t i_ = 0;  // the next byte not yet taken
    // Holds the first failure only, because every step stops as soon as one is recorded.
    JsonReadError error_;

    // ---- positions and failures -------------------------------------------------------------------

    bool fail_at_index(std::string_view what, size_t index) {
        error_ = JsonReadError{what, 1, 0};
        for (size_t k = 0; k < index && k < s_.size(); ++k) {
            if (s_[k] == '\n') {
                ++error_.line;
                error_.column = 0;
            } else {
                ++error_.column;
            }
        }
        return false;
    }
    // After the offending byte was taken.
    bool fail_at(std::string_view what) { return fail_at_index(what, i_); }
    // While the offending byte (or the end) is only looked at.
    bool fail_ahead(std::string_view what) { return fail_at_index(what, i_ + 1 < s_.size() ? i_ + 1 : s_.size()); }

    // ---- bytes ------------------------------------------------------------------------------------

    bool at_end() const { return i_ >= s_.size(); }
    // No bounds check: each caller has already ruled out the end.
    char peek() const { return s_[i_]; }
    // The next byte, or 0 at the end (no byte that matters here is 0).
    char peek_or_nul() const { return at_end() ? '\0' : s_[i_]; }

    void skip_space() {
        while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++i_;
    }

    // ---- values -----------------------------------------------------------------------------------

    bool value(size_t depth, JsonValue& out) {
        skip_space();
        if (at_end()) return fail_ahead(sentence::kEofValue);
        switch (peek()) {
            // The first letter picks the literal, and word checks the letters that follow: "nul"
            // at the end of the text fails with EOF while parsing a value, and "nulx" fails with
            // expected ident at the x.
            case 'n': ++i_; out = JsonValue::null(); return word("ull");
            case 't': ++i_; out = JsonValue::boolean(true); return word("rue");
            case 'f': ++i_; out = JsonValue::boolean(false); return word("alse");
            // The minus sign is taken here, and number checks that a digit follows it.
            case '-': ++i_; return number(false, out);
            case '"': {
                ++i_;
                std::string text;
                if (!string(text)) return false;
                out = JsonValue::string(std::move(text));
                return true;
            }
            case '[':
                // The limit is checked before the bracket is taken, so the error points at the
                // bracket itself.
                if (depth + 1 > kJsonReadMaxDepth) return fail_ahead(sentence::kRecursionLimit);
                ++i_;
                return array(depth + 1, out);
            case '{':
                if (depth + 1 > kJsonReadMaxDepth) return fail_ahead(sentence::kRecursionLimit);
                ++i_;
                return object(depth + 1, out);
            default:
                // Any other byte, such as '+' or '.', cannot start a value.
                if (is_ascii_digit(peek())) return number(true, out);
                return fail_ahead(sentence::kExpectedValue);
        }
    }

    bool word(std::string_view rest) {
        for (char expected : rest) {
            if (at_end()) return fail_at(sentence::kEofValue);
            if (s_[i_++] != expected) return fail_at(sentence::kExpectedIdent);
        }
        return true;
    }

    // Before each item after the first: the comma, and no closing bracket right after it.
    bool separator(char close, std::string_view expected) {
        // The caller has just skipped whitespace and checked for the end, so peek is in range.
        if (peek() != ',') return fail_ahead(expected);
        ++i_;
        skip_space();
        if (at_end()) return fail_ahead(sentence::kEofValue);
        if (peek() == close) return fail_ahead(sentence::kTrailingComma);
        return true;
    }

    bool array(size_t depth, JsonValue& out) {
        JsonArray items;
        // The closing bracket is accepted before any separator, so "[]" is empty, and after each
        // item only a comma or the bracket may follow.
        for (bool first = true;; first = false) {
            skip_space();
            if (at_end()) return fail_ahead(sentence::kEofList);
            if (peek() == ']') {
                ++i_;
                out = JsonValue::array(std::move(items));
                return true;
            }
            if (!first && !separator(']', sentence::kExpectedListCommaOrEnd)) return false;
            items.emplace_back();
            if (!value(depth, items.back())) return false;
        }
    }

    bool object(size_t depth, JsonValue& out) {
        JsonObject members;
        // Maps each key to its index in members. A repeated key keeps its first place but takes
        // the later value: {"a":1,"b":2,"a":3} reads as a:3 then b:2.
        std::unordered_map<std::string, size_t> where;
        for (bool first = true;; first = false) {
            skip_space();
            if (at_end()) return fail_ahead(sentence::kEofObject);
            if (peek() == '}') {
                ++i_;
                out = JsonValue::object(std::move(members));
                return true;
            }
            if (!first && !separator('}', sentence::kExpectedObjectCommaOrEnd)) return false;
            // On the first pass the end was ruled out above; on later passes separator ruled it
            // out.
            if (peek() != '"') return fail_ahead(sentence::kKeyMustBeString);
            ++i_;
            std::string key;
            if (!string(key)) return false;
            skip_space();
            if (at_end()) return fail_ahead(sentence::kEofObject);
            if (peek() != ':') return fail_ahead(sentence::kExpectedColon);
            ++i_;
            JsonValue member;
            if (!value(depth, member)) return false;
            // try_emplace copies key into the map before key is moved into members, so both keep
            // the text.
            auto [it, fresh] = where.try_emplace(key, members.size());
            if (fresh) members.push_back(JsonMember{std::move(key), std::move(member)});
            else members[it->second].value = std::move(member);
        }
    }

    // ---- strings ----------------------------------------------------------------------------------

    // After the opening quote; up to and including the closing one.
    bool string(std::string& out) {
        for (;;) {
            // An unterminated string is reported at the end of the text, wherever the string
            // began.
            if (at_end()) return fail_at_index(sentence::kEofString, s_.size());
            char c = s_[i_++];
            if (c == '"') return true;
            if (c == '\\') {
                if (!escape(out)) return false;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                // Raw bytes below 0x20, tabs and newlines included, must be written as escapes;
                // bytes from 0x80 up are copied without any UTF-8 check.
                return fail_at(sentence::kControlCharacter);
            } else {
                out += c;
            }
        }
    }

    bool escape(std::string& out) {
        if (at_end()) return fail_at_index(sentence::kEofString, s_.size());
        switch (s_[i_++]) {
            case '"': out += '"'; return true;
            case '\\': out += '\\'; return true;
            case '/': out += '/'; return true;
            case 'b': out += '\b'; return true;
            case 'f': out += '\f'; return true;
            case 'n': out += '\n'; return true;
            case 'r': out += '\r'; return true;
            case 't': out += '\t'; return true;
            case 'u': return unicode_escape(out);
            default: return fail_at(sentence::kInvalidEscape);
        }
    }

    bool hex4(uint32_t& n) {
        // With fewer than four bytes left, the position moves to the end of the text, so the error
        // is EOF in a string even if the remaining bytes are not hex digits.
        if (s_.size() - i_ < 4) {
            i_ = s_.size();
            return fail_at(sentence::kEofString);
        }
        n = 0;
        for (int k = 0; k < 4; ++k) {
            int h = hex_value(s_[i_++]);
            if (h < 0) return fail_at(sentence::kInvalidEscape);
            n = n * 16 + static_cast<uint32_t>(h);
        }
        return true;
    }

    // Takes the byte that must follow a leading surrogate.
    bool expect_after_surrogate(char wanted) {
        if (at_end()) return fail_at_index(sentence::kEofString, s_.size());
        if (s_[i_++] != wanted) return fail_at(sentence::kUnexpectedEndOfHexEscape);
        return true;
    }

    bool unicode_escape(std::string& out) {
        uint32_t n = 0;
        if (!hex4(n)) return false;
        // A trailing surrogate that comes first is refused with the same sentence as a lone
        // leading one.
        if (n >= 0xDC00 && n <= 0xDFFF) return fail_at(sentence::kLoneLeadingSurrogate);
        if (n >= 0xD800 && n <= 0xDBFF) {
            uint32_t low = 0;
            if (!expect_after_surrogate('\\') || !expect_after_surrogate('u') || !hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail_at(sentence::kLoneLeadingSurrogate);
            n = 0x10000 + ((n - 0xD800) << 10) + (low - 0xDC00);
        }
        utf8_append(out, static_cast<char32_t>(n));
        return true;
    }

    // ---- numbers ----------------------------------------------------------------------------------

    // From the first digit (a minus sign, when there is one, is already taken). Integers that fit stay
    // integers; everything else is a float read exactly from its spelling.
    bool number(bool positive, JsonValue& out) {
        // start includes the minus sign, so the spelling given to from_chars keeps the sign.
        size_t start = positive ? i_ : i_ - 1;
        if (at_end()) return fail_at(sentence::kEofValue);
        char first = s_[i_++];
        uint64_t significand = 0;
        bool overflowed = false;
        bool all_zero = true;  // every digit before the exponent is 0
        if (first == '0') {
            // A leading zero may not be followed by another digit: "01" fails as an invalid
            // number, reported at the '1'.
            if (is_ascii_digit(peek_or_nul())) return fail_ahead(sentence::kInvalidNumber);
        } else if (first >= '1' && first <= '9') {
            significand = static_cast<uint64_t>(first - '0');
            all_zero = false;
            while (is_ascii_digit(peek_or_nul())) {
                auto digit = static_cast<uint64_t>(s_[i_++] - '0');
                // significand * 10 + digit exceeds the 64-bit maximum exactly when significand >
                // (max - digit) / 10. For example, 18446744073709551616 overflows on its last
                // digit. After an overflow the remaining digits are still taken, and the number is
                // read as a float from its spelling.
                if (!overflowed && significand > (std::numeric_limits<uint64_t>::max() - digit) / 10)
                    overflowed = true;
                if (!overflowed) significand = significand * 10 + digit;
            }
        } else {
            return fail_at(sentence::kInvalidNumber);
        }
        bool is_float = overflowed;
        if (peek_or_nul() == '.') {
            ++i_;
            // "1." at the end of the text reports EOF; "1.x" reports an invalid number at the x.
            if (!is_ascii_digit(peek_or_nul())) return fail_ahead(at_end() ? sentence::kEofValue : sentence::kInvalidNumber);
            while (is_ascii_digit(peek_or_nul())) {
                // Fraction digits count toward all_zero as well, so "0.000" stays all zero.
                if (s_[i_] != '0') all_zero = false;
                ++i_;
            }
            is_float = true;
        }
        if (peek_or_nul() == 'e' || peek_or_nul() == 'E') {
            ++i_;
            bool positive_exp = true;
            if (peek_or_nul() == '+' || peek_or_nul() == '-') positive_exp = s_[i_++] == '+';
            if (at_end()) return fail_at(sentence::kEofValue);
            if (!is_ascii_digit(s_[i_++])) return fail_at(sentence::kInvalidNumber);
            // The exponent digits are taken here, and a missing digit after 'e' or its sign fails
            // at the byte taken.
            int64_t exp = s_[i_ - 1] - '0';
            while (is_ascii_digit(peek_or_nul())) {
                exp = exp * 10 + (s_[i_++] - '0');
                // Checking after each digit keeps exp far inside int64: it stops at the first
                // value above the int32 maximum, at most about ten times that maximum.
                if (exp > std::numeric_limits<int32_t>::max()) {
                    // An exponent beyond any float: infinity is refused, zero is what it is.
                    if (!all_zero && positive_exp) return fail_at(sentence::kNumberOutOfRange);
                    while (is_ascii_digit(peek_or_nul())) ++i_;
                    // The remaining exponent digits have been skipped. The result is zero with the
                    // number's sign, whether the exponent is hugely negative or the digits are all
                    // zero.
                    out = JsonValue::floating(positive ? 0.0 : -0.0);
                    return true;
                }
            }
            is_float = true;
        }
        if (!is_float) {
            // Non-negative integers become unsigned. "-0" becomes the float -0.0 so the sign
            // survives. Negatives down to -2^63 become signed, because 0 - significand wraps: 2^63
            // becomes the least int64. Anything more negative becomes a float.
            if (positive) out = JsonValue::unsigned_int(significand);
            else if (significand == 0) out = JsonValue::floating(-0.0);
            else if (significand <= uint64_t{1} << 63) out = JsonValue::signed_int(static_cast<int64_t>(0 - significand));
            else out = JsonValue::floating(-static_cast<double>(significand));
            return true;
        }
        // The spelling includes the sign, digits, fraction and exponent as written, so from_chars
        // rounds the exact decimal to the nearest double.
        std::string_view spelling = s_.substr(start, i_ - start);
        double x = 0;
        auto r = std::from_chars(spelling.data(), spelling.data() + spelling.size(), x);
        if (r.ec != std::errc() || !std::isfinite(x)) {
            // from_chars gives no finite result on overflow or underflow; decimal_magnitude tells
            // them apart. "1e400" has magnitude 401 and is out of range; "1e-400" has -399 and
            // reads as a signed zero.
            if (!all_zero && decimal_magnitude(spelling) > 0) return fail_at(sentence::kNumberOutOfRange);
            x = spelling.front() == '-' ? -0.0 : 0.0;  // too small for any float
        }
        out = JsonValue::floating(x);
        return true;
    }

    // The power of ten of the first non-zero digit, plus one: positive for values of 1 and above.
    static int64_t decimal_magnitude(std::string_view spelling) {
        int64_t exp = 0;
        size_t e = spelling.find_first_of("eE");
        if (e != std::string_view::npos) {
            size_t k = e + 1;
            bool negative = false;
            if (spelling[k] == '+' || spelling[k] == '-') negative = spelling[k++] == '-';
            // Exponents above the int32 maximum have already returned in number, so this sum
            // cannot overflow.
            for (; k < spelling.size(); ++k) exp = exp * 10 + (spelling[k] - '0');
            if (negative) exp = -exp;
        }
        std::string_view mantissa = spelling.substr(0, e);
        if (!mantissa.empty() && mantissa.front() == '-') mantissa.remove_prefix(1);
        size_t point = mantissa.find('.');
        // For example, "0.001" has int_len 1, and its first non-zero digit comes after three
        // zeros, giving 1 - 3 = -2, since 0.001 is 10^-3.
        int64_t int_len = static_cast<int64_t>(point == std::string_view::npos ? mantissa.size() : point);
        int64_t pos = 0;  // digits seen, the point not counted
        for (char c : mantissa) {
            if (c == '.') continue;
            if (c != '0') return int_len - pos + exp;
            ++pos;
        }
        // An all-zero mantissa gives the least int64, but number calls this only when all_zero is
        // false.
        return std::numeric_limits<int64_t>::min();
    }
};

}  // namespace

std::string JsonReadError::text() const {
    std::string out(sentence);
    out += " at line ";
    out += uint_to_string(line);
    out += " column ";
    out += uint_to_string(column);
    return out;
}

// Each call reads with a fresh Reader, so no position or error carries over between texts.
Result<JsonValue, JsonReadError> json_read(std::string_view text) { return Reader(text).document(); }

}  // namespace vexlor
