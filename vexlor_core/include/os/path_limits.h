/* How long a name Windows takes for a file or folder, so that a save, a new folder, a copy or a move
 * to a name too long is refused before anything is made: the system would otherwise take folder after
 * folder on the way down and refuse only the first one past its limit (under wine, after a minute of
 * ever deeper folders), and a program stopped meanwhile would leave them all behind.
 *
 * Three systems keep three rules:
 * - Windows, for a program not made for long names (or a system that does not allow them): at most
 *   MAX_PATH units, the closing zero included;
 * - Windows that lets the program use long names (RtlAreLongPathsEnabled says so), and any name in the
 *   \\?\ form: at most 32,767 units;
 * - wine, where every name becomes a Linux name below the prefix's folder of drives
 *   (".../dosdevices/c:/...", a share as ".../dosdevices/unc/server/share/..."): at most PATH_MAX bytes
 *   of UTF-8 with the closing zero, each component at most NAME_MAX bytes.
 * On Windows each component has at most 255 units (NTFS, FAT and exFAT alike).
 *
 * Plain C that is also C++, with no library: the console runner's host compiles it, and so does the
 * freestanding runtime of natively built executables. Each asks its system which rule it keeps. */
#ifndef VX_PATH_LIMITS_H
#define VX_PATH_LIMITS_H

typedef unsigned long long vxp_u64;
typedef unsigned short vxp_u16;

/* Units of a whole name, its closing zero included, for a program not made for long names. */
#define VXP_MAX_PATH 260ull
/* Units of a whole name where long names are allowed. */
#define VXP_LONG_PATH 32767ull
/* Units of one component of a name. */
#define VXP_MAX_COMPONENT 255ull
/* Under wine: bytes of the Linux name with its closing zero, and of one of its components. */
#define VXP_UNIX_PATH_MAX 4096ull
#define VXP_UNIX_NAME_MAX 255ull

enum { VXP_SHORT_NAMES = 0, VXP_LONG_NAMES = 1, VXP_UNIX_NAMES = 2 };

/* The rule the system keeps; under wine, with the length in bytes of the Linux name wine gives drive
 * C:'s root ("/.../dosdevices/c:/"), from which the Linux name of any other name is reckoned. */
typedef struct vxp_system {
    int rule;
    vxp_u64 unix_root_bytes;
} vxp_system;

/* The bytes of UTF-8 a UTF-16 unit becomes (each half of a surrogate pair counts 2, the pair 4). */
static inline vxp_u64 vxp_utf8_bytes(vxp_u16 c) {
    if (c < 0x80) return 1;
    if (c < 0x800 || (c >= 0xD800 && c < 0xE000)) return 2;
    return 3;
}

static inline int vxp_separator(vxp_u16 c) { return c == '\\' || c == '/'; }

/* Whether the system takes the complete name (n units without a closing zero, as GetFullPathNameW
 * gives it: absolute, "." and ".." applied) for a file or a folder: 1, or 0 when it is too long. */
static inline int vxp_fits(const vxp_u16* name, vxp_u64 n, const vxp_system* system) {
    const vxp_u64 whole = n;
    int rule = system->rule;
    /* Under wine the Linux name is C:'s root and the name, less the three bytes of a drive's "X:\"
     * ("X:\rest" becomes ".../dosdevices/x:/rest") or one of the two separators before a share's
     * server ("\\server\share" becomes ".../dosdevices/unc/server/share"). */
    vxp_u64 unix_less = 3;
    if (n >= 2 && vxp_separator(name[0]) && vxp_separator(name[1])) unix_less = 1;
    /* \\?\C:\... and \\?\UNC\server\share\...: long names on Windows, the same names under wine */
    if (n >= 4 && name[0] == '\\' && name[1] == '\\' && name[2] == '?' && name[3] == '\\') {
        if (rule == VXP_SHORT_NAMES) rule = VXP_LONG_NAMES;
        const int unc = n >= 8 && (name[4] | 32) == 'u' && (name[5] | 32) == 'n' && (name[6] | 32) == 'c' && name[7] == '\\';
        name += unc ? 7 : 4; /* a share keeps the separator before its server: "\server\share" */
        n -= unc ? 7 : 4;
        unix_less = unc ? 0 : 3;
    }
    vxp_u64 bytes = 0, component_units = 0, component_bytes = 0;
    for (vxp_u64 i = 0; i <= n; ++i) {
        if (i == n || vxp_separator(name[i])) {
            if (component_units > VXP_MAX_COMPONENT) return 0;
            if (rule == VXP_UNIX_NAMES && component_bytes > VXP_UNIX_NAME_MAX) return 0;
            component_units = component_bytes = 0;
            if (i < n) ++bytes;
            continue;
        }
        const vxp_u64 b = vxp_utf8_bytes(name[i]);
        ++component_units;
        component_bytes += b;
        bytes += b;
    }
    if (rule == VXP_UNIX_NAMES) {
        const vxp_u64 unix_bytes = system->unix_root_bytes + bytes;
        return unix_bytes < unix_less || unix_bytes - unix_less + 1 <= VXP_UNIX_PATH_MAX;
    }
    return whole + 1 <= (rule == VXP_LONG_NAMES ? VXP_LONG_PATH : VXP_MAX_PATH);
}

#endif
