// The index behind a table: from a key's hash code to the key's position in the table's key list.
//
// Open addressing with linear probing over a power-of-two array of slots. A slot holds the key's
// 32-bit hash code beside its position, so growing never hashes a key again and a probe looks at a
// key's text only when the codes agree. The key texts live once, in the table's key list; the index
// asks its caller whether the key at a position is the one sought.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace vexlor {

// Hash of table keys with a per-table random seed, so that keys a user types cannot be chosen to
// collide: colliding keys cannot be prepared without the seed.
struct SeededTextHash {
    SeededTextHash();  // a fresh seed
    SeededTextHash(uint64_t seed0, uint64_t seed1) : k0(seed0), k1(seed1) {}
    uint32_t operator()(std::string_view s) const noexcept { return static_cast<uint32_t>(wide(s)); }
    uint64_t wide(std::string_view s) const noexcept;  // all 64 bits of the hash
    uint64_t k0 = 0, k1 = 0;
};

class TableIndex {
public:
    static constexpr size_t npos = SIZE_MAX;
    // Slots are at most 2^32 (the codes have 32 bits) and at most three quarters of them are used.
    static constexpr size_t kMaxEntries = (size_t{1} << 32) / 4 * 3;

    // Where a search ended: the position found, or npos and the free slot where the key would go.
    struct Probe {
        size_t position;
        size_t slot;
    };

    TableIndex() = default;
    TableIndex(const TableIndex&) = default;
    TableIndex& operator=(const TableIndex&) = default;
    // A moved-from index is an empty one.
    TableIndex(TableIndex&& other) noexcept : slots_(std::move(other.slots_)), count_(other.count_) {
        other.slots_.clear();
        other.count_ = 0;
    }
    TableIndex& operator=(TableIndex&& other) noexcept {
        slots_ = std::move(other.slots_);
        count_ = other.count_;
        other.slots_.clear();
        other.count_ = 0;
        return *this;
    }

    // An empty index has no slots at all.
    bool empty() const { return slots_.empty(); }
    size_t size() const { return count_; }

    // same(position) says whether the key at that position is the key sought.
    template <typename Same>
    Probe probe(uint32_t code, Same&& same) const {
        if (slots_.empty()) return Probe{npos, npos};
        size_t mask = slots_.size() - 1;
        for (size_t i = code & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.position_plus_one == 0) return Probe{npos, i};
            if (s.code == code && same(size_t{s.position_plus_one} - 1)) return Probe{size_t{s.position_plus_one} - 1, i};
        }
    }

    // Whether one more entry needs a larger slot array (grow first: the probe's slot is then stale).
    bool full() const { return (count_ + 1) * 4 > slots_.size() * 3; }
    // Doubles the slot array; throws when the index cannot grow any further or memory runs out,
    // leaving the index as it was.
    void grow();
    // Records a new key's position in the free slot a probe gave (no growth needed in between).
    void put(size_t slot, uint32_t code, size_t position) noexcept {
        slots_[slot] = Slot{code, static_cast<uint32_t>(position + 1)};
        ++count_;
    }
    // Records a new key's position; the caller has made sure the index is not full.
    void add(uint32_t code, size_t position) noexcept;
    // Forgets the position of a key of this code (nothing when it is not recorded). The slots after it
    // move back where a probe finds them, so no probe ever stops short of its key.
    void erase(uint32_t code, size_t position) noexcept;
    void clear() noexcept {
        slots_.clear();
        count_ = 0;
    }

private:
    struct Slot {
        uint32_t code = 0;
        uint32_t position_plus_one = 0;  // 0: a free slot
    };
    std::vector<Slot> slots_;
    size_t count_ = 0;
};

}  // namespace vexlor
