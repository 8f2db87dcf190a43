// The runtime's value routines, compiled for this machine, against the language core: every operator on
// every pair of a table of values, the value builtins, reading numbers out of texts, display texts,
// properties, dates and sorting give the same value or the same error report as the studio's engine.
// Beside them, the faults the core mends: self-containing values, deep nesting, sorts with comparisons
// that contradict each other, and counted loops at the ends of the integers.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>

#include "messages/catalogue.h"
#include "runtime/builtins_args.h"
#include "runtime/builtins_dispatch.h"
#include "runtime/ops.h"
#include "runtime/props.h"
#include "runtime/time.h"
#include "utf8.h"
#include "runtime_machine.h"
#include "value/compare.h"
#include "value/display.h"
#include "value/numbers.h"

extern "C" {
#include "numfmt.h"
// Every builtin routine takes the result slot, the argument slots and their count.
void builtin_length(Slot*, const Slot*, u64);
void builtin_replace(Slot*, const Slot*, u64);
void builtin_split(Slot*, const Slot*, u64);
void builtin_join(Slot*, const Slot*, u64);
void builtin_contains(Slot*, const Slot*, u64);
void builtin_upper(Slot*, const Slot*, u64);
void builtin_lower(Slot*, const Slot*, u64);
void builtin_to_number(Slot*, const Slot*, u64);
void builtin_to_text(Slot*, const Slot*, u64);
void builtin_round(Slot*, const Slot*, u64);
void builtin_floor(Slot*, const Slot*, u64);
void builtin_ceil(Slot*, const Slot*, u64);
void builtin_abs(Slot*, const Slot*, u64);
void builtin_sqrt(Slot*, const Slot*, u64);
void builtin_sum(Slot*, const Slot*, u64);
void builtin_average(Slot*, const Slot*, u64);
void builtin_max(Slot*, const Slot*, u64);
void builtin_min(Slot*, const Slot*, u64);
void builtin_last(Slot*, const Slot*, u64);
void builtin_first(Slot*, const Slot*, u64);
void builtin_sort(Slot*, const Slot*, u64);
// The two item sorters take the items, their count and a depth; the partition test runs them at
// depths 0 to 2.
void sort_integer_items(Slot*, u64, u32);
void sort_plain_text_items(Slot*, u64, u32);
void builtin_reverse(Slot*, const Slot*, u64);
void builtin_keys(Slot*, const Slot*, u64);
void builtin_values(Slot*, const Slot*, u64);
void builtin_remove(Slot*, const Slot*, u64);
void builtin_random(Slot*, const Slot*, u64);
void builtin_ask_number(Slot*, const Slot*, u64);
void builtin_wait(Slot*, const Slot*, u64);
void builtin_today(Slot*, const Slot*, u64);
// get_index reads object[index] into the result. set_index writes a value at object[index] and has
// no result slot.
void get_index(Slot*, const Slot*, const Slot*);
void set_index(const Slot*, const Slot*, const Slot*);
void make_table(Slot*, const Slot*, u64);
void concat(Slot*, const Slot*, u64);
void iter_start(Slot*, const Slot*);
u64 iter_next(Slot*, Slot*);
void to_count(Slot*, const Slot*);
void for_step(Slot*, Slot*, const Slot*);
void for_check(Slot*, const Slot*, Slot*, const Slot*);
void add_to(Slot*, const Slot*, const Slot*, u64);
// get_property_by_builtin reads a property whose name is a builtin through that builtin's routine.
// set_property's last text is the message used when the object cannot hold named values.
void get_property_by_builtin(Slot*, const Slot*, const Text*, BuiltinRoutine);
void set_property(const Slot*, Text*, const Slot*, const Text*);
void date_part(Slot*, const Slot*, const Text*, const Text*, u64);
}

namespace {

using vexlor::BinOp;
using vexlor::Builtin;
using vexlor::BuiltinOutcome;
using vexlor::Lang;
using vexlor::Value;
using vexlor::ValueKind;

// ---- the same value on both sides

Value core_list(std::vector<Value> items) { return vexlor::list_value(std::move(items)); }
// Keys go in in the order given, which is the order both sides keep and display.
Value core_table(std::vector<std::pair<std::string, Value>> entries) {
    vexlor::Table t = vexlor::table_new();
    for (auto& [k, v] : entries) vexlor::table_insert(t, k, std::move(v));
    return vexlor::table_value(std::move(t));
}
Value core_text(std::string_view s) { return vexlor::text_value_from_str(s); }

// Each test compares native routines with the core by the text each side shows. Every native slot
// a test makes or keeps is held here, and TearDown releases them before RuntimeTest's own teardown
// runs, so the releases happen before that teardown's end-of-test checks.
class Routines : public RuntimeTest {
protected:
    void TearDown() override {
        for (Slot& s : held_) release(&s);
        held_.clear();
        RuntimeTest::TearDown();
    }

    // The native form of a core value, held (counted once) until the test ends, as a register holds it.
    Slot native(const Value& v) {
        // retain adds one reference that held_ owns; TearDown's release takes it back.
        Slot s = make(v);
        retain(&s);
        held_.push_back(s);
        return s;
    }

    // Keeps a result as a register would: retained now, released when the test ends.
    void keep(const Slot& s) {
        // The result slot is copied, and the copy gets its own reference, held until TearDown.
        Slot copy = s;
        retain(&copy);
        held_.push_back(copy);
    }

    // What the value is and shows: its kind and its display text.
    static std::string shown(const Slot& s) {
        // The display text goes into a fresh builder, is copied out, and the builder is freed. The
        // kind letter in front tells apart values that display alike, such as 1 and "1".
        Builder b;
        builder_init(&b);
        append_display(&b, &s);
        std::string text(reinterpret_cast<char*>(builder_data(&b)), b.length);
        builder_free(&b);
        return kind_letter(s.tag) + ":" + text;
    }
    std::string shown(const Value& v) const {
        // These letters follow ValueKind's order, while the native table follows the tag order.
        // Both give the same letter to the same kind, so the two shown texts compare directly.
        static const char letters[] = {'0', 'b', 'i', 'n', 't', 'l', 'T', 'p', 'd', 'o'};
        return std::string(1, letters[static_cast<int>(v.kind())]) + ":" + vexlor::value_to_text(v, lang_);
    }

    // The report the native error routine writes (no location stored), from the core's error record.
    std::string report(const vexlor::BuiltinError& e) const {
        // The message row gives the text in the language. The hint is the error's own when it has
        // one, otherwise the row's template with the error's arguments filled in. A blank hint is
        // left out, and each line ends in a line feed.
        const vexlor::MessageDef& row = vexlor::message_def(e.message);
        std::string message = vexlor::message_text(row, lang_, e.args);
        std::string hint = e.hint ? *e.hint : vexlor::expand_placeholders(vexlor::hint_template(row, lang_), e.args);
        std::string out = message + "\n";
        if (!vexlor::native::blank_hint(hint)) out += std::string(lang_ == Lang::En ? "Hint: " : "ヒント：") + hint + "\n";
        return out;
    }
    std::string expected(const BuiltinOutcome& outcome) const {
        // A finished outcome is compared by kind and display, a failed one by its whole report.
        return outcome.is_done() ? shown(outcome.value()) : report(outcome.error());
    }

    // Runs a routine that gives a value into a slot or ends the program with an error report: what it
    // shows, or the report (without the line feed that sets every report apart from the output).
    std::string outcome(const std::function<void(Slot*)>& routine) {
        // The result starts as nothing, so a routine that writes no result, such as set_index,
        // shows "0:nothing".
        Slot result{TAG_NOTHING, 0};
        m.err.clear();
        const uint64_t before = m.allocations;
        // A non-negative answer from until_exit means the routine ended the program (0 for a quiet
        // end, as the ask test shows). The blocks counted since before are then forgotten rather
        // than left for the end-of-test checks, and the report is taken from the error stream.
        if (until_exit([&] { routine(&result); }) >= 0) {
            forget_blocks_since(before);
            // Every report must start with a line feed, which is checked and then cut off.
            EXPECT_EQ(m.err.substr(0, 1), "\n") << m.err;
            return m.err.substr(std::min<size_t>(1, m.err.size()));
        }
        // A returned result is kept so that TearDown releases it.
        keep(result);
        return shown(result);
    }

    void language(Lang lang) {
        // Both sides must switch: lang_ drives the core calls and the expected reports, and
        // set_language drives the runtime's texts.
        lang_ = lang;
        set_language(lang);
    }

    Lang lang_ = Lang::En;

private:
    static std::string kind_letter(u64 tag) {
        // The tag indexes this table; any tag past TAG_PAGE shows '?'.
        static const char letters[] = {'0', '0', 'b', 'i', 'n', 't', 'l', 'o', 'T', 'd', 'p'};
        return std::string(1, tag <= TAG_PAGE ? letters[tag] : '?');
    }

    Slot make(const Value& v) {
        // Builds the native form recursively. Texts are copied onto the host heap, list items and
        // table entries are made in order and pushed, and a date's three fields are copied into a
        // block from the runtime heap. A kind with no native form fails the test and gives
        // nothing.
        switch (v.kind()) {
            case ValueKind::Nothing: return Slot{TAG_NOTHING, 0};
            case ValueKind::Bool: return Slot{TAG_BOOL, v.as_bool() ? 1u : 0u};
            case ValueKind::Int: return Slot{TAG_INT, static_cast<u64>(v.as_int())};
            case ValueKind::Float: {
                Slot s{TAG_NUMBER, 0};
                const double x = v.as_float();
                // The float's bits go into the payload unchanged, so -0.0 and NaN keep their exact
                // bits.
                std::memcpy(&s.payload, &x, 8);
                return s;
            }
            case ValueKind::Text: return text_slot(host_text(std::string(v.text())));
            case ValueKind::List: {
                List* list = list_new(0);
                for (const Value& item : vexlor::list_items(v)) {
                    Slot s = make(item);
                    list_push(list, &s);
                }
                return Slot{TAG_LIST, reinterpret_cast<u64>(list)};
            }
            case ValueKind::Table: {
                Table* t = new_table();
                auto table = vexlor::read_table(v);
                for (size_t i = 0; i < table->size(); ++i) {
                    Slot s = make(table->values()[i]);
                    Text* key = host_text(table->keys()[i]);
                    table_set(t, key, &s);
                }
                return Slot{TAG_TABLE, reinterpret_cast<u64>(t)};
            }
            case ValueKind::Date: {
                auto* d = static_cast<Date*>(heap_alloc(sizeof(Date)));
                d->ms = v.as_date().epoch_ms;
                d->offset = v.as_date().offset_minutes;
                d->date_only = v.as_date().date_only;
                return Slot{TAG_DATE, reinterpret_cast<u64>(d)};
            }
            default: ADD_FAILURE() << "no native form"; return Slot{TAG_NOTHING, 0};
        }
    }

    // Every slot given a reference by native or keep; each is released once in TearDown.
    std::vector<Slot> held_;
};

// Values of every kind, with the edges of each.
std::vector<Value> sample_values() {
    // 44 values in all. Ten integers, including both ends of the 64-bit range and 2^62. Ten
    // floats, including NaN, both infinities and 1e308. Fourteen texts, among them digits with and
    // without spaces, an empty text, one past INT64_MAX, a full-width digit and a U+2212 minus.
    // Then two bools, nothing, three lists, two tables, and two dates at offset 540, the second
    // one date-only.
    const double inf = std::numeric_limits<double>::infinity();
    return {
        Value::integer(0), Value::integer(1), Value::integer(-7), Value::integer(3), Value::integer(2),
        Value::integer(INT64_MAX), Value::integer(INT64_MIN), Value::integer(4611686018427387904),
        Value::integer(-1), Value::integer(64), Value::number(0.5), Value::number(-2.5), Value::number(0.1),
        Value::number(1e308), Value::number(std::nan("")), Value::number(inf), Value::number(-inf),
        Value::number(7.5), Value::number(1e16), Value::number(-0.25), core_text("abc"), core_text("3"),
        core_text(" 12 "), core_text("1.5"), core_text(""), core_text("1e400"), core_text("９"),
        core_text("\u22125"), core_text("こんにちは"), core_text("にち"), core_text("b"), core_text("10"),
        core_text("9"), core_text("9223372036854775808"), Value::boolean(true), Value::boolean(false),
        Value::nothing(), core_list({Value::integer(1), Value::integer(2)}), core_list({}),
        core_list({core_text("a"), Value::number(1.5), Value::nothing()}),
        core_table({{"a", Value::integer(1)}, {"1", core_text("one")}}), core_table({}),
        vexlor::date_value(1741338303000, 540, false), vexlor::date_value(1741338301500, 540, true),
    };
}

void operate(Slot* dst, BinOp op, const Slot* a, const Slot* b) {
    // Maps each operator onto the native routine called for it. Sub, Div, Mod and Pow share arith,
    // which takes the operator's number. The four orderings pass their distance from Lt, 0 to 3,
    // which needs Lt, Gt, Le and Ge to stay consecutive in BinOp.
    switch (op) {
        case BinOp::Add: add_values(dst, a, b); return;
        case BinOp::Mul: multiply_values(dst, a, b); return;
        case BinOp::Sub:
        case BinOp::Div:
        case BinOp::Mod:
        case BinOp::Pow: arith(dst, a, b, static_cast<u64>(op)); return;
        // Eq and Ne both come from values_equal; Ne negates it.
        case BinOp::Eq: set_slot(dst, TAG_BOOL, values_equal(a, b)); return;
        case BinOp::Ne: set_slot(dst, TAG_BOOL, !values_equal(a, b)); return;
        case BinOp::Lt:
        case BinOp::Gt:
        case BinOp::Le:
        case BinOp::Ge: compare_values(dst, a, b, static_cast<u64>(op) - static_cast<u64>(BinOp::Lt)); return;
        case BinOp::Contains: contains_op(dst, a, b); return;
    }
}

// Whether a native result is the core's: the same value or report; a power at or beyond 1e15 may differ
// from the C library's in its last bit (the x87 unit computes it), so there nearly the same number.
bool same_result(const std::string& got, const BuiltinOutcome& core, const std::string& want) {
    // The loose match applies only when the core finished with a finite float of magnitude 1e15 or
    // more and the native side showed a number. That display is read back with read_number and may
    // differ by up to 4e-16 of the value, a few units in the last place. Any other difference
    // fails.
    if (got == want) return true;
    if (!core.is_done() || core.value().kind() != ValueKind::Float) return false;
    const double x = core.value().as_float();
    if (!std::isfinite(x) || std::fabs(x) < 1e15 || got.substr(0, 2) != "n:") return false;
    Slot back;
    if (!read_number(reinterpret_cast<const u8*>(got.data() + 2), got.size() - 2, &back) || back.tag != TAG_NUMBER)
        return false;
    return std::fabs(float_of_bits(back.payload) - x) <= std::fabs(x) * 4e-16;
}

TEST_F(Routines, EveryOperatorOnEveryPairMatchesTheCore) {
    // Both languages are run, because reports and displays depend on the language. The native
    // slots are made once per language and reused for every operator, so no operator may change
    // its operands.
    for (Lang lang : {Lang::En, Lang::Ja}) {
        language(lang);
        const std::vector<Value> values = sample_values();
        std::vector<Slot> slots;
        for (const Value& v : values) slots.push_back(native(v));
        // Every operator on every ordered pair: with 44 values that is 1,936 pairs per operator,
        // and the assertion stops at the first mismatch.
        for (uint8_t o = 0; o < vexlor::kBinOpCount; ++o) {
            const auto op = static_cast<BinOp>(o);
            for (size_t i = 0; i < values.size(); ++i)
                for (size_t j = 0; j < values.size(); ++j) {
                    const BuiltinOutcome core = vexlor::binary_op(op, values[i], values[j], lang);
                    const std::string want = expected(core);
                    const std::string got = outcome([&](Slot* r) { operate(r, op, &slots[i], &slots[j]); });
                    ASSERT_TRUE(same_result(got, core, want))
                        << "op " << int(o) << " on " << shown(values[i]) << " and " << shown(values[j]) << ": " << got
                        << " instead of " << want;
                }
        }
        // Then negation, against the core's Neg, and truthiness, which must come out as exactly 1
        // or 0.
        for (size_t i = 0; i < values.size(); ++i) {
            const std::string want = expected(vexlor::unary_op(vexlor::UnaryOp::Neg, values[i], lang));
            EXPECT_EQ(outcome([&](Slot* r) { negate(r, &slots[i]); }), want) << shown(values[i]);
            EXPECT_EQ(truthy(&slots[i]), vexlor::value_is_truthy(values[i]) ? 1u : 0u) << shown(values[i]);
        }
    }
}

TEST_F(Routines, PowersOfManyBasesAndExponentsMatchTheCore) {
    // Whole exponents are exact where the result is; the rest agree to the ten places every result
    // below 1e15 is rounded to. (Past that, the last bit of a power may differ from the C library's.)
    std::mt19937_64 random(7);
    for (int n = 0; n < 20000; ++n) {
        // x is an integer from -1,000,000 to 1,000,000 divided by 2^0 to 2^19. Odd draws take a
        // whole y from -1,050 to 1,050, even draws a multiple of 1/64 from -31.25 to 31.25. The
        // fixed seed makes every run draw the same pairs.
        double x = std::ldexp(static_cast<double>(random() % 2000001) - 1000000.0, -static_cast<int>(random() % 20));
        double y = n % 2 ? static_cast<double>(static_cast<int64_t>(random() % 2101) - 1050)
                         : static_cast<double>(static_cast<int64_t>(random() % 4001) - 2000) / 64.0;
        const Value a = Value::number(x), b = Value::number(y);
        const BuiltinOutcome core = vexlor::binary_op(BinOp::Pow, a, b, lang_);
        Slot sa = native(a), sb = native(b);
        // arith with OP_POW, the same route operate takes for Pow.
        const std::string got = outcome([&](Slot* r) { arith(r, &sa, &sb, OP_POW); });
        ASSERT_TRUE(same_result(got, core, expected(core))) << x << " ^ " << y << ": " << got;
    }
}

// The result of every float operator (the routine generated code calls for it): the value the core's
// operators give for the same float, integer or number, bit for bit.
TEST_F(Routines, FloatResultsMatchTheCore) {
    std::mt19937_64 random(3);
    const double edges[] = {0.0, -0.0, 1e15, -1e15, 9e15, 8999999999999999.0, 524288.0, 524287.99999999994,
                            0.00048828125, 2.5, 0.1 + 0.2, 1e-11, std::nan(""), std::numeric_limits<double>::infinity()};
    // A million floats. The fourteen edges come first. After them, odd draws are an integer within
    // ±10,000,000 divided by 1 to 999, and even draws are a 53-bit integer scaled by 2^-60 to
    // 2^19.
    for (int i = 0; i < 1000000; ++i) {
        double x;
        if (i < static_cast<int>(std::size(edges))) {
            x = edges[i];
        } else if (i % 2) {
            x = static_cast<double>(static_cast<int64_t>(random() % 20000001) - 10000000) /
                static_cast<double>(1 + random() % 999);
        } else {
            x = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 80) - 60);
        }
        Value core;
        // Both sides decide whether the float becomes an integer or stays a float. The kind must
        // agree, and so must the value, or for a float all 64 bits, so -0.0 and 0.0 count as
        // different.
        vexlor::set_trimmed_number(core, x);
        Slot got{TAG_NOTHING, 0};
        number_result_rounded(&got, x);
        if (core.kind() == ValueKind::Int) {
            ASSERT_EQ(got.tag, TAG_INT) << std::hexfloat << x;
            ASSERT_EQ(static_cast<int64_t>(got.payload), core.as_int()) << std::hexfloat << x;
        } else {
            ASSERT_EQ(got.tag, TAG_NUMBER) << std::hexfloat << x;
            const double want = core.as_float();
            ASSERT_EQ(std::memcmp(&got.payload, &want, 8), 0) << std::hexfloat << x;
        }
    }
}

// ---- numbers out of texts

std::string read_native(const std::string& text) {
    Slot n;
    // The result is written as "none", as "i" and the integer, or as "n" and the float in %a hex
    // form, which is exact. Two readings match only when they give the same kind and exactly the
    // same value.
    if (!read_number(reinterpret_cast<const u8*>(text.data()), text.size(), &n)) return "none";
    if (n.tag == TAG_INT) return "i" + std::to_string(static_cast<int64_t>(n.payload));
    char buf[64];
    std::snprintf(buf, sizeof buf, "n%a", float_of_bits(n.payload));
    return buf;
}

std::string read_core(const std::string& text) {
    // The core's reading, written in the same form as read_native's.
    std::optional<Value> v = vexlor::text_to_number(text);
    if (!v) return "none";
    if (v->kind() == ValueKind::Int) return "i" + std::to_string(v->as_int());
    char buf[64];
    std::snprintf(buf, sizeof buf, "n%a", v->as_float());
    return buf;
}

TEST_F(Routines, NumbersReadFromTextsMatchTheCore) {
    // Fixed texts: signs alone; separators (underscore, comma, ideographic comma, space);
    // exponents without digits; the ends of the integers and the floats; full-width digits and
    // signs; Unicode minus and hyphen; hex and words; and texts at the edges of underflow and
    // overflow.
    const char* cases[] = {
        "42", "+5", "-0", "1_000", "1,000", "1.", ".5", ".", "-", "+", "", "  ", "1e3", "1E-3", "1e", "1e+",
        "3.0", "12,000", "9223372036854775807", "9223372036854775808", "-9223372036854775808",
        "-9223372036854775809", "1e400", "1e-400", "0x10", "1ｅ3", "１２３", "　４２　", "４．５", "－７", "＋３",
        "1\u00A0", "\u2212" "3", "\u2010" "3", "1、000", "1 000", "1.2.3", "1e5.0", "e5", "+-5", "--5", "nan",
        "inf", "2.4703282292062328e-324", "2.4703282292062327e-324", "4e-320", "1.7976931348623157e308",
        "1.7976931348623158e308", "1.7976931348623159e308", "0.1", "0.30000000000000004", "123456789012345678",
        "9007199254740993", "9007199254740993.0", "0e999999999999999999", "1e-99999999999999999999",
        "0.000000000000000000000000000000000000000000001e45", "\t7\n", "1;", "１，０００", "12_", "_12_",
        "1__2", "9e15", "8999999999999999", "-8999999999999998.5", "0.1e1", "100e-2",
    };
    for (const char* c : cases) EXPECT_EQ(read_native(c), read_core(c)) << c;
    // Long digit strings: more digits than any float can tell apart, and the halfway points between floats.
    std::mt19937_64 random(11);
    const char alphabet[] = "0123456789";
    for (int n = 0; n < 4000; ++n) {
        // Random long texts. A third start with a minus. One in ten has up to 900 digits, the rest
        // up to 25. Half get a point anywhere after the first character, and half get an exponent
        // from -350 to 349.
        std::string s = n % 3 ? "" : "-";
        const size_t digits = 1 + random() % (n % 10 == 0 ? 900 : 25);
        for (size_t i = 0; i < digits; ++i) s += alphabet[random() % 10];
        if (random() % 2) s.insert(1 + random() % s.size(), ".");
        if (random() % 2) s += "e" + std::to_string(static_cast<int>(random() % 700) - 350);
        ASSERT_EQ(read_native(s), read_core(s)) << s;
    }
    for (int n = 0; n < 20000; ++n) {  // the shortest texts of random floats, and one digit more or less
        // The sign bit is cleared, so only non-negative floats are drawn. Infinities and NaN are
        // skipped, and each float is written in scientific form with 0 to 19 digits after the
        // point.
        uint64_t bits = random() & ~(uint64_t{1} << 63);
        double x;
        std::memcpy(&x, &bits, 8);
        if (!std::isfinite(x)) continue;
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, static_cast<int>(random() % 20));
        const std::string s(buf, r.ptr);
        ASSERT_EQ(read_native(s), read_core(s)) << s;
    }
}

TEST_F(Routines, ReadingTheHalfwayPointBetweenTwoFloatsRoundsToEven) {
    // 2^53 + 1 lies halfway between 2^53 and 2^53 + 2: to the even one; with any digit above it, up.
    double x;
    // vx_decimal_to_double takes the digits, their count and a power of ten. "9007199254740993"
    // with 16 digits and exponent 0 is 2^53 + 1 exactly.
    ASSERT_TRUE(vx_decimal_to_double("9007199254740993", 16, 0, &x));
    EXPECT_EQ(x, 9007199254740992.0);
    // 38 digits at exponent -22 are 9007199254740993.0000000000000000000001: just above halfway,
    // so the result rounds up to 2^53 + 2.
    ASSERT_TRUE(vx_decimal_to_double("90071992547409930000000000000000000001", 38, -22, &x));
    EXPECT_EQ(x, 9007199254740994.0);
    // 18 at exponent 307 is 1.8e308.
    EXPECT_FALSE(vx_decimal_to_double("18", 2, 307, &x));  // beyond the largest float
}

// ---- display, descriptions, making texts and lists

TEST_F(Routines, DisplaysOfNestedAndSelfContainingValuesMatchTheCore) {
    Value deep = Value::integer(1);
    // Sixty levels of lists, each holding the level below it and "x".
    for (int i = 0; i < 60; ++i) deep = core_list({deep, core_text("x")});
    const Value values[] = {
        deep,
        core_table({{"name", core_text("たろう")}, {"xs", core_list({Value::number(1.5), Value::nothing()})}}),
        vexlor::date_value(-1, 0, false), vexlor::date_value(0, 0, true), vexlor::date_value(-62198755200000, 0, true),
        vexlor::date_value(253402300800000, 0, false),
    };
    // Each value is shown by both sides in both languages.
    for (Lang lang : {Lang::Ja, Lang::En}) {
        language(lang);
        for (const Value& v : values) EXPECT_EQ(shown(native(v)), shown(v));
    }
    // A list that holds itself twice shows a text that doubles with every level, until the budget ends it.
    Value twice = core_list({Value::integer(1)});
    // The core list is appended to itself twice, and the native list gets its own slot pushed
    // twice, so each holds 1 and two references to itself.
    vexlor::list_append(twice, twice);
    vexlor::list_append(twice, twice);
    Slot native_twice = native(core_list({Value::integer(1)}));
    list_push(reinterpret_cast<List*>(native_twice.payload), &native_twice);
    list_push(reinterpret_cast<List*>(native_twice.payload), &native_twice);
    EXPECT_EQ(shown(native_twice), shown(twice));
    // The cycles hold themselves: take the items out, as the end of the program would have freed them.
    for (Value* v : {&twice}) vexlor::write_list(*v)->clear();
    // Cutting the native length back to 1 keeps only the integer, so freeing the list no longer
    // reaches the list itself.
    reinterpret_cast<List*>(native_twice.payload)->length = 1;
    unref(&native_twice);
    unref(&native_twice);
}

TEST_F(Routines, MessagesDescribeValues) {
    // A text of 20 characters is quoted whole; one of 21 is cut to its first 20 with an ellipsis.
    // Other kinds are described by name, in Japanese here.
    language(Lang::Ja);
    Slot texts[] = {native(core_text("ABCDEFGHIJKLMNOPQRST")), native(core_text("ABCDEFGHIJKLMNOPQRSTU")),
                    native(Value::boolean(true)), native(core_list({})), native(Value::nothing())};
    const char* described[] = {"「ABCDEFGHIJKLMNOPQRST」", "「ABCDEFGHIJKLMNOPQRST…」", "はい", "リスト", "なし"};
    for (size_t i = 0; i < std::size(texts); ++i) {
        Builder b;
        builder_init(&b);
        append_description(&b, &texts[i]);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(builder_data(&b)), b.length), described[i]);
        builder_free(&b);
    }
}

// ---- builtins

struct BuiltinCase {
    // The builtin's id is what the core dispatches on, and the routine is what the native side
    // calls. The arguments are core values, made native again for each language.
    Builtin builtin;
    BuiltinRoutine routine;
    std::vector<Value> args;
};

TEST_F(Routines, ValueBuiltinsMatchTheCore) {
    // Turns a brace list of values into a core list.
    auto list_of = [](std::initializer_list<Value> items) { return core_list(std::vector<Value>(items)); };
    const Value table = core_table({{"a", Value::integer(1)}, {"b", core_text("two")}});
    // Each builtin on typical values, on values of a wrong kind (Length of an integer, Replace on
    // a number, Sort of an integer), and on edges: overflowing sums, empty lists and texts,
    // carriage returns, letters outside ASCII for case changes, and non-breaking and ideographic
    // spaces for Split.
    std::vector<BuiltinCase> cases = {
        {Builtin::Length, builtin_length, {core_text("こんにちは")}},
        {Builtin::Length, builtin_length, {list_of({Value::integer(1), Value::integer(2)})}},
        {Builtin::Length, builtin_length, {table}},
        {Builtin::Length, builtin_length, {Value::integer(5)}},
        {Builtin::Replace, builtin_replace, {core_text("aaa"), core_text("aa"), core_text("b")}},
        {Builtin::Replace, builtin_replace, {core_text("abc"), core_text(""), core_text("x")}},
        {Builtin::Replace, builtin_replace, {core_text("1.5 + 1.5"), Value::number(1.5), Value::integer(2)}},
        {Builtin::Replace, builtin_replace, {list_of({Value::integer(1), core_text("1"), Value::integer(2)}), Value::integer(1), core_text("one")}},
        {Builtin::Replace, builtin_replace, {Value::integer(10), Value::integer(1), Value::integer(2)}},
        {Builtin::Split, builtin_split, {core_text("  a  b\u3000c\td\r\n")}},
        {Builtin::Split, builtin_split, {core_text("a\r\nb\r\n\nc\r")}},
        {Builtin::Split, builtin_split, {core_text("a\r\nb\r\n\nc\r"), core_text("\n")}},
        {Builtin::Split, builtin_split, {core_text("a,,b,"), core_text(",")}},
        {Builtin::Split, builtin_split, {core_text(""), core_text(",")}},
        {Builtin::Split, builtin_split, {core_text("abc"), core_text("")}},
        {Builtin::Split, builtin_split, {core_text("a b"), Value::nothing()}},
        {Builtin::Split, builtin_split, {Value::number(1.25), core_text(".")}},
        {Builtin::Join, builtin_join, {list_of({core_text("a"), Value::integer(1), list_of({})}), core_text(", ")}},
        {Builtin::Join, builtin_join, {list_of({core_text("a"), core_text("b")})}},
        {Builtin::Join, builtin_join, {core_text("ab"), core_text(",")}},
        {Builtin::Contains, builtin_contains, {core_text("こんにちは"), core_text("にち")}},
        {Builtin::Contains, builtin_contains, {table, Value::integer(1)}},
        {Builtin::Contains, builtin_contains, {Value::integer(12), Value::integer(1)}},
        {Builtin::Upper, builtin_upper, {core_text("abc DEF 12")}},
        {Builtin::Upper, builtin_upper, {core_text("abc\uFF21\uFF42\uFF43\u00E9 stra\u00DFe \uFB01 \u01C6")}},
        {Builtin::Lower, builtin_lower, {core_text("\u039F\u0394\u039F\u03A3 \u03A3. \u0391\u03A3\u0301\u03A3 \u0130 \u00C9")}},
        {Builtin::Split, builtin_split, {core_text("a\u00A0b c\u2003d\u0085e\u3000\u3000z\v")}},
        {Builtin::Split, builtin_split, {core_text("\u00A0")}},
        {Builtin::Lower, builtin_lower, {list_of({core_text("ABC"), Value::boolean(true)})}},
        {Builtin::ToNumber, builtin_to_number, {core_text(" ４２ ")}},
        {Builtin::ToNumber, builtin_to_number, {Value::boolean(true)}},
        {Builtin::ToNumber, builtin_to_number, {core_text("x")}},
        {Builtin::ToText, builtin_to_text, {list_of({Value::number(2.5), Value::nothing()})}},
        {Builtin::Sum, builtin_sum, {list_of({Value::boolean(true), core_text("2"), Value::integer(3)})}},
        {Builtin::Sum, builtin_sum, {list_of({Value::integer(INT64_MAX), Value::integer(1)})}},
        {Builtin::Sum, builtin_sum, {list_of({Value::number(1e308), Value::number(1e308), core_text("x")})}},
        {Builtin::Sum, builtin_sum, {list_of({Value::number(1e308), Value::number(1e308)})}},
        {Builtin::Sum, builtin_sum, {core_text("12")}},
        {Builtin::Average, builtin_average, {list_of({Value::integer(1), Value::integer(2), Value::integer(2)})}},
        {Builtin::Average, builtin_average, {list_of({})}},
        {Builtin::Max, builtin_max, {list_of({Value::integer(3), Value::integer(7), Value::number(7.0)})}},
        {Builtin::Max, builtin_max, {list_of({core_text("10"), core_text("9")})}},
        {Builtin::Min, builtin_min, {list_of({Value::integer(5), core_text("3"), Value::number(4.5)})}},
        {Builtin::Min, builtin_min, {list_of({Value::integer(1), core_text("a")})}},
        {Builtin::Last, builtin_last, {list_of({})}},
        {Builtin::Last, builtin_last, {core_text("あいう")}},
        {Builtin::First, builtin_first, {core_text("")}},
        {Builtin::Sort, builtin_sort, {core_text("cabあ")}},
        {Builtin::Sort, builtin_sort, {list_of({Value::integer(3), core_text("b"), Value::integer(1), core_text("a")})}},
        {Builtin::Sort, builtin_sort, {Value::integer(3)}},
        {Builtin::Reverse, builtin_reverse, {core_text("あいう")}},
        {Builtin::Reverse, builtin_reverse, {list_of({Value::integer(1), Value::integer(2), Value::integer(3)})}},
        {Builtin::Keys, builtin_keys, {table}},
        {Builtin::Keys, builtin_keys, {core_text("x")}},
        {Builtin::Values, builtin_values, {table}},
        // The edges: letters at both ends of the alphabet and the signs beside them, empty texts and
        // lists, carriage returns, negative numbers and fractions.
        {Builtin::Upper, builtin_upper, {core_text("az AZ xyz XYZ @[`{ 09")}},
        {Builtin::Lower, builtin_lower, {core_text("AZ az XYZ xyz @[`{ 09")}},
        {Builtin::Upper, builtin_upper, {Value::number(-0.5)}},
        {Builtin::Length, builtin_length, {core_text("")}},
        {Builtin::Length, builtin_length, {core_text("a\r\nb\r")}},
        {Builtin::Length, builtin_length, {list_of({})}},
        {Builtin::Replace, builtin_replace, {core_text(""), core_text("a"), core_text("b")}},
        {Builtin::Replace, builtin_replace, {core_text("a\r\n"), core_text("\r"), core_text("")}},
        {Builtin::Replace, builtin_replace, {core_text("-1-"), Value::integer(-1), Value::number(-0.5)}},
        {Builtin::Split, builtin_split, {core_text("\r\n")}},
        {Builtin::Split, builtin_split, {core_text("\r\n"), core_text("\n")}},
        {Builtin::Split, builtin_split, {core_text("\n\r"), core_text("\n")}},
        {Builtin::Split, builtin_split, {core_text("x\ry"), core_text("\r")}},
        {Builtin::Split, builtin_split, {core_text(""), core_text("")}},
        {Builtin::Split, builtin_split, {core_text("ab"), core_text("ab")}},
        {Builtin::Split, builtin_split, {Value::number(-2.5), core_text("-")}},
        {Builtin::Join, builtin_join, {list_of({}), core_text(",")}},
        {Builtin::Join, builtin_join, {list_of({Value::number(-0.5), core_text("")}), core_text("")}},
        {Builtin::Contains, builtin_contains, {core_text("abc"), core_text("")}},
        {Builtin::Contains, builtin_contains, {core_text(""), core_text("")}},
        {Builtin::Contains, builtin_contains, {list_of({Value::integer(-1)}), Value::number(-1.0)}},
        {Builtin::ToNumber, builtin_to_number, {core_text("0.5")}},
        {Builtin::ToNumber, builtin_to_number, {core_text("-0.5")}},
        {Builtin::ToNumber, builtin_to_number, {core_text(".5")}},
        {Builtin::ToNumber, builtin_to_number, {core_text("")}},
        {Builtin::ToNumber, builtin_to_number, {core_text("\r1\r")}},
        {Builtin::ToNumber, builtin_to_number, {Value::number(-0.5)}},
        {Builtin::ToText, builtin_to_text, {Value::number(-0.0)}},
        {Builtin::ToText, builtin_to_text, {Value::number(-1.0 / 3)}},
        {Builtin::ToText, builtin_to_text, {core_text("")}},
        {Builtin::Sum, builtin_sum, {list_of({})}},
        {Builtin::Sum, builtin_sum, {list_of({Value::integer(-1), Value::number(0.5), core_text("-0.25")})}},
        {Builtin::Average, builtin_average, {list_of({Value::integer(-1), Value::integer(-2)})}},
        {Builtin::Average, builtin_average, {core_text("1")}},
        {Builtin::Max, builtin_max, {list_of({Value::integer(-3), Value::integer(-1), Value::integer(-2)})}},
        {Builtin::Min, builtin_min, {list_of({Value::number(0.5), Value::number(-0.5), Value::integer(0)})}},
        {Builtin::Max, builtin_max, {list_of({})}},
        {Builtin::Min, builtin_min, {list_of({core_text(""), core_text("a")})}},
        {Builtin::First, builtin_first, {list_of({})}},
        {Builtin::First, builtin_first, {core_text("𠮷a")}},
        {Builtin::Last, builtin_last, {core_text("")}},
        {Builtin::Last, builtin_last, {list_of({Value::number(-0.5)})}},
        {Builtin::Sort, builtin_sort, {list_of({Value::integer(-1), Value::number(-0.5), Value::integer(-2), Value::number(0.5)})}},
        {Builtin::Sort, builtin_sort, {core_text("")}},
        {Builtin::Sort, builtin_sort, {list_of({})}},
        {Builtin::Reverse, builtin_reverse, {core_text("")}},
        {Builtin::Reverse, builtin_reverse, {list_of({})}},
        {Builtin::Keys, builtin_keys, {core_table({})}},
        {Builtin::Values, builtin_values, {core_table({})}},
    };
    // Round, Floor, Ceil, Abs and Sqrt on twelve floats: halves both ways, the largest float below
    // 0.5, negative zero, 1e300 and ±9.5e15.
    for (double x : {2.5, -2.5, 2.4999, 0.49999999999999994, -0.3, 1e300, -1.5, 9.5e15, 0.5, -0.5, -0.0, -9.5e15}) {
        using Row = std::pair<Builtin, BuiltinRoutine>;
        for (auto [b, r] : {Row{Builtin::Round, builtin_round}, Row{Builtin::Floor, builtin_floor},
                            Row{Builtin::Ceil, builtin_ceil}, Row{Builtin::Abs, builtin_abs},
                            Row{Builtin::Sqrt, builtin_sqrt}})
            cases.push_back({b, r, {Value::number(x)}});
    }
    // Abs, Sqrt and Round also get integers, a numeric text and true. INT64_MIN has no positive
    // integer to negate to.
    for (const Value& v : {Value::integer(INT64_MIN), Value::integer(-4), Value::integer(16), core_text("-4"), Value::boolean(true)}) {
        cases.push_back({Builtin::Abs, builtin_abs, {v}});
        cases.push_back({Builtin::Sqrt, builtin_sqrt, {v}});
        cases.push_back({Builtin::Round, builtin_round, {v}});
    }
    for (Lang lang : {Lang::En, Lang::Ja}) {
        language(lang);
        for (const BuiltinCase& c : cases) {
            // Both sides get their own copies: Sort and Reverse change their list.
            std::vector<Value> core_args;
            // Only lists are copied for the core side, because native(v) already makes a fresh
            // native list on every run.
            for (const Value& v : c.args) core_args.push_back(v.kind() == ValueKind::List ? core_list(vexlor::list_items(v)) : v);
            const std::string want = expected(vexlor::value_builtin(c.builtin, core_args, lang));
            std::vector<Slot> args;
            for (const Value& v : c.args) args.push_back(native(v));
            // The native routine gets the argument slots as one array with their count.
            const std::string got = outcome([&](Slot* r) { c.routine(r, args.data(), args.size()); });
            EXPECT_EQ(got, want) << vexlor::builtin_debug_name(c.builtin) << " of " << (c.args.empty() ? "" : shown(c.args[0]));
        }
    }
}

TEST_F(Routines, RemoveTakesTheItemOutAndGivesIt) {
    // Positions count from 1, so 2 removes "b" and leaves [a, c].
    Slot args[2] = {native(Value::integer(2)), native(core_list({core_text("a"), core_text("b"), core_text("c")}))};
    EXPECT_EQ(outcome([&](Slot* r) { builtin_remove(r, args, 2); }), "t:b");
    EXPECT_EQ(shown(args[1]), "l:[a, c]");
    args[0] = native(core_text("b"));
    args[1] = native(core_table({{"a", Value::integer(1)}, {"b", core_text("two")}, {"c", Value::integer(3)}}));
    // For a table the key is given instead. A second remove of the same key finds nothing and
    // gives nothing.
    EXPECT_EQ(outcome([&](Slot* r) { builtin_remove(r, args, 2); }), "t:two");
    EXPECT_EQ(shown(args[1]), "T:{a: 1, c: 3}");
    EXPECT_EQ(outcome([&](Slot* r) { builtin_remove(r, args, 2); }), "0:nothing");
    // Position 3 of a one-item list: the report gives both the position and the count.
    args[0] = native(Value::integer(3));
    args[1] = native(core_list({core_text("a")}));
    EXPECT_EQ(outcome([&](Slot* r) { builtin_remove(r, args, 2); }),
              "There is nothing at position 3: positions count from 1, and there are only 1.\n"
              "Hint: Check that the number is between 1 and 1.\n");
    // Removing by an item instead of its position: the hint shows how removing is written.
    const std::pair<Value, std::string> items[] = {{core_text("a"), "\"a\""}, {Value::number(1.5), "1.5"}};
    // A text or a fraction given as the position: the report quotes the value as written, a text
    // inside quotes.
    for (const auto& [item, described] : items) {
        args[0] = native(item);
        args[1] = native(core_list({core_text("a")}));
        EXPECT_EQ(outcome([&](Slot* r) { builtin_remove(r, args, 2); }),
                  "The position must be a whole number (" + described + " is not one).\n"
                  "Hint: For example: \"remove item 2 from list\".\n");
    }
}

TEST_F(Routines, RandomDrawsFromTheRangeAndAWrappedRangeDividesByNothing) {
    // The random state gets a fixed seed, so the draws repeat from run to run.
    vx_cells[CELL_RANDOM] = 0x9E3779B97F4A7C15ull;
    Slot range[2] = {native(Value::number(1.2)), native(Value::number(3.8))};
    std::set<std::string> drawn;
    // 1.2 to 3.8 gives only 2 and 3 over 200 draws, so the fractional ends are taken inward to
    // whole numbers.
    for (int i = 0; i < 200; ++i) drawn.insert(outcome([&](Slot* r) { builtin_random(r, range, 2); }));
    EXPECT_EQ(drawn, (std::set<std::string>{"i:2", "i:3"}));
    // Every 64-bit integer: the size of the range wraps to 0, and the draw itself is the result.
    Slot all[2] = {native(Value::integer(INT64_MIN)), native(Value::integer(INT64_MAX))};
    EXPECT_EQ(outcome([&](Slot* r) { builtin_random(r, all, 2); }).substr(0, 2), "i:");
    Slot huge[2] = {native(Value::number(-1e300)), native(Value::number(1e300))};  // saturated ends
    EXPECT_EQ(outcome([&](Slot* r) { builtin_random(r, huge, 2); }).substr(0, 2), "i:");
    // A die shows every face, the lowest and the highest too (missing one in 600 rolls has a chance
    // below 1e-40).
    Slot die[2] = {native(Value::integer(1)), native(Value::integer(6))};
    std::set<std::string> faces;
    for (int i = 0; i < 600; ++i) faces.insert(outcome([&](Slot* r) { builtin_random(r, die, 2); }));
    EXPECT_EQ(faces, (std::set<std::string>{"i:1", "i:2", "i:3", "i:4", "i:5", "i:6"}));
    // A range of negative integers; both ends must be drawn.
    Slot negative[2] = {native(Value::integer(-2)), native(Value::integer(-1))};
    faces.clear();
    for (int i = 0; i < 200; ++i) faces.insert(outcome([&](Slot* r) { builtin_random(r, negative, 2); }));
    EXPECT_EQ(faces, (std::set<std::string>{"i:-2", "i:-1"}));
    // Reversed ends end the program with a report and a hint.
    Slot reversed[2] = {native(Value::integer(6)), native(Value::integer(1))};
    EXPECT_EQ(outcome([&](Slot* r) { builtin_random(r, reversed, 2); }),
              "The random range is wrong (6 to 1).\nHint: Put the smaller number first. Example: \"random 1 to 6\".\n");
}

TEST_F(Routines, AskForANumberUntilOneComes) {
    // The first line, "x", reads as no number, so the prompt is written again after a line asking
    // for a number. The second line, with spaces around it, gives 42.
    m.input = "x\r\n 42 \n";
    Slot prompt = native(core_text("How many?"));
    EXPECT_EQ(outcome([&](Slot* r) { builtin_ask_number(r, &prompt, 1); }), "i:42");
    EXPECT_EQ(m.out, "How many? Please type a number (for example 42).\nHow many? ");
    m.out.clear();
    m.input = "";  // the end of input ends the program quietly
    // until_exit gives 0 here, a quiet end, after a single prompt.
    EXPECT_EQ(until_exit([&] {
                  Slot r;
                  builtin_ask_number(&r, &prompt, 1);
              }),
              0);
    EXPECT_EQ(m.out, "How many? ");
}

TEST_F(Routines, WaitSleepsWholeMillisecondsAndNeverForEver) {
    // Seconds become whole milliseconds: 0.5 is 500, a negative or NaN wait is 0, and 1e300 is
    // capped at 10,000,000,000 milliseconds.
    for (auto [seconds, ms] : {std::pair{0.5, uint64_t{500}}, std::pair{-1.0, uint64_t{0}},
                               std::pair{std::nan(""), uint64_t{0}}, std::pair{1e300, uint64_t{10000000000}}}) {
        m.slept_ms = 0;
        Slot arg = native(Value::number(seconds));
        outcome([&](Slot* r) { builtin_wait(r, &arg, 1); });
        EXPECT_EQ(m.slept_ms, ms) << seconds;
    }
}

// ---- tables, positions and properties

TEST_F(Routines, PositionsAndPropertiesMatchTheCore) {
    // The table has a key "length", which is also a builtin's name.
    const Value table = core_table({{"a", Value::integer(1)}, {"b", core_text("two")}, {"length", Value::integer(9)}});
    const Value people = core_table({{"name", core_text("Taro")}});
    const Value date = vexlor::date_value(1741338303000, 540, false);
    struct Case {
        Value object;
        std::string name;
    };
    const Case cases[] = {
        {table, "a"}, {table, "length"}, {people, "length"}, {people, "長さ"}, {people, "height"},
        {core_table({}), "x"}, {date, "foo"}, {core_list({}), "name"}, {core_text("abc"), "length"},
        {date, "length"}, {Value::integer(3), "x"},
    };
    for (Lang lang : {Lang::En, Lang::Ja}) {
        language(lang);
        // The first dictionary text is the message, with {1} where the property's name goes. The
        // native side gets the message with the name already filled in.
        auto [e0310, unused] = vexlor::native::dictionary_texts(lang, "E0310");
        for (const Case& c : cases) {
            // As the lowering does: a builtin's name reads through its routine, any other name through
            // the property routine with E0310 carrying the name.
            const Slot object = native(c.object);
            Text* name = constant(c.name);
            const std::string want = expected(vexlor::get_property(c.object, c.name, lang));
            // Only Length is read through a builtin routine here; every other name goes to
            // get_property.
            const Builtin builtin = vexlor::builtin_by_name(c.name);
            std::string message = e0310;
            message.replace(message.find("{1}"), 3, c.name);
            Text* message_text = constant(message);
            const std::string got = outcome([&](Slot* r) {
                if (builtin == Builtin::Length) get_property_by_builtin(r, &object, name, builtin_length);
                else get_property(r, &object, name, message_text);
            });
            EXPECT_EQ(got, want) << c.name << " of " << shown(c.object);
            // The same name as a position in brackets.
            if (c.object.kind() == ValueKind::Table && builtin == vexlor::kNoBuiltin) {
                Slot index = native(core_text(c.name));
                EXPECT_EQ(outcome([&](Slot* r) { get_index(r, &object, &index); }),
                          expected(vexlor::get_property(c.object, c.name, lang)))
                    << c.name;
            }
        }
    }
}

TEST_F(Routines, IndexingListsAndTextsMatchesTheCore) {
    language(Lang::Ja);
    const Value list = core_list({core_text("a"), core_text("b"), core_text("c")});
    const Value text = core_text("あいう");
    // Positions: a whole one, 0, one past the end of three items, a fraction just above 2, 1e300,
    // a numeric text, true, nothing and NaN. Each is tried on a list, a text and an integer.
    for (const Value& at : {Value::integer(2), Value::integer(0), Value::integer(4), Value::number(2.0 + 1e-12),
                            Value::number(1e300), core_text("3"), Value::boolean(true), Value::nothing(),
                            Value::number(std::nan(""))}) {
        for (const Value& object : {list, text, Value::integer(5)}) {
            Slot o = native(object), i = native(at);
            std::string want;
            if (object.kind() == ValueKind::Int) {
                // An integer can't be indexed: the expected report is E0311, with one argument
                // naming the kind.
                want = report(vexlor::builtin_error(vexlor::msg::E0311, {"数"}));
            } else {
                // list_index gives the 0-based position among three items, or the error. Each of
                // the text's three characters is three bytes of UTF-8, so position p is bytes 3p
                // to 3p + 2; the index 2 gives p = 1, the second character.
                vexlor::Result<size_t, vexlor::BuiltinError> pos = vexlor::list_index(at, 3, Lang::Ja);
                want = pos ? shown(object.kind() == ValueKind::List ? vexlor::list_items(object)[*pos]
                                                                    : core_text(std::string("あいう").substr(3 * *pos, 3)))
                           : report(pos.error());
            }
            EXPECT_EQ(outcome([&](Slot* r) { get_index(r, &o, &i); }), want) << shown(at) << " of " << shown(object);
        }
    }
}

TEST_F(Routines, SettingPositionsAndProperties) {
    Slot list = native(core_list({Value::integer(1), Value::integer(2), Value::integer(3)}));
    Slot four = native(Value::integer(4)), five = native(Value::integer(5)), four_float = native(Value::number(4.5));
    Slot x = native(core_text("x"));
    // Position 5 of three items is past the end, and 4.5 is no whole number.
    EXPECT_EQ(outcome([&](Slot*) { set_index(&list, &five, &x); }),
              "There is nothing at position 5: positions count from 1, and there are only 3.\n"
              "Hint: Check that the number is between 1 and 3.\n");
    EXPECT_EQ(outcome([&](Slot*) { set_index(&list, &four_float, &x); }).substr(0, 30), "The position must be a whole n");
    EXPECT_EQ(outcome([&](Slot*) { set_index(&list, &four, &x); }), "0:nothing");  // one past the end: appends
    EXPECT_EQ(shown(list), "l:[1, 2, 3, x]");
    Slot table = native(core_table({{"a", Value::integer(1)}}));
    Slot one = native(Value::integer(1));
    // On a table, set_index writes under the index as a key; the integer 1 is shown as key 1 after
    // a.
    EXPECT_EQ(outcome([&](Slot*) { set_index(&table, &one, &x); }), "0:nothing");
    EXPECT_EQ(outcome([&](Slot*) { set_index(&table, &x, &one); }), "0:nothing");
    EXPECT_EQ(shown(table), "T:{a: 1, 1: x, x: 1}");
    Text* name = constant("a");
    Text* message = constant("\"a\" cannot be used on {K}.");
    // set_property replaces a's value, and a keeps its first place.
    EXPECT_EQ(outcome([&](Slot*) { set_property(&table, name, &x, message); }), "0:nothing");
    EXPECT_EQ(shown(table), "T:{a: x, 1: x, x: 1}");
    // On a list, the message's {K} becomes the list's kind, "a list", and a hint follows.
    EXPECT_EQ(outcome([&](Slot*) { set_property(&list, name, &x, message); }),
              "\"a\" cannot be used on a list.\nHint: Only tables can hold named values.\n");
    Slot text = native(core_text("abc"));
    // Texts can be read by position but not changed that way.
    EXPECT_EQ(outcome([&](Slot*) { set_index(&text, &one, &x); }),
              "Text cannot be used by position here.\n"
              "Hint: Only lists and text can be read by position, and only lists changed by position.\n");
}

TEST_F(Routines, MakingTablesKeepsTheFirstPlaceAndTheLastValue) {
    // Three key-value pairs in six slots. A repeated key keeps the place of its first pair and the
    // value of its last, so "a" comes first with 2.
    Slot pairs[] = {native(core_text("a")), native(Value::integer(1)), native(Value::integer(1)),
                    native(core_text("one")), native(core_text("a")), native(Value::integer(2))};
    EXPECT_EQ(outcome([&](Slot* r) { make_table(r, pairs, 3); }), "T:{a: 2, 1: one}");
    Slot keys = native(core_table({{"b", Value::integer(1)}, {"a", Value::integer(2)}}));
    // Keys and values come in insertion order, b before a, not sorted.
    EXPECT_EQ(outcome([&](Slot* r) { builtin_keys(r, &keys, 1); }), "l:[b, a]");
    EXPECT_EQ(outcome([&](Slot* r) { builtin_values(r, &keys, 1); }), "l:[1, 2]");
}

// A table answers from its hash index as a list of pairs in insertion order would: every key is found
// with its value, a missing one is not, the order is that of first insertion (a key set again keeps
// its place, a key removed and added again goes last), across the sizes where the index is made and
// grown, and for keys that meet in the index.
TEST_F(Routines, TablesFindEveryKeyAndKeepTheOrderOfFirstInsertion) {
    // Keys whose hashes share their low 12 bits: they meet in every index of up to 2,048 entries.
    std::map<u64, std::vector<std::string>> by_bits;
    std::vector<std::string> colliding;
    // Keys "c0", "c1" and so on are hashed until eight share their low 12 bits. With 4,096
    // possible values, some group reaches eight by the 28,673rd key at the latest.
    for (int i = 0; colliding.empty(); ++i) {
        std::string key = "c" + std::to_string(i);
        // The hash is taken on a host text, which is freed right after.
        Text* t = host_text(key);
        std::vector<std::string>& same = by_bits[text_hash(t) & 0xFFF];
        heap_free(t);
        same.push_back(key);
        if (same.size() == 8) colliding = same;
    }
    struct Step {
        const char* what;
        std::vector<std::string> set, remove;
    };
    std::vector<std::string> many, half;
    for (int i = 0; i < 3000; ++i) many.push_back("k" + std::to_string(i));
    for (int i = 0; i < 3000; i += 2) half.push_back("k" + std::to_string(i));
    // Steps run in order, each on the table the earlier steps left. Within a step, removals come
    // first, then sets.
    const Step steps[] = {
        {"colliding keys", colliding, {}},
        {"the first and a middle one removed", {}, {colliding[0], colliding[4]}},
        {"removed keys come back last, a kept one stays", {colliding[0], colliding[1], colliding[4]}, {}},
        {"a key that is not there", {}, {"absent"}},
        {"many keys: the index made and grown", many, {}},
        {"every other key removed", {}, half},
        {"the last key removed, then added again", {}, {"k2999"}},
        {"added again", half, {"k2999"}},
        {"the empty key", {""}, {}},
        {"everything removed", {}, many},
        {"and added again", many, {}},
    };
    Table* t = new_table();
    Slot table{TAG_TABLE, reinterpret_cast<u64>(t)};
    retain(&table);
    // The model: keys in first-insertion order with their values. Every set uses a fresh value
    // from next_value, so a matching value also proves the entry is the one last set.
    std::vector<std::pair<std::string, i64>> expected;
    i64 next_value = 0;
    auto find = [&](const std::string& key) {
        Text* k = host_text(key);
        const Entry* e = table_find(t, k);
        heap_free(k);
        return e;
    };
    for (const Step& step : steps) {
        for (const std::string& key : step.remove) {
            Text* k = host_text(key);
            Slot removed;
            table_remove(t, k, &removed);
            heap_free(k);
            auto at = std::find_if(expected.begin(), expected.end(), [&](const auto& e) { return e.first == key; });
            // Removing a key that isn't there gives nothing.
            if (at == expected.end()) {
                EXPECT_EQ(removed.tag, u64{TAG_NOTHING}) << step.what << ": " << key;
                continue;
            }
            EXPECT_EQ(removed.tag, u64{TAG_INT}) << step.what;
            EXPECT_EQ(static_cast<i64>(removed.payload), at->second) << step.what << ": " << key;
            expected.erase(at);
        }
        for (const std::string& key : step.set) {
            Text* k = host_text(key);
            Slot value{TAG_INT, static_cast<u64>(++next_value)};
            table_set(t, k, &value);
            if (COUNT_OF(k) == 0) heap_free(k);  // the table kept the key it had
            auto at = std::find_if(expected.begin(), expected.end(), [&](const auto& e) { return e.first == key; });
            // A new key goes to the end of the model; a key already there keeps its place and
            // takes the new value.
            if (at == expected.end()) expected.emplace_back(key, next_value);
            else at->second = next_value;
        }
        ASSERT_EQ(t->count, expected.size()) << step.what;
        // The entries in order, passing over the gaps that removed keys left.
        std::vector<const Entry*> kept;
        // Entries are walked up to used, and a null key marks a removed one.
        for (u64 i = 0; i < t->used; ++i)
            if (t->entries[i].key) kept.push_back(&t->entries[i]);
        ASSERT_EQ(kept.size(), expected.size()) << step.what;
        for (size_t i = 0; i < expected.size(); ++i) {
            const Entry& e = *kept[i];
            ASSERT_EQ(std::string(reinterpret_cast<const char*>(e.key->bytes), e.key->length), expected[i].first)
                << step.what << ", entry " << i;
            const Entry* found = find(expected[i].first);
            // table_find must return that very entry, not another entry with the same key.
            ASSERT_EQ(found, &e) << step.what << ": " << expected[i].first;
            EXPECT_EQ(static_cast<i64>(found->value.payload), expected[i].second) << step.what;
        }
        // Keys removed in a step and not set again in the same step must no longer be found.
        for (const std::string& key : step.remove)
            if (std::none_of(step.set.begin(), step.set.end(), [&](const std::string& k) { return k == key; })) {
                EXPECT_EQ(find(key), nullptr) << step.what << ": " << key;
            }
    }
    release(&table);  // TearDown checks that the entries, their index and the keys are gone
}

TEST_F(Routines, TextsJoinWithoutAnythingBetweenTheParts) {
    Slot parts[] = {native(core_text("x = ")), native(Value::integer(-3)), native(Value::number(0.5)),
                    native(core_list({Value::boolean(false)}))};
    // No separators: -3 and 0.5 run together as "-30.5", and the list shows as its display does,
    // with false as "no".
    EXPECT_EQ(outcome([&](Slot* r) { concat(r, parts, 4); }), "t:x = -30.5[no]");
}

// ---- dates

TEST_F(Routines, DatePartsAndDisplaysMatchTheCore) {
    std::mt19937_64 random(3);
    for (int n = 0; n < 20000; ++n) {
        // Random instants within ±2e14 milliseconds of 1970, offsets within ±1000 minutes, and
        // every other one date-only.
        const int64_t ms = static_cast<int64_t>(random() % 400000000000000) - 200000000000000;
        const int32_t offset = static_cast<int32_t>(random() % 2000) - 1000;
        Date d{ms, offset, n % 2 ? 1u : 0u};
        i64 parts[7];
        // calendar_parts fills in the year, month, day, hour, minute, second and weekday, in that
        // order.
        calendar_parts(&d, parts);
        const vexlor::CivilTime c = vexlor::date_parts(ms, offset);
        ASSERT_EQ(parts[0], c.year);
        ASSERT_EQ(parts[1], c.month);
        ASSERT_EQ(parts[2], c.day);
        ASSERT_EQ(parts[3], c.hour);
        ASSERT_EQ(parts[4], c.minute);
        ASSERT_EQ(parts[5], c.second);
        ASSERT_EQ(parts[6], c.weekday);
        Slot s = native(vexlor::date_value(ms, offset, n % 2));
        ASSERT_EQ(shown(s), shown(vexlor::date_value(ms, offset, n % 2)));
    }
    // The weekday's name in the language, and a date part of something that is no date.
    for (Lang lang : {Lang::Ja, Lang::En}) {
        language(lang);
        const Value date = vexlor::date_value(0, 0, false);
        Slot s = native(date);
        Text* name = constant(lang == Lang::En ? "weekday" : "曜日");
        // Part 6 is the weekday, the last of the seven parts.
        EXPECT_EQ(outcome([&](Slot* r) { date_part(r, &s, name, nullptr, 6); }),
                  expected(vexlor::get_property(date, lang == Lang::En ? "weekday" : "曜日", lang)));
        Slot table = native(core_table({{lang == Lang::En ? "weekday" : "曜日", Value::integer(7)}}));
        // On a table, date_part reads the entry of that name instead, giving 7.
        EXPECT_EQ(outcome([&](Slot* r) { date_part(r, &table, name, nullptr, 6); }), "i:7");
    }
}

TEST_F(Routines, WithoutTheVariableTheZoneInForceSetsTheClock) {
    // Windows counts minutes west of UTC and says which of its biases is in force.
    struct Case {
        uint32_t answer;  // 0 unknown, 1 standard time, 2 daylight time, anything else a failure
        int32_t bias, standard, daylight;
        int64_t hour;  // of 1970-01-01 12:00 UTC
    };
    // Worked through. With no answer, the bias alone counts: -540 gives 12 + 9 = 21, whatever the
    // other biases are. Standard time adds the standard bias: 300 + 60 = 360 minutes gives 6.
    // Daylight time adds the daylight bias: 300 - 60 = 240 gives 8, and -60 - 60 gives 14. A
    // failure gives 7, as the bias alone would.
    const Case cases[] = {
        {0, -540, 30, -60, 21}, {1, 300, 0, -60, 7}, {1, 300, 60, -60, 6}, {2, 300, 0, -60, 8},
        {2, -60, 0, -60, 14},   {0xFFFFFFFFu, 300, 0, -60, 7},
    };
    for (const Case& c : cases) {
        m.zone_answer = c.answer;
        m.zone_bias = c.bias;
        m.standard_bias = c.standard;
        m.daylight_bias = c.daylight;
        // 116444736000000000 is 1970-01-01 in Windows file time, counted in 100-nanosecond units;
        // twelve hours more is noon UTC.
        m.file_time = 116444736000000000ull + 12ull * 3600 * 10000000;
        Slot now;
        outcome([&](Slot* r) {
            builtin_today(r, nullptr, 0);
            now = *r;
        });
        i64 parts[7];
        calendar_parts(reinterpret_cast<const Date*>(now.payload), parts);
        EXPECT_EQ(parts[3], c.hour) << "answer " << c.answer << ", bias " << c.bias;
    }
}

// The variable is read as the core reads it (runtime/time.h): white space around, a sign, ASCII digits,
// 32 bits; anything else falls back to the system's zone (UTC here). Full-width digits, fractions,
// exponents and separators are no offset, and a long value is read whole.
TEST_F(Routines, TheOffsetVariableIsReadAsTheCoreReadsIt) {
    const std::string padded = std::string(70, ' ') + "-300" + std::string(70, ' ');
    const char* values[] = {"540", "+540", "-300", " 540 ", "\u00A0" "540\u3000", "+0", "99999", "540.0", "5.5",
                            "1e3", "1,000", "5_40", "\uFF15\uFF14\uFF10", "\uFF0D\uFF13\uFF10\uFF10", "abc", "",
                            "+", "9:00", "2147483647", "-2147483648", "2147483648", "\U0001F600", padded.c_str()};
    for (const char* value : values) {
        std::u16string wide;
        // The machine's environment holds UTF-16, so each UTF-8 value is converted, with code
        // points past U+FFFF split into surrogate pairs.
        for (size_t i = 0; value[i];) {
            char32_t c = vexlor::utf8_next(value, i);
            if (c >= 0x10000) {
                wide += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
                wide += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                wide += static_cast<char16_t>(c);
            }
        }
        m.env.clear();
        m.env[u"VEXLOR_TZ_OFFSET"] = wide;
        m.file_time = 116444736000000000ull;  // 1970-01-01 00:00 UTC
        Slot today;
        outcome([&](Slot* r) {
            builtin_today(r, nullptr, 0);
            today = *r;
        });
        // The expected offset is the core's reading, or 0 when the core reads none, since the
        // system zone here is UTC.
        EXPECT_EQ(reinterpret_cast<const Date*>(today.payload)->offset, vexlor::parse_tz_offset(value).value_or(0))
            << value;
    }
}

// ---- the faults the core mends

TEST_F(Routines, ValuesThatHoldThemselvesCompareByTheirStructure) {
    auto self_list = [&](int64_t first) {
        // Each list holds an integer and itself.
        Slot s = native(core_list({Value::integer(first)}));
        list_push(reinterpret_cast<List*>(s.payload), &s);
        return s;
    };
    Slot a = self_list(1), b = self_list(1), c = self_list(2);
    // a and b have the same structure, so they are equal even though each refers only to itself; c
    // differs in its integer.
    EXPECT_EQ(values_equal(&a, &b), 1u);
    EXPECT_EQ(values_equal(&a, &c), 0u);
    Slot contains;
    // a contains b: the item of a that is a itself equals b.
    contains_op(&contains, &a, &b);
    EXPECT_EQ(contains.payload, 1u);
    for (Slot* s : {&a, &b, &c}) {  // the cycles, broken as the end of the program would
        // Cutting back to one item removes the self-reference before the unref.
        reinterpret_cast<List*>(s->payload)->length = 1;
        unref(s);
    }
}

TEST_F(Routines, DeepNestingIsComparedShownAndFreedWithoutRecursion) {
    // Far deeper than any stack holds frames for.
    constexpr int kDepth = 300000;
    Slot x = native(Value::integer(1)), y = native(Value::integer(1));
    // Each pass wraps x and y in a new one-item list. The test's reference moves to the new outer
    // list, and the old one is released.
    for (int i = 0; i < kDepth; ++i) {
        for (Slot* s : {&x, &y}) {
            List* outer = list_new(1);
            list_push(outer, s);
            Slot old = *s;
            *s = Slot{TAG_LIST, reinterpret_cast<u64>(outer)};
            retain(s);
            release(&old);
        }
    }
    // Both chains are 300,000 levels deep and equal.
    EXPECT_EQ(values_equal(&x, &y), 1u);
    // The display stops at its budget: two bytes for the kind letter and colon, 102 bytes of
    // nesting, then the ellipsis.
    EXPECT_EQ(shown(x).size(), 2 + 51 * 2 + std::string("…").size());
    release(&x);  // TearDown checks that nothing is left
    release(&y);
}

TEST_F(Routines, SortingWithContradictingComparisonsMatchesTheCore) {
    // Mixed kinds order by value where they can and by display text where they cannot, which contradicts
    // itself across kinds: the merge must still give the core's order exactly.
    std::mt19937_64 random(5);
    const std::vector<Value> pool = {
        Value::integer(3), Value::integer(-1), Value::number(2.5), Value::number(std::nan("")), core_text("b"),
        core_text("10"), core_text("9"), core_text("a"), core_text("３"), Value::boolean(true),
        Value::boolean(false), Value::nothing(), core_list({Value::integer(1)}), core_table({}),
        vexlor::date_value(5, 0, true), core_text(""), Value::integer(10),
    };
    // Three hundred lists of up to 39 items drawn from the pool of seventeen, so repeats are
    // likely.
    for (int n = 0; n < 300; ++n) {
        std::vector<Value> items;
        const size_t count = random() % 40;
        for (size_t i = 0; i < count; ++i) items.push_back(pool[random() % pool.size()]);
        // sort_values gives the core's order.
        const Value sorted = core_list(vexlor::sort_values(items, lang_));
        Slot list = native(core_list(items));
        EXPECT_EQ(outcome([&](Slot* r) { builtin_sort(r, &list, 1); }), shown(sorted));
    }
}

// Integers alone and texts alone that read as no number are sorted where they stand, without a block
// of their own; lists of every shape and length across the short runs, at the ends of the integers, with
// bytes past ASCII, prefixes and many equal items, give the core's order, and so do lists one item away
// from those kinds (a text that reads as a number, a number among integers).
TEST_F(Routines, IntegersAndPlainTextsAreSortedWhereTheyStandAsTheCoreSortsThem) {
    std::mt19937_64 random(11);
    const std::vector<std::string> words = {"", "a", "ab", "abc", "b", "B", "é", "あ", "あい", "z", "ab\x01", "x y"};
    auto item = [&](int kind) -> Value {
        // Integers run from -25 to 24, or one time in four are an edge: INT64_MIN, INT64_MAX, -1,
        // 0 or 1. Texts come from the twelve words, which include an empty one, bytes past ASCII
        // and a control byte.
        if (kind == 0) {
            const int64_t edges[] = {INT64_MIN, INT64_MAX, -1, 0, 1};
            return Value::integer(random() % 4 ? static_cast<int64_t>(random() % 50) - 25 : edges[random() % 5]);
        }
        return core_text(words[random() % words.size()]);
    };
    for (int round = 0; round < 400; ++round) {
        const size_t lengths[] = {0, 1, 2, 3, 15, 16, 17, 33, 200, 3000};
        // Lengths cycle with the round, and the kind alternates: even rounds use integers, odd
        // rounds texts.
        const size_t n = lengths[round % std::size(lengths)];
        const int kind = round % 2;
        std::vector<Value> items;
        for (size_t i = 0; i < n; ++i) items.push_back(item(kind));
        // Every twenty rounds the shape changes: random, already sorted, reversed, all equal, then
        // random again.
        switch (round / 20 % 5) {
            case 1: items = vexlor::sort_values(items, lang_); break;                 // sorted already
            case 2: items = vexlor::sort_values(items, lang_); std::reverse(items.begin(), items.end()); break;
            case 3: std::fill(items.begin(), items.end(), items.empty() ? Value() : items[0]); break;  // all equal
            default: break;
        }
        const bool mixed = round % 10 == 9 && n > 0;  // one item of another kind: the general way
        if (mixed) items[random() % n] = kind == 0 ? Value::number(2.5) : core_text("10");
        const Value sorted = core_list(vexlor::sort_values(items, lang_));
        Slot list = native(core_list(items));
        int calls = 0;
        EXPECT_EQ(outcome([&](Slot* r) {
                      // The change in alloc_calls across the sort counts the allocations it made.
                      const int before = m.alloc_calls;
                      builtin_sort(r, &list, 1);
                      calls = m.alloc_calls - before;
                      // The list is sorted where it stands, so the result is that same list.
                      EXPECT_EQ(r->payload, list.payload) << "the same list";
                  }),
                  shown(sorted))
            << "round " << round;
        if (!mixed) {
            // Lists of a single kind must be sorted without a single allocation.
            EXPECT_EQ(calls, 0) << "round " << round << ": sorted where it stands";
        }
    }
}

TEST_F(Routines, PartitionsGoingBadlyEndInHeapsort) {
    // heapsort alone, and after a partition or two, on integers and on texts
    std::mt19937_64 random(13);
    for (u32 depth : {0u, 1u, 2u}) {
        // Depths 0 to 2 on 17, 100 and 1,000 items, checked against std::sort.
        for (size_t n : {size_t{17}, size_t{100}, size_t{1000}}) {
            std::vector<Slot> ints(n), texts(n);
            std::vector<int64_t> want_ints(n);
            std::vector<std::string> want_texts(n);
            for (size_t i = 0; i < n; ++i) {
                // Integers from -20 to 19, and texts such as "7x" from 30 numbers, so many items
                // are equal. Texts order by bytes, so "10x" comes before "2x".
                want_ints[i] = static_cast<int64_t>(random() % 40) - 20;
                ints[i] = Slot{TAG_INT, static_cast<u64>(want_ints[i])};
                want_texts[i] = std::to_string(random() % 30) + "x";
                texts[i] = Slot{TAG_TEXT, reinterpret_cast<u64>(host_text(want_texts[i]))};
            }
            sort_integer_items(ints.data(), n, depth);
            sort_plain_text_items(texts.data(), n, depth);
            std::sort(want_ints.begin(), want_ints.end());
            std::sort(want_texts.begin(), want_texts.end());
            for (size_t i = 0; i < n; ++i) {
                EXPECT_EQ(static_cast<int64_t>(ints[i].payload), want_ints[i]) << depth << " " << n << " " << i;
                const Text* t = reinterpret_cast<const Text*>(texts[i].payload);
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(t->bytes), t->length), want_texts[i]);
                // The host texts belong to no list and are freed once checked.
                free_if_unowned(&texts[i]);
            }
        }
    }
}

TEST_F(Routines, CountedLoopsEndAfterThePassWhereTheStepStopsMoving) {
    struct Case {
        Value from, to;
        int passes;  // -1: the variable goes past the limit normally
    };
    // Walks the loop as the compiled code does: ForStep, then ForCheck and the step added each pass.
    auto run = [&](const Value& from, const Value& to) {
        // The loop's registers hold their own references beside the test's.
        Slot var = native(from), limit = native(to), step, go;
        retain(&var);
        retain(&limit);
        int passes = 0;
        // for_step works out the step from the start and the limit. Each pass checks against the
        // limit, counts, and adds the step; more than ten passes ends the walk.
        for_step(&step, &var, &limit);
        for (;;) {
            for_check(&go, &var, &limit, &step);
            if (!go.payload || passes > 10) break;
            ++passes;
            Slot next;
            add_values(&next, &var, &step);
            var = next;
        }
        release(&var);
        release(&limit);
        return passes;
    };
    // Traced: INT64_MAX - 2, INT64_MAX - 1 and INT64_MAX pass, and there the integer can go no
    // further: three passes.
    EXPECT_EQ(run(Value::integer(INT64_MAX - 2), Value::integer(INT64_MAX)), 3);
    // Floats counting by 1 from 2^53 - 2: 2^53 - 2, 2^53 - 1 and 2^53 pass. 2^53 + 1 rounds back
    // to 2^53, so the step stops moving and the loop ends after three passes, even though the
    // limit is 2^53 + 2.
    EXPECT_EQ(run(Value::number(9007199254740990.0), Value::number(9007199254740994.0)), 3);
    // The same traced downward from -(2^53 - 2).
    EXPECT_EQ(run(Value::number(-9007199254740990.0), Value::number(-9007199254740994.0)), 3);
    EXPECT_EQ(run(Value::integer(1), Value::integer(3)), 3);
    // A start above the limit counts down.
    EXPECT_EQ(run(Value::integer(3), Value::integer(1)), 3);
    // Texts that read as numbers count like numbers.
    EXPECT_EQ(run(core_text("2"), core_text("4")), 3);
    // A NaN limit gives no pass at all.
    EXPECT_EQ(run(Value::number(1.5), Value::number(std::nan(""))), 0);
    // The limit met only as floats: 2^53 + 1 counts up to 2^53 (equal as floats), as the core does.
    EXPECT_EQ(run(Value::integer(9007199254740993), Value::integer(9007199254740992)), 1);
}

TEST_F(Routines, RepeatCountsRoundDownAndSaturate) {
    // Counts round down and never go below 0: 2.9 gives 2, negatives give 0, 1e300 gives the
    // largest integer, NaN gives 0, true gives 1 and the text "3" gives 3.
    for (auto [v, want] : {std::pair{Value::number(-2.5), "i:0"}, std::pair{Value::number(2.9), "i:2"},
                           std::pair{Value::number(-0.5), "i:0"}, std::pair{Value::number(1e300), "i:9223372036854775807"},
                           std::pair{Value::number(std::nan("")), "i:0"}, std::pair{Value::boolean(true), "i:1"},
                           std::pair{core_text("3"), "i:3"}, std::pair{Value::integer(-4), "i:0"}}) {
        Slot s = native(v);
        EXPECT_EQ(outcome([&](Slot* r) { to_count(r, &s); }), want) << shown(v);
    }
    Slot list = native(core_list({}));
    // A list has no count; the report names its kind.
    EXPECT_EQ(outcome([&](Slot* r) { to_count(r, &list); }),
              "The repeat count a list is not a number.\nHint: For example: \"repeat 10\".\n");
}

TEST_F(Routines, WalksSeeTheItemsTheirListHadWhenTheyBegan) {
    Slot list = native(core_list({Value::integer(1), Value::integer(2)}));
    Slot loop;
    // The walk begins before 10 is appended in place, and it sees only the two items the list had
    // then.
    iter_start(&loop, &list);
    keep(loop);
    Slot ten = native(Value::integer(10));
    Slot sum;
    add_to(&sum, &list, &ten, OP_ADD);  // appends in place
    std::string seen;
    for (Slot item; iter_next(&loop, &item);) seen += shown(item) + " ";
    EXPECT_EQ(seen, "i:1 i:2 ");
    EXPECT_EQ(shown(list), "l:[1, 2, 10]");
    // Counting walks do not make a list of their numbers: a billion costs nothing up front.
    Slot billion = native(Value::integer(1000000000)), count_loop, first;
    // Walking a positive integer counts from 1 up to it without building a list.
    iter_start(&count_loop, &billion);
    keep(count_loop);
    ASSERT_EQ(iter_next(&count_loop, &first), 1u);
    EXPECT_EQ(shown(first), "i:1");
    // A text is walked by characters: "é" is two bytes of UTF-8 but one item.
    Slot text = native(core_text("aé"));
    Slot chars;
    iter_start(&chars, &text);
    keep(chars);
    seen.clear();
    for (Slot item; iter_next(&chars, &item);) {
        keep(item);
        seen += shown(item) + " ";
    }
    EXPECT_EQ(seen, "t:a t:é ");
    Slot negative = native(Value::integer(-1));
    // A negative integer can't be walked at all.
    EXPECT_EQ(outcome([&](Slot* r) { iter_start(r, &negative); }),
              "Cannot go through a number one by one.\nHint: Lists, text and tables can be gone through one by one.\n");
}

}  // namespace
