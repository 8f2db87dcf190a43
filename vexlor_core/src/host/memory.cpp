#include "host/memory.h"

#include <cstdlib>  // defines __GLIBC__ with the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vexlor {

void keep_freed_memory() {
#if defined(__GLIBC__)
    // Setting either one also stops the C library from moving the thresholds by itself.
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptFreeBytes));
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingBytes));
#endif
}

void return_freed_memory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace vexlor
