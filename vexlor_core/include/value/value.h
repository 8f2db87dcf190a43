// The one runtime value of the language, its shared blocks and the insertion-ordered table.
//
// Values belong to one run and one thread: reference counts and borrow flags are plain counters.
// Copying a Value adds a reference to its block (clone), destroying it removes one (drop); the last
// release frees the block and everything it holds, iteratively, so nesting depth never reaches the stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "internal_failure.h"
#include "value/key_layout.h"

namespace vexlor {

enum class ValueKind : uint8_t {
    Nothing = 0,
    Bool = 1,
    Int = 2,
    Float = 3,
    Text = 4,
    List = 5,
    Table = 6,
    Page = 7,
    Date = 8,
    Loop = 9,
};

struct DateValue {
    int64_t epoch_ms = 0;        // milliseconds since 1970-01-01 00:00 UTC
    int32_t offset_minutes = 0;  // east of UTC; used for display and the date parts
    bool date_only = false;
};

// The header of every shared block; the kind says which block it is, so release needs no virtual call.
struct SharedBlock {
    explicit SharedBlock(ValueKind k) : kind(k) {}
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;
    size_t refs = 1;
    ValueKind kind;
};

// Releases one reference to a block; the last release frees it and what it holds, without recursion.
void release_shared(SharedBlock* block) noexcept;

struct Page;       // value/page.h
struct LoopState;  // value/page.h
struct TextPositions;  // value/text_positions.h
class Value;

// The record behind a table value: keys in order of first insertion (in a layout that tables with the
// same keys share), values parallel to them.
//
// A removed key leaves a gap in both (value/key_layout.h), so that removing costs what adding does; the
// gaps are closed when the table is next read in order (keys() and values() never show one) or when
// they come to outnumber the entries. Lookups and the size see no gaps either.
class Table {
public:
    // In order, without gaps (closing them first).
    const std::vector<std::string>& keys() const;
    const std::vector<Value>& values() const;
    size_t size() const;  // defined below, where Value is complete
    // The values where they lie, parallel to the layout's keys, gaps included (a gap's value is nothing
    // and its key is found by no lookup): for places remembered between reads, and for releasing.
    std::vector<Value>& slots() { return values_; }
    const std::vector<Value>& slots() const { return values_; }

    // Null while the table has no keys. Closing the gaps gives a table a new layout.
    mutable LayoutRef layout;

private:
    friend void table_insert(Table& table, std::string_view key, Value value);
    friend bool table_remove(Table& table, std::string_view key, Value& removed);
    void close_gaps() const;

    mutable std::vector<Value> values_;
    mutable size_t gaps_ = 0;
};

class Value {
public:
    Value() noexcept : tag_(kind_tag(ValueKind::Nothing)) { u_.i = 0; }
    // Copies, moves and releases are inline: values without a block (numbers, yes/no, nothing) are
    // the common case in a running program and need no counting at all. A copy is two words.
    Value(const Value& other) noexcept : tag_(other.tag_), u_(other.u_) {
        if (is_shared()) ++u_.p->refs;
    }
    Value(Value&& other) noexcept : tag_(other.tag_), u_(other.u_) { other.clear_plain(); }
    [[gnu::always_inline]] Value& operator=(const Value& other) noexcept {
        if (!is_shared() && !other.is_shared()) {
            copy_plain(other);
            return *this;
        }
        return assign_shared(other);
    }
    [[gnu::always_inline]] Value& operator=(Value&& other) noexcept {
        if (this != &other) {
            if (!is_shared()) {
                copy_plain(other);
            } else {
                // Take the new contents first: releasing the old block may free values that hold `other`.
                SharedBlock* old = u_.p;
                copy_plain(other);
                release_shared(old);
            }
            other.clear_plain();
        }
        return *this;
    }
    ~Value() {
        if (is_shared()) release_shared(u_.p);
    }

    static Value nothing() { return Value(); }
    static Value boolean(bool b) {
        Value v;
        v.tag_ = kind_tag(ValueKind::Bool);
        v.u_.i = 0;
        v.u_.b = b;
        return v;
    }
    static Value integer(int64_t n) {
        Value v;
        v.tag_ = kind_tag(ValueKind::Int);
        v.u_.i = n;
        return v;
    }
    static Value number(double x) {
        Value v;
        v.tag_ = kind_tag(ValueKind::Float);
        v.u_.f = x;
        return v;
    }
    static Value date(DateValue d);
    // Takes over one reference to a block that the caller made or counted.
    static Value adopt(SharedBlock* block) noexcept;

    // Writers for the machine's hot paths: the same as assigning Value::integer(n), Value::number(x)
    // or Value::boolean(b), without the temporary; an old block is released only when there is one.
    [[gnu::always_inline]] void set_integer(int64_t n) noexcept {
        SharedBlock* old = is_shared() ? u_.p : nullptr;
        tag_ = kind_tag(ValueKind::Int);
        u_.i = n;
        if (old) [[unlikely]] release_shared(old);
    }
    [[gnu::always_inline]] void set_float(double x) noexcept {
        SharedBlock* old = is_shared() ? u_.p : nullptr;
        tag_ = kind_tag(ValueKind::Float);
        u_.f = x;
        if (old) [[unlikely]] release_shared(old);
    }
    [[gnu::always_inline]] void set_boolean(bool b) noexcept {
        SharedBlock* old = is_shared() ? u_.p : nullptr;
        tag_ = kind_tag(ValueKind::Bool);
        u_.i = 0;
        u_.b = b;
        if (old) [[unlikely]] release_shared(old);
    }

    ValueKind kind() const { return static_cast<ValueKind>(static_cast<uint8_t>(tag_)); }
    bool is_shared() const { return ((kSharedKinds >> (tag_ & 63)) & 1u) != 0; }
    static bool is_shared_kind(ValueKind k) { return ((kSharedKinds >> (static_cast<unsigned>(k) & 63)) & 1u) != 0; }

    // Each accessor demands its kind; asking a value of another kind is an internal failure. Always
    // inline: the machine's loop, too large for the compiler's own limits, would otherwise call them.
    [[gnu::always_inline]] bool as_bool() const {
        if (kind() != ValueKind::Bool) wrong_kind("yes/no");
        return u_.b;
    }
    [[gnu::always_inline]] int64_t as_int() const {
        if (kind() != ValueKind::Int) wrong_kind("an integer");
        return u_.i;
    }
    [[gnu::always_inline]] double as_float() const {
        if (kind() != ValueKind::Float) wrong_kind("a number");
        return u_.f;
    }
    DateValue as_date() const;
    inline std::string_view text() const;
    Page& page() const;
    LoopState& loop() const;
    // The shared block, or null for the plain kinds.
    SharedBlock* block() const { return is_shared() ? u_.p : nullptr; }
    // Gives up the reference without releasing it; the value becomes nothing.
    SharedBlock* release_block() noexcept;

private:
    // The kinds that hold a counted block, one bit per kind. Every kind is below 64, so the test is
    // one shift of this word (a kind is always one of the enumerators).
    static constexpr uint64_t kSharedKinds = (uint64_t{1} << static_cast<unsigned>(ValueKind::Text)) |
                                             (uint64_t{1} << static_cast<unsigned>(ValueKind::List)) |
                                             (uint64_t{1} << static_cast<unsigned>(ValueKind::Table)) |
                                             (uint64_t{1} << static_cast<unsigned>(ValueKind::Page)) |
                                             (uint64_t{1} << static_cast<unsigned>(ValueKind::Loop));
    static_assert(static_cast<unsigned>(ValueKind::Loop) < 64, "every kind has a bit in kSharedKinds");
    // The tag word: the kind in bits 0-7, a date's date-only flag in bit 8, a date's offset in
    // minutes in bits 32-63. Every other kind has only its kind in it.
    static constexpr uint64_t kDateOnlyBit = uint64_t{1} << 8;
    static constexpr uint64_t kind_tag(ValueKind k) { return static_cast<uint64_t>(k); }

    [[noreturn]] static void wrong_kind(const char* wanted);
    void drop() noexcept;
    void copy_plain(const Value& other) noexcept {
        tag_ = other.tag_;
        u_ = other.u_;
    }
    void clear_plain() noexcept {
        tag_ = kind_tag(ValueKind::Nothing);
        u_.i = 0;
    }
    Value& assign_shared(const Value& other) noexcept;
    uint64_t tag_;
    union {
        bool b;
        int64_t i;
        double f;
        SharedBlock* p;
    } u_;
};

static_assert(sizeof(Value) == 16, "a value is a tag word and a payload word");

// A cell's borrow state: 0 free, n > 0 read by n readers, -1 being changed.
struct BorrowState {
    int32_t state = 0;
};

// A text's bytes follow its block in the same allocation, except for a large text handed over as a
// string, whose buffer is kept as it is (OwnedTextBlock) rather than copied.
struct TextBlock : SharedBlock {
    TextBlock(size_t n, bool owned) : SharedBlock(ValueKind::Text), owned_bytes(owned), size(n) {}
    bool owned_bytes;
    size_t size;
    // Where its characters start, kept once a long text was asked for a position or its length
    // (value/text_positions.h); null until then.
    TextPositions* positions = nullptr;
    inline std::string_view view() const;
};

struct OwnedTextBlock : TextBlock {
    explicit OwnedTextBlock(std::string s) : TextBlock(s.size(), true), bytes(std::move(s)) {}
    std::string bytes;
};

std::string_view TextBlock::view() const {
    if (owned_bytes) return static_cast<const OwnedTextBlock*>(this)->bytes;
    return std::string_view(reinterpret_cast<const char*>(this + 1), size);
}

std::string_view Value::text() const {
    if (kind() != ValueKind::Text) wrong_kind("a text");
    return static_cast<const TextBlock*>(u_.p)->view();
}

// The storage of a list's items: a growable array of values with the parts of std::vector's interface
// that the runtime uses.
//
// It exists for the way it grows. A std::vector moves its items into a new block and frees the old one,
// so a list of millions of items briefly needs room for twice as many. This array grows with
// std::realloc instead, which for big blocks moves the pages (no second copy in memory) and for small
// ones often grows in place.
class ListItems {
public:
    using value_type = Value;
    using size_type = size_t;
    using iterator = Value*;
    using const_iterator = const Value*;

    ListItems() noexcept = default;
    // Takes the values over (they are moved, the vector is left empty).
    explicit ListItems(std::vector<Value>&& values);
    template <typename It>
    explicit ListItems(It first, It last) {
        append(first, last);
    }
    ListItems(const ListItems& other);
    ListItems(ListItems&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)),
          front_(std::exchange(other.front_, 0)) {}
    ListItems& operator=(const ListItems& other);
    ListItems& operator=(ListItems&& other) noexcept;
    ~ListItems();

    size_t size() const noexcept { return size_; }
    size_t capacity() const noexcept { return capacity_; }
    bool empty() const noexcept { return size_ == 0; }
    Value* data() noexcept { return data_; }
    const Value* data() const noexcept { return data_; }
    Value* begin() noexcept { return data_; }
    Value* end() noexcept { return data_ + size_; }
    const Value* begin() const noexcept { return data_; }
    const Value* end() const noexcept { return data_ + size_; }
    // Unchecked, like std::vector's; callers check positions against size() first.
    Value& operator[](size_t i) noexcept { return data_[i]; }
    const Value& operator[](size_t i) const noexcept { return data_[i]; }
    Value& front() noexcept { return data_[0]; }
    Value& back() noexcept { return data_[size_ - 1]; }

    void reserve(size_t wanted);
    void push_back(const Value& v);
    void push_back(Value&& v);
    template <typename It>
    void append(It first, It last);
    // Inserts before `pos` (begin() .. end()); gives the position of the new item.
    Value* insert(const Value* pos, Value v);
    // Removes the item at `pos` (begin() .. end() - 1); gives the position after it. The items on the
    // nearer side move (those before it on a tie), so removing at either end moves none.
    Value* erase(const Value* pos);
    void pop_back();
    // Releases every item and the storage.
    void clear() noexcept;
    void swap(ListItems& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        std::swap(front_, other.front_);
    }

    // The most items one list can hold.
    static constexpr size_t max_size() noexcept;

private:
    // Makes room for at least one more item (at least doubling), or throws std::bad_alloc.
    void grow();
    void reallocate(size_t new_capacity);
    // Moves the items to the start of their block.
    void close_front() noexcept;

    Value* data_ = nullptr;  // the first item; the block starts front_ places before it
    size_t size_ = 0;
    size_t capacity_ = 0;    // places from data_ on
    size_t front_ = 0;       // places before data_ left by items removed at the front
};

inline size_t Table::size() const { return values_.size() - gaps_; }

constexpr size_t ListItems::max_size() noexcept { return size_t(PTRDIFF_MAX) / sizeof(Value); }

inline void ListItems::push_back(const Value& v) {
    if (size_ == capacity_) {
        Value copy(v);  // v may be one of the items, which growing moves
        grow();
        new (data_ + size_) Value(std::move(copy));
    } else {
        new (data_ + size_) Value(v);
    }
    ++size_;
}

inline void ListItems::push_back(Value&& v) {
    if (size_ == capacity_) {
        Value taken(std::move(v));
        grow();
        new (data_ + size_) Value(std::move(taken));
    } else {
        new (data_ + size_) Value(std::move(v));
    }
    ++size_;
}

template <typename It>
void ListItems::append(It first, It last) {
    if constexpr (std::is_base_of_v<std::forward_iterator_tag, typename std::iterator_traits<It>::iterator_category>) {
        size_t n = static_cast<size_t>(std::distance(first, last));
        if (n > max_size() - size_) throw std::bad_alloc();
        reserve(size_ + n);
    }
    for (; first != last; ++first) push_back(*first);
}

struct ListBlock : SharedBlock {
    explicit ListBlock(ListItems v) : SharedBlock(ValueKind::List), items(std::move(v)) {}
    BorrowState borrow;
    ListItems items;
    // The for-each walks that read these items in place. Before the items change, the walks are
    // handed one copy of them, so each walk still sees the items its list had when it started.
    LoopState* walks = nullptr;
};

struct TableBlock : SharedBlock {
    explicit TableBlock(Table t) : SharedBlock(ValueKind::Table), table(std::move(t)) {}
    BorrowState borrow;
    Table table;
};

// A shared borrow of a list's or table's contents. It holds a reference of its own, so the block
// outlives the borrow whatever happens to the value it came from.
template <typename T>
class ReadGuard {
public:
    ReadGuard(Value owner, const T* data, BorrowState* st) : owner_(std::move(owner)), data_(data), st_(st) {}
    ReadGuard(ReadGuard&& o) noexcept : owner_(std::move(o.owner_)), data_(o.data_), st_(o.st_) { o.st_ = nullptr; }
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;
    ReadGuard& operator=(ReadGuard&&) = delete;
    ~ReadGuard() {
        if (st_) --st_->state;
    }
    const T& operator*() const { return *data_; }
    const T* operator->() const { return data_; }

private:
    Value owner_;
    const T* data_;
    BorrowState* st_;
};

// The one borrow that may change a list or table; no reader may hold it meanwhile.
template <typename T>
class WriteGuard {
public:
    WriteGuard(Value owner, T* data, BorrowState* st) : owner_(std::move(owner)), data_(data), st_(st) {}
    WriteGuard(WriteGuard&& o) noexcept : owner_(std::move(o.owner_)), data_(o.data_), st_(o.st_) { o.st_ = nullptr; }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;
    WriteGuard& operator=(WriteGuard&&) = delete;
    ~WriteGuard() {
        if (st_) st_->state = 0;
    }
    T& operator*() const { return *data_; }
    T* operator->() const { return data_; }

private:
    Value owner_;
    T* data_;
    BorrowState* st_;
};

// Borrowing a list or table: reading while it is being changed, or changing it while it is being read,
// is an internal failure (thrown as InternalFailure), never undefined behaviour.
// A write borrow first hands the list's walks (see ListBlock) their copy of the items.
ReadGuard<ListItems> read_list(const Value& list);
WriteGuard<ListItems> write_list(const Value& list);
// Appends one item, with the checks and the hand-over of write_list and without its guard.
void list_append(const Value& list, Value item);
ReadGuard<Table> read_table(const Value& table);
WriteGuard<Table> write_table(const Value& table);

// For walks that hold a borrow on every level of a deep value: the same checks as read_list and
// read_table, without a guard; each begin_read must be matched by exactly one end_read.
void begin_read(BorrowState& state, const char* what);
inline void end_read(BorrowState& state) { --state.state; }

// Construction and sharing.
Value clone_value(const Value& v);
void drop_value(Value& v);  // releases the reference; v becomes nothing
Value text_value_from_str(std::string_view text);
Value text_value_from_string(std::string&& text);
// The bytes of a text that nothing else holds, to append to in place: what is appended shows in
// this value only. The value may be given another block with the same bytes first (one that can
// grow). Null when the value is no text or its block is shared.
std::string* unshared_text_bytes(Value& text);
Value list_value(std::vector<Value> items);
Value list_value_of(ListItems items);

// A for-each walk that reads a list's items in place (until the list changes, see ListBlock).
// Attaching takes no reference; the walk holds its own reference to the list meanwhile.
void list_attach_walk(ListBlock& list, LoopState& walk) noexcept;
// Takes a walk off its list's walks, when it is used up or released; nothing when it is not on one.
void list_detach_walk(LoopState& walk) noexcept;
Value table_value(Table table);

Table table_new();
// Stores a value under a key; an existing key keeps its place and its old value is released.
void table_insert(Table& table, std::string_view key, Value value);
// Takes the key out, its value into `removed`; false, with nothing changed, when the table lacks it.
bool table_remove(Table& table, std::string_view key, Value& removed);
// Entries of tables (a key, or a key and its value) and items of lists moved on this thread to new
// places other than by adding them: when a table's gaps are closed or a shared layout is copied to take
// a gap, and when the items beside one removed from a list close up. Tests read it to see that removing
// keys and items costs in proportion to what is removed.
uint64_t entries_moved();
void count_entries_moved(size_t n) noexcept;
// Items of lists copied on this thread into a new list by a sum of lists. Tests read it to see that a
// sum copies each item once.
uint64_t list_items_copied();
void count_list_items_copied(size_t n) noexcept;
// The stored value (borrowed from the table), or null.
const Value* table_get(const Table& table, std::string_view key);

}  // namespace vexlor
