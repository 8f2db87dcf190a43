/*
 * Writes JSON values as indented text and gives floats a fixed, short spelling. write_pretty
 * descends through arrays and objects, carrying the nesting depth and handing each container to
 * write_entries. write_entries places the brackets, commas, newlines and two-space indentation,
 * then calls back once per entry; write_member puts the quoted key before its value. Every writer
 * returns false and stops at the first failure (nesting beyond kJsonMaxDepth or a non-finite
 * float), leaving out partly written. json_write_pretty_entries lets a caller supply top-level
 * entries one at a time rather than as a built tree.
 */
#include "value/json.h"

#include <charconv>
#include <cmath>

namespace vexlor {

namespace {

void write_string(std::string_view s, std::string& out) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

template <typename N>
void write_number(N n, std::string& out) {
    char buf[64];
    // 64 bytes hold the decimal text of any 64-bit integer (at most 20 characters with its sign),
    // so r.ptr always marks the end of the written digits.
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
}

// Floats from 10^kPlainMinExponent up to below 10^kPlainMaxExponent are written without an exponent.
constexpr int kPlainMinExponent = -5;
constexpr int kPlainMaxExponent = 16;

void indent(std::string& out, size_t level) { out.append(level * 2, ' '); }

bool write_pretty(const JsonValue& v, std::string& out, size_t depth);

// The entries of an array or an object whose brackets stand at `depth`, each written by
// write_entry(i) after its indentation.
template <typename WriteEntry>
bool write_entries(bool object, size_t count, std::string& out, size_t depth, WriteEntry&& write_entry) {
    // An empty container stays on one line, as "[]" or "{}", instead of opening and closing on
    // separate lines.
    if (count == 0) {
        out += object ? "{}" : "[]";
        return true;
    }
    out += object ? "{\n" : "[\n";
    for (size_t i = 0; i < count; ++i) {
        if (i) out += ",\n";
        indent(out, depth + 1);
        if (!write_entry(i)) return false;
    }
    out += '\n';
    indent(out, depth);
    out += object ? '}' : ']';
    return true;
}

bool write_member(const JsonMember& m, std::string& out, size_t depth) {
    write_string(m.key, out);
    out += ": ";
    return write_pretty(m.value, out, depth);
}

bool write_pretty(const JsonValue& v, std::string& out, size_t depth) {
    // The check comes before anything is written, so the write fails without partial text for this
    // value.
    if (depth > kJsonMaxDepth) return false;
    switch (v.kind()) {
        case JsonValue::Kind::Null: out += "null"; return true;
        case JsonValue::Kind::Bool: out += std::get<bool>(v.data) ? "true" : "false"; return true;
        case JsonValue::Kind::Unsigned: write_number(std::get<uint64_t>(v.data), out); return true;
        case JsonValue::Kind::Signed: write_number(std::get<int64_t>(v.data), out); return true;
        case JsonValue::Kind::Float: {
            double x = std::get<double>(v.data);
            // NaN and infinities have no JSON spelling, so the whole write fails.
            if (!std::isfinite(x)) return false;
            out += json_float_text(x);
            return true;
        }
        case JsonValue::Kind::String: write_string(std::get<std::string>(v.data), out); return true;
        case JsonValue::Kind::Array: {
            const auto& items = std::get<JsonArray>(v.data);
            return write_entries(false, items.size(), out, depth,
                                 [&](size_t i) { return write_pretty(items[i], out, depth + 1); });
        }
        case JsonValue::Kind::Object: {
            const auto& members = std::get<JsonObject>(v.data);
            return write_entries(true, members.size(), out, depth,
                                 [&](size_t i) { return write_member(members[i], out, depth + 1); });
        }
    }
    return false;
}

}  // namespace

std::string json_float_text(double x) {
    // The shortest digits that read back as x, in scientific form ("d.ddde-7"); laid out afresh below.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
    std::string out;
    if (!sci.empty() && sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    int exp = 0;
    // A leading '+' is skipped because from_chars does not accept one; a minus sign is read as
    // part of the exponent.
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp);
    // Zero comes out of scientific form with some exponent; forcing 0 here makes it print as
    // "0.0".
    if (digits == "0") exp = 0;
    if (exp >= kPlainMinExponent && exp < kPlainMaxExponent) {
        if (exp >= 0) {
            // For example, 1.5e2 has digits "15" and exp 2, so whole is 3: the digits are padded
            // to "150" and the text becomes "150.0".
            auto whole = static_cast<size_t>(exp) + 1;
            if (digits.size() < whole) digits.append(whole - digits.size(), '0');
            out.append(digits, 0, whole);
            out += '.';
            out += digits.size() > whole ? digits.substr(whole) : std::string("0");
        } else {
            // For example, 1.5e-3 becomes "0.", then two zeros, then "15", giving "0.0015".
            out += "0.";
            out.append(static_cast<size_t>(-exp - 1), '0');
            out += digits;
        }
        return out;
    }
    // Outside the plain range the exponent is written without a plus sign or leading zeros: 1.5e20
    // gives "1.5e20", and 1e-7 gives "1e-7" with no point.
    out += digits[0];
    if (digits.size() > 1) {
        out += '.';
        out.append(digits, 1);
    }
    out += 'e';
    write_number(exp, out);
    return out;
}

bool json_write_pretty(const JsonValue& value, std::string& out) { return write_pretty(value, out, 0); }

bool json_write_pretty_entries(bool object, size_t count, const std::function<bool(size_t, JsonMember&)>& entry,
                               std::string& out) {
    // Entries are written as if inside a container at depth 0, so each sits one level in and its
    // own nested values start at depth 1.
    return write_entries(object, count, out, 0, [&](size_t i) {
        JsonMember m;
        if (!entry(i, m)) return false;
        return object ? write_member(m, out, 1) : write_pretty(m.value, out, 1);
    });
}

}  // namespace vexlor
