#include "value/table_index.h"

#include <cstring>
#include <random>
#include <stdexcept>

namespace vexlor {

namespace {

// The random pair is taken from the system once per thread; each table then takes the next seed from it.
struct SeedSource {
    uint64_t k0 = 0, k1 = 0;
    SeedSource() {
        std::random_device rd;
        k0 = (uint64_t{rd()} << 32) ^ rd();
        k1 = (uint64_t{rd()} << 32) ^ rd();
    }
};

inline uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
    uint64_t v0, v1, v2, v3;
    void round() {
        v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
        v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
    }
    void absorb(uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

// SipHash-1-3: keyed, so colliding keys cannot be prepared without the seed.
uint64_t siphash13(uint64_t k0, uint64_t k1, std::string_view s) {
    SipState st{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
                k1 ^ 0x7465646279746573ULL};
    const char* p = s.data();
    size_t n = s.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // The words are read in the machine's byte order; the codes never leave the run that made them.
        uint64_t m;
        std::memcpy(&m, p + i, 8);
        st.absorb(m);
    }
    uint64_t last = uint64_t(n & 0xff) << 56;
    for (size_t k = 0; i + k < n; ++k) last |= uint64_t(static_cast<unsigned char>(p[i + k])) << (8 * k);
    st.absorb(last);
    st.v2 ^= 0xff;
    st.round();
    st.round();
    st.round();
    return st.v0 ^ st.v1 ^ st.v2 ^ st.v3;
}

}  // namespace

SeededTextHash::SeededTextHash() {
    thread_local SeedSource source;
    k0 = source.k0++;
    k1 = source.k1;
}

uint64_t SeededTextHash::wide(std::string_view s) const noexcept { return siphash13(k0, k1, s); }

void TableIndex::grow() {
    constexpr size_t kFirstSlots = 16;
    constexpr size_t kMaxSlots = size_t{1} << 32;
    size_t size = slots_.empty() ? kFirstSlots : slots_.size() * 2;
    if (size > kMaxSlots) throw std::length_error("internal failure: a table has too many keys");
    std::vector<Slot> old(size);
    old.swap(slots_);
    size_t mask = size - 1;
    for (const Slot& s : old) {
        if (s.position_plus_one == 0) continue;
        size_t i = s.code & mask;
        while (slots_[i].position_plus_one != 0) i = (i + 1) & mask;
        slots_[i] = s;
    }
}

void TableIndex::add(uint32_t code, size_t position) noexcept {
    size_t mask = slots_.size() - 1;
    size_t i = code & mask;
    while (slots_[i].position_plus_one != 0) i = (i + 1) & mask;
    slots_[i] = Slot{code, static_cast<uint32_t>(position + 1)};
    ++count_;
}

void TableIndex::erase(uint32_t code, size_t position) noexcept {
    if (slots_.empty()) return;
    const size_t mask = slots_.size() - 1;
    size_t hole = code & mask;
    for (;; hole = (hole + 1) & mask) {
        const Slot& s = slots_[hole];
        if (s.position_plus_one == 0) return;
        if (s.code == code && size_t{s.position_plus_one} - 1 == position) break;
    }
    slots_[hole] = Slot{};
    --count_;
    for (size_t i = (hole + 1) & mask; slots_[i].position_plus_one != 0; i = (i + 1) & mask) {
        // A slot moves back into the hole unless its own place lies after the hole, up to it.
        const size_t home = slots_[i].code & mask;
        if (((i - home) & mask) >= ((i - hole) & mask)) {
            slots_[hole] = slots_[i];
            slots_[i] = Slot{};
            hole = i;
        }
    }
}

}  // namespace vexlor
