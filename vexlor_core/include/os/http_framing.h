/* An HTTP/1.1 exchange read straight off a connection, the same in every way a program runs
 * (`vexlor run`, the console runner and natively built executables): the request an address makes,
 * and the answer: where its head ends, what the head says, and which of the bytes after it are the
 * body. The grammar is HTTP/1.1's (RFC 9112); what it calls invalid is refused, what it lets a client
 * take is taken:
 *
 * - the status line is "HTTP/1." and a digit (a later minor version is read as 1.1; any other major
 *   version, or another spelling, is refused), a blank, a status of three digits from 100 to 599
 *   (vxh_status_known: any other is no status HTTP has, and refused), and nothing or a blank and a
 *   reason;
 * - a header line is a name of token characters, a colon and a value; a line that begins with a blank
 *   continues the one before it (an old folding, read as a blank); any other line is refused, and so
 *   is a NUL or a carriage return that does not end a line, anywhere in a head;
 * - lines end with a line feed, a carriage return before it allowed; a line of VXH_MAX_LINE bytes or
 *   more is refused, and so are heads of more than VXH_MAX_HEAD bytes: the heads of one request
 *   counted together, the interim ones (1xx) and the final one;
 * - the body: none for 1xx, 204 and 304; in chunks when Transfer-Encoding names chunked (alone: any
 *   other transfer coding is one the request never allowed, and the answer is refused); else as long
 *   as Content-Length says; else up to the end of the connection. A Content-Length that is not digits
 *   alone (or digits repeated as a list of one number), or two that differ, are refused, and so is a
 *   chunk size of more than VXH_MAX_HEX_DIGITS hexadecimal digits, one followed by anything but an
 *   extension (";...") or the line end, a malformed chunk or trailer and a body cut short by the end
 *   of the connection; bytes after the end of the body are not the body's.
 *
 * The content codings a body may come in are named here too (vxh_coding): which of them are undone,
 * and which make the answer unreadable.
 *
 * Plain C that is also C++, with no library: the console runner compiles it, and so does the
 * freestanding runtime of natively built executables. Nothing here allocates; the caller keeps the bytes. */
#ifndef VX_HTTP_FRAMING_H
#define VX_HTTP_FRAMING_H

typedef unsigned long long vxh_u64;
typedef long long vxh_i64;

/* A line of a head may not reach this many bytes, its line end included. */
#define VXH_MAX_LINE 102400ull
/* The heads of one request (interim ones and the final one, each with its blank line) may have at most
 * this many bytes together; so may the trailer of a chunked body. */
#define VXH_MAX_HEAD 307200ull
/* A chunk size has at most this many hexadecimal digits. */
#define VXH_MAX_HEX_DIGITS 16
/* Bytes asked of the connection per read, and the reader's buffer: the heads and a piece after them. */
#define VXH_PIECE 65536ull
#define VXH_BUFFER (VXH_MAX_HEAD + VXH_PIECE)

#define VXH_USER_AGENT "Vexlor/0.1"

enum { VXH_MORE = 0, VXH_DONE = 1, VXH_BROKEN = 2 };

static inline int vxh_lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
static inline int vxh_blank(unsigned char c) { return c == ' ' || c == '\t'; }
static inline int vxh_digit(unsigned char c) { return c >= '0' && c <= '9'; }

/* Whether the n bytes are the word, in any letter case. */
static inline int vxh_is_word(const unsigned char* s, vxh_u64 n, const char* word) {
    vxh_u64 i = 0;
    for (; word[i]; ++i)
        if (i >= n || vxh_lower(s[i]) != vxh_lower((unsigned char)word[i])) return 0;
    return i == n;
}

/* ---- the request */

enum { VXH_HTTP = 1, VXH_HTTPS = 2 };
/* What an address is to a request: one to make, or why not. */
enum { VXH_ADDRESS_OK = 0, VXH_NOT_WEB, VXH_BAD_ADDRESS, VXH_CREDENTIALS };

/* Where an address leads. The texts point into the address. */
typedef struct vxh_address {
    int scheme;                 /* VXH_HTTP or VXH_HTTPS */
    const unsigned char* host;  /* as written; an IPv6 address with its brackets */
    vxh_u64 host_length;
    vxh_u64 port;
    int port_named;             /* the port is not the scheme's own: the Host header names it */
    const unsigned char* path;  /* the path and the query as written, without the fragment; may be empty */
    vxh_u64 path_length;
} vxh_address;

/* A byte that cannot stand in a host name: controls, blanks and the marks that end or divide an address. */
static inline int vxh_host_byte(unsigned char c) {
    if (c <= 0x20 || c == 0x7F) return 0;
    const char* forbidden = "#%/:<>?@[\\]^|";
    for (vxh_u64 i = 0; forbidden[i]; ++i)
        if (c == (unsigned char)forbidden[i]) return 0;
    return 1;
}

/* Reads an address (a scheme, "://", the host, a port or none, the path and the query; a fragment is
 * no part of a request). Only http and https are the web. An address that carries a name and a
 * password before its host ("http://name:password@host/") is VXH_CREDENTIALS: such an address hides
 * its real host behind what looks like one, and would send the password as it is written. */
static inline int vxh_read_address(const unsigned char* s, vxh_u64 n, vxh_address* a) {
    vxh_u64 sep = 0;
    while (sep + 3 <= n && !(s[sep] == ':' && s[sep + 1] == '/' && s[sep + 2] == '/')) ++sep;
    if (sep + 3 > n) return VXH_NOT_WEB;
    if (vxh_is_word(s, sep, "http")) a->scheme = VXH_HTTP;
    else if (vxh_is_word(s, sep, "https")) a->scheme = VXH_HTTPS;
    else return VXH_NOT_WEB;
    const vxh_u64 from = sep + 3;
    vxh_u64 end = from; /* of the host and port */
    while (end < n && s[end] != '/' && s[end] != '?' && s[end] != '#' && s[end] != '\\') ++end;
    for (vxh_u64 i = from; i < end; ++i)
        if (s[i] == '@') return VXH_CREDENTIALS;
    vxh_u64 host_end = from;
    if (host_end < end && s[host_end] == '[') { /* an IPv6 address */
        ++host_end;
        while (host_end < end && (s[host_end] == ':' || s[host_end] == '.' || vxh_digit(s[host_end]) ||
                                  (vxh_lower(s[host_end]) >= 'a' && vxh_lower(s[host_end]) <= 'f')))
            ++host_end;
        if (host_end >= end || s[host_end] != ']' || host_end == from + 1) return VXH_BAD_ADDRESS;
        ++host_end;
    } else {
        while (host_end < end && s[host_end] != ':') {
            if (!vxh_host_byte(s[host_end])) return VXH_BAD_ADDRESS;
            ++host_end;
        }
    }
    if (host_end == from) return VXH_BAD_ADDRESS;
    a->host = s + from;
    a->host_length = host_end - from;
    a->port = a->scheme == VXH_HTTP ? 80 : 443;
    a->port_named = 0;
    if (host_end < end) {
        if (s[host_end] != ':') return VXH_BAD_ADDRESS;
        vxh_u64 port = 0;
        for (vxh_u64 i = host_end + 1; i < end; ++i) {
            if (!vxh_digit(s[i])) return VXH_BAD_ADDRESS;
            port = port * 10 + (vxh_u64)(s[i] - '0');
            if (port > 65535) return VXH_BAD_ADDRESS;
        }
        if (host_end + 1 < end) { /* "host:" alone is the scheme's own port */
            if (port == 0) return VXH_BAD_ADDRESS;
            a->port_named = port != a->port; /* the scheme's own goes without saying */
            a->port = port;
        }
    }
    vxh_u64 stop = end;
    while (stop < n && s[stop] != '#') ++stop;
    a->path = s + end;
    a->path_length = stop - end;
    return VXH_ADDRESS_OK;
}

/* The bytes that are written as %XX in a path, and in a query (as an address of the web has them). */
static inline int vxh_escaped(unsigned char c, int in_query) {
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>') return 1;
    return in_query ? c == '\'' : c == '`' || c == '{' || c == '}';
}

static inline vxh_u64 vxh_put_escaped(unsigned char* out, vxh_u64 o, const unsigned char* s, vxh_u64 n, int in_query) {
    static const char HEX[] = "0123456789ABCDEF";
    for (vxh_u64 i = 0; i < n; ++i) {
        if (!vxh_escaped(s[i], in_query)) {
            out[o++] = s[i];
            continue;
        }
        out[o++] = '%';
        out[o++] = (unsigned char)HEX[s[i] >> 4];
        out[o++] = (unsigned char)HEX[s[i] & 15];
    }
    return o;
}

/* "." and "%2e" are a segment that names its own folder; "..", ".%2e", "%2e." and "%2e%2e" one that
 * names the folder above. */
static inline int vxh_dots(const unsigned char* s, vxh_u64 n) {
    int dots = 0;
    for (vxh_u64 i = 0; i < n; ++dots) {
        if (s[i] == '.') ++i;
        else if (i + 3 <= n && s[i] == '%' && s[i + 1] == '2' && vxh_lower(s[i + 2]) == 'e') i += 3;
        else return 0;
        if (dots == 2) return 0;
    }
    return dots;
}

/* The most bytes vxh_write_target writes. */
static inline vxh_u64 vxh_target_size(const vxh_address* a) { return 3 * a->path_length + 1; }

/* Writes what a request asks for: the path (never empty; "\" read as "/", the segments "." and ".."
 * applied) and the query, each with the bytes that cannot stand in a request written as %XX. The
 * count of bytes written. */
static inline vxh_u64 vxh_write_target(const vxh_address* a, unsigned char* out) {
    const unsigned char* s = a->path;
    vxh_u64 q = 0;
    while (q < a->path_length && s[q] != '?') ++q;
    vxh_u64 o = 0;
    vxh_u64 i = q > 0 ? 1 : 0; /* past the slash the path begins with */
    for (;;) {
        vxh_u64 stop = i;
        while (stop < q && s[stop] != '/' && s[stop] != '\\') ++stop;
        const int last = stop >= q;
        const int dots = vxh_dots(s + i, stop - i);
        if (dots == 2) { /* the folder above: the last segment kept goes */
            while (o > 0 && out[o - 1] != '/') --o;
            if (o > 0) --o;
        }
        if (dots == 0 || last) {
            out[o++] = '/';
            if (dots == 0) o = vxh_put_escaped(out, o, s + i, stop - i, 0);
        }
        if (last) break;
        i = stop + 1;
    }
    return vxh_put_escaped(out, o, s + q, a->path_length - q, 1);
}

/* The most bytes vxh_write_request writes. */
static inline vxh_u64 vxh_request_size(const vxh_address* a) { return vxh_target_size(a) + a->host_length + 160; }

static inline vxh_u64 vxh_put_text(unsigned char* out, vxh_u64 o, const char* text) {
    while (*text) out[o++] = (unsigned char)*text++;
    return o;
}

/* Writes the request: a GET of the target that asks for gzip and for the connection to be closed after
 * the answer. The count of bytes written. */
static inline vxh_u64 vxh_write_request(const vxh_address* a, unsigned char* out) {
    vxh_u64 o = vxh_put_text(out, 0, "GET ");
    o += vxh_write_target(a, out + o);
    o = vxh_put_text(out, o, " HTTP/1.1\r\nHost: ");
    for (vxh_u64 i = 0; i < a->host_length; ++i) out[o++] = a->host[i];
    if (a->port_named) {
        char digits[8];
        int k = 0;
        for (vxh_u64 p = a->port; p > 0; p /= 10) digits[k++] = (char)('0' + p % 10);
        out[o++] = ':';
        while (k > 0) out[o++] = (unsigned char)digits[--k];
    }
    return vxh_put_text(out, o, "\r\nUser-Agent: " VXH_USER_AGENT
                                "\r\nAccept: */*\r\nAccept-Encoding: gzip\r\nConnection: close\r\n\r\n");
}

/* ---- the head */

/* What a head says. The texts point into the bytes of the head (0 when the header is missing); a
 * header given more than once counts with its last value, but for the ones that are lists. */
typedef struct vxh_head {
    int status;
    int chunked;         /* Transfer-Encoding names chunked */
    vxh_i64 length;      /* Content-Length, or -1 when the head gives none */
    int coding;          /* what Content-Encoding names (vxh_coding) */
    const unsigned char* type;
    vxh_u64 type_length;
    const unsigned char* location;
    vxh_u64 location_length;
} vxh_head;

/* A character of a token (a header's name, a coding). */
static inline int vxh_token(unsigned char c) {
    if (vxh_digit(c) || (vxh_lower(c) >= 'a' && vxh_lower(c) <= 'z')) return 1;
    const char* marks = "!#$%&'*+-.^_`|~";
    for (vxh_u64 i = 0; marks[i]; ++i)
        if (c == (unsigned char)marks[i]) return 1;
    return 0;
}

/* Calls `each` with every element of a comma-separated list, blanks around it left out; empty
 * elements are passed over. Stops at the first call that gives 0, and gives 0 then. */
static inline int vxh_each(const unsigned char* s, vxh_u64 n, int (*each)(void* state, const unsigned char* e, vxh_u64 en),
                           void* state) {
    vxh_u64 i = 0;
    while (i < n) {
        while (i < n && (vxh_blank(s[i]) || s[i] == ',')) ++i;
        const vxh_u64 start = i;
        while (i < n && s[i] != ',') ++i;
        vxh_u64 stop = i;
        while (stop > start && vxh_blank(s[stop - 1])) --stop;
        if (stop > start && !each(state, s + start, stop - start)) return 0;
    }
    return 1;
}

/* A Content-Length value: the number, or -2 when it cannot be read (anything but digits, a number
 * beyond the signed 64-bit range, or a list of numbers that are not all the same): such an answer is
 * refused, since where its body ends is not known. */
static inline vxh_i64 vxh_content_length(const unsigned char* s, vxh_u64 n) {
    vxh_i64 length = -1;
    vxh_u64 i = 0;
    while (i <= n) {
        while (i < n && vxh_blank(s[i])) ++i;
        if (i >= n || !vxh_digit(s[i])) return -2;
        vxh_u64 v = 0;
        for (; i < n && vxh_digit(s[i]); ++i) {
            if (v > (0x7FFFFFFFFFFFFFFFull - (vxh_u64)(s[i] - '0')) / 10) return -2;
            v = v * 10 + (vxh_u64)(s[i] - '0');
        }
        if (length >= 0 && (vxh_i64)v != length) return -2;
        length = (vxh_i64)v;
        while (i < n && vxh_blank(s[i])) ++i;
        if (i == n) return length;
        if (s[i] != ',') return -2;
        ++i;
    }
    return -2;
}

/* The content codings of a body. A request asks for gzip alone; an answer in gzip (or its old name
 * x-gzip) or deflate is undone, and one in any other coding (br, compress, two codings at once, ...)
 * cannot be read: it is refused rather than shown as the bytes it came in. */
enum { VXH_IDENTITY = 0, VXH_GZIP = 1, VXH_DEFLATE = 2, VXH_UNKNOWN_CODING = 3 };

static inline int vxh_coding_of(void* state, const unsigned char* word, vxh_u64 length) {
    int* coding = (int*)state;
    int found = VXH_UNKNOWN_CODING;
    if (vxh_is_word(word, length, "identity")) return 1;
    if (vxh_is_word(word, length, "gzip") || vxh_is_word(word, length, "x-gzip")) found = VXH_GZIP;
    else if (vxh_is_word(word, length, "deflate")) found = VXH_DEFLATE;
    /* a second coding over the first */
    *coding = *coding == VXH_IDENTITY ? found : VXH_UNKNOWN_CODING;
    return 1;
}

/* The coding of a body after one more Content-Encoding value (a comma-separated list, in any letter
 * case, in which "identity" stands for none) over the ones before it. */
static inline int vxh_coding_more(int coding, const unsigned char* s, vxh_u64 n) {
    vxh_each(s, n, vxh_coding_of, &coding);
    return coding;
}

/* The coding that a Content-Encoding value names; VXH_IDENTITY for an empty value or none at all (0). */
static inline int vxh_coding(const unsigned char* s, vxh_u64 n) {
    return s ? vxh_coding_more(VXH_IDENTITY, s, n) : VXH_IDENTITY;
}

/* Transfer-Encoding, over every value of it: 0 none yet, 1 chunked alone, 2 anything else. */
static inline int vxh_transfer_of(void* state, const unsigned char* word, vxh_u64 length) {
    int* seen = (int*)state;
    *seen = *seen == 0 && vxh_is_word(word, length, "chunked") ? 1 : 2;
    return 1;
}

/* Whether a status is one HTTP has: three digits, from 100 (the first interim answer) to 599 (the
 * last of the server's errors). Every way reads an answer's status by this rule, also where the
 * system reads the head (WinHTTP). */
static inline int vxh_status_known(vxh_u64 status) { return status >= 100 && status <= 599; }

/* Reads the head of n bytes (up to its blank line) into h: VXH_DONE, or VXH_BROKEN when it is not one
 * (see the top of this file). The lines of an old folding are joined in place. */
static inline int vxh_read_head(unsigned char* s, vxh_u64 n, vxh_head* h) {
    h->status = 0;
    h->chunked = 0;
    h->length = -1;
    h->coding = VXH_IDENTITY;
    h->type = h->location = 0;
    h->type_length = h->location_length = 0;
    for (vxh_u64 i = 0; i < n; ++i)
        if (s[i] == 0 || (s[i] == '\r' && (i + 1 >= n || s[i + 1] != '\n'))) return VXH_BROKEN;
    vxh_u64 i = 0;
    while (i < n && s[i] != '\n') ++i;
    vxh_u64 stop = i;
    if (stop > 0 && s[stop - 1] == '\r') --stop;
    static const char VERSION[] = "HTTP/1.";
    vxh_u64 at = 0;
    for (; VERSION[at]; ++at)
        if (at >= stop || s[at] != (unsigned char)VERSION[at]) return VXH_BROKEN;
    if (at >= stop || !vxh_digit(s[at])) return VXH_BROKEN;
    ++at;
    if (at + 4 > stop || s[at] != ' ') return VXH_BROKEN;
    for (vxh_u64 d = 1; d <= 3; ++d) {
        if (!vxh_digit(s[at + d])) return VXH_BROKEN;
        h->status = h->status * 10 + (s[at + d] - '0');
    }
    if (!vxh_status_known((vxh_u64)h->status)) return VXH_BROKEN;
    if (at + 4 < stop && s[at + 4] != ' ') return VXH_BROKEN;
    const vxh_u64 fields = i + 1;
    if (fields < n && vxh_blank(s[fields])) return VXH_BROKEN; /* a blank before the first header */
    /* a line that begins with a blank goes on with the one before it: the line end becomes blanks */
    for (vxh_u64 k = fields; k + 1 < n; ++k)
        if (s[k] == '\n' && vxh_blank(s[k + 1])) {
            s[k] = ' ';
            if (s[k - 1] == '\r') s[k - 1] = ' ';
        }
    int transfer = 0;
    for (vxh_u64 line = fields; line < n;) {
        vxh_u64 end = line;
        while (s[end] != '\n') ++end;
        const vxh_u64 next = end + 1;
        if (end > line && s[end - 1] == '\r') --end;
        if (end == line) break; /* the blank line */
        vxh_u64 k = line;
        while (k < end && vxh_token(s[k])) ++k;
        if (k == line || k == end || s[k] != ':') return VXH_BROKEN;
        const unsigned char* name = s + line;
        const vxh_u64 name_length = k - line;
        vxh_u64 from = k + 1;
        while (from < end && vxh_blank(s[from])) ++from;
        while (end > from && vxh_blank(s[end - 1])) --end;
        const unsigned char* value = s + from;
        const vxh_u64 value_length = end - from;
        if (vxh_is_word(name, name_length, "Content-Length")) {
            const vxh_i64 length = vxh_content_length(value, value_length);
            if (length == -2 || (h->length >= 0 && length != h->length)) return VXH_BROKEN;
            h->length = length;
        } else if (vxh_is_word(name, name_length, "Transfer-Encoding")) {
            vxh_each(value, value_length, vxh_transfer_of, &transfer);
        } else if (vxh_is_word(name, name_length, "Content-Type")) {
            h->type = value;
            h->type_length = value_length;
        } else if (vxh_is_word(name, name_length, "Content-Encoding")) {
            h->coding = vxh_coding_more(h->coding, value, value_length);
        } else if (vxh_is_word(name, name_length, "Location")) {
            h->location = value;
            h->location_length = value_length;
        }
        line = next;
    }
    if (transfer == 2) return VXH_BROKEN; /* a transfer coding that was never asked for */
    h->chunked = transfer == 1;
    return VXH_DONE;
}

/* Whether the response is an interim one (100 Continue and its kind) that another response follows. */
static inline int vxh_interim(const vxh_head* h) { return h->status >= 100 && h->status < 200; }

/* ---- the body */

/* How the body of a response is framed, and how far it has been read. */
enum { VXH_NO_BODY, VXH_TO_THE_END, VXH_COUNTED, VXH_CHUNKED };
enum {
    VXH_CHUNK_SIZE,      /* the size's digits */
    VXH_CHUNK_BLANK,     /* blanks after them: an extension must follow */
    VXH_CHUNK_EXTENSION, /* ";..." up to the line end */
    VXH_CHUNK_LINE_END,  /* a carriage return came: the line feed must follow */
    VXH_CHUNK_DATA,
    VXH_CHUNK_DATA_END,  /* after the data: a line end */
    VXH_CHUNK_DATA_CR,
    VXH_TRAILER,         /* at the start of a trailer line: a blank one ends the body */
    VXH_TRAILER_NAME,
    VXH_TRAILER_VALUE,
    VXH_TRAILER_CR,      /* in a trailer line, a carriage return came */
    VXH_TRAILER_END_CR   /* the blank line's carriage return came */
};

typedef struct vxh_body {
    int framing;
    int state;          /* VXH_CHUNKED: where in the chunk */
    int digits;         /* VXH_CHUNK_SIZE: digits read so far */
    int ended;
    vxh_u64 left;       /* VXH_COUNTED: bytes still to come; VXH_CHUNKED: of the chunk */
    vxh_u64 line;       /* VXH_CHUNKED: bytes of the chunk's line or the trailer's line so far */
    vxh_u64 trailer;    /* VXH_CHUNKED: bytes of the trailer so far */
} vxh_body;

static inline void vxh_body_start(vxh_body* b, const vxh_head* h) {
    b->state = VXH_CHUNK_SIZE;
    b->digits = 0;
    b->ended = 0;
    b->left = 0;
    b->line = 0;
    b->trailer = 0;
    if (vxh_interim(h) || h->status == 204 || h->status == 304) b->framing = VXH_NO_BODY;
    else if (h->chunked) b->framing = VXH_CHUNKED;
    else if (h->length >= 0) b->framing = VXH_COUNTED, b->left = (vxh_u64)h->length;
    else b->framing = VXH_TO_THE_END;
    if (b->framing == VXH_NO_BODY || (b->framing == VXH_COUNTED && b->left == 0)) b->ended = 1;
}

static inline int vxh_hex(unsigned char c) {
    if (vxh_digit(c)) return c - '0';
    c = (unsigned char)vxh_lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

/* The end of a chunk's line: the data, or the trailer after the last chunk. */
static inline void vxh_chunk_line_ended(vxh_body* b) {
    b->state = b->left ? VXH_CHUNK_DATA : VXH_TRAILER;
    b->line = 0;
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
        if (b->state == VXH_CHUNK_DATA) {
            vxh_u64 k = n - i < b->left ? n - i : b->left;
            for (vxh_u64 j = 0; j < k; ++j) s[out + j] = s[i + j];
            out += k;
            i += k;
            b->left -= k;
            if (b->left == 0) b->state = VXH_CHUNK_DATA_END;
            continue;
        }
        ++i;
        if (b->state >= VXH_TRAILER) {
            if (++b->trailer > VXH_MAX_HEAD) return VXH_BROKEN;
        }
        if (b->state != VXH_CHUNK_DATA_END && b->state != VXH_CHUNK_DATA_CR && ++b->line >= VXH_MAX_LINE)
            return VXH_BROKEN;
        if (c == 0) return VXH_BROKEN;
        switch (b->state) {
            case VXH_CHUNK_SIZE: {
                const int d = vxh_hex(c);
                if (d >= 0) {
                    if (b->digits == VXH_MAX_HEX_DIGITS) return VXH_BROKEN;
                    if (b->left > (0x7FFFFFFFFFFFFFFFull >> 4)) return VXH_BROKEN; /* beyond the range */
                    b->left = b->left * 16 + (vxh_u64)d;
                    ++b->digits;
                    break;
                }
                if (b->digits == 0) return VXH_BROKEN;
                if (c == ';') b->state = VXH_CHUNK_EXTENSION;
                else if (vxh_blank(c)) b->state = VXH_CHUNK_BLANK;
                else if (c == '\r') b->state = VXH_CHUNK_LINE_END;
                else if (c == '\n') vxh_chunk_line_ended(b);
                else return VXH_BROKEN;
                break;
            }
            case VXH_CHUNK_BLANK:
                if (c == ';') b->state = VXH_CHUNK_EXTENSION;
                else if (!vxh_blank(c)) return VXH_BROKEN;
                break;
            case VXH_CHUNK_EXTENSION: /* passed over */
                if (c == '\r') b->state = VXH_CHUNK_LINE_END;
                else if (c == '\n') vxh_chunk_line_ended(b);
                break;
            case VXH_CHUNK_LINE_END:
                if (c != '\n') return VXH_BROKEN;
                vxh_chunk_line_ended(b);
                break;
            case VXH_CHUNK_DATA_END:
            case VXH_CHUNK_DATA_CR:
                if (c == '\n') {
                    b->state = VXH_CHUNK_SIZE;
                    b->digits = 0;
                    b->line = 0;
                } else if (c == '\r' && b->state == VXH_CHUNK_DATA_END) {
                    b->state = VXH_CHUNK_DATA_CR;
                } else {
                    return VXH_BROKEN;
                }
                break;
            case VXH_TRAILER:
                if (c == '\n') {
                    b->ended = 1;
                    *taken = out;
                    return VXH_DONE;
                }
                if (c == '\r') b->state = VXH_TRAILER_END_CR;
                else if (vxh_token(c)) b->state = VXH_TRAILER_NAME;
                else if (vxh_blank(c) && b->trailer > 1) b->state = VXH_TRAILER_VALUE; /* goes on with the line before */
                else return VXH_BROKEN;
                break;
            case VXH_TRAILER_END_CR:
                if (c != '\n') return VXH_BROKEN;
                b->ended = 1;
                *taken = out;
                return VXH_DONE;
            case VXH_TRAILER_NAME:
                if (c == ':') b->state = VXH_TRAILER_VALUE;
                else if (!vxh_token(c)) return VXH_BROKEN;
                break;
            case VXH_TRAILER_VALUE:
                if (c == '\r') b->state = VXH_TRAILER_CR;
                else if (c == '\n') b->state = VXH_TRAILER, b->line = 0;
                break;
            default: /* VXH_TRAILER_CR */
                if (c != '\n') return VXH_BROKEN;
                b->state = VXH_TRAILER;
                b->line = 0;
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

/* ---- reading an answer off a connection */

/* Reads what the connection gives next into `into`, at most `room` bytes: the count, 0 at the end of
 * the connection, -1 when it failed (or the fetch is out of time). */
typedef vxh_i64 (*vxh_receive)(void* connection, unsigned char* into, vxh_u64 room);

/* One answer as it is read. The buffer (VXH_BUFFER bytes, the caller's) holds every head of the answer
 * from its start, so that the head's texts stay where they are while the body is read after them. */
typedef struct vxh_reader {
    vxh_receive receive;
    void* connection;
    unsigned char* buffer;
    vxh_u64 filled;     /* bytes received into the buffer */
    vxh_u64 start;      /* where the head being read begins (interim heads before it) */
    vxh_u64 line_start; /* where the line being looked through begins */
    vxh_u64 scan;       /* bytes looked through */
    vxh_u64 head_end;   /* where the final head ends */
    vxh_u64 body_at;    /* bytes after the final head still to be taken as the body's */
    vxh_head head;
    vxh_body body;
} vxh_reader;

static inline void vxh_reader_start(vxh_reader* r, vxh_receive receive, void* connection, unsigned char* buffer) {
    r->receive = receive;
    r->connection = connection;
    r->buffer = buffer;
    r->filled = r->start = r->line_start = r->scan = r->head_end = r->body_at = 0;
}

/* Reads up to the end of the final head (interim answers passed over): VXH_DONE with r->head, or
 * VXH_BROKEN when the heads are, or the connection ends or fails before the final head does. */
static inline int vxh_read_answer_head(vxh_reader* r) {
    for (;;) {
        for (; r->scan < r->filled; ++r->scan) {
            const vxh_u64 i = r->scan;
            if (i + 1 - r->line_start >= VXH_MAX_LINE || i + 1 > VXH_MAX_HEAD) return VXH_BROKEN;
            if (r->buffer[i] != '\n') continue;
            const vxh_u64 line = i + 1 - r->line_start;
            const int blank = line == 1 || (line == 2 && r->buffer[r->line_start] == '\r');
            r->line_start = i + 1;
            if (!blank || i + 1 - line == r->start) continue;
            if (vxh_read_head(r->buffer + r->start, i + 1 - r->start, &r->head) != VXH_DONE) return VXH_BROKEN;
            r->start = i + 1;
            if (vxh_interim(&r->head)) continue;
            r->head_end = r->body_at = i + 1;
            vxh_body_start(&r->body, &r->head);
            return VXH_DONE;
        }
        /* the heads so far are at most VXH_MAX_HEAD bytes: a piece fits after them */
        const vxh_i64 got = r->receive(r->connection, r->buffer + r->filled, VXH_BUFFER - r->filled);
        if (got <= 0) return VXH_BROKEN; /* the connection ended before the head did */
        r->filled += (vxh_u64)got;
    }
}

/* The next bytes of the body, in the reader's buffer at *data (*n of them, kept until the next call):
 * VXH_MORE, VXH_DONE when the body is whole (the last bytes may come with it), VXH_BROKEN when its
 * framing is, or the connection fails or ends before the body does. */
static inline int vxh_read_body(vxh_reader* r, unsigned char** data, vxh_u64* n) {
    unsigned char* at = r->buffer + r->head_end;
    vxh_u64 got;
    *n = 0;
    *data = at;
    if (r->body_at < r->filled) { /* what came with the head */
        at = r->buffer + r->body_at;
        got = r->filled - r->body_at;
        r->body_at = r->filled;
    } else {
        if (r->body.ended) return VXH_DONE;
        const vxh_i64 received = r->receive(r->connection, at, VXH_BUFFER - r->head_end);
        if (received < 0) return VXH_BROKEN;
        if (received == 0) return vxh_body_end(&r->body);
        got = (vxh_u64)received;
    }
    *data = at;
    return vxh_body_take(&r->body, at, got, n);
}

#endif
