#include "os/memory.h"

#include <cstdlib>  // defines __GLIBC__ with the GNU C library

#include "sanitizers.h"

// The C library's allocator, unless a sanitizer has put its own in its place: the C library's
// settings and trimming then reach an allocator that was never set up (trimming it crashed).
#if defined(__GLIBC__) && !defined(VEXLOR_ADDRESS_SANITIZER) && !defined(VEXLOR_THREAD_SANITIZER)
#define VEXLOR_GLIBC_ALLOCATOR 1
#include <malloc.h>
#endif

namespace vexlor {

void keep_freed_memory() {
#if defined(VEXLOR_GLIBC_ALLOCATOR)
    // Setting either one also stops the C library from moving the thresholds by itself.
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptFreeBytes));
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingBytes));
#endif
}

void return_freed_memory() {
#if defined(VEXLOR_GLIBC_ALLOCATOR)
    malloc_trim(0);
#endif
}

}  // namespace vexlor
