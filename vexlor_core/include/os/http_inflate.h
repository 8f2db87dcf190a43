/* The body of an HTTP response with its content coding undone as it comes (os/http_framing.h names the
 * codings), by zlib's inflate, so that every way a program runs reads a compressed body alike: a gzip
 * body may hold several members in a row, each whole; a deflate body comes as zlib data (from most
 * servers) or as bare deflate data (from some), told apart by its first two bytes; bytes after the end
 * of a deflate stream are not the body's. A body whose stream is broken, or ends before the stream does,
 * is refused; a body with no bytes at all is empty, whatever its coding. The body may stop being read
 * once the reader has all it keeps (a body cut at its cap is no error).
 *
 * Plain C that is also C++, like os/http_framing.h: the console runner compiles it, and so does the
 * freestanding runtime of natively built executables. The zlib functions come from the caller (linked
 * in, or looked up in a library opened when first needed); so does the memory of zlib's state. */
#ifndef VX_HTTP_INFLATE_H
#define VX_HTTP_INFLATE_H

#include <zlib.h>

#include "os/http_framing.h"

/* The zlib functions a body needs. zalloc and zfree 0: zlib's own allocator. */
typedef struct vxz_zlib {
    int (*init)(z_streamp stream, int window_bits, const char* version, int stream_size); /* inflateInit2_ */
    int (*inflate)(z_streamp stream, int flush);
    int (*end)(z_streamp stream);
    int (*reset)(z_streamp stream);
    alloc_func zalloc;
    free_func zfree;
} vxz_zlib;

/* Takes the next bytes of the body as it is kept; 0 when it wants no more (the body is full). */
typedef int (*vxz_put)(void* sink, const unsigned char* bytes, vxh_u64 n);

/* Bytes of output per call of inflate. */
#define VXZ_OUT 16384
/* Bytes of input per call of inflate, within zlib's 32-bit counts. */
#define VXZ_STEP 0x40000000ull

enum {
    VXZ_NOTHING_YET, /* no byte of the body has come */
    VXZ_HELD,        /* deflate: the first byte has come, and is held until the second says which kind */
    VXZ_INSIDE,      /* inside a stream */
    VXZ_BETWEEN,     /* gzip: a member has ended; another may follow */
    VXZ_ENDED,       /* deflate: the stream has ended; what follows is passed over */
    VXZ_FULL,        /* the reader wants no more */
    VXZ_BROKEN
};

typedef struct vxz_body {
    const vxz_zlib* zlib;
    int coding; /* VXH_IDENTITY, VXH_GZIP or VXH_DEFLATE */
    int state;
    int started; /* zlib's state is set up */
    unsigned char held;
    z_stream z;
    unsigned char out[VXZ_OUT];
} vxz_body;

static inline void vxz_start(vxz_body* b, const vxz_zlib* zlib, int coding) {
    b->zlib = zlib;
    b->coding = coding;
    b->state = VXZ_NOTHING_YET;
    b->started = 0;
    b->held = 0;
}

static inline int vxz_begin(vxz_body* b, int window_bits) {
    unsigned char* zero = (unsigned char*)&b->z;
    for (vxh_u64 i = 0; i < sizeof b->z; ++i) zero[i] = 0;
    b->z.zalloc = b->zlib->zalloc;
    b->z.zfree = b->zlib->zfree;
    if (b->zlib->init(&b->z, window_bits, ZLIB_VERSION, (int)sizeof(z_stream)) != Z_OK) return 0;
    b->started = 1;
    b->state = VXZ_INSIDE;
    return 1;
}

/* Whether two bytes begin zlib data (a deflate method with a window zlib knows, and the header's check)
 * rather than bare deflate data. */
static inline int vxz_zlib_header(unsigned char first, unsigned char second) {
    return (first & 0x0F) == 8 && (first >> 4) <= 7 && (((unsigned)first << 8) | second) % 31 == 0;
}

/* Inflates the bytes, the stream begun. */
static inline int vxz_inflate(vxz_body* b, const unsigned char* in, vxh_u64 n, vxz_put put, void* sink) {
    while (n > 0) {
        if (b->state == VXZ_ENDED) return VXH_MORE;
        if (b->state == VXZ_BETWEEN) { /* another member follows the first */
            if (b->zlib->reset(&b->z) != Z_OK) return b->state = VXZ_BROKEN, VXH_BROKEN;
            b->state = VXZ_INSIDE;
        }
        const vxh_u64 step = n < VXZ_STEP ? n : VXZ_STEP;
        b->z.next_in = (Bytef*)in;
        b->z.avail_in = (uInt)step;
        int status;
        do {
            b->z.next_out = b->out;
            b->z.avail_out = VXZ_OUT;
            status = b->zlib->inflate(&b->z, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                return b->state = VXZ_BROKEN, VXH_BROKEN;
            const vxh_u64 made = VXZ_OUT - b->z.avail_out;
            if (made > 0 && !put(sink, b->out, made)) return b->state = VXZ_FULL, VXH_DONE;
            /* Z_BUF_ERROR with room for output: all input taken, and more is wanted */
        } while (status == Z_OK && (b->z.avail_in > 0 || b->z.avail_out == 0));
        const vxh_u64 used = step - b->z.avail_in;
        in += used;
        n -= used;
        if (status == Z_STREAM_END) b->state = b->coding == VXH_GZIP ? VXZ_BETWEEN : VXZ_ENDED;
    }
    return VXH_MORE;
}

/* Takes the next n bytes of the body as they came: VXH_MORE, VXH_DONE when the reader wants no more,
 * VXH_BROKEN when the stream is. */
static inline int vxz_add(vxz_body* b, const unsigned char* in, vxh_u64 n, vxz_put put, void* sink) {
    if (b->state == VXZ_BROKEN) return VXH_BROKEN;
    if (b->state == VXZ_FULL) return VXH_DONE;
    if (n == 0) return VXH_MORE;
    if (b->coding == VXH_IDENTITY) return put(sink, in, n) ? VXH_MORE : (b->state = VXZ_FULL, VXH_DONE);
    if (b->state == VXZ_NOTHING_YET && b->coding == VXH_GZIP && !vxz_begin(b, 16 + MAX_WBITS))
        return b->state = VXZ_BROKEN, VXH_BROKEN;
    if (b->state == VXZ_NOTHING_YET) { /* deflate: its kind is in its first two bytes */
        b->held = in[0];
        b->state = VXZ_HELD;
        ++in;
        --n;
        if (n == 0) return VXH_MORE;
    }
    if (b->state == VXZ_HELD) {
        const unsigned char first = b->held;
        if (!vxz_begin(b, vxz_zlib_header(first, in[0]) ? MAX_WBITS : -MAX_WBITS))
            return b->state = VXZ_BROKEN, VXH_BROKEN;
        const int state = vxz_inflate(b, &first, 1, put, sink);
        if (state != VXH_MORE) return state;
    }
    return vxz_inflate(b, in, n, put, sink);
}

/* At the end of the body: VXH_DONE when it came whole (its stream ended, no byte came at all, or the
 * reader took all it wanted), VXH_BROKEN when it ended before its stream did, or the stream is broken. */
static inline int vxz_finish(const vxz_body* b) {
    return b->state == VXZ_HELD || b->state == VXZ_INSIDE || b->state == VXZ_BROKEN ? VXH_BROKEN : VXH_DONE;
}

/* Lets zlib's state go. */
static inline void vxz_free(vxz_body* b) {
    if (b->started) b->zlib->end(&b->z);
    b->started = 0;
}

#endif
