// The keys of a table: their texts in order of first insertion and the index from a key to its
// position. Tables made alike (the rows of a CSV file, the objects of a JSON array, the tables one
// literal makes) share one layout, so that their keys are held once.
//
// A layout that more than one table holds never changes: a table that adds a key to it moves to
// another layout, either one of the same thread that already has exactly those keys in that order or
// a new one. A layout held by one table only grows in place. Layouts of up to kSharedLayoutKeys keys
// are entered in their thread's set, where equal ones are found; larger ones belong to their table
// alone (and to its copies, until one of them adds a key).
//
// A key removed from a table leaves a gap in its layout: the key's place stays, empty, and no lookup
// finds it, so that the other keys keep their places and removing costs what adding does. A layout
// with gaps belongs to its table alone (it is taken out of the set and never entered again) until the
// table closes its gaps, which gives it a new layout.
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

    // Gaps included (as empty keys).
    const std::vector<std::string>& keys() const { return keys_; }
    size_t size() const { return keys_.size(); }
    // The position of the key, or npos; a gap is never found.
    size_t find(std::string_view key) const;
    // How many tables (and copies of tables) hold this layout.
    size_t holders() const { return refs_; }
    // Whether the place holds a removed key.
    bool gap(size_t position) const { return !gaps_.empty() && gaps_[position] != 0; }

private:
    friend class LayoutRef;
    friend class LayoutSet;
    friend size_t layout_add(class LayoutRef& layout, std::string_view key);
    friend void layout_remove(class LayoutRef& layout, size_t position);
    friend void layout_close_gaps(class LayoutRef& layout);
    friend void append_key(KeyLayout& layout, std::string_view key);
    KeyLayout() = default;
    ~KeyLayout();

    size_t refs_ = 1;
    std::vector<std::string> keys_;
    std::vector<uint8_t> gaps_;  // empty while there are none, else one per key: 1 where a key was removed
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
    friend void layout_remove(LayoutRef& layout, size_t position);
    friend void layout_close_gaps(LayoutRef& layout);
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
// Makes the key at `position` (not a gap) a gap of `layout`, which then belongs to the caller alone.
void layout_remove(LayoutRef& layout, size_t position);
// Makes `layout` a layout of its keys without the gaps, in the same order (null when none are left).
void layout_close_gaps(LayoutRef& layout);

// How many layouts this thread's set holds: each entered layout has keys in an order no other has.
size_t entered_layouts();

}  // namespace vexlor
