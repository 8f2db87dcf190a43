// The runtime's allocator, compiled for this machine against the stand-in heap: blocks of every size
// hold what they were asked for without touching each other, freed blocks are made again without a
// call of the system (large ones as long as those kept stay within a bound), and growing or shrinking
// a block keeps its bytes and its count word.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "runtime_machine.h"

namespace {

// The allocator keeps its chunks for the whole process, so these tests keep no account of heap blocks.
class Heap : public testing::Test {
protected:
    void SetUp() override {
        machine = &m;
        std::memset(vx_cells, 0, sizeof vx_cells);
        vx_cells[CELL_HEAP] = 7;
    }
    void TearDown() override { machine = nullptr; }

    Machine m;
};

// The sizes at the edges of the classes, of the small blocks and beyond them.
const u64 kSizes[] = {0, 1, 8, 15, 16, 17, 100, 112, 113, 144, 145, 1000, 4080, 4081, 32751, 32752, 32753, 40000,
                      1 << 20};

void fill(u8* p, u64 n, u8 seed) {
    for (u64 i = 0; i < n; ++i) p[i] = static_cast<u8>(seed + i * 7);
}

bool holds(const u8* p, u64 n, u8 seed) {
    for (u64 i = 0; i < n; ++i)
        if (p[i] != static_cast<u8>(seed + i * 7)) return false;
    return true;
}

TEST_F(Heap, BlocksOfEverySizeHoldWhatTheyWereAskedForApart) {
    struct Made {
        u8* p;
        u64 room;
        u8 seed;
    };
    std::vector<Made> made;
    for (int round = 0; round < 3; ++round)
        for (u64 size : kSizes) {
            auto* p = static_cast<u8*>(heap_alloc(size));
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
            EXPECT_EQ(COUNT_OF(p), 0) << size;
            const u64 room = heap_capacity(p);
            ASSERT_GE(room, size);
            // every byte it says it has, the count word too, is its own
            COUNT_OF(p) = static_cast<i64>(made.size());
            made.push_back({p, room, static_cast<u8>(made.size())});
            fill(p, room, made.back().seed);
        }
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_TRUE(holds(made[i].p, made[i].room, made[i].seed)) << "block " << i;
        EXPECT_EQ(COUNT_OF(made[i].p), static_cast<i64>(i));
    }
    for (const Made& b : made) heap_free(b.p);
    heap_free(nullptr);
}

TEST_F(Heap, FreedBlocksAreMadeAgainWithoutTheSystem) {
    constexpr int kBlocks = 100000;
    std::vector<void*> blocks;
    const int before = m.alloc_calls;
    for (int i = 0; i < kBlocks; ++i) blocks.push_back(heap_alloc(40));
    EXPECT_LT(m.alloc_calls - before, 20) << "chunks, not a heap call per object";
    for (void* p : blocks) heap_free(p);
    const int refilled = m.alloc_calls;
    std::vector<void*> again;
    for (int i = 0; i < kBlocks; ++i) again.push_back(heap_alloc(40));
    EXPECT_EQ(m.alloc_calls, refilled);
    std::sort(blocks.begin(), blocks.end());
    std::sort(again.begin(), again.end());
    EXPECT_EQ(blocks, again);
    for (void* p : again) heap_free(p);
}

// Blocks of up to 32 MiB are kept once freed, up to 64 MiB of them in all; beyond that they go back
// to the heap. (A loop that made and dropped a list of a few hundred thousand items at every step
// spent most of its time in the pages the system mapped afresh for each.)
constexpr u64 kLargestKept = (32ull << 20) - 16;
constexpr u64 kKeptAtMost = 64ull << 20;

TEST_F(Heap, LargeFreedBlocksAreMadeAgainWithoutTheSystemUpToABound) {
    for (u64 size : {u64{40000}, u64{1} << 20, kLargestKept}) {
        void* p = heap_alloc(size);
        heap_free(p);
        const int calls = m.alloc_calls;
        void* q = heap_alloc(size);
        EXPECT_EQ(q, p) << size;
        EXPECT_EQ(m.alloc_calls, calls) << size;
        heap_free(q);
    }
    // Twice the bound in blocks of a megabyte, all freed and made again: those kept come back without
    // the system, and they were no more than the bound.
    std::vector<void*> blocks(2 * kKeptAtMost / (u64{1} << 20));
    for (void*& b : blocks) b = heap_alloc(u64{1} << 20);
    const u64 room = heap_capacity(blocks[0]) + 16;
    for (void* b : blocks) heap_free(b);
    const int before = m.alloc_calls;
    for (void*& b : blocks) b = heap_alloc(u64{1} << 20);
    const u64 kept = blocks.size() - static_cast<u64>(m.alloc_calls - before);
    EXPECT_GT(kept, 0u);
    EXPECT_LE(kept * room, kKeptAtMost);
    for (void* b : blocks) heap_free(b);
    // Beyond the largest kept size, a freed block goes back to the heap.
    void* huge = heap_alloc(kLargestKept + 1);
    ASSERT_TRUE(m.blocks.count(static_cast<u64*>(huge) - 2));
    heap_free(huge);
    EXPECT_FALSE(m.blocks.count(static_cast<u64*>(huge) - 2));
}

// A large block that grows is grown by the heap, and the sizes it leaves behind are not kept: a list of
// millions of items would otherwise keep every smaller block it grew through.
TEST_F(Heap, ALargeBlockThatGrowsLeavesNothingBehind) {
    const size_t before = m.blocks.size();
    void* p = heap_alloc(40000);
    for (u64 size = 80000; size <= (u64{64} << 20); size *= 2) {
        p = heap_realloc(p, size);
        EXPECT_EQ(m.blocks.size(), before + 1) << size;
    }
    for (u64 size = u64{16} << 20; size >= 40000; size /= 4) {
        p = heap_realloc(p, size);
        EXPECT_EQ(m.blocks.size(), before + 1) << size;
        EXPECT_GE(heap_capacity(p), size);
    }
    heap_free(p);
}

TEST_F(Heap, GrowingAndShrinkingKeepTheBytesAndTheCount) {
    struct Case {
        u64 from, to;
    };
    const Case cases[] = {
        {10, 12},        // within the class
        {10, 100},       // to a larger class
        {1000, 20},      // to a much smaller one
        {100, 40000},    // a small block becomes a heap block
        {40000, 70000},  // a heap block grows
        {70000, 50},     // and shrinks
        {0, 32752},      // to the largest class
        {32752, 32753},  // just past it
    };
    for (const Case& c : cases) {
        auto* p = static_cast<u8*>(heap_alloc(c.from));
        COUNT_OF(p) = 42;
        fill(p, c.from, 3);
        auto* q = static_cast<u8*>(heap_realloc(p, c.to));
        EXPECT_EQ(COUNT_OF(q), 42) << c.from << " to " << c.to;
        EXPECT_GE(heap_capacity(q), c.to) << c.from << " to " << c.to;
        EXPECT_TRUE(holds(q, std::min(c.from, c.to), 3)) << c.from << " to " << c.to;
        fill(q, heap_capacity(q), 5);  // all of its room is its own
        heap_free(q);
    }
}

TEST_F(Heap, ARefusedHeapBlockIsNoBlock) {
    // (sizes beyond those kept once freed, which an earlier test may have left for reuse)
    m.heap_fails = true;
    EXPECT_EQ(heap_try_alloc(kLargestKept + 1), nullptr);
    EXPECT_EQ(heap_try_alloc(1ull << 60), nullptr);
    m.heap_fails = false;
    void* p = heap_try_alloc(100);
    ASSERT_NE(p, nullptr);
    m.heap_fails = true;
    EXPECT_EQ(heap_try_realloc(p, kLargestKept + 1), nullptr);
    m.heap_fails = false;
    heap_free(p);  // still whole
}

}  // namespace
