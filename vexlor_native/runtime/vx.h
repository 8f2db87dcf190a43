/* The machine-code runtime of natively built executables: shared types, the data cells, the build
 * settings and the Windows functions the routines call.
 *
 * Freestanding C: no C library, no headers of the system. The builder compiles these files with mingw
 * gcc into one COFF object, places its sections into every image, and binds the undefined names below:
 * `vx_cells` to the twelve data cells in the image's writable data, `vx_config` to the build settings
 * in its read-only data, every `__imp_` name to the import slot of that function, and `vx_user_main` to
 * the generated top-level code of the program.
 *
 * Calling forms: every routine here follows the Windows x64 convention. Generated code keeps nothing in
 * registers across a call, so the convention's volatile registers are free for the routines. */
#ifndef VX_H
#define VX_H

typedef unsigned long long u64;
typedef long long i64;
typedef unsigned int u32;
typedef int i32;
typedef unsigned short u16;
typedef unsigned char u8;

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
};
extern u64 vx_cells[12];

/* What the builder decided for this image. Pointers are absolute (the image loads at a fixed base). */
/* One error of the error dictionary, filled in for the build's language: the message and the hint
 * (0 when there is none), with the placeholders left for the run to fill. */
struct vx_error_texts {
    const Text* message;
    const Text* hint;
};

/* The errors the routines raise, by error kind. */
enum {
    ERR_DIVIDE_BY_ZERO = 0,   /* E0301 */
    ERR_NOT_A_NUMBER = 3,     /* E0308 */
    ERR_NOT_A_COUNT = 7,      /* E0313 */
    ERR_TOO_DEEP = 9,         /* E0315 */
    ERR_NOT_COMPARABLE = 10,  /* E0321 */
    ERR_TOO_BIG = 11,         /* E0324 */
    ERR_KIND_COUNT = 17,
};

struct vx_config {
    u64 lang;   /* 0 Japanese, 1 English */
    u64 pause;  /* wait for Enter before a console the program owns alone closes */
    struct vx_error_texts errors[ERR_KIND_COUNT];
};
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
WINAPI void* HeapAlloc(HANDLE heap, u32 flags, u64 size);
WINAPI void* HeapReAlloc(HANDLE heap, u32 flags, void* block, u64 size);
WINAPI i32 HeapFree(HANDLE heap, u32 flags, void* block);

/* ---- framework (framework.c) */
__attribute__((noreturn)) void exit_program(u64 status);
void write_bytes(HANDLE handle, const void* bytes, u64 count);
void* heap_alloc(u64 size);
void* heap_realloc(void* block, u64 size);
void heap_free(void* block);
/* The same as heap_alloc, but 0 on failure instead of the too-big error. */
void* heap_try_alloc(u64 size);
void* heap_try_realloc(void* block, u64 size);
void retain(Slot* slot);
void unref(Slot* slot);
void release(Slot* slot);
void free_if_unowned(Slot* slot);
void release_range(Slot* first, u64 count);
void free_object(u64 tag, void* object);
/* Reads one line from standard input and drops it (the pause at exit). */
void read_line_dropped(void);
/* A fault of the runtime itself: the internal-failure text, then exit 1 (pause applies). */
__attribute__((noreturn)) void internal_failure(void);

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

/* ---- numbers (operators.c) */
u64 float_bits(double x);
double float_of_bits(u64 bits);
/* The float view of integers and numbers; 0 for a value that is no number. */
int float_view(const Slot* s, double* out);
void set_slot(Slot* dst, u64 tag, u64 payload);
void add_values(Slot* dst, const Slot* a, const Slot* b);
void multiply_values(Slot* dst, const Slot* a, const Slot* b);
void arith(Slot* dst, const Slot* a, const Slot* b, u64 op);

/* ---- text builder (text.c): a growable byte buffer. When the heap refuses to grow it, a builder
 * with a `spill` handle writes what it holds and every later piece straight to that handle (the error
 * report, which must not fail); one without drops the pieces and sets `failed`. */
typedef struct Builder {
    u8* bytes;
    u64 length;
    u64 capacity;
    int failed;
    HANDLE spill;
} Builder;
void builder_init(Builder* b);
void builder_bytes(Builder* b, const void* bytes, u64 count);
void builder_cstr(Builder* b, const char* s);
void builder_text(Builder* b, const Text* text);
void builder_u64(Builder* b, u64 n);
void builder_i64(Builder* b, i64 n);
void builder_free(Builder* b);
/* The display text of a value (numbers in the fixed number format, yes/no and nothing in words). */
void append_display(Builder* b, const Slot* value);
/* How a value is named inside a message, and the name of its kind. */
void append_description(Builder* b, const Slot* value);
void append_kind_name(Builder* b, const Slot* value);
/* Appends the template with "{0}" "{1}" "{K}" "{2}" "{3}" filled from the two values (either may be 0). */
void expand_message(Builder* b, const Text* tmpl, const Slot* first, const Slot* second);
/* Writes the run-time error report to standard error and ends the program with status 1. */
__attribute__((noreturn)) void stop_with_error(const Text* message, const Text* hint, const Slot* first,
                                               const Slot* second);
/* Raises the error of a kind with up to two values named in it. */
__attribute__((noreturn)) void raise_error(u32 kind, const Slot* first, const Slot* second);

#endif
