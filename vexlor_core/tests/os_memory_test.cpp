// The allocator settings of the processes that run programs: freed room is kept for the next block
// rather than handed back to the system at once.
#include "os/memory.h"
#include "sanitizers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vexlor {
namespace {

TEST(Memory, AFreedLargeBlockStaysWithTheProcess) {
#if !defined(__GLIBC__) || defined(VEXLOR_ADDRESS_SANITIZER) || defined(VEXLOR_THREAD_SANITIZER)
    GTEST_SKIP() << "only the GNU C library's own allocator has these settings";
#else
    keep_freed_memory();
    // Larger than the C library's first mapping threshold (128 KiB) and trim threshold, so that by
    // default the block gets a mapping of its own and its room leaves the process when it is freed.
    constexpr size_t kBlock = size_t{4} << 20;
    void* block = std::malloc(kBlock);
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, kBlock);
    std::free(block);
    struct mallinfo2 info = mallinfo2();
    EXPECT_GE(info.fordblks, kBlock);
    return_freed_memory();
    EXPECT_LT(mallinfo2().fordblks, kBlock);
#endif
}

}  // namespace
}  // namespace vexlor
