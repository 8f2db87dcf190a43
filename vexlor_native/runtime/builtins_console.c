/* The console builtins (printing, asking, waiting, clearing), reading a line of input, and random
 * numbers. */
#include "vx.h"

/* UTF-16 units read from a console at a time. */
#define CONSOLE_CHUNK_UNITS 2048
/* The longest wait: beyond it the program would outlive any reason to wait (as the studio's). */
#define MAX_WAIT_SECONDS 10000000.0
/* One Sleep takes at most this many milliseconds (its largest value means for ever). */
#define MAX_SLEEP_MS 0xFFFFFFFEull

static const Slot NOTHING = {TAG_NOTHING, 0};

void builtin_say(Slot* dst, const Slot* args, u64 count) {
    Builder b;
    builder_init(&b);
    for (u64 i = 0; i < count; ++i) {
        if (i) builder_bytes(&b, " ", 1);
        append_display(&b, &args[i]);
    }
    builder_bytes(&b, "\n", 1);
    write_bytes((HANDLE)vx_cells[CELL_STDOUT], builder_data(&b), b.length);
    builder_free(&b);
    *dst = NOTHING;
}

/* Reads standard input up to a line feed: from a console in UTF-16 chunks, else byte by byte. Gives
 * whether anything was read. */
static int read_raw_line(Builder* b) {
    HANDLE in = (HANDLE)vx_cells[CELL_STDIN];
    int any = 0;
    if (vx_cells[CELL_STDIN_CONSOLE]) {
        u16 units[CONSOLE_CHUNK_UNITS];
        for (;;) {
            u32 got = 0;
            if (!ReadConsoleW(in, units, CONSOLE_CHUNK_UNITS, &got, 0) || got == 0) return any;
            any = 1;
            i32 size = WideCharToMultiByte(65001, 0, units, (i32)got, 0, 0, 0, 0);
            if (size > 0) {
                u8 bytes[4 * CONSOLE_CHUNK_UNITS];
                i32 made = WideCharToMultiByte(65001, 0, units, (i32)got, (char*)bytes, (i32)sizeof bytes, 0, 0);
                if (made > 0) builder_bytes(b, bytes, (u64)made);
            }
            if (units[got - 1] == '\n') return 1;
        }
    }
    for (;;) {
        u8 byte;
        u32 got = 0;
        if (!ReadFile(in, &byte, 1, &got, 0) || got == 0) return any;
        any = 1;
        if (byte == '\n') return 1;
        builder_bytes(b, &byte, 1);
    }
}

Text* read_line(void) {
    Builder b;
    builder_init(&b);
    if (!read_raw_line(&b)) {
        builder_free(&b);
        return 0;
    }
    while (b.length > 0 && (builder_data(&b)[b.length - 1] == '\n' || builder_data(&b)[b.length - 1] == '\r'))
        --b.length;
    /* a line that is not UTF-8 ends the input, as it does in the studio's console */
    if (!utf8_valid(builder_data(&b), b.length)) {
        builder_free(&b);
        return 0;
    }
    return builder_finish(&b);
}

static void ask(Slot* dst, const Slot* args, u64 count, int want_number) {
    Text* prompt = 0;
    if (count > 0 && args[0].tag != TAG_NOTHING) prompt = text_of(&args[0]);
    for (;;) {
        if (prompt && prompt->length) {
            Builder b;
            builder_init(&b);
            builder_text(&b, prompt);
            builder_bytes(&b, " ", 1);
            write_bytes((HANDLE)vx_cells[CELL_STDOUT], builder_data(&b), b.length);
            builder_free(&b);
        }
        Text* line = read_line();
        if (!line) exit_program(0); /* the end of input ends the program quietly */
        Slot answer;
        set_text(&answer, line);
        if (!want_number) {
            if (prompt) drop_text_of(&args[0], prompt);
            *dst = answer;
            return;
        }
        Slot n;
        int read = to_number(&answer, &n, 0);
        free_if_unowned(&answer);
        if (read) {
            if (prompt) drop_text_of(&args[0], prompt);
            *dst = n;
            return;
        }
        const char* again = english() ? "Please type a number (for example 42).\n" : "数を入れてください（例：42）。\n";
        u64 len = 0;
        while (again[len]) ++len;
        write_bytes((HANDLE)vx_cells[CELL_STDOUT], again, len);
    }
}

void builtin_ask(Slot* dst, const Slot* args, u64 count) { ask(dst, args, count, 0); }

void builtin_ask_number(Slot* dst, const Slot* args, u64 count) { ask(dst, args, count, 1); }

void builtin_wait(Slot* dst, const Slot* args, u64 count) {
    const Slot* arg = arg_at(args, count, 0);
    double seconds;
    if (!float_view(arg, &seconds)) raise_error(ERR_NOT_A_NUMBER, arg, 0);
    if (seconds > 0) { /* not zero, negative or NaN */
        if (seconds > MAX_WAIT_SECONDS) seconds = MAX_WAIT_SECONDS;
        for (u64 ms = (u64)(seconds * 1000.0); ms > 0;) {
            u64 slice = ms > MAX_SLEEP_MS ? MAX_SLEEP_MS : ms;
            Sleep((u32)slice);
            ms -= slice;
        }
    }
    *dst = NOTHING;
}

void builtin_clear(Slot* dst, const Slot* args, u64 count) {
    (void)args, (void)count;
    static const char CLEAR[] = "\x1b[2J\x1b[H";
    write_bytes((HANDLE)vx_cells[CELL_STDOUT], CLEAR, sizeof CLEAR - 1);
    *dst = NOTHING;
}

/* The next number of the generator (xorshift, scrambled by a multiplication). */
static u64 next_random(void) {
    u64 x = vx_cells[CELL_RANDOM];
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    vx_cells[CELL_RANDOM] = x;
    return x * 0x2545F4914F6CDD1Dull;
}

/* Random a to b: an integer from a rounded up to b rounded down. A range of every 64-bit integer has
 * a size that wraps to 0: then the draw itself is the result, with no remainder to take. */
void builtin_random(Slot* dst, const Slot* args, u64 count) {
    const Slot* a = arg_at(args, count, 0);
    const Slot* b = arg_at(args, count, 1);
    double x, y;
    if (!float_view(a, &x)) raise_error(ERR_NOT_A_NUMBER, a, 0);
    if (!float_view(b, &y)) raise_error(ERR_NOT_A_NUMBER, b, 0);
    i64 low = saturating_trunc(ceil_of(x));
    i64 high = saturating_trunc(floor_of(y));
    if (high < low) {
        Slot l = {TAG_INT, (u64)low}, h = {TAG_INT, (u64)high};
        raise_error(ERR_BAD_RANGE, &l, &h);
    }
    u64 size = (u64)high - (u64)low + 1;
    u64 r = next_random();
    set_slot(dst, TAG_INT, size == 0 ? r : (u64)low + r % size);
}
