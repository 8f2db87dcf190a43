#include "value/compare.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>

#include "value/display.h"
#include "value/numbers.h"

namespace vexlor {

namespace {

bool numeric_equals(const Value& a, const Value& b) {
    auto x = value_as_number(a);
    auto y = value_as_number(b);
    return x && y && *x == *y;
}

bool is_number_kind(ValueKind k) { return k == ValueKind::Int || k == ValueKind::Float; }

// Equality of everything but two lists or two tables.
bool scalar_equals(const Value& a, const Value& b) {
    ValueKind bk = b.kind();
    switch (a.kind()) {
        case ValueKind::Nothing: return bk == ValueKind::Nothing;
        case ValueKind::Bool: return bk == ValueKind::Bool && a.as_bool() == b.as_bool();
        case ValueKind::Int:
            if (bk == ValueKind::Int) return a.as_int() == b.as_int();
            return (bk == ValueKind::Float || bk == ValueKind::Text) && numeric_equals(a, b);
        case ValueKind::Float:
            return (is_number_kind(bk) || bk == ValueKind::Text) && numeric_equals(a, b);
        case ValueKind::Text:
            if (is_number_kind(bk)) return numeric_equals(a, b);
            return bk == ValueKind::Text && a.text() == b.text();
        case ValueKind::Date: return bk == ValueKind::Date && a.as_date().epoch_ms == b.as_date().epoch_ms;
        default: return false;
    }
}

using BlockPair = std::pair<const SharedBlock*, const SharedBlock*>;

struct BlockPairHash {
    size_t operator()(const BlockPair& p) const noexcept {
        size_t h = std::hash<const void*>()(p.first);
        return h ^ (std::hash<const void*>()(p.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};

// Two lists or two tables being compared (both borrowed for reading), and the next position to compare.
struct EqFrame {
    SharedBlock* a;
    SharedBlock* b;
    size_t next;
};

BorrowState& borrow_of(SharedBlock* b) {
    return b->kind == ValueKind::List ? static_cast<ListBlock*>(b)->borrow : static_cast<TableBlock*>(b)->borrow;
}

enum class PairResult { Equal, NotEqual, Opened };

// Equality as the greatest fixed point, walked with a heap stack instead of recursion. A pair of blocks
// met again counts as equal, so cycles end and shared parts are compared once; a mismatch anywhere
// makes the whole answer no, so assuming equality on the way is safe. A pair can be met again only
// through a block with more than one reference, so only such pairs are remembered.
class EqualityWalk {
public:
    EqualityWalk() = default;
    EqualityWalk(const EqualityWalk&) = delete;
    EqualityWalk& operator=(const EqualityWalk&) = delete;
    ~EqualityWalk() {
        for (EqFrame& f : stack_) {
            end_read(borrow_of(f.a));
            end_read(borrow_of(f.b));
        }
    }

    bool run(const Value& a, const Value& b) {
        PairResult r = open(a, b);
        if (r != PairResult::Opened) return r == PairResult::Equal;
        while (!stack_.empty()) {
            EqFrame& f = stack_.back();
            if (f.a->kind == ValueKind::List) {
                const auto& xs = static_cast<ListBlock*>(f.a)->items;
                const auto& ys = static_cast<ListBlock*>(f.b)->items;
                if (f.next == xs.size()) {
                    pop();
                    continue;
                }
                size_t i = f.next++;
                r = open(xs[i], ys[i]);  // may grow the stack; xs and ys stay borrowed
            } else {
                const Table& ta = static_cast<TableBlock*>(f.a)->table;
                const Table& tb = static_cast<TableBlock*>(f.b)->table;
                if (f.next == ta.size()) {
                    pop();
                    continue;
                }
                size_t i = f.next++;
                const Value* other = table_get(tb, ta.keys()[i]);
                if (!other) return false;
                r = open(ta.values()[i], *other);
            }
            if (r == PairResult::NotEqual) return false;
        }
        return true;
    }

private:
    void pop() {
        end_read(borrow_of(stack_.back().a));
        end_read(borrow_of(stack_.back().b));
        stack_.pop_back();
    }

    PairResult open(const Value& a, const Value& b) {
        ValueKind k = a.kind();
        if (k != ValueKind::List && k != ValueKind::Table)
            return scalar_equals(a, b) ? PairResult::Equal : PairResult::NotEqual;
        if (b.kind() != k) return PairResult::NotEqual;
        SharedBlock* x = a.block();
        SharedBlock* y = b.block();
        if (x == y) return PairResult::Equal;
        if ((x->refs > 1 || y->refs > 1) && !seen_.insert(BlockPair(x, y)).second) return PairResult::Equal;
        const char* what = k == ValueKind::List ? "list" : "table";
        // Room first, so that nothing can fail between the borrows and the push.
        if (stack_.size() == stack_.capacity()) stack_.reserve(std::max<size_t>(16, stack_.capacity() * 2));
        begin_read(borrow_of(x), what);
        try {
            begin_read(borrow_of(y), what);
        } catch (...) {
            end_read(borrow_of(x));
            throw;
        }
        stack_.push_back(EqFrame{x, y, 0});
        size_t nx = k == ValueKind::List ? static_cast<ListBlock*>(x)->items.size()
                                         : static_cast<TableBlock*>(x)->table.size();
        size_t ny = k == ValueKind::List ? static_cast<ListBlock*>(y)->items.size()
                                         : static_cast<TableBlock*>(y)->table.size();
        return nx == ny ? PairResult::Opened : PairResult::NotEqual;
    }

    std::vector<EqFrame> stack_;
    std::unordered_set<BlockPair, BlockPairHash> seen_;
};

template <typename T>
Ordering compare3(const T& a, const T& b) {
    if (a < b) return Ordering::Less;
    if (b < a) return Ordering::Greater;
    return Ordering::Equal;
}

Ordering compare_floats(double a, double b) {
    if (a != a || b != b) return Ordering::Incomparable;
    return compare3(a, b);
}

Ordering compare_numbers(const Value& a, const Value& b) {
    if (a.kind() == ValueKind::Int && b.kind() == ValueKind::Int) return compare3(a.as_int(), b.as_int());
    auto x = value_as_number(a);
    auto y = value_as_number(b);
    if (!x || !y) return Ordering::Incomparable;
    return compare_floats(*x, *y);
}

}  // namespace

bool value_equals(const Value& a, const Value& b) {
    ValueKind k = a.kind();
    if (k != ValueKind::List && k != ValueKind::Table) return scalar_equals(a, b);
    EqualityWalk walk;
    return walk.run(a, b);
}

Ordering value_order(const Value& a, const Value& b) {
    ValueKind ak = a.kind(), bk = b.kind();
    if (ak == ValueKind::Bool && bk == ValueKind::Bool) return compare3(a.as_bool(), b.as_bool());
    if (ak == ValueKind::Int && bk == ValueKind::Int) return compare3(a.as_int(), b.as_int());
    if (ak == ValueKind::Text && bk == ValueKind::Text) {
        auto x = text_to_number(a.text());
        auto y = text_to_number(b.text());
        if (x && y) return compare_numbers(*x, *y);
        int c = a.text().compare(b.text());  // byte order: char_traits<char> compares as unsigned char
        return c < 0 ? Ordering::Less : c > 0 ? Ordering::Greater : Ordering::Equal;
    }
    if (ak == ValueKind::Date && bk == ValueKind::Date) return compare3(a.as_date().epoch_ms, b.as_date().epoch_ms);
    auto x = value_as_number(a);
    auto y = value_as_number(b);
    if (!x || !y) return Ordering::Incomparable;
    return compare_floats(*x, *y);
}

bool value_is_truthy(const Value& value) {
    switch (value.kind()) {
        case ValueKind::Nothing: return false;
        case ValueKind::Bool: return value.as_bool();
        case ValueKind::Int: return value.as_int() != 0;
        case ValueKind::Float: return value.as_float() != 0.0;
        case ValueKind::Text: return !value.text().empty();
        case ValueKind::List: return !read_list(value)->empty();
        case ValueKind::Table: return !(read_table(value)->size() == 0);
        case ValueKind::Page:
        case ValueKind::Date:
        case ValueKind::Loop: return true;
    }
    return true;
}

bool SortCompare::operator()(const Value& a, const Value& b) const {
    Ordering r = value_order(a, b);
    if (r != Ordering::Incomparable) return r == Ordering::Less;
    return value_to_text(a, lang) < value_to_text(b, lang);
}

SortCompare sort_compare(Lang lang) { return SortCompare{lang}; }

namespace {

// What value_order reads of an item, read once: its kind, the number a text reads as (text_to_number)
// and the number any item reads as (value_as_number).
struct SortKey {
    ValueKind kind;
    std::optional<Value> text_number;  // a text that reads as a number: that number
    std::optional<double> number;      // value_as_number
};

SortKey sort_key(const Value& v) {
    SortKey k{v.kind(), std::nullopt, std::nullopt};
    if (k.kind == ValueKind::Text) {
        k.text_number = text_to_number(v.text());
        if (k.text_number) {
            k.number = k.text_number->kind() == ValueKind::Int ? static_cast<double>(k.text_number->as_int())
                                                                 : k.text_number->as_float();
        }
    } else {
        k.number = value_as_number(v);
    }
    return k;
}

// value_order (a, b) with the keys of a and b.
Ordering key_order(const Value& a, const SortKey& ka, const Value& b, const SortKey& kb) {
    ValueKind ak = ka.kind, bk = kb.kind;
    if (ak == ValueKind::Bool && bk == ValueKind::Bool) return compare3(a.as_bool(), b.as_bool());
    if (ak == ValueKind::Int && bk == ValueKind::Int) return compare3(a.as_int(), b.as_int());
    if (ak == ValueKind::Text && bk == ValueKind::Text) {
        if (ka.text_number && kb.text_number) return compare_numbers(*ka.text_number, *kb.text_number);
        int c = a.text().compare(b.text());
        return c < 0 ? Ordering::Less : c > 0 ? Ordering::Greater : Ordering::Equal;
    }
    if (ak == ValueKind::Date && bk == ValueKind::Date) return compare3(a.as_date().epoch_ms, b.as_date().epoch_ms);
    if (!ka.number || !kb.number) return Ordering::Incomparable;
    return compare_floats(*ka.number, *kb.number);
}

}  // namespace

std::vector<Value> sort_values(std::vector<Value> items, Lang lang) {
    const size_t n = items.size();
    if (n < 2) return items;
    std::vector<SortKey> keys;
    keys.reserve(n);
    for (const Value& v : items) keys.push_back(sort_key(v));
    // Display texts are made at most once per item, when a pair first needs them (and their room only
    // then).
    std::vector<std::optional<std::string>> texts;
    auto text_of = [&](size_t i) -> const std::string& {
        if (texts.empty()) texts.resize(n);
        if (!texts[i]) texts[i] = value_to_text(items[i], lang);
        return *texts[i];
    };
    auto comes_before = [&](size_t i, size_t j) {
        Ordering r = key_order(items[i], keys[i], items[j], keys[j]);
        if (r != Ordering::Incomparable) return r == Ordering::Less;
        return text_of(i) < text_of(j);
    };

    // Bottom-up merge sort of positions. Each merge takes from the right run only when its head comes
    // strictly before the left head, so equal items keep their order whatever the comparison answers.
    std::vector<size_t> order(n), buffer(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) buffer[k++] = comes_before(order[j], order[i]) ? order[j++] : order[i++];
            while (i < mid) buffer[k++] = order[i++];
            while (j < hi) buffer[k++] = order[j++];
        }
        order.swap(buffer);
    }
    std::vector<Value> sorted;
    sorted.reserve(n);
    for (size_t i : order) sorted.push_back(std::move(items[i]));
    return sorted;
}

bool sort_in_place(ListItems& items) {
    bool integers = true;
    bool plain_texts = true;
    for (const Value& v : items) {
        integers = integers && v.kind() == ValueKind::Int;
        plain_texts = plain_texts && v.kind() == ValueKind::Text && !text_to_number(v.text());
        if (!integers && !plain_texts) return false;
    }
    if (integers) {
        std::sort(items.begin(), items.end(), [](const Value& a, const Value& b) { return a.as_int() < b.as_int(); });
    } else {
        // Byte order, as value_order compares texts that are no numbers.
        std::sort(items.begin(), items.end(), [](const Value& a, const Value& b) { return a.text() < b.text(); });
    }
    return true;
}

}  // namespace vexlor
