/* The framing of an HTTP/1.1 response read straight off a connection: where its head ends, what the
 * head says, and which of the bytes after it are the body. Read as `vexlor run`'s web client reads a
 * response, so that a response is taken or refused alike whichever way a program runs: a head line of
 * VXH_MAX_LINE bytes or more, a head of more than VXH_MAX_HEAD bytes, a Content-Length that cannot be
 * read (negative, no number, or beyond the signed 64-bit range), a chunk size of more than
 * VXH_MAX_HEX_DIGITS digits or beyond that range, a malformed chunk and a body cut short by the end of
 * the connection are all refused, and bytes after the end of the body are not the body's. The content
 * codings a response may come in are named here too (vxh_coding): which of them are undone, and which
 * make the answer unreadable.
 *
 * Plain C that is also C++, with no library: the console runner compiles it, and so does the
 * freestanding runtime of natively built executables. Nothing here allocates; the caller keeps the bytes. */
#ifndef VX_HTTP_FRAMING_H
#define VX_HTTP_FRAMING_H

typedef unsigned long long vxh_u64;
typedef long long vxh_i64;

/* A line of the head may not reach this many bytes, its line end included. */
#define VXH_MAX_LINE 102400ull
/* The whole head (the status line, the header lines and the blank line) may have at most this many. */
#define VXH_MAX_HEAD 307200ull
/* A chunk size has at most this many hexadecimal digits. */
#define VXH_MAX_HEX_DIGITS 16

enum { VXH_MORE = 0, VXH_DONE = 1, VXH_BROKEN = 2 };

/* What a head says. The texts point into the bytes of the head (0 when the header is missing); a
 * header given more than once counts with its last value. */
typedef struct vxh_head {
    int status;
    int chunked;         /* Transfer-Encoding names chunked */
    vxh_i64 length;      /* Content-Length, or -1 when the head gives none */
    const unsigned char* type;
    vxh_u64 type_length;
    const unsigned char* encoding;
    vxh_u64 encoding_length;
    const unsigned char* location;
    vxh_u64 location_length;
} vxh_head;

/* Looks for the end of the head among the first n bytes received: VXH_DONE with *end the size of the
 * head (its blank line included), VXH_MORE while it may still come, VXH_BROKEN when a line or the head
 * is too long already. Lines end with a line feed, a carriage return before it allowed. */
static inline int vxh_find_head(const unsigned char* s, vxh_u64 n, vxh_u64* end) {
    vxh_u64 line_start = 0;
    for (vxh_u64 i = 0; i < n; ++i) {
        if (i + 1 - line_start >= VXH_MAX_LINE || i + 1 > VXH_MAX_HEAD) return VXH_BROKEN;
        if (s[i] != '\n') continue;
        const vxh_u64 line = i + 1 - line_start;
        if (line_start > 0 && (line == 1 || (line == 2 && s[line_start] == '\r'))) {
            *end = i + 1;
            return VXH_DONE;
        }
        line_start = i + 1;
    }
    return VXH_MORE;
}

static inline int vxh_lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
static inline int vxh_blank(unsigned char c) { return c == ' ' || c == '\t'; }

/* Whether the line starts with the header's name (in any letter case) and a colon; its value without
 * blanks around it in *value, *value_length. */
static inline int vxh_header(const unsigned char* line, vxh_u64 n, const char* name, const unsigned char** value,
                      vxh_u64* value_length) {
    vxh_u64 i = 0;
    for (; name[i]; ++i)
        if (i >= n || vxh_lower(line[i]) != vxh_lower((unsigned char)name[i])) return 0;
    if (i >= n || line[i] != ':') return 0;
    ++i;
    while (i < n && vxh_blank(line[i])) ++i;
    vxh_u64 stop = n;
    while (stop > i && (vxh_blank(line[stop - 1]) || line[stop - 1] == '\r')) --stop;
    *value = line + i;
    *value_length = stop - i;
    return 1;
}

/* Whether the comma-separated list holds the word, in any letter case. */
static inline int vxh_lists(const unsigned char* s, vxh_u64 n, const char* word) {
    vxh_u64 i = 0;
    while (i < n) {
        while (i < n && (vxh_blank(s[i]) || s[i] == ',')) ++i;
        vxh_u64 start = i;
        while (i < n && s[i] != ',') ++i;
        vxh_u64 stop = i;
        while (stop > start && vxh_blank(s[stop - 1])) --stop;
        vxh_u64 k = 0;
        while (word[k] && start + k < stop && vxh_lower(s[start + k]) == vxh_lower((unsigned char)word[k])) ++k;
        if (!word[k] && start + k == stop) return 1;
    }
    return 0;
}

/* A Content-Length value: the number, or -2 when it cannot be read (negative, no number, or beyond the
 * signed 64-bit range): such an answer is refused, since where its body ends is not known. A sign of
 * plus and anything after the digits are allowed. */
static inline vxh_i64 vxh_content_length(const unsigned char* s, vxh_u64 n) {
    vxh_u64 i = 0;
    if (i < n && s[i] == '+') ++i;
    if (i >= n || s[i] < '0' || s[i] > '9') return -2;
    vxh_u64 v = 0;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
        if (v > (0x7FFFFFFFFFFFFFFFull - (vxh_u64)(s[i] - '0')) / 10) return -2;
        v = v * 10 + (vxh_u64)(s[i] - '0');
    }
    return (vxh_i64)v;
}

/* The content codings of a body. A request asks for gzip alone; an answer in gzip (or its old name
 * x-gzip) or deflate is undone, and one in any other coding (br, compress, two codings at once, ...)
 * cannot be read: it is refused rather than shown as the bytes it came in. */
enum { VXH_IDENTITY = 0, VXH_GZIP = 1, VXH_DEFLATE = 2, VXH_UNKNOWN_CODING = 3 };

/* The coding that a Content-Encoding value names (a comma-separated list, in any letter case, in which
 * "identity" stands for none); VXH_IDENTITY for an empty value or none at all (value 0). */
static inline int vxh_coding(const unsigned char* s, vxh_u64 n) {
    if (!s) return VXH_IDENTITY;
    int coding = VXH_IDENTITY;
    vxh_u64 i = 0;
    while (i < n) {
        while (i < n && (vxh_blank(s[i]) || s[i] == ',')) ++i;
        const vxh_u64 start = i;
        while (i < n && s[i] != ',') ++i;
        vxh_u64 stop = i;
        while (stop > start && vxh_blank(s[stop - 1])) --stop;
        if (stop == start) continue;
        const unsigned char* word = s + start;
        const vxh_u64 length = stop - start;
        const char* const names[] = {"identity", "gzip", "x-gzip", "deflate"};
        const int codings[] = {VXH_IDENTITY, VXH_GZIP, VXH_GZIP, VXH_DEFLATE};
        int found = VXH_UNKNOWN_CODING;
        for (int k = 0; k < 4 && found == VXH_UNKNOWN_CODING; ++k) {
            vxh_u64 j = 0;
            while (names[k][j] && j < length && vxh_lower(word[j]) == (unsigned char)names[k][j]) ++j;
            if (!names[k][j] && j == length) found = codings[k];
        }
        if (found == VXH_IDENTITY) continue;
        if (coding != VXH_IDENTITY) return VXH_UNKNOWN_CODING; /* a second coding over the first */
        coding = found;
    }
    return coding;
}

/* Reads the head of the first n bytes (vxh_find_head found its end there): VXH_DONE, or VXH_BROKEN
 * when it has no status line ("HTTP/", a version, a blank and three digits) or a Content-Length that
 * is refused. */
static inline int vxh_read_head(const unsigned char* s, vxh_u64 n, vxh_head* h) {
    h->status = 0;
    h->chunked = 0;
    h->length = -1;
    h->type = h->encoding = h->location = 0;
    h->type_length = h->encoding_length = h->location_length = 0;
    vxh_u64 i = 0;
    while (i < n && s[i] != '\n') ++i;
    /* "HTTP/1.1 200 OK", also "HTTP/1.0" and "HTTP/2" */
    /* the status line without its line end: "HTTP/", a digit, "." and a digit or nothing, a blank, three
     * digits, and nothing or a blank and the reason */
    vxh_u64 stop = i;
    if (stop > 0 && s[stop - 1] == '\r') --stop;
    static const char PREFIX[] = "HTTP/";
    vxh_u64 at = 0;
    for (; PREFIX[at]; ++at)
        if (at >= stop || s[at] != (unsigned char)PREFIX[at]) return VXH_BROKEN;
    if (at >= stop || s[at] < '0' || s[at] > '9') return VXH_BROKEN;
    ++at;
    if (at < stop && s[at] == '.') {
        if (at + 1 >= stop || s[at + 1] < '0' || s[at + 1] > '9') return VXH_BROKEN;
        at += 2;
    }
    if (at + 4 > stop || s[at] != ' ') return VXH_BROKEN;
    for (vxh_u64 d = 1; d <= 3; ++d) {
        if (s[at + d] < '0' || s[at + d] > '9') return VXH_BROKEN;
        h->status = h->status * 10 + (s[at + d] - '0');
    }
    if (at + 4 < stop && s[at + 4] != ' ') return VXH_BROKEN;
    for (vxh_u64 start = i + 1; start < n;) {
        vxh_u64 stop = start;
        while (stop < n && s[stop] != '\n') ++stop;
        const unsigned char* value;
        vxh_u64 value_length;
        if (vxh_header(s + start, stop - start, "Content-Length", &value, &value_length)) {
            h->length = vxh_content_length(value, value_length);
            if (h->length == -2) return VXH_BROKEN;
        } else if (vxh_header(s + start, stop - start, "Transfer-Encoding", &value, &value_length)) {
            h->chunked = vxh_lists(value, value_length, "chunked");
        } else if (vxh_header(s + start, stop - start, "Content-Type", &value, &value_length)) {
            h->type = value;
            h->type_length = value_length;
        } else if (vxh_header(s + start, stop - start, "Content-Encoding", &value, &value_length)) {
            h->encoding = value;
            h->encoding_length = value_length;
        } else if (vxh_header(s + start, stop - start, "Location", &value, &value_length)) {
            h->location = value;
            h->location_length = value_length;
        }
        start = stop + 1;
    }
    return VXH_DONE;
}

/* Whether the response is an interim one (100 Continue and its kind) that another response follows. */
static inline int vxh_interim(const vxh_head* h) { return h->status >= 100 && h->status < 200 && h->status != 101; }

/* How the body of a response is framed, and how far it has been read. */
enum { VXH_NO_BODY, VXH_TO_THE_END, VXH_COUNTED, VXH_CHUNKED };
enum { VXH_CHUNK_SIZE, VXH_CHUNK_EXTENSION, VXH_CHUNK_DATA, VXH_CHUNK_DATA_END, VXH_TRAILER, VXH_TRAILER_LINE };

typedef struct vxh_body {
    int framing;
    int state;          /* VXH_CHUNKED: where in the chunk */
    int digits;         /* VXH_CHUNK_SIZE: digits read so far */
    int ended;
    vxh_u64 left;       /* VXH_COUNTED: bytes still to come; VXH_CHUNKED: of the chunk */
} vxh_body;

static inline void vxh_body_start(vxh_body* b, const vxh_head* h) {
    b->state = VXH_CHUNK_SIZE;
    b->digits = 0;
    b->ended = 0;
    b->left = 0;
    if (h->status == 204 || h->status == 304) b->framing = VXH_NO_BODY;
    else if (h->chunked) b->framing = VXH_CHUNKED;
    else if (h->length >= 0) b->framing = VXH_COUNTED, b->left = (vxh_u64)h->length;
    else b->framing = VXH_TO_THE_END;
    if (b->framing == VXH_NO_BODY || (b->framing == VXH_COUNTED && b->left == 0)) b->ended = 1;
}

static inline int vxh_hex(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = (unsigned char)vxh_lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

/* Takes the next n bytes of the connection: the body's bytes among them are moved to the start of s
 * (in place; *taken their count). VXH_DONE when the body is complete (what follows is not the body's),
 * VXH_BROKEN when the framing is, VXH_MORE otherwise. */
static inline int vxh_body_take(vxh_body* b, unsigned char* s, vxh_u64 n, vxh_u64* taken) {
    *taken = 0;
    if (b->ended) return VXH_DONE;
    if (b->framing == VXH_TO_THE_END) {
        *taken = n;
        return VXH_MORE;
    }
    if (b->framing == VXH_COUNTED) {
        vxh_u64 k = n < b->left ? n : b->left;
        *taken = k;
        b->left -= k;
        if (b->left == 0) b->ended = 1;
        return b->ended ? VXH_DONE : VXH_MORE;
    }
    vxh_u64 out = 0;
    for (vxh_u64 i = 0; i < n;) {
        const unsigned char c = s[i];
        switch (b->state) {
            case VXH_CHUNK_SIZE: {
                int d = vxh_hex(c);
                if (d >= 0) {
                    if (b->digits == VXH_MAX_HEX_DIGITS) return VXH_BROKEN;
                    if (b->left > (0x7FFFFFFFFFFFFFFFull >> 4)) return VXH_BROKEN; /* beyond the range */
                    b->left = b->left * 16 + (vxh_u64)d;
                    ++b->digits;
                    ++i;
                    break;
                }
                if (b->digits == 0) return VXH_BROKEN;
                b->state = VXH_CHUNK_EXTENSION; /* what follows the size up to the line feed is passed over */
                break;
            }
            case VXH_CHUNK_EXTENSION:
                if (c == '\n') b->state = b->left ? VXH_CHUNK_DATA : VXH_TRAILER;
                ++i;
                break;
            case VXH_CHUNK_DATA: {
                vxh_u64 k = n - i < b->left ? n - i : b->left;
                for (vxh_u64 j = 0; j < k; ++j) s[out + j] = s[i + j];
                out += k;
                i += k;
                b->left -= k;
                if (b->left == 0) b->state = VXH_CHUNK_DATA_END;
                break;
            }
            case VXH_CHUNK_DATA_END: /* carriage returns, then the line feed */
                if (c == '\n') {
                    b->state = VXH_CHUNK_SIZE;
                    b->digits = 0;
                } else if (c != '\r') {
                    return VXH_BROKEN;
                }
                ++i;
                break;
            case VXH_TRAILER: /* at the start of a trailer line: a blank one ends the body */
                if (c == '\n') {
                    b->ended = 1;
                    *taken = out;
                    return VXH_DONE;
                }
                if (c != '\r') b->state = VXH_TRAILER_LINE;
                ++i;
                break;
            default: /* VXH_TRAILER_LINE */
                if (c == '\n') b->state = VXH_TRAILER;
                ++i;
                break;
        }
    }
    *taken = out;
    return VXH_MORE;
}

/* The connection has ended: VXH_DONE when the body may end there, VXH_BROKEN when some of it is missing. */
static inline int vxh_body_end(const vxh_body* b) {
    return b->ended || b->framing == VXH_TO_THE_END ? VXH_DONE : VXH_BROKEN;
}

#endif
