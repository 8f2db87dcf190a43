// The growth and the middle changes of a list's items (ListItems, value/value.h).
#include "value/value.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace vexlor {

namespace {

// Items are moved between blocks as bytes (by realloc and memmove). Value is not trivially copyable,
// because copying one counts a reference, but moving one's bytes to a new place and never touching the
// old place again is sound: a value holds no pointer into itself, and nothing outside points at an item
// (walks and borrows hold the list's block and positions, never addresses of items). This is the one
// place that relies on it; everything else handles items as values.
static_assert(alignof(Value) <= alignof(std::max_align_t), "malloc must align the items");

void move_bytes(Value* to, const Value* from, size_t count) noexcept {
    if (count) std::memmove(static_cast<void*>(to), static_cast<const void*>(from), count * sizeof(Value));
}

}  // namespace

ListItems::ListItems(std::vector<Value>&& values) {
    reserve(values.size());
    for (Value& v : values) new (data_ + size_++) Value(std::move(v));
    values.clear();
}

ListItems::ListItems(const ListItems& other) { append(other.begin(), other.end()); }

ListItems& ListItems::operator=(const ListItems& other) {
    if (this != &other) {
        ListItems copy(other);
        swap(copy);
    }
    return *this;
}

ListItems& ListItems::operator=(ListItems&& other) noexcept {
    if (this != &other) {
        ListItems old(std::move(*this));  // released after this holds the new items
        swap(other);
    }
    return *this;
}

ListItems::~ListItems() {
    for (size_t i = 0; i < size_; ++i) data_[i].~Value();
    std::free(data_ ? data_ - front_ : nullptr);
}

void ListItems::close_front() noexcept {
    if (front_ == 0) return;
    Value* base = data_ - front_;
    move_bytes(base, data_, size_);
    count_entries_moved(size_);
    data_ = base;
    capacity_ += front_;
    front_ = 0;
}

void ListItems::reallocate(size_t new_capacity) {
    if (new_capacity > max_size()) throw std::bad_alloc();
    close_front();
    // Relocates the items bytewise when the block moves (see move_bytes above).
    void* p = std::realloc(static_cast<void*>(data_), new_capacity * sizeof(Value));
    if (!p) throw std::bad_alloc();
    data_ = static_cast<Value*>(p);
    capacity_ = new_capacity;
}

void ListItems::reserve(size_t wanted) {
    if (wanted > capacity_) reallocate(wanted);
}

void ListItems::grow() {
    constexpr size_t first_capacity = 4;
    // Places left at the front by removed items are taken back first, when they are many.
    if (front_ >= size_ / 2 + 1) {
        close_front();
        if (size_ < capacity_) return;
    }
    if (capacity_ + front_ >= max_size()) throw std::bad_alloc();
    const size_t room = capacity_ + front_;
    size_t doubled = room > max_size() / 2 ? max_size() : room * 2;
    reallocate(room == 0 ? first_capacity : doubled);
}

Value* ListItems::insert(const Value* pos, Value v) {
    size_t at = static_cast<size_t>(pos - data_);
    if (size_ == capacity_) grow();
    move_bytes(data_ + at + 1, data_ + at, size_ - at);
    new (data_ + at) Value(std::move(v));
    ++size_;
    return data_ + at;
}

Value* ListItems::erase(const Value* pos) {
    size_t at = static_cast<size_t>(pos - data_);
    // The item is taken out first and released last, when the array is whole again: releasing it may
    // free other blocks, and nothing should meet a half-shifted array meanwhile.
    Value removed(std::move(data_[at]));
    data_[at].~Value();
    if (at <= size_ - at - 1) {
        // The items before it move up one place, and the list starts one place further on: when they
        // are no more than those after it. Moving them on a tie too, taking the middle item again and
        // again moves the front half every time instead of each half in turn, and so works in half the
        // memory (both halves fell out of the processor's cache at half the length).
        move_bytes(data_ + 1, data_, at);
        count_entries_moved(at);
        ++data_;
        ++front_;
        --capacity_;
        --size_;
        return data_ + at;
    }
    move_bytes(data_ + at, data_ + at + 1, size_ - at - 1);
    count_entries_moved(size_ - at - 1);
    --size_;
    return data_ + at;
}

void ListItems::pop_back() {
    Value removed(std::move(data_[size_ - 1]));
    data_[--size_].~Value();
}

void ListItems::clear() noexcept {
    // The items leave this array before any of them is released (see erase).
    ListItems old;
    swap(old);
}

}  // namespace vexlor
