/* The file builtins: Save, Append, Read, Exists, ListFiles, Delete, MakeFolder, Move and Copy. CSV and
 * JSON are read and written by the runtime library; these routines reach the system.
 *
 * Every routine takes the builtin form (destination, first argument, argument count) and names the
 * path in its errors exactly as the program wrote it. */
#include "io.h"
#include "os/append_lock.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define APPEND_DATA 4u
/* Every file is opened so that other programs may go on reading, writing and deleting it. */
#define SHARE_ALL 7u
#define BACKUP_SEMANTICS 0x02000000u /* opens folders too */
#define CREATE_NEW 1u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define NORMAL_FILE 0x80u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_FILE_EXISTS 80u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_INVALID_DATA 13u
#define ERROR_FILENAME_EXCED_RANGE 206u
#define MOVE_REPLACE 1u
#define ERROR_NOT_SAME_DEVICE 17u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_HANDLE_EOF 38u
#define ERROR_LOCK_VIOLATION 33u
/* The shell's delete: no window, no question, no error box; into the recycle bin. Where the bin cannot
 * take it, the shell asks rather than deleting it for good unasked. */
#define SHELL_DELETE 3u
#define SHELL_QUIET 0x0614u /* no progress, no confirmation, no error box, no question about folders */
#define SHELL_UNDO 0x0040u
#define SHELL_WARN_NOT_UNDONE 0x4000u
/* One call of the system reads or writes at most this much. */
#define IO_CHUNK 0x40000000ull
/* Names a new file beside the target is tried with before the target is written in place. */
#define NEW_FILE_ATTEMPTS 8

void io_fail(u32 message, const Text* path, u32 reason) {
    u32 hint = message == IO_NOT_FOUND ? IO_NOT_FOUND_HINT : IO_CANNOT_HINT;
    Slot first = text_slot(path);
    Slot second = {TAG_NOTHING, 0};
    if (reason) second = text_slot(vx_io_texts[reason]);
    stop_with_error(vx_io_texts[message], vx_io_texts[hint], &first, reason ? &second : 0);
}

void io_fail_system(u32 message, const Text* path, u32 code) {
    Builder b;
    builder_init(&b);
    append_system_error(&b, code);
    Slot first = text_slot(path);
    Slot second = text_slot(builder_finish(&b));
    stop_with_error(vx_io_texts[message], vx_io_texts[IO_CANNOT_HINT], &first, &second);
}

/* What the shell's file operation says when it refuses: codes of its own below the system's, each
 * with the words the embedded way gives it. */
static void trash_failed(u32 message, const Text* path, u32 code) {
    static const struct {
        u32 code;
        const char* text;
    } OWN_CODES[] = {
#define VX_TRASH_CODE(code, text) {code, text},
#include "os/trash_codes.inc"
#undef VX_TRASH_CODE
    };
    for (u64 i = 0; i < sizeof OWN_CODES / sizeof OWN_CODES[0]; ++i) {
        if (OWN_CODES[i].code != code) continue;
        Builder b;
        builder_init(&b);
        builder_cstr(&b, OWN_CODES[i].text);
        builder_cstr(&b, " (os error ");
        builder_u64(&b, code);
        builder_cstr(&b, ")");
        Slot first = text_slot(path);
        Slot second = text_slot(builder_finish(&b));
        stop_with_error(vx_io_texts[message], vx_io_texts[IO_CANNOT_HINT], &first, &second);
    }
    io_fail_system(message, path, code);
}

/* A name Windows keeps for a device reaches the device, never a file: refused, as the core refuses it. */
static void refuse_device(u32 message, const Text* path) {
    if (names_device(path)) io_fail(message, path, IO_REASON_DEVICE);
}

static int is_separator_unit(u16 c) { return c == '\\' || c == '/'; }

/* The folders one attempt made: the deepest of them (the length of its name) and how many there are,
 * each the parent of the next, from the top down. */
typedef struct Made {
    u64 deepest;
    u32 count;
} Made;

/* Takes away the folders the attempt made, the deepest first; a folder that something was put into
 * meanwhile stays, and with it those above it. */
static void remove_folders(u16* wide, Made made) {
    u64 n = made.deepest;
    for (u32 k = 0; k < made.count && n > 0; ++k) {
        u16 kept = wide[n];
        wide[n] = 0;
        int removed = RemoveDirectoryW(wide);
        wide[n] = kept;
        if (!removed) return;
        while (n > 0 && !is_separator_unit(wide[n - 1])) --n;
        while (n > 0 && is_separator_unit(wide[n - 1])) --n;
    }
}

/* The folder and every missing folder above it: 0 when it stands as a folder afterwards, else the
 * system's error code. The folders made are told in *made; a failure takes them away again, so that
 * nothing is left of an attempt that did not work. A component that cannot be made is passed over (the
 * start of a share's name, \\server, is none): the folder asked for decides. */
static u32 make_folders_counted(u16* wide, Made* made) {
    u64 n = 0;
    while (wide[n]) ++n;
    made->deepest = 0;
    made->count = 0;
    u32 error = 0;
    for (u64 i = 1; i <= n; ++i) {
        if (i < n && (!is_separator_unit(wide[i]) || is_separator_unit(wide[i - 1]))) continue;
        u16 kept = wide[i];
        wide[i] = 0;
        if (GetFileAttributesW(wide) == NO_ATTRIBUTES) {
            if (CreateDirectoryW(wide, 0)) {
                made->deepest = i;
                ++made->count;
            } else {
                u32 e = GetLastError();
                if (e != ERROR_ALREADY_EXISTS) error = e;
            }
        }
        wide[i] = kept;
    }
    u32 attributes = GetFileAttributesW(wide);
    if (attributes != NO_ATTRIBUTES && (attributes & ATTRIBUTE_FOLDER)) return 0;
    if (!error) error = attributes == NO_ATTRIBUTES ? GetLastError() : ERROR_ALREADY_EXISTS; /* a file stands there */
    remove_folders(wide, *made);
    made->count = 0;
    return error ? error : ERROR_PATH_NOT_FOUND;
}

/* Makes the folder a file is written into, with the folders above it, when it is missing: 0, or the
 * system's error code (nothing made is left). What it made is told in *made. */
static u32 make_parent_folders(u16* wide, Made* made) {
    u64 n = 0, cut = 0;
    made->deepest = 0;
    made->count = 0;
    while (wide[n]) ++n;
    for (u64 i = 0; i < n; ++i)
        if (is_separator_unit(wide[i])) cut = i;
    if (cut == 0) return 0;
    u16 kept = wide[cut];
    wide[cut] = 0;
    u32 error = 0;
    if (GetFileAttributesW(wide) == NO_ATTRIBUTES) error = make_folders_counted(wide, made);
    wide[cut] = kept;
    return error;
}

/* Whether two names reach one file (the same volume and file index). */
static int same_file(const u16* a, const u16* b) {
    FileInformation ia, ib;
    HANDLE fa = CreateFileW(a, 0, SHARE_ALL, 0, OPEN_EXISTING, BACKUP_SEMANTICS, 0);
    if (fa == INVALID_HANDLE) return 0;
    int known = GetFileInformationByHandle(fa, &ia);
    CloseHandle(fa);
    if (!known) return 0;
    HANDLE fb = CreateFileW(b, 0, SHARE_ALL, 0, OPEN_EXISTING, BACKUP_SEMANTICS, 0);
    if (fb == INVALID_HANDLE) return 0;
    known = GetFileInformationByHandle(fb, &ib);
    CloseHandle(fb);
    return known && ia.volume == ib.volume && ia.index_high == ib.index_high && ia.index_low == ib.index_low;
}

/* ---- what stands at a name */

#define ON_A_DISK 1u /* GetFileType */
#define ATTRIBUTE_READ_ONLY 0x1u
#define ATTRIBUTE_REPARSE_POINT 0x400u

enum { STANDS_NOTHING, STANDS_FOLDER, STANDS_FILE, STANDS_DEVICE, STANDS_UNKNOWN };
/* What stands at a name, its links followed: nothing, a folder, a file on a disk, something else (a
 * device, a FIFO), or, when it cannot be opened, what its attributes say (unknown without them). */
typedef struct Standing {
    u32 kind;
    u32 attributes; /* of a folder or a file */
    u32 names;      /* how many names the file has; 0 when not known */
    int link;       /* the name itself is a link (a reparse point) */
} Standing;

/* Opened without access to what it holds, which wakes no reader of a FIFO. The system gives a device
 * or a FIFO no attributes by its name: only a handle tells what it is. */
static Standing standing_at(const u16* wide) {
    Standing s = {STANDS_UNKNOWN, 0, 0, 0};
    const u32 own = GetFileAttributesW(wide);
    s.link = own != NO_ATTRIBUTES && (own & ATTRIBUTE_REPARSE_POINT) != 0;
    HANDLE file = CreateFileW(wide, 0, SHARE_ALL, 0, OPEN_EXISTING, BACKUP_SEMANTICS, 0);
    if (file == INVALID_HANDLE) {
        const u32 e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) {
            s.kind = STANDS_NOTHING;
        } else if (own != NO_ATTRIBUTES) {
            s.kind = own & ATTRIBUTE_FOLDER ? STANDS_FOLDER : STANDS_FILE;
            s.attributes = own;
        }
        return s;
    }
    FileInformation info;
    if (GetFileType(file) != ON_A_DISK) {
        s.kind = STANDS_DEVICE;
    } else if (GetFileInformationByHandle(file, &info)) {
        s.kind = info.attributes & ATTRIBUTE_FOLDER ? STANDS_FOLDER : STANDS_FILE;
        s.attributes = info.attributes;
        s.names = info.links;
    }
    CloseHandle(file);
    return s;
}

/* Whether anything stands at the name, a device or a FIFO too. */
static int stands_anything(const u16* wide) {
    if (GetFileAttributesW(wide) != NO_ATTRIBUTES) return 1;
    const u32 e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return 0;
    const u32 kind = standing_at(wide).kind;
    return kind != STANDS_NOTHING && kind != STANDS_UNKNOWN;
}

/* Whether a new file may take the place of what stands there by a rename: only where nothing anyone
 * sees of the file changes. Never a file with other names (they would keep the old bytes), a link (it
 * would become a file of its own), a read-only file or anything but a file; and not under wine, whose
 * files are Linux ones: a rename would lose their group, set-id bits and extended attributes, which a
 * Windows program can neither see nor give a new file. Everywhere else the file is written in place. */
static int may_take_place(const Standing* s) {
    return s->kind == STANDS_FILE && s->names == 1 && !s->link && !(s->attributes & ATTRIBUTE_READ_ONLY) &&
           !under_wine();
}

/* What refuses a write, a copy or a move onto what stands at a name: a file that no one may write (a
 * read-only file), whoever runs the program; 0 where nothing does. Windows itself refuses such a file to
 * everyone, its administrators too; under wine, whose files are Linux ones, root could write it. */
static u32 refusal_of(u32 kind, u32 attributes) {
    return kind == STANDS_FILE && (attributes & ATTRIBUTE_READ_ONLY) ? ERROR_ACCESS_DENIED : 0;
}

/* ---- reading and writing whole files */

/* A write that took nothing without saying why. */
#define ERROR_WRITE_FAULT 29u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define FROM_THE_START 0u

/* Writes every byte: 0, or the system's error code when it did not take them all. A write that takes
 * only part of what it was given (a disk that is full, under wine) is followed by one for the rest,
 * which then says why. */
static u32 write_all(HANDLE file, const u8* bytes, u64 n) {
    while (n > 0) {
        u32 chunk = n > IO_CHUNK ? (u32)IO_CHUNK : (u32)n;
        u32 written = 0;
        if (!WriteFile(file, bytes, chunk, &written, 0)) return GetLastError();
        if (written == 0 || written > chunk) return ERROR_WRITE_FAULT;
        bytes += written;
        n -= written;
    }
    return 0;
}

/* Makes the file `length` bytes long from its start: 0, or the system's error code. */
static u32 cut_to(HANDLE file, i64 length) {
    if (!SetFilePointerEx(file, length, 0, FROM_THE_START)) return GetLastError();
    return SetEndOfFile(file) ? 0 : GetLastError();
}

/* Writes the bytes over the file from its start, then ends it there (over the old bytes first, so that
 * the file keeps the room it has): 0, or the system's error code. */
static u32 rewrite(HANDLE file, const u8* bytes, u64 n) {
    if (!SetFilePointerEx(file, 0, 0, FROM_THE_START)) return GetLastError();
    u32 error = write_all(file, bytes, n);
    if (!error) error = cut_to(file, (i64)n);
    return error;
}

/* Reads up to n bytes from where the file's position stands; the number read, or -1 when the system
 * failed. A read names no offset of its own: under wine such a read is a trip to its server each time,
 * one from the position is not. */
static i64 read_on(HANDLE file, u8* into, u64 n) {
    u64 got = 0;
    while (got < n) {
        u64 want = n - got > IO_CHUNK ? IO_CHUNK : n - got;
        u32 read = 0;
        if (!ReadFile(file, into + got, (u32)want, &read, 0)) return -1;
        if (read == 0) break; /* the file ended sooner than it said */
        got += read;
    }
    return (i64)got;
}

static HANDLE open_for_reading(const u16* wide) {
    return CreateFileW(wide, GENERIC_READ, SHARE_ALL, 0, OPEN_EXISTING, NORMAL_FILE, 0);
}

/* Removes a file for good (a new file of our own that is not wanted any more), also one made read-only
 * as its source was. */
static void remove_file(const u16* wide) {
    SetFileAttributesW(wide, NORMAL_FILE);
    DeleteFileW(wide);
}

/* ---- what a new file takes on of the file whose place it takes (Windows) */

#define SECURITY_OF_A_FILE 1u /* SE_FILE_OBJECT */
#define OWNER_PART 1u
#define GROUP_PART 2u
#define DACL_PART 4u
#define PROTECTED_DACL 0x80000000u
#define UNPROTECTED_DACL 0x20000000u
#define DACL_PROTECTED 0x1000u /* in the control word of a security descriptor */
/* hidden, system, archive, temporary, not indexed: what a new file can be given */
#define KEPT_ATTRIBUTES 0x2126u

/* Whether the file has a stream besides its unnamed one ("::$DATA"), or may have: a rename would lose it. */
static int has_named_streams(const u16* wide) {
    static const char UNNAMED[] = "::$DATA";
    StreamData stream;
    HANDLE find = FindFirstStreamW(wide, 0, &stream, 0);
    if (find == INVALID_HANDLE) return GetLastError() != ERROR_HANDLE_EOF;
    int named = 0;
    do {
        for (u64 i = 0; i < sizeof UNNAMED; ++i)
            if (stream.name[i] != (u16)UNNAMED[i]) named = 1;
    } while (!named && FindNextStreamW(find, &stream));
    FindClose(find);
    return named;
}

/* Gives the new file what a user sees of the old one: its owner, group and access list, and its
 * attributes. 0 when it cannot: a stream the new file would lack, or an owner this program may not give
 * (another user's file); the old file is then written in place. */
static int take_on(const u16* temp, const u16* wide, u32 attributes) {
    if (has_named_streams(wide)) return 0;
    void *owner = 0, *group = 0, *dacl = 0, *described = 0;
    if (GetNamedSecurityInfoW(wide, SECURITY_OF_A_FILE, OWNER_PART | GROUP_PART | DACL_PART, &owner, &group, &dacl, 0,
                              &described))
        return 0;
    const u16 control = ((const u16*)described)[1];
    const u32 parts = OWNER_PART | GROUP_PART | DACL_PART | (control & DACL_PROTECTED ? PROTECTED_DACL : UNPROTECTED_DACL);
    const int given = SetNamedSecurityInfoW(temp, SECURITY_OF_A_FILE, parts, owner, group, dacl, 0) == 0;
    LocalFree(described);
    const u32 kept = attributes & KEPT_ATTRIBUTES;
    return given && SetFileAttributesW(temp, kept ? kept : NORMAL_FILE);
}

static u64 clock_ticks(void) {
    u32 lo, hi;
    __asm__ volatile("rdtsc" : "=a"(lo), "=d"(hi));
    return ((u64)hi << 32) | lo;
}

/* What a new file is made of: the bytes given, or, with `copy_of`, that file's bytes, attributes and
 * time of last writing. */
typedef struct Content {
    const u8* bytes;
    u64 n;
    const u16* copy_of;
} Content;

static int name_taken(u32 error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

/* Makes the new file under the name given, never over a file that has it: 0 when it is whole, else the
 * system's error code, with *made telling whether the file was made at all. */
static u32 make_new_file(const u16* temp, const Content* content, int* made) {
    if (content->copy_of) {
        *made = 1;
        if (CopyFileW(content->copy_of, temp, 1)) return 0;
        u32 e = GetLastError();
        *made = !name_taken(e) && GetFileAttributesW(temp) != NO_ATTRIBUTES;
        return e;
    }
    HANDLE file = CreateFileW(temp, GENERIC_WRITE, SHARE_ALL, 0, CREATE_NEW, NORMAL_FILE, 0);
    *made = file != INVALID_HANDLE;
    if (!*made) return GetLastError();
    u32 error = write_all(file, content->bytes, content->n);
    if (!CloseHandle(file) && !error) error = GetLastError();
    return error;
}

/* Puts the file in place through a new one beside it that is renamed over it once it is whole, so that
 * a write failing halfway (a full disk) leaves the old file whole, or no file where there was none.
 * `old`: the file whose place it takes, whose owner, access and attributes it takes on first (which
 * may_take_place allows); 0: none stands there, and the new file never goes over one that stands there
 * by then. With `over_name` (a move), the new file takes the place of the name itself, whatever file or
 * link stands there, and takes on nothing of it. 1 written, 0 failed (the system's error code in
 * *error), -1 when that way is closed (no new file can be made there, it cannot be given what the old
 * one has, the old one cannot be replaced by a rename, or a file stands there by then): the caller then
 * writes in place. For `over_name` it is never closed: where it cannot be done, that is the failure. */
static int put_new_file(const u16* wide, const Content* content, const Standing* old, int over_name, u32* error) {
    u64 length = 0;
    while (wide[length]) ++length;
    u64 name_at = length;
    while (name_at > 0 && wide[name_at - 1] != '\\' && wide[name_at - 1] != '/') --name_at;
    /* folder, ".", name, ".vexlor-", 16 hexadecimal digits */
    u16* temp = heap_alloc(2 * (length + 32));
    for (int attempt = 0; attempt < NEW_FILE_ATTEMPTS; ++attempt) {
        u64 k = 0;
        memcpy(temp, wide, 2 * name_at);
        k = name_at;
        temp[k++] = '.';
        memcpy(temp + k, wide + name_at, 2 * (length - name_at));
        k += length - name_at;
        static const char SUFFIX[] = ".vexlor-";
        for (const char* s = SUFFIX; *s; ++s) temp[k++] = (u16)*s;
        u64 mark = clock_ticks() * 0x9E3779B97F4A7C15ull + (u64)attempt;
        for (int d = 0; d < 16; ++d, mark >>= 4) temp[k++] = (u16)"0123456789abcdef"[mark & 15];
        temp[k] = 0;
        int made = 0;
        *error = make_new_file(temp, content, &made);
        if (*error) {
            if (made) {
                remove_file(temp);
                heap_free(temp);
                return 0;
            }
            if (name_taken(*error)) continue;
            break;
        }
        if (!over_name && old && !take_on(temp, wide, old->attributes)) {
            remove_file(temp);
            break;
        }
        if (!MoveFileExW(temp, wide, over_name || old ? MOVE_REPLACE : 0)) {
            *error = GetLastError();
            remove_file(temp);
            break;
        }
        heap_free(temp);
        return 1;
    }
    heap_free(temp);
    if (over_name) {
        if (!*error) *error = ERROR_FILE_EXISTS;
        return 0;
    }
    *error = 0;
    return -1;
}

/* The same, for a save or a copy. */
static int replace_through_new_file(const u16* wide, const Content* content, const Standing* old, u32* error) {
    return put_new_file(wide, content, old, 0, error);
}

/* Opens the file, making it when it is missing. *created tells whether it was made here: only when
 * `was_missing` says nothing stood there before and the system says it made the file, so that a file
 * that was there is never taken for one of ours. */
static HANDLE open_or_create(const u16* wide, u32 access, int was_missing, int* created) {
    /* opened as it is, rather than created anew, which a hidden file refuses */
    HANDLE file = CreateFileW(wide, access, SHARE_ALL, 0, OPEN_ALWAYS, NORMAL_FILE, 0);
    *created = was_missing && file != INVALID_HANDLE && GetLastError() != ERROR_ALREADY_EXISTS;
    return file;
}

/* Overwrites the file where it is (`s`: what stood there a moment before), for when no new file may
 * take its place. Its old bytes are kept in memory and written back when the new ones do not all fit (a
 * full disk): overwriting bytes the file already has needs no new room, so putting them back works
 * where writing more did not. A file whose old bytes cannot be read (no memory for them) is not
 * touched; one made here goes again when it fails. A device or a FIFO is written as any program writes
 * it, without reading or cutting it. 0, or the system's error code. */
static u32 write_in_place(const u16* wide, const u8* bytes, u64 n, const Standing* s) {
    int created = 0;
    HANDLE file = s->kind == STANDS_DEVICE
                      ? CreateFileW(wide, GENERIC_WRITE, SHARE_ALL, 0, OPEN_EXISTING, NORMAL_FILE, 0)
                      : open_or_create(wide, GENERIC_READ | GENERIC_WRITE, s->kind == STANDS_NOTHING, &created);
    if (file == INVALID_HANDLE) return GetLastError();
    i64 size = 0;
    u32 error = 0;
    if (GetFileType(file) != ON_A_DISK) {
        error = write_all(file, bytes, n);
        if (!CloseHandle(file) && !error) error = GetLastError();
        return error;
    }
    u8* old = 0;
    i64 got = -1;
    if (!GetFileSizeEx(file, &size)) error = GetLastError();
    else if (size < 0 || !(old = heap_try_alloc((u64)size + 1))) error = ERROR_NOT_ENOUGH_MEMORY;
    else if ((got = read_on(file, old, (u64)size)) < 0) error = GetLastError();
    if (!error) {
        error = rewrite(file, bytes, n);
        if (error) (void)rewrite(file, old, (u64)got);
    }
    if (old) heap_free(old);
    if (!CloseHandle(file) && !error) error = GetLastError();
    if (error && created) remove_file(wide);
    return error;
}

/* Under wine, holds the write lock of appends on the file open for appending (os/append_lock.h) until
 * it is closed: wine writes an append at the end it found a moment before, which another program's
 * append may have taken meanwhile. Windows itself puts every write of an append handle at the end as
 * one piece. Asked again each millisecond while another program holds it: wine, waiting for a lock that
 * a Linux program holds, looks again only every tenth of a second. A file system without locks (or a
 * device that takes none) appends without it. */
static void hold_append_lock(HANDLE file) {
    if (!under_wine()) return;
    Overlapped at = {{0, 0}, (u32)VX_APPEND_LOCK_BYTE, (u32)(VX_APPEND_LOCK_BYTE >> 32), 0};
    while (!LockFileEx(file, LOCK_EXCLUSIVE | LOCK_AT_ONCE, 0, 1, 0, &at) && GetLastError() == ERROR_LOCK_VIOLATION)
        Sleep(1);
}

/* Cuts the file back to `old_size` bytes (-1: not known, and nothing is cut) through a second handle:
 * cutting needs write access, which an append handle lacks. */
static void cut_back(const u16* wide, i64 old_size) {
    if (old_size < 0) return;
    HANDLE cutter = CreateFileW(wide, GENERIC_WRITE, SHARE_ALL, 0, OPEN_EXISTING, NORMAL_FILE, 0);
    if (cutter == INVALID_HANDLE) return;
    (void)cut_to(cutter, old_size);
    CloseHandle(cutter);
}

/* Adds the bytes at the end of the file, open for appending (and locked by hold_append_lock), unless
 * `error` says the append failed already, and closes it. When not all of them fit, the file is cut back
 * to its old length (`old_size`; -1 when it is not known), before the lock is let go where it can be, so
 * that it never ends in half a line (a CSV file in half a row), and a file made here (`created`) goes
 * again. 0, or the system's error code. */
static u32 append_and_close(HANDLE file, const u16* wide, const u8* bytes, u64 n, i64 old_size, int created,
                            u32 error) {
    if (!error) error = write_all(file, bytes, n);
    if (error && !created) cut_back(wide, old_size);
    if (!CloseHandle(file) && !error) {
        error = GetLastError();
        if (!created) cut_back(wide, old_size);
    }
    if (error && created) remove_file(wide);
    return error;
}

/* Opens the file, making it when it is missing (`was_missing`: none stood there a moment before), and
 * adds the bytes at its end as append_and_close does. 0, or the system's error code. */
static u32 append_whole(const u16* wide, const u8* bytes, u64 n, int was_missing) {
    /* append access alone: every write goes to the end, even past what another program added */
    int created = 0;
    HANDLE file = open_or_create(wide, APPEND_DATA, was_missing, &created);
    if (file == INVALID_HANDLE) return GetLastError();
    hold_append_lock(file);
    i64 old_size = -1;
    const u32 error = GetFileSizeEx(file, &old_size) ? 0 : GetLastError();
    return append_and_close(file, wide, bytes, n, error ? -1 : old_size, created, error);
}

/* The whole file's bytes in a new text (the caller frees it); 0 when the system failed, with its error
 * code in *error. */
static Text* read_whole(const u16* wide, u32* error) {
    HANDLE file = open_for_reading(wide);
    if (file == INVALID_HANDLE) {
        *error = GetLastError();
        return 0;
    }
    i64 size = 0;
    Text* t = 0;
    *error = 0;
    if (!GetFileSizeEx(file, &size)) *error = GetLastError();
    else if (size < 0) *error = ERROR_INVALID_DATA;
    else {
        /* read piece by piece, whatever the size: a file of 4 GiB or more is not cut at 32 bits */
        t = heap_alloc(8 + (u64)size);
        i64 got = read_on(file, t->bytes, (u64)size);
        if (got < 0) {
            *error = GetLastError();
            heap_free(t);
            t = 0;
        } else {
            t->length = (u64)got;
        }
    }
    CloseHandle(file);
    return t;
}

/* A file's bytes as the text a program gets: malformed UTF-8 as U+FFFD, without a byte order mark. */
static Text* file_text(Text* t) {
    t = utf8_sanitized(t);
    if (t->length >= 3 && t->bytes[0] == 0xEF && t->bytes[1] == 0xBB && t->bytes[2] == 0xBF) {
        memmove(t->bytes, t->bytes + 3, t->length - 3);
        t->length -= 3;
    }
    return t;
}

/* What is already in a CSV file that rows are appended to, read through the open file from its start
 * (`size` bytes long; -1 when that is not known, which reads nothing): the names of its first row
 * (nothing when it has none) and whether it ends with a line feed. Only the start of the file, up to the
 * end of that row, and its last byte are read, so that adding rows one at a time does not read the file
 * each time. The first piece holds a usual header row whole. */
#define CSV_HEAD_PIECE 4096ull
static void csv_tail(HANDLE file, i64 size, Slot* header, int* ends_in_line_feed) {
    *header = (Slot){TAG_NOTHING, 0};
    *ends_in_line_feed = 1;
    if (size <= 0) return; /* empty, or unreadable: written with a header */
    const u64 total = (u64)size;
    u64 want = total < CSV_HEAD_PIECE ? total : CSV_HEAD_PIECE;
    Text* head = heap_alloc(8 + want);
    u64 have = 0;
    Slot end = {TAG_INT, (u64)-1};
    for (;;) {
        i64 got = read_on(file, head->bytes + have, want - have);
        if (got < 0) {
            heap_free(head);
            return;
        }
        have += (u64)got;
        head->length = have;
        Slot head_slot = text_slot(head);
        call_library(rt_csv_header_end, &end, &head_slot, 1);
        if ((i64)end.payload >= 0 || got == 0 || have >= total) break;
        want = have * 2 > total ? total : have * 2; /* each piece as large as all before it */
        head = heap_realloc(head, 8 + want);
    }
    u8 last = 0;
    if (have >= total) last = head->bytes[have - 1];
    else if (!SetFilePointerEx(file, (i64)total - 1, 0, FROM_THE_START) || read_on(file, &last, 1) != 1) last = 0;
    *ends_in_line_feed = last == '\n';
    /* the first row ends with a line feed, so cutting there cuts no character in two */
    if ((i64)end.payload >= 0) head->length = end.payload;
    Slot head_slot = text_slot(file_text(head));
    call_library(rt_csv_header, header, &head_slot, 1);
    heap_free((void*)head_slot.payload);
}

/* The same of the file by its name: opened for reading, when it can be. */
static void csv_tail_of(const u16* wide, Slot* header, int* ends_in_line_feed) {
    HANDLE file = open_for_reading(wide);
    i64 size = -1;
    if (file != INVALID_HANDLE && !GetFileSizeEx(file, &size)) size = -1;
    csv_tail(file, size, header, ends_in_line_feed); /* missing: written with a header */
    if (file != INVALID_HANDLE) CloseHandle(file);
}

/* The bytes an append adds: a line feed first when `feed_first` asks for it (a CSV file whose last line
 * has none: it would otherwise run into the first new row), the content, and a line feed after it when
 * it does not end with one. The content itself where it needs neither. */
static Slot as_appended(Slot content, int feed_first) {
    const Text* t = (const Text*)content.payload;
    const int feed_last = t->length == 0 || t->bytes[t->length - 1] != '\n';
    if (!feed_first && !feed_last) return content;
    Text* joined = heap_alloc(8 + t->length + 2);
    u64 n = 0;
    if (feed_first) joined->bytes[n++] = '\n';
    memcpy(joined->bytes + n, t->bytes, t->length);
    n += t->length;
    if (feed_last) joined->bytes[n++] = '\n';
    joined->length = n;
    release(&content);
    Slot made = text_slot(joined);
    retain(&made);
    return made;
}

/* The text a value is saved as in the file's format, held by the caller (release it); an append's
 * bytes (as_appended). What an append to a CSV file needs to know of the file is read through
 * `existing` (`size` bytes long), the file open for it, or else by the file's name. */
static Slot content_for(const Slot* value, const Text* path, const u16* wide, u32 message, int append,
                        HANDLE existing, i64 size) {
    Slot made = {TAG_NOTHING, 0};
    switch (file_kind(path)) {
        case FILE_CSV: {
            Slot args[3] = {*value, {TAG_BOOL, 1}, {TAG_NOTHING, 0}};
            int ends_in_line_feed = 1;
            if (append) {
                if (existing != INVALID_HANDLE) csv_tail(existing, size, &args[2], &ends_in_line_feed);
                else csv_tail_of(wide, &args[2], &ends_in_line_feed);
                args[1].payload = args[2].tag != TAG_LIST; /* a file with a header keeps its own */
            }
            call_library(rt_csv_text, &made, args, 3);
            release(&args[2]);
            return append ? as_appended(made, !ends_in_line_feed) : made;
        }
        case FILE_JSON: {
            call_library(rt_json_text, &made, value, 1);
            if (made.tag == TAG_INT) {
                /* a value with no JSON form: nothing is written */
                u32 reason = made.payload == 1 ? IO_JSON_HOLDS_ITSELF
                             : made.payload == 2 ? IO_JSON_TOO_DEEP
                                                 : IO_JSON_TOO_LARGE;
                Slot first = text_slot(path);
                Slot second = text_slot(vx_io_texts[reason]);
                stop_with_error(vx_io_texts[message],
                                vx_io_texts[reason == IO_JSON_TOO_LARGE ? IO_JSON_HINT_LARGE : IO_JSON_HINT_ITSELF],
                                &first, &second);
            }
            return append ? as_appended(made, 0) : made;
        }
        default:
            made = text_slot(text_of(value));
            retain(&made);
            return append ? as_appended(made, 0) : made;
    }
}

static void save_or_append(Slot* dst, const Slot* args, u64 count, int append) {
    const u32 message = append ? IO_CANNOT_APPEND : IO_CANNOT_SAVE;
    const Slot* value = arg_at(args, count, 0);
    const Slot* file_arg = arg_at(args, count, 1);
    Text* path = text_of(file_arg);
    refuse_device(message, path);
    if (names_no_file(path)) io_fail(message, path, IO_REASON_INVALID_NAME);
    u16* wide = wide_path(path);
    /* A file that stands is appended to through one handle, which also reads what rows added to a CSV
     * file need to know of it: the file is opened once for each append. Its name, which the system has
     * taken, fits. Append access alone: every write goes to the end. */
    HANDLE existing = INVALID_HANDLE;
    if (append) {
        const u32 access = (file_kind(path) == FILE_CSV ? GENERIC_READ : 0) | APPEND_DATA;
        existing = CreateFileW(wide, access, SHARE_ALL, 0, OPEN_EXISTING, NORMAL_FILE, 0);
        if (existing != INVALID_HANDLE) hold_append_lock(existing);
    }
    if (existing == INVALID_HANDLE && !name_fits(wide)) io_fail_system(message, path, ERROR_FILENAME_EXCED_RANGE);
    i64 size = -1;
    u32 error = 0;
    /* Its size, and whether it may be written at all: a read-only file is refused (refusal_of),
     * untouched. A device or a FIFO tells no attributes, only a size. */
    FileInformation info;
    if (existing != INVALID_HANDLE && GetFileInformationByHandle(existing, &info)) {
        if (!(error = refusal_of(STANDS_FILE, info.attributes))) size = (i64)(((u64)info.size_high << 32) | info.size_low);
    } else if (existing != INVALID_HANDLE && !GetFileSizeEx(existing, &size)) {
        error = GetLastError();
        size = -1;
    }
    Slot content_slot = content_for(value, path, wide, message, append, existing, size);
    const Text* text = (const Text*)content_slot.payload;
    Made made = {0, 0};
    if (existing != INVALID_HANDLE) {
        error = append_and_close(existing, wide, text->bytes, text->length, size, 0, error);
    } else {
        error = make_parent_folders(wide, &made);
        if (error) io_fail_system(message, path, error);
        const Content content = {text->bytes, text->length, 0};
        const Standing s = standing_at(wide);
        const int missing = s.kind == STANDS_NOTHING;
        if ((error = refusal_of(s.kind, s.attributes))) {
            /* refused: nothing is written */
        } else if (append) {
            /* a missing file is made whole before it is seen, as a saved one is */
            if (!missing || replace_through_new_file(wide, &content, 0, &error) < 0)
                error = append_whole(wide, text->bytes, text->length, missing);
        } else if ((!missing && !may_take_place(&s)) || replace_through_new_file(wide, &content, missing ? 0 : &s, &error) < 0) {
            error = write_in_place(wide, text->bytes, text->length, &s);
        }
    }
    if (error) {
        /* nothing is left of the attempt but the file as it was: the folders made for it go again */
        remove_folders(wide, made);
        io_fail_system(message, path, error);
    }
    release(&content_slot);
    heap_free(wide);
    drop_text_of(file_arg, path);
    set_slot(dst, TAG_NOTHING, 0);
}

void builtin_save(Slot* dst, const Slot* args, u64 count) { save_or_append(dst, args, count, 0); }
void builtin_append(Slot* dst, const Slot* args, u64 count) { save_or_append(dst, args, count, 1); }

void builtin_read(Slot* dst, const Slot* args, u64 count) {
    const Slot* arg = arg_at(args, count, 0);
    Text* path = text_of(arg);
    refuse_device(IO_CANNOT_READ, path);
    if (names_no_file(path)) io_fail(IO_NOT_FOUND, path, 0);
    u16* wide = wide_path(path);
    u32 error = 0;
    Text* t = read_whole(wide, &error);
    heap_free(wide);
    if (!t) {
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) io_fail(IO_NOT_FOUND, path, 0);
        io_fail_system(IO_CANNOT_READ, path, error);
    }
    t = file_text(t);
    Slot content = text_slot(t);
    Slot result;
    switch (file_kind(path)) {
        case FILE_CSV: call_library_given(rt_csv_parse, &result, &content, 1); break;
        case FILE_JSON: {
            Slot both[2] = {content, text_slot(path)};
            call_library_given(rt_json_read, &result, both, 2);
            break;
        }
        default: result = content; break;
    }
    if (result.payload != (u64)t) free_if_unowned(&content);
    drop_text_of(arg, path);
    *dst = result;
}

void builtin_exists(Slot* dst, const Slot* args, u64 count) {
    const Slot* arg = arg_at(args, count, 0);
    Text* path = text_of(arg);
    u64 yes = 0;
    if (!names_no_file(path) && !names_device(path)) {
        u16* wide = wide_path(path);
        yes = (u64)stands_anything(wide);
        heap_free(wide);
    }
    drop_text_of(arg, path);
    set_slot(dst, TAG_BOOL, yes);
}

void builtin_list_files(Slot* dst, const Slot* args, u64 count) {
    const Slot* arg = arg_at(args, count, 0);
    Text* path = text_of(arg);
    refuse_device(IO_CANNOT_LIST, path);
    if (names_no_file(path)) io_fail(IO_NOT_FOUND, path, 0);
    /* The folder's name, "\" and "*"; an empty name is the executable's own folder (not the root that
     * "\*" alone would name). */
    Text* pattern = heap_alloc(8 + path->length + 2);
    memcpy(pattern->bytes, path->bytes, path->length);
    pattern->length = path->length;
    if (path->length) pattern->bytes[pattern->length++] = '\\';
    pattern->bytes[pattern->length++] = '*';
    u16* wide = wide_path(pattern);
    heap_free(pattern);
    FindData entry;
    HANDLE find = FindFirstFileW(wide, &entry);
    heap_free(wide);
    if (find == INVALID_HANDLE) io_fail(IO_NOT_FOUND, path, 0);
    List* names = list_new(8);
    do {
        const u16* n = entry.name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        i32 bytes = WideCharToMultiByte(65001, 0, n, -1, 0, 0, 0, 0);
        if (bytes <= 0) continue;
        Text* name = heap_alloc(8 + (u64)bytes);
        WideCharToMultiByte(65001, 0, n, -1, (char*)name->bytes, bytes, 0, 0);
        name->length = (u64)bytes - 1;
        Slot item = text_slot(name);
        list_push(names, &item);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    Slot list = {TAG_LIST, (u64)names};
    Slot sorted;
    call_library_given(rt_sort_names, &sorted, &list, 1);
    drop_text_of(arg, path);
    *dst = sorted;
}

/* Delete and Move take a file or folder away, and Copy reads one, as a whole. A name that comes out
 * empty, or that reaches the executable's folder or a folder above it (an empty answer to a question,
 * ".", ".."), is refused before the system sees it: taking that folder away would take the program
 * and its files with it. */
static void refuse_base_or_above(u32 message, const Text* path) {
    switch (reach_of_base(path)) {
        case REACH_EMPTY: io_fail(message, path, IO_REASON_EMPTY);
        case REACH_BASE: io_fail(message, path, IO_REASON_BASE);
        case REACH_ABOVE: io_fail(message, path, IO_REASON_ABOVE);
        default: return;
    }
}

/* The name the file or folder has once every link on the way to it is followed, as the system gives it
 * (the caller frees it); 0 when it cannot be opened or named. */
static u16* final_name_of(const u16* wide) {
    HANDLE file = CreateFileW(wide, 0, SHARE_ALL, 0, OPEN_EXISTING, BACKUP_SEMANTICS, 0);
    if (file == INVALID_HANDLE) return 0;
    u16* name = 0;
    const u32 needed = GetFinalPathNameByHandleW(file, 0, 0, 0);
    if (needed) {
        name = heap_alloc(2 * (u64)needed + 2);
        const u32 got = GetFinalPathNameByHandleW(file, name, needed, 0);
        if (got == 0 || got >= needed) {
            heap_free(name);
            name = 0;
        }
    }
    CloseHandle(file);
    return name;
}

/* Whether the complete name (trash_path's) is a link that wine shows as what it leads to. Under wine a
 * Windows program sees no link to a file at all (and a link to a folder only as a mark on the folder),
 * and every call on it, the recycle bin's too, reaches what it leads to: that stands under another name
 * than the one the folder holding the link and the link's own name make. Windows shows its links, and
 * its recycle bin and its renames take a link itself. */
static int is_unseen_link(const u16* complete) {
    if (!under_wine()) return 0;
    u64 n = 0, last = 0;
    for (; complete[n]; ++n)
        if (complete[n] == '\\') last = n;
    FindData entry; /* the name as the folder holds it, in its own letter case */
    HANDLE find = FindFirstFileW(complete, &entry);
    if (find == INVALID_HANDLE) return 0;
    FindClose(find);
    /* the holding folder: a drive's root keeps its separator ("Z:" alone is a current folder) */
    const u64 folder_length = last == 2 && complete[1] == ':' ? 3 : last;
    u16* folder = heap_alloc(2 * folder_length + 2);
    memcpy(folder, complete, 2 * folder_length);
    folder[folder_length] = 0;
    u16* reached = final_name_of(complete);
    u16* holder = final_name_of(folder);
    int link = 0;
    if (reached && holder) {
        u64 k = 0;
        while (holder[k] && reached[k] == holder[k]) ++k;
        if (holder[k]) {
            link = 1; /* in another folder altogether */
        } else {
            if (k == 0 || holder[k - 1] != '\\') link = reached[k++] != '\\';
            for (u64 i = 0; !link && (entry.name[i] || reached[k]); ++i, ++k) link = reached[k] != entry.name[i];
        }
    }
    if (reached) heap_free(reached);
    if (holder) heap_free(holder);
    heap_free(folder);
    return link;
}

/* Moves the file or folder to the recycle bin, or ends the program with the message and the reason. */
static void to_trash(u32 message, const Text* path, const u16* wide) {
    /* The shell keeps only what it is given by its complete name: anything else it would delete for
     * good. */
    u16* complete = trash_path(wide);
    if (!complete) io_fail(message, path, IO_REASON_NOT_COMPLETE);
    /* what a link leads to would go in its place: a file or folder the program never named */
    if (is_unseen_link(complete)) io_fail(message, path, IO_REASON_LINK);
    ShellFileOperation op = {0, SHELL_DELETE, complete, 0, SHELL_QUIET | SHELL_UNDO | SHELL_WARN_NOT_UNDONE, 0, 0, 0};
    const i32 refused = SHFileOperationW(&op);
    if (refused != 0) trash_failed(message, path, (u32)refused);
    if (op.aborted) io_fail(message, path, IO_REASON_TRASH_CANCELLED);
    heap_free(complete);
}

void builtin_delete(Slot* dst, const Slot* args, u64 count) {
    const Slot* arg = arg_at(args, count, 0);
    Text* path = text_of(arg);
    refuse_base_or_above(IO_CANNOT_TRASH, path);
    refuse_device(IO_CANNOT_TRASH, path);
    if (names_no_file(path)) io_fail(IO_NOT_FOUND, path, 0);
    u16* wide = wide_path(path);
    if (!stands_anything(wide)) io_fail(IO_NOT_FOUND, path, 0);
    to_trash(IO_CANNOT_TRASH, path, wide);
    heap_free(wide);
    drop_text_of(arg, path);
    set_slot(dst, TAG_NOTHING, 0);
}

void builtin_make_folder(Slot* dst, const Slot* args, u64 count) {
    const Slot* arg = arg_at(args, count, 0);
    Text* path = text_of(arg);
    refuse_device(IO_CANNOT_MAKE, path);
    if (names_no_file(path)) io_fail(IO_CANNOT_MAKE, path, IO_REASON_INVALID_NAME);
    u16* wide = wide_path(path);
    if (!name_fits(wide)) io_fail_system(IO_CANNOT_MAKE, path, ERROR_FILENAME_EXCED_RANGE);
    /* an existing folder is fine; a file of that name is not */
    Made made;
    u32 error = make_folders_counted(wide, &made);
    if (error) io_fail_system(IO_CANNOT_MAKE, path, error);
    heap_free(wide);
    drop_text_of(arg, path);
    set_slot(dst, TAG_NOTHING, 0);
}

/* Into an existing folder a file keeps its name: the destination becomes the folder joined with the
 * last component of the source (trailing separators passed over), unless that is empty, "." or "..".
 * Gives the destination to use (the given one freed when it is replaced). */
static u16* into_folder(u16* to, const u16* from) {
    u32 attributes = GetFileAttributesW(to);
    if (attributes == NO_ATTRIBUTES || !(attributes & ATTRIBUTE_FOLDER)) return to;
    u64 end = 0;
    while (from[end]) ++end;
    while (end > 0 && is_separator_unit(from[end - 1])) --end;
    u64 start = end;
    while (start > 0 && !is_separator_unit(from[start - 1]) && from[start - 1] != ':') --start;
    u64 n = end - start;
    if (n == 0 || (from[start] == '.' && (n == 1 || (n == 2 && from[start + 1] == '.')))) return to;
    u64 length = 0;
    while (to[length]) ++length;
    int separator = length > 0 && !is_separator_unit(to[length - 1]);
    u16* joined = heap_alloc(2 * (length + (u64)separator + n) + 2);
    memcpy(joined, to, 2 * length);
    if (separator) joined[length++] = '\\';
    memcpy(joined + length, from + start, 2 * n);
    joined[length + n] = 0;
    heap_free(to);
    return joined;
}

/* Copies the file whole, as a save writes one (`s`: what stands at the destination): the destination
 * changes only once the copy is whole, or ends the program with the message and the system's reason. A
 * file that stood there keeps what it is (its kind, other names, owner, access and attributes). */
static void copy_whole(u32 message, const Text* path, const u16* from, const u16* to, const Standing* s) {
    const Content content = {0, 0, from};
    const int missing = s->kind == STANDS_NOTHING;
    u32 error = 0;
    if ((!missing && !may_take_place(s)) || replace_through_new_file(to, &content, missing ? 0 : s, &error) < 0) {
        /* no new file may take its place: the source's bytes go over it in place */
        Text* bytes = read_whole(from, &error);
        if (bytes) {
            error = write_in_place(to, bytes->bytes, bytes->length, s);
            heap_free(bytes);
        }
    }
    if (error) io_fail_system(message, path, error);
}

/* Puts a copy of the file in the place of the name `to`, whatever file or link stands there, as a move
 * onto another volume does, or ends the program with the message and the system's reason. Never written
 * in place: what stood there stays as it was when the copy cannot take its place. */
static void copy_into_name(u32 message, const Text* path, const u16* from, const u16* to) {
    const Content content = {0, 0, from};
    u32 error = 0;
    if (put_new_file(to, &content, 0, 1, &error) != 1) io_fail_system(message, path, error);
}

static void move_or_copy(Slot* dst, const Slot* args, u64 count, int move) {
    const u32 message = move ? IO_CANNOT_MOVE : IO_CANNOT_COPY;
    const Slot* from_arg = arg_at(args, count, 0);
    const Slot* to_arg = arg_at(args, count, 1);
    Text* from = text_of(from_arg);
    refuse_base_or_above(message, from);
    Text* to = text_of(to_arg);
    if (names_device(from) || names_device(to)) io_fail(message, from, IO_REASON_DEVICE);
    if (names_no_file(from)) io_fail(IO_NOT_FOUND, from, 0);
    if (names_no_file(to)) io_fail(message, from, IO_REASON_INVALID_NAME);
    u16* wide_from = wide_path(from);
    u16* wide_to = wide_path(to);
    const Standing source = standing_at(wide_from);
    if (source.kind == STANDS_NOTHING || source.kind == STANDS_UNKNOWN) io_fail(IO_NOT_FOUND, from, 0);
    if (move) {
        /* A rename of a link, and the recycle bin after a copy, would reach what it leads to: a file or
         * folder the program never named. Refused before anything is copied or renamed. */
        u16* complete = trash_path(wide_from);
        if (complete && is_unseen_link(complete)) io_fail(message, from, IO_REASON_MOVE_LINK);
        if (complete) heap_free(complete);
    }
    wide_to = into_folder(wide_to, wide_from);
    if (!name_fits(wide_to)) io_fail_system(message, from, ERROR_FILENAME_EXCED_RANGE);
    /* onto itself: already in place (copying would fail on the open file, or empty it) */
    if (!same_file(wide_from, wide_to)) {
        const Standing there = standing_at(wide_to);
        /* A folder never takes the place of what stands there, nor a file a folder's: both stay. */
        if (there.kind != STANDS_NOTHING && (source.kind == STANDS_FOLDER || there.kind == STANDS_FOLDER))
            io_fail_system(message, from, ERROR_ACCESS_DENIED);
        const u32 refused = refusal_of(there.kind, there.attributes);
        if (refused) io_fail_system(message, from, refused);
        /* A move renames the file, over whatever name stands there; a device or a FIFO is never replaced:
         * the moved file's bytes go into it, and the moved file to the recycle bin. */
        if (!move) {
            copy_whole(message, from, wide_from, wide_to, &there);
        } else if (there.kind == STANDS_DEVICE) {
            copy_whole(message, from, wide_from, wide_to, &there);
            to_trash(message, from, wide_from);
        } else if (!MoveFileExW(wide_from, wide_to, there.kind == STANDS_NOTHING ? 0 : MOVE_REPLACE)) {
            /* Onto another volume a file is copied into the name's place, and the source goes to the
             * recycle bin once the copy is there: never lost without a copy. */
            const u32 e = GetLastError();
            if (e != ERROR_NOT_SAME_DEVICE || source.kind == STANDS_FOLDER) io_fail_system(message, from, e);
            copy_into_name(message, from, wide_from, wide_to);
            to_trash(message, from, wide_from);
        }
    }
    heap_free(wide_from);
    heap_free(wide_to);
    drop_text_of(from_arg, from);
    drop_text_of(to_arg, to);
    set_slot(dst, TAG_NOTHING, 0);
}

void builtin_move(Slot* dst, const Slot* args, u64 count) { move_or_copy(dst, args, count, 1); }
void builtin_copy(Slot* dst, const Slot* args, u64 count) { move_or_copy(dst, args, count, 0); }
