/* File names as the system takes them: the executable's folder in front of relative names, UTF-16,
 * the format a name asks for, where a name points as seen from the executable's folder, and the
 * complete names the trash needs. */
#include "io.h"
#include "os/path_limits.h"

int file_kind(const Text* path) {
    u64 n = path->length;
    u64 dot = n;
    for (u64 i = n; i > 0; --i) {
        u8 c = path->bytes[i - 1];
        if (c == '\\' || c == '/') break;
        if (c == '.') {
            dot = i - 1;
            break;
        }
    }
    if (dot == n) return FILE_TEXT;
    const u8* ext = path->bytes + dot + 1;
    u64 len = n - dot - 1;
    char lower[5];
    if (len != 3 && len != 4) return FILE_TEXT;
    for (u64 i = 0; i < len; ++i) lower[i] = (char)(ext[i] >= 'A' && ext[i] <= 'Z' ? ext[i] + 32 : ext[i]);
    if (len == 3 && lower[0] == 'c' && lower[1] == 's' && lower[2] == 'v') return FILE_CSV;
    if (len == 4 && lower[0] == 'j' && lower[1] == 's' && lower[2] == 'o' && lower[3] == 'n') return FILE_JSON;
    return FILE_TEXT;
}

int names_no_file(const Text* path) {
    for (u64 i = 0; i < path->length; ++i)
        if (path->bytes[i] == 0) return 1;
    return 0;
}

/* The system converts at most this many bytes at once. */
#define CONVERT_MAX 0x7FFFFFFFull

u16* wide_of(const u8* bytes, u64 n) {
    if (n > CONVERT_MAX) n = CONVERT_MAX;
    i32 units = n ? MultiByteToWideChar(65001, 0, (const char*)bytes, (i32)n, 0, 0) : 0;
    if (units < 0) units = 0;
    u16* wide = heap_alloc(2 * (u64)units + 2);
    if (units) MultiByteToWideChar(65001, 0, (const char*)bytes, (i32)n, wide, units);
    wide[units] = 0;
    return wide;
}

static u64 white_space_at(const u8* s, u64 n, u64 i);

/* The bytes of the name without the Unicode white space at both ends: from *b to *e. */
static void trimmed(const Text* path, u64* b, u64* e) {
    *b = 0;
    while (*b < path->length) {
        u64 w = white_space_at(path->bytes, path->length, *b);
        if (!w) break;
        *b += w;
    }
    *e = *b;
    for (u64 i = *b; i < path->length;) {
        u64 w = white_space_at(path->bytes, path->length, i);
        i += w ? w : 1;
        if (!w) *e = i;
    }
}

static int is_relative(const u8* bytes, u64 n) {
    if (n == 0) return 1;
    u8 c = bytes[0];
    if (c == '\\' || c == '/') return 0;
    return !(n >= 2 && bytes[1] == ':');
}

u16* wide_path(const Text* path) {
    u64 b, e;
    trimmed(path, &b, &e);
    u16* own = wide_of(path->bytes + b, e - b);
    u64 folder = vx_cells[CELL_EXE_FOLDER_LEN];
    if (!is_relative(path->bytes + b, e - b) || folder == 0) return own;
    u64 n = 0;
    while (own[n]) ++n;
    u16* joined = heap_alloc(2 * (folder + n) + 2);
    memcpy(joined, (const u16*)vx_cells[CELL_EXE_PATH], 2 * folder);
    memcpy(joined + folder, own, 2 * n + 2);
    heap_free(own);
    return joined;
}

/* ---- how long a name the system takes (os/path_limits.h) */

/* The rule of this system, asked on the first name: wine gives the Linux name of drive C:'s root,
 * which every Linux name is reckoned from; Windows says whether the program may use long names. */
static vxp_system name_rule;
static int name_rule_known;

static const u16 KERNEL32_NAME[] = {'k', 'e', 'r', 'n', 'e', 'l', '3', '2', '.', 'd', 'l', 'l', 0};
static const u16 NTDLL_NAME[] = {'n', 't', 'd', 'l', 'l', '.', 'd', 'l', 'l', 0};
static const u16 DRIVE_C_ROOT[] = {'C', ':', '\\', 0};
typedef char* (*UnixNameFunction)(const u16* name);
typedef u8 (*LongNamesFunction)(void);

static const vxp_system* system_name_rule(void) {
    if (name_rule_known) return &name_rule;
    name_rule_known = 1;
    name_rule.rule = VXP_SHORT_NAMES;
    name_rule.unix_root_bytes = 0;
    HANDLE kernel = GetModuleHandleW(KERNEL32_NAME);
    UnixNameFunction unix_name = kernel ? (UnixNameFunction)GetProcAddress(kernel, "wine_get_unix_file_name") : 0;
    if (unix_name) {
        name_rule.rule = VXP_UNIX_NAMES;
        char* root = unix_name(DRIVE_C_ROOT);
        if (root) {
            while (root[name_rule.unix_root_bytes]) ++name_rule.unix_root_bytes;
            HeapFree(GetProcessHeap(), 0, root);
        }
        return &name_rule;
    }
    HANDLE ntdll = GetModuleHandleW(NTDLL_NAME);
    LongNamesFunction long_names = ntdll ? (LongNamesFunction)GetProcAddress(ntdll, "RtlAreLongPathsEnabled") : 0;
    if (long_names && long_names()) name_rule.rule = VXP_LONG_NAMES;
    return &name_rule;
}

int under_wine(void) { return system_name_rule()->rule == VXP_UNIX_NAMES; }

int name_fits(const u16* wide) {
    u32 needed = GetFullPathNameW(wide, 0, 0, 0);
    if (needed == 0) return 1; /* what is wrong with it, the system says when it is used */
    u16* full = heap_alloc(2 * (u64)needed);
    u32 length = GetFullPathNameW(wide, needed, full, 0);
    int fits = length == 0 || length >= needed || vxp_fits(full, length, system_name_rule());
    heap_free(full);
    return fits;
}

/* ---- where a name points */

/* Unicode white space, by its UTF-8 bytes: its length at s[i], or 0. */
static u64 white_space_at(const u8* s, u64 n, u64 i) {
    u8 b = s[i];
    if (b == ' ' || (b >= 9 && b <= 13)) return 1;
    u8 c = i + 1 < n ? s[i + 1] : 0, d = i + 2 < n ? s[i + 2] : 0;
    if (b == 0xC2 && (c == 0x85 || c == 0xA0)) return 2;
    if (b == 0xE1 && c == 0x9A && d == 0x80) return 3;
    if (b == 0xE2 && c == 0x80 && ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF)) return 3;
    if (b == 0xE2 && c == 0x81 && d == 0x9F) return 3;
    if (b == 0xE3 && c == 0x80 && d == 0x80) return 3;
    return 0;
}

static int is_blank(const Text* path) {
    for (u64 i = 0; i < path->length;) {
        u64 w = white_space_at(path->bytes, path->length, i);
        if (!w) return 0;
        i += w;
    }
    return 1;
}

static int is_device_stem(const u8* s, u64 n) {
    static const char* const PLAIN[] = {"con", "prn", "aux", "nul"};
    u8 lower[5];
    if (n < 3 || n > 5) return 0;
    for (u64 i = 0; i < n; ++i) lower[i] = (u8)(s[i] >= 'A' && s[i] <= 'Z' ? s[i] + 32 : s[i]);
    if (n == 3) {
        for (int k = 0; k < 4; ++k)
            if (memcmp(lower, PLAIN[k], 3) == 0) return 1;
        return 0;
    }
    if (memcmp(lower, "com", 3) != 0 && memcmp(lower, "lpt", 3) != 0) return 0;
    if (n == 4) return lower[3] >= '1' && lower[3] <= '9';
    /* ¹ (C2 B9), ² (C2 B2), ³ (C2 B3) */
    return lower[3] == 0xC2 && (lower[4] == 0xB9 || lower[4] == 0xB2 || lower[4] == 0xB3);
}

int names_device(const Text* path) {
    u64 b, end;
    trimmed(path, &b, &end);
    for (u64 start = b; start <= end;) {
        u64 stop = start;
        while (stop < end && path->bytes[stop] != '/' && path->bytes[stop] != '\\') ++stop;
        u64 stem = start;
        while (stem < stop && path->bytes[stem] != '.') ++stem;
        while (stem > start && path->bytes[stem - 1] == ' ') --stem;
        if (is_device_stem(path->bytes + start, stem - start)) return 1;
        start = stop + 1;
    }
    return 0;
}

static int is_separator(u16 c) { return c == '\\' || c == '/'; }
static int is_letter(u16 c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
static u16 lower_unit(u16 c) { return c >= 'A' && c <= 'Z' ? (u16)(c + 32) : c; }

/* A name taken apart for comparison: where it starts, and its components with "." dropped and ".."
 * applied (a relative name keeps the ".." that climb above where it starts). Components are pieces
 * of `units`, a lower-cased copy of the name, without the dots and blanks that end them. */
typedef struct Piece {
    u64 at, length;
} Piece;

typedef struct Place {
    u16 root[8];   /* "" relative; "\" the current drive's root; "c:" a drive's current folder; "c:\" */
    u64 root_length;
    int share;     /* starts at \\server\share: root holds nothing, the first two pieces name it */
    int rooted;
    u16* units;
    Piece* parts;
    u64 count;
} Place;

static int piece_is(const Place* p, Piece piece, const char* word) {
    u64 i = 0;
    for (; word[i]; ++i)
        if (i >= piece.length || p->units[piece.at + i] != (u16)word[i]) return 0;
    return i == piece.length;
}

/* The next component from *pos on (separators before it passed over); its length 0 at the end. */
static Piece next_component(const u16* s, u64 n, u64* pos) {
    while (*pos < n && is_separator(s[*pos])) ++*pos;
    Piece piece = {*pos, 0};
    while (*pos < n && !is_separator(s[*pos])) ++*pos;
    piece.length = *pos - piece.at;
    return piece;
}

/* The system reads "a." and "a " as "a", and "..." as ".". */
static Piece for_compare(const Place* p, Piece piece) {
    if (piece_is(p, piece, ".") || piece_is(p, piece, "..")) return piece;
    while (piece.length > 0 && (p->units[piece.at + piece.length - 1] == '.' || p->units[piece.at + piece.length - 1] == ' '))
        --piece.length;
    if (piece.length == 0) return (Piece){0, 0}; /* stands for "." */
    return piece;
}

static void place_of(const u16* name, Place* p) {
    u64 n = 0;
    while (name[n]) ++n;
    p->units = heap_alloc(2 * n + 2);
    for (u64 i = 0; i <= n; ++i) p->units[i] = lower_unit(name[i]);
    p->parts = heap_alloc(sizeof(Piece) * (n + 2));
    p->count = 0;
    p->root_length = 0;
    p->share = 0;
    p->rooted = 0;
    u64 pos = 0;
    const u16* s = p->units;
    if (n >= 2 && is_separator(s[0]) && is_separator(s[1])) {
        p->share = 1;
        p->rooted = 1;
        pos = 2;
        for (int k = 0; k < 2; ++k) p->parts[p->count++] = for_compare(p, next_component(s, n, &pos));
    } else if (n >= 2 && is_letter(s[0]) && s[1] == ':') {
        p->root[0] = s[0];
        p->root[1] = ':';
        p->root_length = 2;
        pos = 2;
        if (pos < n && is_separator(s[pos])) {
            p->root[p->root_length++] = '\\';
            p->rooted = 1;
        }
    } else if (n >= 1 && is_separator(s[0])) {
        p->root[0] = '\\';
        p->root_length = 1;
        p->rooted = 1;
    }
    u64 fixed = p->count; /* a share's own two pieces are never climbed above */
    for (;;) {
        Piece raw = next_component(s, n, &pos);
        if (raw.length == 0) break;
        Piece part = for_compare(p, raw);
        if (part.length == 0 || piece_is(p, part, ".")) continue;
        if (piece_is(p, part, "..")) {
            if (p->count > fixed && !piece_is(p, p->parts[p->count - 1], "..")) --p->count;
            else if (!p->rooted) p->parts[p->count++] = part; /* above where a relative name starts */
            continue;
        }
        p->parts[p->count++] = part;
    }
}

static void place_free(Place* p) {
    heap_free(p->units);
    heap_free(p->parts);
}

static int same_piece(const Place* a, Piece x, const Place* b, Piece y) {
    return x.length == y.length && memcmp(a->units + x.at, b->units + y.at, 2 * x.length) == 0;
}

static int same_root(const Place* a, const Place* b) {
    return a->share == b->share && a->root_length == b->root_length &&
           memcmp(a->root, b->root, 2 * a->root_length) == 0;
}

static int drive_root(const Place* p) { return !p->share && p->root_length == 3; }

/* The current drive's root (a bare separator) against a drive's root, which may well be that drive:
 * compared as one start. */
static int same_start(const Place* a, const Place* b) {
    if (same_root(a, b)) return 1;
    int a_bare = !a->share && a->root_length == 1, b_bare = !b->share && b->root_length == 1;
    return (a_bare && drive_root(b)) || (b_bare && drive_root(a));
}

static u64 leading_ups(const Place* p) {
    u64 k = 0;
    while (k < p->count && piece_is(p, p->parts[k], "..")) ++k;
    return k;
}

int reach_of_base(const Text* path) {
    if (is_blank(path)) return REACH_EMPTY;
    u64 folder = vx_cells[CELL_EXE_FOLDER_LEN];
    u16* base_name = heap_alloc(2 * folder + 2);
    memcpy(base_name, (const u16*)vx_cells[CELL_EXE_PATH], 2 * folder);
    base_name[folder] = 0;
    u16* target_name = wide_path(path);
    Place base, target;
    place_of(base_name, &base);
    place_of(target_name, &target);
    heap_free(base_name);
    heap_free(target_name);

    int reach = REACH_ELSEWHERE;
    int only_ups = leading_ups(&target) == target.count;
    if (!same_start(&target, &base)) {
        /* Different starts are compared only where the answer cannot depend on them: a root holds
         * every folder under it, and a drive's current folder may well be where the program is. */
        if (target.rooted && target.count == 0 && !base.rooted) reach = REACH_ABOVE;
        else if (!target.rooted && only_ups) reach = target.count == 0 ? REACH_BASE : REACH_ABOVE;
    } else {
        int prefix = target.count <= base.count;
        for (u64 k = 0; prefix && k < target.count; ++k)
            prefix = same_piece(&target, target.parts[k], &base, base.parts[k]);
        if (prefix) reach = target.count == base.count ? REACH_BASE : REACH_ABOVE;
        else if (only_ups && leading_ups(&target) > leading_ups(&base)) reach = REACH_ABOVE;
    }
    place_free(&base);
    place_free(&target);
    return reach;
}

/* ---- complete names for the trash */

u16* trash_path(const u16* wide) {
    u64 n = 0;
    while (wide[n]) ++n;
    u64 pos = 0;
    u64 root_end;
    if (n >= 2 && is_separator(wide[0]) && is_separator(wide[1])) {
        /* \\server\share, taken as it is up to the separator after the share's name */
        pos = 2;
        Piece server = next_component(wide, n, &pos);
        Piece share = next_component(wide, n, &pos);
        if (server.length == 0 || share.length == 0) return 0;
        root_end = pos;
    } else if (n >= 3 && is_letter(wide[0]) && wide[1] == ':' && is_separator(wide[2])) {
        root_end = 3;
        pos = 3;
    } else {
        return 0; /* relative to a current folder or drive that this program does not know */
    }
    u16* out = heap_alloc(2 * n + 8);
    u64 length = 0;
    for (u64 i = 0; i < root_end; ++i) out[length++] = is_separator(wide[i]) ? '\\' : wide[i];
    if (out[length - 1] != '\\') out[length++] = '\\';
    const u64 root_length = length;
    for (;;) {
        Piece raw = next_component(wide, n, &pos);
        if (raw.length == 0) break;
        const u16* c = wide + raw.at;
        if (raw.length == 1 && c[0] == '.') continue;
        if (raw.length == 2 && c[0] == '.' && c[1] == '.') {
            /* up one folder, never above the root */
            if (length > root_length) {
                --length; /* the separator after the last component */
                while (length > root_length && out[length - 1] != '\\') --length;
            }
            continue;
        }
        u64 kept = raw.length;
        while (kept > 0 && (c[kept - 1] == '.' || c[kept - 1] == ' ')) --kept;
        if (kept == 0) continue;
        memcpy(out + length, c, 2 * kept);
        length += kept;
        out[length++] = '\\';
    }
    if (length > root_length) --length; /* no separator after the last component */
    if (length == root_length) {
        heap_free(out);
        return 0; /* a root itself never goes to the trash */
    }
    out[length] = 0;
    out[length + 1] = 0;
    return out;
}
