/* Bodies that a server sent compressed (gzip, or deflate), inflated with zlib's inflate, which the
 * runtime object carries. Only zlib's header is included here: the runtime's own types stay out of
 * the way of the system headers it brings. */
#include <zlib.h>

typedef unsigned long long u64;
typedef unsigned char u8;

/* From the runtime (framework.c, text.c): the allocator, and texts as it lays them out. */
void* heap_try_alloc(u64 size);
void* heap_try_realloc(void* block, u64 size);
void heap_free(void* block);
void* memcpy(void* dst, const void* src, u64 n);

typedef struct InflatedText {
    u64 length;
    u8 bytes[];
} InflatedText;

enum { CODING_GZIP = 1, CODING_DEFLATE = 2 };

/* Bytes given to zlib per call, within its 32-bit counts. */
#define INFLATE_STEP 0x40000000ull
/* The room the output starts with and the least it grows by. */
#define INFLATE_FIRST_ROOM 65536ull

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

/* One pass over the input with the given window bits, up to `limit` bytes of output; the text made, or
 * 0. */
static InflatedText* inflate_with(const u8* in, u64 n, int window_bits, int gzip, u64 limit) {
    z_stream z;
    u8* zero = (u8*)&z;
    for (u64 i = 0; i < sizeof z; ++i) zero[i] = 0;
    z.zalloc = zcalloc;
    z.zfree = zcfree;
    if (inflateInit2(&z, window_bits) != Z_OK) return 0;
    u64 room = INFLATE_FIRST_ROOM < limit ? INFLATE_FIRST_ROOM : limit;
    InflatedText* out = heap_try_alloc(8 + room);
    u64 made = 0, taken = 0;
    int status = Z_OK;
    while (out && made < limit) {
        if (z.avail_in == 0 && taken < n) {
            u64 step = n - taken > INFLATE_STEP ? INFLATE_STEP : n - taken;
            z.next_in = (Bytef*)(in + taken);
            z.avail_in = (uInt)step;
            taken += step;
        }
        if (made == room) {
            room = room * 2 < limit ? room * 2 : limit;
            InflatedText* grown = heap_try_realloc(out, 8 + room);
            if (!grown) {
                heap_free(out);
                out = 0;
                break;
            }
            out = grown;
        }
        u64 space = room - made > INFLATE_STEP ? INFLATE_STEP : room - made;
        z.next_out = out->bytes + made;
        z.avail_out = (uInt)space;
        status = inflate(&z, Z_NO_FLUSH);
        made += space - z.avail_out;
        if (status == Z_STREAM_END) {
            /* another gzip member may follow the first (the format allows several in a row) */
            if (gzip && (z.avail_in > 0 || taken < n) && inflateReset(&z) == Z_OK) continue;
            break;
        }
        if (status == Z_BUF_ERROR && z.avail_in == 0 && taken >= n) break; /* the input ended early */
        if (status != Z_OK && status != Z_BUF_ERROR) {
            heap_free(out);
            out = 0;
        }
    }
    inflateEnd(&z);
    if (out) out->length = made;
    return out;
}

void* inflate_body(const u8* bytes, u64 n, int coding, u64 limit) {
    if (coding == CODING_GZIP) return inflate_with(bytes, n, 16 + MAX_WBITS, 1, limit);
    /* deflate comes as zlib data from most servers and as bare deflate data from some */
    InflatedText* out = inflate_with(bytes, n, MAX_WBITS, 0, limit);
    if (!out) out = inflate_with(bytes, n, -MAX_WBITS, 0, limit);
    return out;
}
