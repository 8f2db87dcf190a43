#include "host/memory.h"

#include <cstdlib>  // defines __GLIBC__ with the GNU C library

// The C library's allocator, unless a sanitizer has put its own in its place: the C library's
// settings and trimming then reach an allocator that was never set up (trimming it crashed).
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VEXLOR_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VEXLOR_SANITIZER_ALLOCATOR 1
#endif
#if defined(__GLIBC__) && !defined(VEXLOR_SANITIZER_ALLOCATOR)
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
