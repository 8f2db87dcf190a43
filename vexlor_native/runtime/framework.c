/* Start-up, the unhandled-exception filter, exit with the pause, the write routine, the allocator and
 * reference counting with the release of objects by kind. */
#include "vx.h"

/* The stack the program may use below the limit is kept for the runtime's own routines and the error
 * report: a stack-overflow error is raised while this much remains. */
#define STACK_RESERVE 1048576ull
/* What the system keeps for the exception filter when the stack runs out. */
#define STACK_GUARANTEE 65536u
/* The executable's path: at most 32,767 UTF-16 units and a terminator. */
#define EXE_PATH_UNITS 32768u

static const char CRASH_JA[] =
    "\nVexlor の中でうまくいかないことが起きました（あなたのプログラムのせいではないかもしれません）。\n";
static const char CRASH_EN[] = "\nSomething went wrong inside Vexlor (it may not be your program's fault).\n";

i32 crash_filter(void* exception_information) {
    (void)exception_information;
    internal_failure();
}

void internal_failure(void) {
    if (vx_config.lang == 1) write_bytes((HANDLE)vx_cells[CELL_STDERR], CRASH_EN, sizeof CRASH_EN - 1);
    else write_bytes((HANDLE)vx_cells[CELL_STDERR], CRASH_JA, sizeof CRASH_JA - 1);
    exit_program(1);
}

void start_up(void) {
    u16 control = 0x037F; /* 64-bit precision, round to nearest, all exceptions masked */
    __asm__ volatile("fldcw %0" : : "m"(control));
    SetConsoleOutputCP(65001);
    SetConsoleCP(65001);
    vx_cells[CELL_STDOUT] = (u64)GetStdHandle((u32)-11);
    vx_cells[CELL_STDIN] = (u64)GetStdHandle((u32)-10);
    vx_cells[CELL_STDERR] = (u64)GetStdHandle((u32)-12);
    u32 mode = 0;
    vx_cells[CELL_STDIN_CONSOLE] = (u64)(i64)GetConsoleMode((HANDLE)vx_cells[CELL_STDIN], &mode);
    vx_cells[CELL_HEAP] = (u64)GetProcessHeap();

    u16* path = heap_alloc(2 * EXE_PATH_UNITS + 16);
    vx_cells[CELL_EXE_PATH] = (u64)path;
    u32 n = GetModuleFileNameW(0, path, EXE_PATH_UNITS);
    while (n > 0 && path[n - 1] != '\\') --n;
    vx_cells[CELL_EXE_FOLDER_LEN] = n;

    u64 low = 0, high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    vx_cells[CELL_STACK_LIMIT] = low + STACK_RESERVE;
    u32 guarantee = STACK_GUARANTEE;
    SetThreadStackGuarantee(&guarantee);
    SetUnhandledExceptionFilter((void*)crash_filter);

    u32 lo, hi;
    __asm__ volatile("rdtsc" : "=a"(lo), "=d"(hi));
    vx_cells[CELL_RANDOM] = (((u64)hi << 32) | lo) | 1;

    vx_user_main(0, 0);
    exit_program(0);
}

/* The pause before a console window that the program owns alone closes. Kept in its own section: an
 * image built without the pause leaves the section out, and with it the two functions only it imports. */
__attribute__((section(".text$pause"))) void pause_if_alone(void) {
    static const u16 name[] = {'V', 'E', 'X', 'L', 'O', 'R', '_', 'N', 'O', '_', 'P', 'A', 'U', 'S', 'E', 0};
    u16 value[16];
    u32 n = GetEnvironmentVariableW(name, value, 16);
    int allowed = n == 0 || (n == 1 && value[0] == '0');
    if (!allowed) return;
    u32 processes[4];
    if (GetConsoleProcessList(processes, 4) != 1) return;
    static const char PROMPT_JA[] = "\nEnter を押すと閉じます…";
    static const char PROMPT_EN[] = "\nPress Enter to close...";
    if (vx_config.lang == 1) write_bytes((HANDLE)vx_cells[CELL_STDOUT], PROMPT_EN, sizeof PROMPT_EN - 1);
    else write_bytes((HANDLE)vx_cells[CELL_STDOUT], PROMPT_JA, sizeof PROMPT_JA - 1);
    read_line_dropped();
}

void exit_program(u64 status) {
    if (vx_config.pause) pause_if_alone();
    ExitProcess((u32)status);
}

/* The reader of a pipe has gone away (as Windows and wine say it). */
#define ERROR_BROKEN_PIPE 109u
#define ERROR_NO_DATA 232u
/* A write that took nothing without saying why. */
#define ERROR_WRITE_FAULT 29u

/* A write to standard output or standard error failed. The program cannot go on as though its output
 * had been seen: when nobody reads any more (a pipe closed by the reader, as `program | head -1` does)
 * it ends at once; otherwise it says what went wrong on standard error, as `vexlor run` does, and ends
 * with status 1. Neither way pauses: the pause would write to the same stream. */
static __attribute__((noreturn)) void output_failed(HANDLE handle, u32 code) {
    HANDLE err = (HANDLE)vx_cells[CELL_STDERR];
    if (code != ERROR_BROKEN_PIPE && code != ERROR_NO_DATA && handle != err) {
        /* made without the heap: the write may have failed in the middle of any routine */
        /* in the program's language, as `vexlor run` says it */
        static const char WHAT_EN[] = "vexlor: could not write to standard output (";
        static const char WHAT_JA[] = "vexlor: 標準出力に書けませんでした（";
        static const char CLOSE_JA[] = "）";
        const char* what = english() ? WHAT_EN : WHAT_JA;
        u8 report[sizeof WHAT_JA + SYSTEM_ERROR_TEXT_BYTES + sizeof CLOSE_JA + 1];
        u64 n = english() ? sizeof WHAT_EN - 1 : sizeof WHAT_JA - 1;
        memcpy(report, what, n);
        n += system_error_text(code, report + n);
        if (english()) {
            report[n++] = ')';
        } else {
            memcpy(report + n, CLOSE_JA, sizeof CLOSE_JA - 1);
            n += sizeof CLOSE_JA - 1;
        }
        report[n++] = '\n';
        u32 written = 0;
        WriteFile(err, report, (u32)n, &written, 0);
    }
    ExitProcess(1);
}

void write_bytes(HANDLE handle, const void* bytes, u64 count) {
    if (handle == 0 || handle == (HANDLE)(i64)-1) return; /* started without that stream */
    const u8* p = bytes;
    /* one WriteFile, unless the text is beyond what one call can take */
    while (count > 0) {
        u32 chunk = count > 0x40000000u ? 0x40000000u : (u32)count;
        u32 written = 0;
        if (!WriteFile(handle, p, chunk, &written, 0)) output_failed(handle, GetLastError());
        if (written == 0) output_failed(handle, ERROR_WRITE_FAULT);
        if (written > chunk) written = chunk;
        p += written;
        count -= written;
    }
}

void read_line_dropped(void) {
    HANDLE in = (HANDLE)vx_cells[CELL_STDIN];
    if (vx_cells[CELL_STDIN_CONSOLE]) {
        u16 units[256];
        for (;;) {
            u32 got = 0;
            if (!ReadConsoleW(in, units, 256, &got, 0) || got == 0) return;
            for (u32 i = 0; i < got; ++i)
                if (units[i] == '\n') return;
        }
    }
    for (;;) {
        u8 byte;
        u32 got = 0;
        if (!ReadFile(in, &byte, 1, &got, 0) || got == 0 || byte == '\n') return;
    }
}

/* ---- allocator
 *
 * Every block is a header word, the count word, then the object (the address handed out). Small blocks
 * come in size classes, four to each doubling, carved from chunks of the process heap and kept on a
 * free list per class once freed, so making and dropping objects costs no call of the system; their
 * header holds the class. Large blocks, up to KEPT_BLOCK_MAX, come in more classes of the same kind,
 * each a heap block of its own; once freed they too are kept on their class's free list, as long as
 * those kept hold no more than KEPT_BYTES_MAX in all: the system's heap may hand a large freed block
 * straight back to the system and map fresh pages for the next, so that a loop that makes and drops
 * a large list at every step (`xs = [i] + xs`) spent most of its time in page faults. A block beyond
 * the largest class is a heap block of its own whose header holds its room. The tests build the
 * routines with VX_HEAP_DIRECT: every block is then a heap block of its own, so the stand-in heap sees
 * each one. */

typedef struct FreeBlock {
    struct FreeBlock* next;
} FreeBlock;

/* The block sizes (header and count word included) of the classes: 32 to 128 by 16, then four sizes
 * to each doubling up to SMALL_BLOCK_MAX (the small classes, carved from chunks), and on up to
 * KEPT_BLOCK_MAX (the large ones). */
#define SMALL_BLOCK_MAX 32768ull
#define SMALL_CLASS_COUNT 39
#define KEPT_BLOCK_MAX (32ull << 20)
#define CLASS_COUNT 79
/* What the large blocks kept for reuse may hold in all; beyond it a freed one goes back to the heap.
 * (`vexlor run` keeps freed memory as well, through the C library's settings.) */
#define KEPT_BYTES_MAX (64ull << 20)
#define BLOCK_OVERHEAD 16ull
/* Chunks start at this size and double up to the largest, so a small program takes little memory
 * and a large one few system calls. */
#define FIRST_CHUNK 65536ull
#define LARGEST_CHUNK 1048576ull
/* Sizes beyond this cannot be allocated anyway; refusing them keeps size + 16 from wrapping. */
#define MAX_BLOCK (1ull << 56)
#ifdef VX_HEAP_DIRECT
#define SMALL_LIMIT 0ull
#define KEPT_LIMIT 0ull
#else
#define SMALL_LIMIT SMALL_BLOCK_MAX
#define KEPT_LIMIT KEPT_BLOCK_MAX
#endif

/* A flag in a block's header: the block is a text whose character positions the text routines keep
 * (text.c), to be told when it is freed or moves. Headers (a class or a room below MAX_BLOCK) never
 * reach this bit otherwise. */
#define HAS_POSITIONS (1ull << 62)

static FreeBlock* free_blocks[CLASS_COUNT];
static u8* chunk_next; /* the unused rest of the current chunk */
static u8* chunk_end;
static u64 next_chunk_size = FIRST_CHUNK;
static u64 kept_bytes; /* in the free lists of the large classes */

static u64 class_size(u32 c) {
    if (c < 7) return 32 + 16 * (u64)c;
    u32 k = c - 7, b = 7 + k / 4;
    return (u64)(5 + k % 4) << (b - 2);
}

/* The smallest class whose blocks hold `total` bytes (total <= KEPT_BLOCK_MAX). */
static u32 class_of(u64 total) {
    if (total <= 128) return total <= 32 ? 0 : (u32)((total + 15) / 16 - 2);
    u64 t = total - 1;
    u32 b = 63 - (u32)__builtin_clzll(t);
    return 7 + (b - 7) * 4 + (u32)(t >> (b - 2)) - 4;
}

static u64* block_of(void* p) { return (u64*)p - 2; }

/* A fresh block of the class from the current chunk, or from a new one; 0 when the heap refuses. */
static u64* carve(u32 c) {
    u64 size = class_size(c);
    if ((u64)(chunk_end - chunk_next) < size) {
        /* what is left of the old chunk goes to the free lists of the classes it fits */
        while ((u64)(chunk_end - chunk_next) >= 32) {
            u64 left = (u64)(chunk_end - chunk_next);
            u32 k = class_of(left);
            if (class_size(k) > left) --k;
            FreeBlock* f = (FreeBlock*)chunk_next;
            f->next = free_blocks[k];
            free_blocks[k] = f;
            chunk_next += class_size(k);
        }
        u8* chunk = HeapAlloc((HANDLE)vx_cells[CELL_HEAP], 0, next_chunk_size);
        if (!chunk) return 0;
        chunk_next = chunk;
        chunk_end = chunk + next_chunk_size;
        if (next_chunk_size < LARGEST_CHUNK) next_chunk_size *= 2;
    }
    u64* block = (u64*)chunk_next;
    chunk_next += size;
    return block;
}

void* heap_try_alloc(u64 size) {
    if (size > MAX_BLOCK) return 0;
    u64 total = size + BLOCK_OVERHEAD;
    u64* block;
    if (total <= SMALL_LIMIT) {
        u32 c = class_of(total);
        block = (u64*)free_blocks[c];
        if (block) free_blocks[c] = ((FreeBlock*)block)->next;
        else if (!(block = carve(c))) return 0;
        block[0] = c;
        block[1] = 0;
        return block + 2;
    }
    if (total <= KEPT_LIMIT) {
        u32 c = class_of(total);
        block = (u64*)free_blocks[c];
        if (block) {
            free_blocks[c] = ((FreeBlock*)block)->next;
            kept_bytes -= class_size(c);
        } else if (!(block = HeapAlloc((HANDLE)vx_cells[CELL_HEAP], 0, class_size(c)))) {
            return 0;
        }
        block[0] = c;
        block[1] = 0;
        return block + 2;
    }
    u64 room = size < CLASS_COUNT ? CLASS_COUNT : size; /* never read as a class */
    block = HeapAlloc((HANDLE)vx_cells[CELL_HEAP], 0, room + BLOCK_OVERHEAD);
    if (!block) return 0;
    block[0] = room;
    block[1] = 0;
    return block + 2;
}

u64 heap_capacity(const void* p) {
    u64 header = block_of((void*)p)[0] & ~HAS_POSITIONS;
    return header < CLASS_COUNT ? class_size((u32)header) - BLOCK_OVERHEAD : header;
}

void heap_mark_positions(void* p) { block_of(p)[0] |= HAS_POSITIONS; }

void* heap_try_realloc(void* p, u64 size) {
    if (size > MAX_BLOCK) return 0;
    u64* block = block_of(p);
    const u64 marked = block[0] & HAS_POSITIONS;
    const u64 header = block[0] & ~HAS_POSITIONS;
    u64 room = heap_capacity(p);
    const u64 total = size + BLOCK_OVERHEAD;
    if (header >= SMALL_CLASS_COUNT && total > SMALL_LIMIT) {
        /* a heap block stays one, grown or shrunk by the heap (in place where it can): into the large
         * class of its new size, or beyond the classes a block whose header holds its room. What growth
         * leaves behind is not kept: a list or text that grows does not ask for its old size again. */
        if (header < CLASS_COUNT && size <= room && total > class_size((u32)header) / 2) return p;
        u64 new_header, bytes;
        if (total <= KEPT_LIMIT) {
            new_header = class_of(total);
            bytes = class_size((u32)new_header);
        } else {
            new_header = size < CLASS_COUNT ? CLASS_COUNT : size;
            bytes = new_header + BLOCK_OVERHEAD;
        }
        u64* moved = HeapReAlloc((HANDLE)vx_cells[CELL_HEAP], 0, block, bytes);
        if (!moved) return 0;
        moved[0] = new_header | marked;
        if (marked && moved != block) text_positions_moved((const Text*)p, (const Text*)(moved + 2));
        return moved + 2;
    }
    if (size <= room && (header >= CLASS_COUNT || size + BLOCK_OVERHEAD > class_size((u32)header) / 2))
        return p; /* it fits, and shrinking would not give back much */
    u8* q = heap_try_alloc(size);
    if (!q) return 0;
    memcpy(q - 8, (u8*)p - 8, 8 + (size < room ? size : room)); /* the count word too */
    if (marked) {
        text_positions_moved((const Text*)p, (const Text*)q);
        block[0] = header;
        heap_mark_positions(q);
    }
    heap_free(p);
    return q;
}

/* The error report of the failure allocates only through heap_try_alloc and writes what it cannot
 * build straight out, so this never comes back here. */
static __attribute__((noreturn)) void out_of_memory(void) { raise_error(ERR_TOO_BIG, 0, 0); }

void* heap_alloc(u64 size) {
    void* p = heap_try_alloc(size);
    if (!p) out_of_memory();
    return p;
}

void* heap_realloc(void* block, u64 size) {
    void* p = heap_try_realloc(block, size);
    if (!p) out_of_memory();
    return p;
}

void heap_free(void* p) {
    if (!p) return;
    u64* block = block_of(p);
    if (block[0] & HAS_POSITIONS) {
        text_positions_freed((const Text*)p);
        block[0] &= ~HAS_POSITIONS;
    }
    if (block[0] < CLASS_COUNT) {
        u32 c = (u32)block[0];
        if (c >= SMALL_CLASS_COUNT) {
            if (kept_bytes + class_size(c) > KEPT_BYTES_MAX) {
                HeapFree((HANDLE)vx_cells[CELL_HEAP], 0, block);
                return;
            }
            kept_bytes += class_size(c);
        }
        FreeBlock* f = (FreeBlock*)block;
        f->next = free_blocks[c];
        free_blocks[c] = f;
        return;
    }
    HeapFree((HANDLE)vx_cells[CELL_HEAP], 0, block);
}

/* ---- reference counting */

static int counted(const Slot* slot) { return slot->tag >= TAG_TEXT && slot->tag <= TAG_PAGE && slot->payload != 0; }


void retain(Slot* slot) {
    if (!counted(slot)) return;
    i64* count = &COUNT_OF(slot->payload);
    if (*count >= 0) ++*count;
}

void unref(Slot* slot) {
    if (!counted(slot)) return;
    i64* count = &COUNT_OF(slot->payload);
    if (*count > 0) --*count;
}

void release(Slot* slot) {
    if (!counted(slot)) return;
    i64* count = &COUNT_OF(slot->payload);
    if (*count > 0 && --*count == 0) free_object(slot->tag, (void*)slot->payload);
}

void free_if_unowned(Slot* slot) {
    if (counted(slot) && COUNT_OF(slot->payload) == 0) free_object(slot->tag, (void*)slot->payload);
}

void release_range(Slot* first, u64 count) {
    for (u64 i = 0; i < count; ++i)
        if (first[i].tag >= TAG_TEXT) release(&first[i]);
}

/* Freeing without recursion and without allocating, so that nesting of any depth never reaches the
 * stack: the object being emptied hands out its children one at a time; a child whose count drops to 0
 * is emptied next, with the way back to its parent kept in its own count word (no longer needed), as
 * the parent's address and its kind in the low bits (objects are 8-byte aligned). */
enum { HOLDS_LIST = 1, HOLDS_TABLE = 2, HOLDS_LOOP = 3, HOLDS_PAGE = 4 };

static u64 holder_kind(u64 tag) {
    switch (tag) {
        case TAG_LIST: return HOLDS_LIST;
        case TAG_TABLE: return HOLDS_TABLE;
        case TAG_LOOP: return HOLDS_LOOP;
        case TAG_PAGE: return HOLDS_PAGE;
        default: return 0; /* texts and dates hold nothing */
    }
}

/* The next value the object holds, which it gives up; 0 when it holds no more. */
static int take_child(u64 kind, void* object, Slot* child) {
    switch (kind) {
        case HOLDS_LIST: {
            /* numbers and other items that hold nothing are passed over here, a step each */
            List* list = object;
            while (list->length) {
                const Slot* item = &list->items[--list->length];
                if (counted(item)) {
                    *child = *item;
                    return 1;
                }
            }
            return 0;
        }
        case HOLDS_TABLE: {
            Table* t = object;
            if (t->used == 0) return 0;
            Entry* e = &t->entries[t->used - 1];
            if (e->key) {
                set_slot(child, TAG_TEXT, (u64)e->key);
                e->key = 0;
                return 1;
            }
            *child = e->value; /* nothing for a gap */
            --t->used;
            return 1;
        }
        case HOLDS_LOOP: {
            Loop* loop = object;
            if (loop->walk == WALK_CHARS && loop->count) {
                set_slot(child, TAG_TEXT, loop->count);
                loop->count = 0;
                return 1;
            }
            if (!loop->list) return 0;
            set_slot(child, TAG_LIST, (u64)loop->list);
            loop->list = 0;
            return 1;
        }
        default: {
            Slot* slots = object; /* a page's slots, PAGE_SLOTS of them (io.h) */
            for (int i = 9; i >= 0; --i)
                if (slots[i].tag >= TAG_TEXT) {
                    *child = slots[i];
                    slots[i].tag = TAG_NOTHING;
                    return 1;
                }
            return 0;
        }
    }
}

void free_object(u64 tag, void* object) {
    u64 kind = holder_kind(tag);
    if (!kind) {
        heap_free(object);
        return;
    }
    COUNT_OF(object) = 0; /* no way back from the first object */
    for (;;) {
        Slot child;
        if (take_child(kind, object, &child)) {
            if (!counted(&child)) continue;
            i64* count = &COUNT_OF(child.payload);
            if (*count <= 0 || --*count != 0) continue;
            u64 child_kind = holder_kind(child.tag);
            if (!child_kind) {
                heap_free((void*)child.payload);
                continue;
            }
            *count = (i64)((u64)object | kind);
            object = (void*)child.payload;
            kind = child_kind;
            continue;
        }
        u64 back = (u64)COUNT_OF(object);
        if (kind == HOLDS_LIST) heap_free(((List*)object)->items - ((List*)object)->front);
        if (kind == HOLDS_TABLE) heap_free(((Table*)object)->entries);
        heap_free(object);
        if (!back) return;
        object = (void*)(back & ~7ull);
        kind = back & 7;
    }
}
