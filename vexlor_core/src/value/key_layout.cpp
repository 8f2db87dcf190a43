#include "value/key_layout.h"

#include <algorithm>
#include <new>
#include <unordered_map>

#include "value/value.h"

namespace vexlor {

// The layouts of one thread with up to kSharedLayoutKeys keys, found by a hash of their key sequence.
// Each entered layout holds a reference to the set, and so does the thread while it runs, so the set
// outlives every layout entered in it.
class LayoutSet {
public:
    // The sequence hash of a layout's keys followed by `key`; the empty layout's is 0.
    uint64_t next(uint64_t sequence, std::string_view key) const noexcept {
        uint64_t h = (sequence ^ hash_.wide(key)) * 0x9E3779B97F4A7C15ULL;
        return h ^ (h >> 29);
    }

    // The entered layout whose keys are those of `prefix` (null: none) followed by `key`, or null.
    KeyLayout* find(uint64_t sequence, const KeyLayout* prefix, std::string_view key) const {
        const size_t n = prefix ? prefix->size() : 0;
        auto [first, last] = entries_.equal_range(sequence);
        for (auto it = first; it != last; ++it) {
            const KeyLayout* m = it->second;
            if (m->size() != n + 1 || m->keys_[n] != key) continue;
            if (prefix && !std::equal(prefix->keys_.begin(), prefix->keys_.end(), m->keys_.begin())) continue;
            return it->second;
        }
        return nullptr;
    }

    // Enters a layout under its sequence hash. Without the memory for the entry, the layout stays
    // out: it then only goes unshared.
    void enter(KeyLayout* layout) noexcept {
        try {
            entries_.emplace(layout->sequence_, layout);
        } catch (const std::bad_alloc&) {
            return;
        }
        layout->set_ = this;
        ++refs_;
    }

    // Takes a layout out of the set it is entered in.
    static void leave(KeyLayout* layout) noexcept {
        LayoutSet* set = layout->set_;
        auto [first, last] = set->entries_.equal_range(layout->sequence_);
        for (auto it = first; it != last; ++it) {
            if (it->second == layout) {
                set->entries_.erase(it);
                break;
            }
        }
        layout->set_ = nullptr;
        release(set);
    }

    static void release(LayoutSet* set) noexcept {
        if (--set->refs_ == 0) delete set;
    }

    size_t size() const { return entries_.size(); }

private:
    size_t refs_ = 1;
    SeededTextHash hash_;  // seeded, so that key sequences cannot be chosen to collide
    std::unordered_multimap<uint64_t, KeyLayout*> entries_;
};

namespace {

struct ThreadLayouts {
    LayoutSet* set = new LayoutSet;
    ThreadLayouts() = default;
    ThreadLayouts(const ThreadLayouts&) = delete;
    ThreadLayouts& operator=(const ThreadLayouts&) = delete;
    ~ThreadLayouts() { LayoutSet::release(set); }
};

LayoutSet& thread_layouts() {
#if defined(__MINGW32__)
    // MinGW emulates thread-local storage, and the destructor of a thread-local object can run after
    // the thread's storage is freed: it would read its set from freed memory. There the thread keeps
    // its reference for as long as the process lives (the console runner runs one program per process).
    thread_local LayoutSet* set = nullptr;
    if (!set) set = new LayoutSet;
    return *set;
#else
    thread_local ThreadLayouts layouts;
    return *layouts.set;
#endif
}

}  // namespace

KeyLayout::~KeyLayout() {
    if (set_) LayoutSet::leave(this);
}

size_t KeyLayout::find(std::string_view key) const {
    if (positions_.empty()) {
        for (size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i] == key && !gap(i)) return i;
        return npos;
    }
    return positions_.probe(hash_(key), [&](size_t position) { return keys_[position] == key; }).position;
}

// Appends a key to a layout that no table shares. On failure the keys are as they were (the index may
// have grown its room).
void append_key(KeyLayout& layout, std::string_view key) {
    std::vector<std::string>& keys = layout.keys_;
    TableIndex& positions = layout.positions_;
    const size_t n = keys.size();
    if (!positions.empty() && positions.full()) positions.grow();
    if (!layout.gaps_.empty()) layout.gaps_.reserve(n + 1);
    keys.emplace_back(key);
    if (!layout.gaps_.empty()) layout.gaps_.push_back(0);
    if (!positions.empty()) {
        positions.add(layout.hash_(key), n);
        return;
    }
    if (keys.size() <= kTableScanKeys) return;
    try {
        TableIndex index;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (layout.gap(i)) continue;
            if (index.full()) index.grow();
            index.add(layout.hash_(keys[i]), i);
        }
        positions = std::move(index);
    } catch (...) {
        keys.pop_back();
        if (!layout.gaps_.empty()) layout.gaps_.pop_back();
        throw;
    }
}

size_t layout_add(LayoutRef& layout, std::string_view key) {
    KeyLayout* l = layout.p_;
    const size_t n = l ? l->size() : 0;
    // A layout with gaps is its table's own: it is never looked up in the set nor entered there.
    const bool shared_size = n + 1 <= kSharedLayoutKeys && !(l && !l->gaps_.empty());
    LayoutSet* set = shared_size ? &thread_layouts() : nullptr;
    uint64_t sequence = 0;
    if (set) {
        sequence = set->next(l ? l->sequence_ : 0, key);
        if (KeyLayout* found = set->find(sequence, l, key)) {
            ++found->refs_;
            layout = LayoutRef(found);
            return n;
        }
    }
    if (l && l->refs_ == 1) {
        append_key(*l, key);
        if (l->set_) LayoutSet::leave(l);  // it was entered under the sequence of its old keys
        if (set) {
            l->sequence_ = sequence;
            set->enter(l);
        }
        return n;
    }
    KeyLayout* made = new KeyLayout;
    try {
        if (l) {
            made->keys_.reserve(n + 1);
            made->keys_.assign(l->keys_.begin(), l->keys_.end());
            made->gaps_ = l->gaps_;
            made->positions_ = l->positions_;
            made->hash_ = l->hash_;
        }
        append_key(*made, key);
    } catch (...) {
        delete made;
        throw;
    }
    if (set) {
        made->sequence_ = sequence;
        set->enter(made);
    }
    layout = LayoutRef(made);
    return n;
}

void layout_remove(LayoutRef& layout, size_t position) {
    KeyLayout* l = layout.p_;
    if (l->refs_ > 1) {
        // Shared: the table takes a copy of its own, gaps and all.
        KeyLayout* made = new KeyLayout;
        try {
            made->keys_ = l->keys_;
            made->gaps_ = l->gaps_;
            made->positions_ = l->positions_;
            made->hash_ = l->hash_;
        } catch (...) {
            delete made;
            throw;
        }
        layout = LayoutRef(made);
        l = made;
        count_entries_moved(l->keys_.size());
    }
    if (l->gaps_.empty()) l->gaps_.assign(l->keys_.size(), 0);
    if (l->set_) LayoutSet::leave(l);
    std::string& key = l->keys_[position];
    if (!l->positions_.empty()) l->positions_.erase(l->hash_(key), position);
    std::string().swap(key);
    l->gaps_[position] = 1;
}

void layout_close_gaps(LayoutRef& layout) {
    const KeyLayout* l = layout.p_;
    if (!l || l->gaps_.empty()) return;
    size_t kept = 0;
    for (size_t i = 0; i < l->keys_.size(); ++i) kept += l->gaps_[i] == 0;
    if (kept == 0) {
        layout = LayoutRef();
        return;
    }
    KeyLayout* made = new KeyLayout;
    try {
        made->hash_ = l->hash_;
        made->keys_.reserve(kept);
        for (size_t i = 0; i < l->keys_.size(); ++i) {
            if (l->gaps_[i] == 0) made->keys_.push_back(l->keys_[i]);
        }
        if (kept > kTableScanKeys) {
            for (size_t i = 0; i < kept; ++i) {
                if (made->positions_.full()) made->positions_.grow();
                made->positions_.add(made->hash_(made->keys_[i]), i);
            }
        }
    } catch (...) {
        delete made;
        throw;
    }
    layout = LayoutRef(made);
}

size_t entered_layouts() { return thread_layouts().size(); }

}  // namespace vexlor
