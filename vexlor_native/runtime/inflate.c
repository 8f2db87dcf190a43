/* Bodies whose content coding the server applied (gzip, or deflate), undone as they come by the rules
 * every way shares (os/http_inflate.h), with zlib's inflate, which the runtime object carries. Only
 * zlib's header is included here: the runtime's own types stay out of the way of the system headers it
 * brings. */
#include "os/http_inflate.h"

typedef unsigned long long u64;
typedef unsigned char u8;

/* From the runtime (framework.c): the allocator. */
void* heap_try_alloc(u64 size);
void heap_free(void* block);

/* zlib's allocator, bound to the runtime's heap. */
voidpf zcalloc(voidpf opaque, unsigned items, unsigned size) {
    (void)opaque;
    u64 n = (u64)items * size;
    u8* p = heap_try_alloc(n);
    if (p)
        for (u64 i = 0; i < n; ++i) p[i] = 0;
    return p;
}

void zcfree(voidpf opaque, voidpf ptr) {
    (void)opaque;
    heap_free(ptr);
}

static const vxz_zlib ZLIB = {inflateInit2_, inflate, inflateEnd, inflateReset, zcalloc, zcfree};

u64 body_coding_size(void) { return sizeof(vxz_body); }

void body_coding_start(void* coded, int coding) { vxz_start(coded, &ZLIB, coding); }

int body_coding_add(void* coded, const u8* bytes, u64 n, vxz_put put, void* sink) {
    return vxz_add(coded, bytes, n, put, sink);
}

int body_coding_whole(const void* coded) { return vxz_finish(coded) == VXH_DONE; }

void body_coding_end(void* coded) { vxz_free(coded); }
