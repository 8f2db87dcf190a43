/*
 * Gives every operator its result on the kinds of value a program can hold, as a BuiltinOutcome
 * that is either a value or a localized error. binary_op picks the rule by operator and operand
 * kinds (joining texts, concatenating lists, repeating a text, date differences, ordering,
 * containment) and sends numeric cases to arith_op. arith_op tries int_arith first when both
 * operands are exact integers and falls back to float_arith when it gives none, on overflow,
 * inexact division or a large exponent. Every floating result is passed through trim_float_noise
 * before it becomes a value. add_to and append_in_place are the update forms that may change their
 * target in place.
 */
#include "runtime/ops.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <string>

#include "messages/catalogue.h"
#include "value/compare.h"
#include "value/display.h"
#include "value/numbers.h"
#include "value/page.h"
#include "value/power.h"
#include "value/text_positions.h"

namespace vexlor {

namespace {

BuiltinOutcome done(Value v) { return BuiltinOutcome::done(std::move(v)); }
BuiltinOutcome fail(BuiltinError e) { return BuiltinOutcome::failed(std::move(e)); }

// An operand is exact when it is an integer or a text that reads as one.
std::optional<int64_t> exact_integer(const Value& v) {
    if (v.kind() == ValueKind::Int) return v.as_int();
    if (v.kind() == ValueKind::Text) {
        // A text such as "1.5" reads as a Float and so is not exact.
        std::optional<Value> n = text_to_number(v.text());
        if (n && n->kind() == ValueKind::Int) return n->as_int();
    }
    return std::nullopt;
}

bool is_number_kind(const Value& v) { return v.kind() == ValueKind::Int || v.kind() == ValueKind::Float; }

// Tells a text meant for repetition from one meant for arithmetic in Mul.
bool reads_as_number(const Value& v) { return to_number_value(v).has_value(); }

// Exponentiation by squaring; none on overflow. The base is squared only while bits of the exponent
// remain, so a result that fits (such as (-2)^63) is never lost to a square it does not need.
std::optional<int64_t> int_pow(int64_t base, int64_t exponent) {
    // For 3^5: e = 101b; result 3, base 9, e 10b; base 81, e 1; result 243, e 0, and the loop ends
    // without squaring 81.
    int64_t result = 1;
    // The exponent is never negative here: int_arith sends negative ones to floating point first.
    uint64_t e = static_cast<uint64_t>(exponent);
    while (e != 0) {
        if (e & 1) {
            if (__builtin_mul_overflow(result, base, &result)) return std::nullopt;
        }
        e >>= 1;
        if (e != 0 && __builtin_mul_overflow(base, base, &base)) return std::nullopt;
    }
    return result;
}

BuiltinOutcome float_arith(BinOp op, double x, double y) {
    double r = 0;
    switch (op) {
        case BinOp::Add:
        case BinOp::Sub:
        case BinOp::Mul:
            r = float_op(op, x, y);
            break;
        case BinOp::Div:
        case BinOp::Mod:
            // A zero divisor, -0.0 included, is an error rather than an infinity or NaN.
            if (y == 0) return fail(builtin_error(msg::E0301));
            r = float_op(op, x, y);
            break;
        case BinOp::Pow: r = correctly_rounded_pow(x, y); break;
        default: throw InternalFailure("internal failure: arith_op was given a comparison operator");
    }
    // Only an overflow from finite operands fails, so 1e308 * 10 is E0324 while an infinite
    // operand passes its infinity on; Pow is left out of this check.
    if (op != BinOp::Pow && std::isfinite(x) && std::isfinite(y) && !std::isfinite(r)) {
        return fail(builtin_error(msg::E0324));
    }
    // For 0.1 + 0.2 the trim gives 0.3, and number_value turns a whole result back into an
    // integer.
    return done(number_value(trim_float_noise(r)));
}

// The exact rules of two integers; none means "fall back to floating point".
std::optional<BuiltinOutcome> int_arith(BinOp op, int64_t l, int64_t c) {
    int64_t r = 0;
    switch (op) {
        case BinOp::Add:
            if (__builtin_add_overflow(l, c, &r)) return std::nullopt;
            return done(Value::integer(r));
        case BinOp::Sub:
            if (__builtin_sub_overflow(l, c, &r)) return std::nullopt;
            return done(Value::integer(r));
        case BinOp::Mul:
            if (__builtin_mul_overflow(l, c, &r)) return std::nullopt;
            return done(Value::integer(r));
        case BinOp::Div:
            if (c == 0) return fail(builtin_error(msg::E0301));
            // The smallest integer over -1 has no 64-bit quotient (and is undefined in C++).
            if (l == INT64_MIN && c == -1) return std::nullopt;
            // Inexact division goes to floating point: 7 / 2 gives 3.5 there.
            if (l % c != 0) return std::nullopt;
            return done(Value::integer(l / c));
        case BinOp::Mod: {
            if (c == 0) return fail(builtin_error(msg::E0301));
            if (c == -1) return done(Value::integer(0));  // also the smallest integer, whose % -1 is undefined
            // C++ % keeps the sign of l, so a negative remainder is raised by |c|: -7 % 3 gives
            // -1, then 2; the result lies in 0 .. |c| - 1.
            int64_t rem = l % c;
            if (rem < 0) {
                // |c| of the smallest integer is 2^63: add in unsigned arithmetic, the sum fits.
                uint64_t abs_c = c < 0 ? 0 - static_cast<uint64_t>(c) : static_cast<uint64_t>(c);
                rem = static_cast<int64_t>(static_cast<uint64_t>(rem) + abs_c);
            }
            return done(Value::integer(rem));
        }
        case BinOp::Pow: {
            // A negative or very large exponent goes to floating point, so 2 ^ -1 gives 0.5.
            if (c < 0 || c >= (int64_t{1} << 32)) return std::nullopt;
            // Zero to the power zero is 1 here.
            if (c == 0) return done(Value::integer(1));
            std::optional<int64_t> p = int_pow(l, c);
            // An overflowing power such as 10 ^ 19 is worked out in floating point instead.
            if (!p) return std::nullopt;
            return done(Value::integer(*p));
        }
        default: throw InternalFailure("internal failure: arith_op was given a comparison operator");
    }
}

BuiltinOutcome repeat_text(std::string_view text, double n) {
    // A NaN count is no count at all; it is refused like a negative one.
    if (std::isnan(n) || n < 0) return fail(builtin_error(msg::E0324));
    // Checked in doubles so that a huge count cannot overflow: 3 bytes × 4e6 = 1.2e7 is over the
    // limit. For an empty text and an infinite count the product is NaN, the test is false, and
    // the empty case below answers.
    if (static_cast<double>(text.size()) * n > static_cast<double>(MAX_REPEAT_BYTES)) {
        return fail(builtin_error(msg::E0324));
    }
    // The empty text repeated any number of times (even an infinite one) is empty.
    if (text.empty()) return done(text_value_from_str(""));
    // A fractional count is cut toward zero: "ab" × 2.7 gives "abab".
    auto times = static_cast<size_t>(std::trunc(n));  // at most MAX_REPEAT_BYTES here
    std::string out;
    out.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i) out += text;
    return done(text_value_from_string(std::move(out)));
}

BuiltinOutcome date_difference(const Value& a, const Value& b) {
    int64_t x = a.as_date().epoch_ms;
    int64_t y = b.as_date().epoch_ms;
    int64_t diff = 0;
    double seconds = 0;
    // Milliseconds apart divided by 1000 give seconds (1500 gives 1.5); when the difference
    // overflows 64 bits it is taken in doubles instead.
    if (__builtin_sub_overflow(x, y, &diff)) {
        seconds = (static_cast<double>(x) - static_cast<double>(y)) / 1000.0;
    } else {
        seconds = static_cast<double>(diff) / 1000.0;
    }
    return done(number_value(seconds));
}

BuiltinOutcome compare(BinOp op, const Value& a, const Value& b, Lang lang) {
    Ordering o = value_order(a, b);
    if (o == Ordering::Incomparable) {
        return fail(builtin_error(msg::E0321, {describe_value(a, lang), describe_value(b, lang)}));
    }
    bool r = false;
    switch (op) {
        case BinOp::Lt: r = o == Ordering::Less; break;
        case BinOp::Gt: r = o == Ordering::Greater; break;
        // Le and Ge are "not Greater" and "not Less", which is sound because incomparable pairs
        // have already failed.
        case BinOp::Le: r = o != Ordering::Greater; break;
        case BinOp::Ge: r = o != Ordering::Less; break;
        default: break;
    }
    return done(Value::boolean(r));
}

// The text of a + b: made once, in one buffer of the size of both when both are texts.
Value text_sum(const Value& a, const Value& b, Lang lang) {
    std::string out;
    if (a.kind() == ValueKind::Text && b.kind() == ValueKind::Text) out.reserve(a.text().size() + b.text().size());
    if (a.kind() == ValueKind::Text) out += a.text();
    else value_display(a, out, lang, 0);
    if (b.kind() == ValueKind::Text) out += b.text();
    else value_display(b, out, lang, 0);
    count_text_bytes_copied(out.size());
    return text_value_from_string(std::move(out));
}

}  // namespace

double trim_float_noise_by_text(double x) {
    // Non-finite values and magnitudes from 1e15 up come back unchanged. Otherwise x is written
    // with ten decimals and read back: 0.30000000000000004 becomes "0.3000000000" and then 0.3.
    if (!std::isfinite(x) || std::fabs(x) >= 1e15) return x;
    char buf[64];
    auto w = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 10);
    if (w.ec != std::errc()) return x;
    double back = x;
    auto r = std::from_chars(buf, w.ptr, back);
    if (r.ec != std::errc()) return x;
    return back;
}

BuiltinOutcome arith_op(BinOp op, const Value& a, const Value& b, Lang lang) {
    std::optional<int64_t> l = exact_integer(a);
    std::optional<int64_t> c = exact_integer(b);
    // Both operands must read as numbers even when both are exact, so a non-number fails here
    // before any integer rule runs.
    Result<double, BuiltinError> x = expect_number(a, lang);
    if (!x) return fail(std::move(x).error());
    Result<double, BuiltinError> y = expect_number(b, lang);
    if (!y) return fail(std::move(y).error());
    // "4" + 2 takes the exact path through exact_integer; when int_arith gives none, the same
    // operands are redone as doubles.
    if (l && c) {
        if (std::optional<BuiltinOutcome> exact = int_arith(op, *l, *c)) return std::move(*exact);
    }
    return float_arith(op, *x, *y);
}

BuiltinOutcome binary_op(BinOp op, const Value& a, const Value& b, Lang lang) {
    switch (op) {
        case BinOp::Add:
            // Any text on either side joins rather than adds, even a text that reads as a number.
            if (a.kind() == ValueKind::Text || b.kind() == ValueKind::Text) return done(text_sum(a, b, lang));
            if (a.kind() == ValueKind::List && b.kind() == ValueKind::List) {
                // One block of the size of both, each item copied into it once (a and b may be one list).
                ListItems items;
                {
                    // The block drops both reads before the new list value is made.
                    auto left = read_list(a);
                    auto right = read_list(b);
                    items.reserve(left->size() + right->size());
                    items.append(left->begin(), left->end());
                    items.append(right->begin(), right->end());
                }
                count_list_items_copied(items.size());
                return done(list_value_of(std::move(items)));
            }
            return arith_op(op, a, b, lang);
        case BinOp::Sub:
            // Only two dates subtract to seconds; every other Sub is arithmetic.
            if (a.kind() == ValueKind::Date && b.kind() == ValueKind::Date) return date_difference(a, b);
            return arith_op(op, a, b, lang);
        case BinOp::Mul:
            // A text that does not read as a number times a number repeats, in either order; "3" *
            // 2 is arithmetic instead.
            if (a.kind() == ValueKind::Text && !reads_as_number(a) && is_number_kind(b)) {
                return repeat_text(a.text(), *value_as_number(b));
            }
            if (b.kind() == ValueKind::Text && !reads_as_number(b) && is_number_kind(a)) {
                return repeat_text(b.text(), *value_as_number(a));
            }
            return arith_op(op, a, b, lang);
        case BinOp::Div:
        case BinOp::Mod:
        case BinOp::Pow:
            return arith_op(op, a, b, lang);
        // Equality never fails, whatever the kinds.
        case BinOp::Eq: return done(Value::boolean(value_equals(a, b)));
        case BinOp::Ne: return done(Value::boolean(!value_equals(a, b)));
        case BinOp::Lt:
        case BinOp::Gt:
        case BinOp::Le:
        case BinOp::Ge:
            return compare(op, a, b, lang);
        case BinOp::Contains: return contains_value(a, b, lang);
    }
    // Reached only for an operator value outside those named in the switch.
    throw InternalFailure("internal failure: unknown binary operator");
}

BuiltinOutcome unary_op(UnaryOp op, const Value& value, Lang lang) {
    switch (op) {
        case UnaryOp::Neg: {
            if (value.kind() == ValueKind::Int) {
                int64_t n = value.as_int();
                // The negation of the smallest integer does not fit in 64 bits, so it is given as
                // the float 2^63.
                if (n == INT64_MIN) return done(Value::number(9223372036854775808.0));
                return done(Value::integer(-n));
            }
            Result<double, BuiltinError> x = expect_number(value, lang);
            if (!x) return fail(std::move(x).error());
            return done(number_value(-*x));
        }
        // Not and Truthy never fail: every value has a truthiness.
        case UnaryOp::Not: return done(Value::boolean(!value_is_truthy(value)));
        case UnaryOp::Truthy: return done(Value::boolean(value_is_truthy(value)));
    }
    throw InternalFailure("internal failure: unknown unary operator");
}

BuiltinOutcome add_to(const Value& target, const Value& value, BinOp op, Lang lang) {
    if (op == BinOp::Add && target.kind() == ValueKind::List) {
        // The list is changed in place, and returning the same list lets the caller store it back
        // unchanged.
        list_append(target, value);
        return done(target);
    }
    return binary_op(op, target, value, lang);
}

bool append_in_place(Value& x, const Value& y, Lang lang) {
    // Taken before unshared_text_bytes, which may move x to a new block.
    bool itself = &x == &y;
    std::string* bytes = unshared_text_bytes(x);  // y, when it is x, follows x to its new block
    if (!bytes) return false;
    const size_t before = bytes->size();
    const size_t room = bytes->capacity();
    if (itself) {
        bytes->resize(2 * before);
        // Copies after the resize, so it reads the buffer wherever the resize left it; the two
        // halves do not overlap.
        std::memcpy(bytes->data() + before, bytes->data(), before);
    } else if (y.kind() == ValueKind::Text) {
        bytes->append(y.text());
    } else {
        value_display(y, *bytes, lang, 0);
    }
    // What was added, and the old bytes again when the text had to move to more room.
    count_text_bytes_copied(bytes->size() - before + (bytes->capacity() != room ? before : 0));
    return true;
}

BuiltinOutcome contains_value(const Value& a, const Value& b, Lang lang) {
    switch (a.kind()) {
        case ValueKind::Text: {
            std::string needle = value_to_text(b, lang);
            // The needle is b's text, so an empty needle is found at position 0 and gives true.
            return done(Value::boolean(a.text().find(needle) != std::string_view::npos));
        }
        case ValueKind::List: {
            auto items = read_list(a);
            // List containment compares whole items with value_equals; it does not look inside
            // texts.
            for (const Value& item : *items) {
                if (value_equals(item, b)) return done(Value::boolean(true));
            }
            return done(Value::boolean(false));
        }
        case ValueKind::Table: {
            std::string key = value_to_text(b, lang);
            auto table = read_table(a);
            // A table contains b when b's text is one of its keys.
            return done(Value::boolean(table_get(*table, key) != nullptr));
        }
        case ValueKind::Page: {
            std::string needle = value_to_text(b, lang);
            // A page is searched in its readable text, not in its markup.
            return done(Value::boolean(page_text(a.page()).find(needle) != std::string::npos));
        }
        default:
            return fail(builtin_error_hint(msg::E0322, pick_lang_text(lang, "含む", "contains"),
                                           std::string(kind_name(a, lang)),
                                           pick_lang_text(lang, "含むかどうか調べられるのは、文字・リスト・表です。",
                                                          "You can check text, lists and tables.")));
    }
}

}  // namespace vexlor
