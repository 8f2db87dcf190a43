// The keys of a table: their texts in order of first insertion and the index from a key to its
// position. Tables made alike (the rows of a CSV file, the objects of a JSON array, the tables one
// literal makes) share one layout, so that their keys are held once.
//
// A layout that more than one table holds never changes: a table that adds a key to it moves to
// another layout, either one of the same thread that already has exactly those keys in that order or
// a new one. A layout held by one table only grows in place. Layouts of up to kSharedLayoutKeys keys
// are entered in their thread's set, where equal ones are found; larger ones belong to their table
// alone (and to its copies, until one of them adds a key).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "value/table_index.h"

namespace vexlor {

// Tables with more keys than this are rarely made alike; their layouts are not looked up.
constexpr size_t kSharedLayoutKeys = 64;
// A few keys are found by looking through them; from kTableScanKeys + 1 keys on, through the index.
constexpr size_t kTableScanKeys = 8;

class LayoutSet;

class KeyLayout {
public:
    static constexpr size_t npos = TableIndex::npos;

    KeyLayout(const KeyLayout&) = delete;
    KeyLayout& operator=(const KeyLayout&) = delete;

    const std::vector<std::string>& keys() const { return keys_; }
    size_t size() const { return keys_.size(); }
    // The position of the key, or npos.
    size_t find(std::string_view key) const;
    // How many tables (and copies of tables) hold this layout.
    size_t holders() const { return refs_; }

private:
    friend class LayoutRef;
    friend class LayoutSet;
    friend size_t layout_add(class LayoutRef& layout, std::string_view key);
    KeyLayout() = default;
    ~KeyLayout();

    size_t refs_ = 1;
    std::vector<std::string> keys_;
    TableIndex positions_;  // empty while there are no more than kTableScanKeys keys
    SeededTextHash hash_;   // the seed the index was made with
    uint64_t sequence_ = 0; // a hash of all the keys in order, under which the set holds this layout
    LayoutSet* set_ = nullptr;  // the set this layout is entered in, or null
};

// A counted reference to a layout; null for a table without keys.
class LayoutRef {
public:
    LayoutRef() = default;
    LayoutRef(const LayoutRef& other) noexcept : p_(other.p_) {
        if (p_) ++p_->refs_;
    }
    LayoutRef(LayoutRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    LayoutRef& operator=(LayoutRef other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~LayoutRef() { release(); }

    const KeyLayout* get() const { return p_; }
    const KeyLayout* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    friend size_t layout_add(LayoutRef& layout, std::string_view key);
    // Takes over one reference that the caller holds.
    explicit LayoutRef(KeyLayout* adopted) noexcept : p_(adopted) {}
    void release() noexcept {
        if (p_ && --p_->refs_ == 0) delete p_;
        p_ = nullptr;
    }
    KeyLayout* p_ = nullptr;
};

// Makes `layout` the layout of its keys followed by `key`, which it does not hold yet, and gives the
// new key's position. On failure (out of memory) it throws and `layout` holds the keys it held.
size_t layout_add(LayoutRef& layout, std::string_view key);

// How many layouts this thread's set holds: each entered layout has keys in an order no other has.
size_t entered_layouts();

}  // namespace vexlor
