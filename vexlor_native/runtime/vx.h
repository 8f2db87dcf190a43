/* The machine-code runtime of natively built executables: shared types, the data cells, the build
 * settings and the Windows functions the routines call, and what each file of the runtime offers.
 *
 * Freestanding C: no C library, no headers of the system. The builder compiles these files with mingw
 * gcc into one COFF object, places its sections into every image, and binds the undefined names below:
 * `vx_cells` to the data cells in the image's writable data, `vx_config` to the build settings
 * in its read-only data, every `__imp_` name to the import slot of that function, and `vx_user_main` to
 * the generated top-level code of the program.
 *
 * Calling forms: every routine here follows the Windows x64 convention. Generated code keeps nothing in
 * registers across a call, so the convention's volatile registers are free for the routines.
 *
 * Ownership: a routine that gives a value writes it into its destination slot last, after it has read
 * every operand (the destination may be one of them). A new object is given with the count 0; a value
 * taken out of a list, a table or an argument is given without a retain. The generated code retains
 * what it keeps. Routines free the temporaries they make and keep nowhere (free_if_unowned). */
#ifndef VX_H
#define VX_H

typedef unsigned long long u64;
typedef long long i64;
typedef unsigned int u32;
typedef int i32;
typedef unsigned short u16;
typedef unsigned char u8;

#include "config.h"

/* One value: the kind tag, then the payload (an integer, the bits of a float, or an object address). */
typedef struct Slot {
    u64 tag;
    u64 payload;
} Slot;

enum {
    TAG_EMPTY = 0,   /* a global never assigned */
    TAG_NOTHING = 1,
    TAG_BOOL = 2,
    TAG_INT = 3,
    TAG_NUMBER = 4,
    TAG_TEXT = 5,    /* tags from here on carry the address of a counted heap object */
    TAG_LIST = 6,
    TAG_LOOP = 7,
    TAG_TABLE = 8,
    TAG_DATE = 9,
    TAG_PAGE = 10,
};

/* A text object: the byte length, then the UTF-8 bytes. The count word lies 8 bytes before it. */
typedef struct Text {
    u64 length;
    u8 bytes[];
} Text;

/* A list object: the items in order, `capacity` slots from `items` on. Items taken from the front leave
 * their places before `items` (`front` of them), so that taking either end moves no item; the block
 * starts at items - front. */
typedef struct List {
    u64 length;
    u64 capacity;
    Slot* items;
    u64 front;
} List;

/* A table entry: the key's text object, the key's hash (text_hash), the value. */
typedef struct Entry {
    Text* key;
    u64 hash;
    Slot value;
} Entry;

/* A table object: entries in the order their keys were first added, each key once; from a capacity of
 * 16 on, the entry block holds a hash index after the entries (tables.c). A removed key leaves a gap (an
 * entry without a key, its value nothing) among the `used` entries until the gaps are closed, so that
 * removing costs what adding does; whatever walks the entries passes over the gaps. */
typedef struct Table {
    u64 count;        /* entries with a key */
    u64 capacity;
    Entry* entries;
    u64 used;         /* entries taken, gaps included */
} Table;

/* A date object. */
typedef struct Date {
    i64 ms;           /* since 1970-01-01 00:00 UTC */
    i64 offset;       /* minutes east of UTC, fixed when the date was made */
    u64 date_only;    /* shown without the time of day */
} Date;

/* A loop state (a for-each walk): over a list of its own (a copy of the items, or a table's keys), over
 * the integers 1 to `count`, or over the characters of a text, `next` counting what was given. */
enum { WALK_LIST = 0, WALK_COUNT = 1, WALK_CHARS = 2 };
typedef struct Loop {
    List* list;       /* WALK_LIST: the list walked (one reference); else 0 */
    u64 next;         /* WALK_LIST, WALK_COUNT: items given; WALK_CHARS: the next byte */
    u64 walk;
    u64 count;        /* WALK_COUNT: the last integer; WALK_CHARS: the text object (one reference) */
} Loop;

/* The count word of the object at p: 0 for a new object no slot keeps, negative for one never freed. */
#define COUNT_OF(p) (((i64*)(p))[-1])

/* The data cells, in the order the builder reserves them. */
enum {
    CELL_HEAP = 0,
    CELL_STDOUT = 1,
    CELL_STDIN = 2,
    CELL_STDERR = 3,
    CELL_LINE = 4,
    CELL_LOCATION = 5,
    CELL_DEPTH = 6,
    CELL_RANDOM = 7,
    CELL_STDIN_CONSOLE = 8,
    CELL_EXE_PATH = 9,
    CELL_EXE_FOLDER_LEN = 10,
    CELL_STACK_LIMIT = 11,
    /* what texts, tables and lists cost, counted for the tests: bytes copied as texts grow, and
     * characters stepped over to count texts and find positions in them (text.c, instructions.c) */
    CELL_BYTES_COPIED = 12,
    CELL_CHARS_STEPPED = 13,
    /* entries of tables and items of lists moved to other places or indexed anew (tables.c, lists.c,
     * builtins_lists.c): when gaps close, an index is filled, and the items beside one removed close up */
    CELL_ENTRIES_MOVED = 14,
    /* items of lists copied into a new list by a sum of lists (operators.c) */
    CELL_ITEMS_COPIED = 15,
};
extern u64 vx_cells[16];
extern struct vx_config vx_config; /* in the image's read-only data: never written */

/* The generated top-level code: rcx = first argument slot, rdx = argument count. Its result (rax, rdx)
 * is dropped. */
void vx_user_main(Slot* args, u64 count);

/* ---- Windows functions (every one of them is in the image's fixed import list) */
#ifdef _WIN32
#define WINAPI __attribute__((dllimport))
#else
#define WINAPI /* the tests compile the routines for the build machine, against stand-ins */
#endif
typedef void* HANDLE;
WINAPI i32 SetConsoleOutputCP(u32 page);
WINAPI i32 SetConsoleCP(u32 page);
WINAPI HANDLE GetStdHandle(u32 which);
WINAPI i32 GetConsoleMode(HANDLE console, u32* mode);
WINAPI HANDLE GetProcessHeap(void);
WINAPI u32 GetModuleFileNameW(HANDLE module, u16* buffer, u32 size);
WINAPI void GetCurrentThreadStackLimits(u64* low, u64* high);
WINAPI i32 SetThreadStackGuarantee(u32* size);
WINAPI void* SetUnhandledExceptionFilter(void* filter);
WINAPI u32 GetEnvironmentVariableW(const u16* name, u16* buffer, u32 size);
WINAPI u32 GetConsoleProcessList(u32* list, u32 count);
WINAPI __attribute__((noreturn)) void ExitProcess(u32 status);
WINAPI i32 WriteFile(HANDLE file, const void* bytes, u32 count, u32* written, void* overlapped);
WINAPI i32 ReadFile(HANDLE file, void* bytes, u32 count, u32* read, void* overlapped);
WINAPI i32 ReadConsoleW(HANDLE console, u16* buffer, u32 count, u32* read, void* control);
WINAPI i32 WideCharToMultiByte(u32 page, u32 flags, const u16* wide, i32 wide_count, char* bytes, i32 byte_count,
                               const char* default_char, i32* used_default);
WINAPI void* HeapAlloc(HANDLE heap, u32 flags, u64 size);
WINAPI void* HeapReAlloc(HANDLE heap, u32 flags, void* block, u64 size);
WINAPI i32 HeapFree(HANDLE heap, u32 flags, void* block);
WINAPI void Sleep(u32 milliseconds);
WINAPI void GetSystemTimeAsFileTime(u64* file_time);
/* TIME_ZONE_INFORMATION: the bias, then the standard part (name, date, bias), then the daylight part. */
typedef struct TimeZoneInformation {
    i32 bias;
    u16 standard_name[32];
    u16 standard_date[8];
    i32 standard_bias;
    u16 daylight_name[32];
    u16 daylight_date[8];
    i32 daylight_bias;
} TimeZoneInformation;
WINAPI u32 GetTimeZoneInformation(TimeZoneInformation* zone);
WINAPI u32 GetLastError(void);
WINAPI u32 FormatMessageW(u32 flags, const void* source, u32 code, u32 language, u16* buffer, u32 size,
                          void* arguments);

/* ---- framework (framework.c) */
__attribute__((noreturn)) void exit_program(u64 status);
/* Writes every byte to standard output or standard error. A write that fails ends the program: at once
 * when the reader has gone away (a closed pipe), else with the report of the failure (status 1). A
 * stream the process was started without takes nothing and never fails. */
void write_bytes(HANDLE handle, const void* bytes, u64 count);
void* heap_alloc(u64 size);
void* heap_realloc(void* block, u64 size);
void heap_free(void* block);
/* The bytes a block can hold from its address on (at least what was asked for). */
u64 heap_capacity(const void* block);
/* The same as heap_alloc, but 0 on failure instead of the too-big error. */
void* heap_try_alloc(u64 size);
void* heap_try_realloc(void* block, u64 size);
/* Marks a text's block as one whose character positions text.c keeps: freeing or moving it tells
 * text.c (text_positions_freed, text_positions_moved). */
void heap_mark_positions(void* block);
void retain(Slot* slot);
void unref(Slot* slot);
void release(Slot* slot);
void free_if_unowned(Slot* slot);
void release_range(Slot* first, u64 count);
void free_object(u64 tag, void* object);
/* A fault of the runtime itself: the internal-failure text, then exit 1 (pause applies). */
__attribute__((noreturn)) void internal_failure(void);
/* Reads one line from standard input and drops it (the pause at exit). */
void read_line_dropped(void);

/* libc.c (the tests' build of the routines uses the machine's own) */
#ifdef _WIN32
void* memcpy(void* dst, const void* src, u64 n);
void* memmove(void* dst, const void* src, u64 n);
void* memset(void* dst, int c, u64 n);
int memcmp(const void* a, const void* b, u64 n);
#else
#include <string.h>
#endif

/* The entry point, and the filter of unhandled exceptions. */
void start_up(void);
i32 crash_filter(void* exception_information);
/* The pause before the console closes (in its own section, left out of images built without it). */
void pause_if_alone(void);

/* ---- UTF-8 (utf8.c) */
/* Decodes the code point at s[*i] and moves *i past it; a malformed sequence gives U+FFFD and moves
 * past its longest ill-formed start (at least one byte). */
u32 utf8_next(const u8* s, u64 n, u64* i);
/* Writes the UTF-8 form of a code point (a surrogate or one beyond U+10FFFF as U+FFFD); its length. */
u32 utf8_put(u32 c, u8* out);
u64 utf8_count(const u8* s, u64 n);
/* Whether the bytes are well-formed UTF-8. */
int utf8_valid(const u8* s, u64 n);

/* The text itself when it is well-formed UTF-8; else a new text (count 0) with each malformed sequence
 * replaced by U+FFFD, as the language core decodes what comes from outside, and the given one freed. */
Text* utf8_sanitized(Text* t);

/* ---- Unicode properties and case (unicode.c, from the core's tables) */
/* Unicode white space (White_Space). */
int is_white_space(u32 c);
/* The text in upper or lower case by the Unicode default full case mapping. */
Text* text_upper(const u8* s, u64 n);
Text* text_lower(const u8* s, u64 n);

/* ---- texts and the text builder (text.c) */
Text* make_text(const void* bytes, u64 n);
/* A text value of a new text object. */
void set_text(Slot* dst, Text* text);
int texts_equal(const Text* a, const Text* b);
/* Byte order (unsigned), a prefix first: -1, 0 or 1. */
int texts_compare(const Text* a, const Text* b);

/* A growable text. When the heap refuses to grow it, a builder with a `spill` handle writes what it
 * holds and every later piece straight to that handle (the error report, which must not fail); any
 * other builder ends the program with the too-big error. */
typedef struct Builder {
    Text* text;      /* the object being filled (its length word is written when finished) */
    u64 length;
    u64 capacity;
    HANDLE spill;
    int spilling;    /* the heap refused once: everything goes straight out from here on */
} Builder;
void builder_init(Builder* b);
void builder_bytes(Builder* b, const void* bytes, u64 count);
void builder_cstr(Builder* b, const char* s);
void builder_text(Builder* b, const Text* text);
void builder_u64(Builder* b, u64 n);
void builder_i64(Builder* b, i64 n);
void builder_number(Builder* b, double x);
u8* builder_data(Builder* b);
/* The text made (count 0); the builder is empty afterwards. */
Text* builder_finish(Builder* b);
void builder_free(Builder* b);

/* The display text of a value (numbers in the fixed number format, yes/no and nothing in words, lists
 * and tables with their items; nesting deeper than DISPLAY_MAX_DEPTH and anything past
 * DISPLAY_MAX_BYTES of one display become "…"). */
void append_display(Builder* b, const Slot* value);
/* A text as it is; any other value as displayed (the text a value gives as a key, a separator, …). */
Text* text_of(const Slot* value);
/* Frees what text_of made, unless it is the value's own text. */
void drop_text_of(const Slot* value, Text* text);
/* How a value is named inside a message, and the name of its kind. */
void append_description(Builder* b, const Slot* value);
void append_kind_name(Builder* b, const Slot* value);
/* A new list of the text's characters, each a text of its own. */
List* text_chars(const Text* text);
/* The number of characters of a text, and where character n (from 0, up to the length) starts; a long
 * text keeps what a walk found, so a walk by position costs a step per character (text.c). */
u64 text_length_chars(const Text* text);
u64 text_char_start(const Text* text, u64 n);
/* Character n (below the length) as a new text. */
Text* text_char_at(const Text* text, u64 n);
void text_positions_freed(const Text* text);
void text_positions_moved(const Text* from, const Text* to);
int english(void);

/* ---- run-time errors (errors.c) */
/* Appends the template with "{0}" "{1}" "{K}" "{2}" "{3}" filled from the two values (either may be 0). */
void expand_message(Builder* b, const Text* tmpl, const Slot* first, const Slot* second);
/* The system's message for a Windows error code, in the program's language where the system has it,
 * then " (os error N)": the form every way of running a program gives the system's errors in. Into
 * `out` (SYSTEM_ERROR_TEXT_BYTES of room), without touching the heap; its length. */
#define SYSTEM_ERROR_TEXT_BYTES 4096
u64 system_error_text(u32 code, u8* out);
void append_system_error(Builder* b, u32 code);
/* The run-time error report that stop_with_error would write now, as a new text (count 0). */
Text* error_report(const Text* message, const Text* hint, const Slot* first, const Slot* second);
/* Writes the run-time error report to standard error and ends the program with status 1. */
__attribute__((noreturn)) void stop_with_error(const Text* message, const Text* hint, const Slot* first,
                                               const Slot* second);
/* Raises the error of a kind with up to two values named in it. */
__attribute__((noreturn)) void raise_error(u32 kind, const Slot* first, const Slot* second);
/* E0317 of a builtin that got a value of another kind than it takes. */
__attribute__((noreturn)) void raise_wrong_kind(u32 builtin, const Slot* given);
/* E0319 of a builtin given an empty list. */
__attribute__((noreturn)) void raise_needs_item(u32 builtin);

/* ---- numbers (numbers.c) */
u64 float_bits(double x);
double float_of_bits(u64 bits);
int is_finite(double x);
int is_nan(double x);
double fabs_of(double x);
/* Rounding to whole numbers; NaN, the infinities and values beyond 2^52 come back unchanged. */
double floor_of(double x);
double ceil_of(double x);
double trunc_of(double x);
/* A float as a 64-bit integer with its fraction dropped, saturating at both ends; NaN gives 0. */
i64 saturating_trunc(double x);
void set_slot(Slot* dst, u64 tag, u64 payload);
void set_number(Slot* dst, double x);
/* A float result: an integer when it is whole and below 9e15 in magnitude, else a number; with
 * `rounding`, binary noise below ten decimal places is taken away first. */
void number_result(Slot* dst, double x, int rounding);
/* number_result with the rounding: the result of every float operator. */
void number_result_rounded(Slot* dst, double x);
/* The integer or number the bytes read as (separators dropped, full-width forms folded, white space
 * trimmed), into dst: 1; 0 when they are no number. */
int read_number(const u8* bytes, u64 n, Slot* dst);
/* An integer or number slot for the value: integers and numbers as they are, texts that read as
 * numbers, yes/no as 1 and 0 when `with_bool`; 0 when it is no number. */
int to_number(const Slot* src, Slot* dst, int with_bool);
/* The value as a float (integers converted, texts read; no yes/no); 0 when it is no number. */
int float_view(const Slot* s, double* out);

/* ---- operators (operators.c) */
u64 truthy(const Slot* s);
void arith(Slot* dst, const Slot* a, const Slot* b, u64 op);
void add_values(Slot* dst, const Slot* a, const Slot* b);
void multiply_values(Slot* dst, const Slot* a, const Slot* b);
void negate(Slot* dst, const Slot* src);
u64 values_equal(const Slot* a, const Slot* b);
/* -1, 0 or 1; ORDER_NONE when the two cannot be ordered. */
enum { ORDER_NONE = 2 };
int order_values(const Slot* a, const Slot* b);
void compare_values(Slot* dst, const Slot* a, const Slot* b, u64 op);
void contains_op(Slot* dst, const Slot* container, const Slot* item);
enum { OP_ADD = 0, OP_SUB = 1, OP_MUL = 2, OP_DIV = 3, OP_MOD = 4, OP_POW = 5 };

/* ---- lists (lists.c) */
List* list_new(u64 expected);
void list_push(List* list, const Slot* value);
/* Copies `count` items of another list to the end of a list that has room for them, in one block move,
 * and retains each. */
void list_copy_items(List* list, const Slot* first, u64 count);
/* The 0-based index of a 1-based position among `count` items: E0303 for no whole number, E0302 for
 * one outside 1 .. count. */
u64 item_position(const Slot* position, u64 count);
void set_list(Slot* dst, List* list);

/* ---- tables (tables.c) */
Table* new_table(void);
/* The hash of a key text, by which a table's index finds it. */
u64 text_hash(const Text* t);
/* The entry of the key, or 0. */
Entry* table_find(const Table* t, const Text* key);
/* Sets or adds the entry (the value retained, a new key retained); an existing key keeps its place. */
void table_set(Table* t, Text* key, const Slot* value);
/* Takes the entry out: dst = its value, which the table no longer holds (not freed), or nothing. */
void table_remove(Table* t, const Text* key, Slot* dst);
/* A new list of the keys, in order. */
List* table_keys(const Table* t);
/* E0310 for a property the object does not have, with a hint of what it has. */
__attribute__((noreturn)) void missing_property_error(const Text* message, const Slot* object, const Slot* second);
/* What the object has under the name: a table's value, a page's property; for a position (message 0)
 * also the builtin of that name applied to the object. Otherwise E0310 (or a page's E0318). */
void get_property(Slot* dst, const Slot* object, const Text* name, const Text* message);

/* ---- dates (dates.c) */
void date_display(Builder* b, const Date* d);
/* The calendar parts: year, month, day, hour, minute, second, weekday (0 Sunday). */
void calendar_parts(const Date* d, i64 out[7]);

/* ---- pages (pages.c): what the routines of values ask of a page (the value a fetch makes). */
void page_display(Builder* b, const Slot* page);
/* The page's text: a new text (count 0) or one the page keeps; free it with free_if_unowned. */
Text* page_text(const Slot* page);
/* The page property of that name into dst: 1; 0 when a page has no such property. */
int page_property(Slot* dst, const Slot* page, const Text* name);
/* E0318: a page has nothing of that name. */
__attribute__((noreturn)) void page_missing_property(const Text* name);

/* ---- console (builtins_console.c) */
/* One line of standard input without its line end; 0 at the end of input. */
Text* read_line(void);

/* ---- builtin routines: destination, first argument, argument count */
typedef void (*BuiltinRoutine)(Slot* dst, const Slot* args, u64 count);
/* The argument, or nothing when the call has fewer. */
const Slot* arg_at(const Slot* args, u64 count, u64 index);

#endif
