/* What the builder decides for one image and the routines read: the message language, the pause flag,
 * every error text filled in for the language, and the names by which a builtin can be reached from a
 * table position. One layout for both sides: the runtime (C, mingw) reads the record the builder (C++)
 * writes into the image's read-only data, so this header compiles as either and names its sizes once.
 *
 * All pointers are absolute (the image loads at a fixed base); a text pointer points at a text object's
 * length word, as every text value does. */
#ifndef VX_CONFIG_H
#define VX_CONFIG_H

#include <stdint.h>

/* The builtins by id, in the order of the language's builtin table. */
enum {
    VX_SAY = 0, VX_ASK, VX_ASK_NUMBER, VX_WAIT, VX_CLEAR, VX_SAVE, VX_APPEND, VX_READ, VX_EXISTS,
    VX_LIST_FILES, VX_DELETE, VX_MAKE_FOLDER, VX_MOVE, VX_COPY, VX_FETCH, VX_OPEN, VX_LENGTH, VX_REPLACE,
    VX_SPLIT, VX_JOIN, VX_CONTAINS, VX_UPPER, VX_LOWER, VX_TO_NUMBER, VX_TO_TEXT, VX_RANDOM, VX_ROUND,
    VX_FLOOR, VX_CEIL, VX_ABS, VX_SQRT, VX_SUM, VX_AVERAGE, VX_MAX, VX_MIN, VX_ADD, VX_INCREASE,
    VX_DECREASE, VX_SUBTRACT, VX_LAST, VX_FIRST, VX_REMOVE, VX_SORT, VX_REVERSE, VX_KEYS, VX_VALUES,
    VX_TODAY, VX_NOW,
    VX_BUILTIN_COUNT
};

/* The errors the routines raise, by error kind: the message and hint of one dictionary row with what
 * the builder could fill in. The run fills in the rest from the offending values. */
enum {
    ERR_DIVIDE_BY_ZERO = 0,  /* E0301 */
    ERR_INDEX_OUT_OF_RANGE,  /* E0302: the position, the count */
    ERR_NOT_AN_INDEX,        /* E0303: the position */
    ERR_NOT_A_NUMBER,        /* E0308: the value */
    ERR_NOT_MADE_YET,        /* E0309 (raised by generated code) */
    ERR_NO_POSITIONS,        /* E0311: the value */
    ERR_NOT_READABLE,        /* E0312: the value */
    ERR_NOT_A_COUNT,         /* E0313: the value */
    ERR_CANNOT_WALK,         /* E0314: the value */
    ERR_TOO_DEEP,            /* E0315 */
    ERR_NOT_COMPARABLE,      /* E0321: the two values */
    ERR_TOO_BIG,             /* E0324 */
    ERR_NEEDS_ARGUMENT,      /* E0319: per builtin (needs_argument below) */
    ERR_BAD_RANGE,           /* E0320: the low and high ends */
    ERR_CANNOT_CONTAIN,      /* E0322 of "contains": the container */
    ERR_NEGATIVE_ROOT,       /* E0322 of the square root: the value */
    ERR_WRONG_KIND,          /* E0317: per builtin (wrong_kind below) */
    ERR_MISSING_KEY,         /* E0310 of a table position: the table, the key; the hint made by the run */
    ERR_KIND_COUNT
};

/* One error's texts; the hint is 0 when there is none. */
struct vx_error_texts {
    const void* message;
    const void* hint;
};

/* A name that reaches a builtin from a table position the table does not have ("length", "長さ"). */
struct vx_builtin_name {
    const void* name;     /* a text object */
    const void* routine;  /* the builtin's routine (builtin form) */
};

/* Where a place of the program that can fail stands in its line, for the report of an error there (cell
 * 5 holds its address): the first two lines of the report (the header with the line number and the
 * numbered source line), one text shared by every place of the line, and the caret line below them,
 * `indent` spaces and then `carets` carets. So a place costs the image the same few bytes however long
 * its line is and however many places the line has. */
struct vx_place {
    const void* line; /* a text object */
    uint64_t indent;
    uint64_t carets;
};

/* E0317 of a builtin at one place of the program whose line writes the builtin by another of its names
 * than the message's first word ("count of 5"): the message naming it as written, found by the
 * place record that the place stores. Only such places have one, so no other place pays for it. */
struct vx_word_as_written {
    const void* location; /* the place's struct vx_place */
    uint64_t builtin;
    const void* message;  /* a text object */
};

/* What a fetch may take: the bytes of the body as it comes and as it is decoded (each cut there without
 * an error), and the redirects followed. The same as a run in the studio (the builder checks). */
#define VX_FETCH_MAX_BODY_BYTES 52428800ull
#define VX_FETCH_MAX_REDIRECTS 5u

struct vx_config {
    uint64_t lang;   /* 0 Japanese, 1 English */
    uint64_t pause;  /* wait for Enter before a console the program owns alone closes */
    uint64_t fetch_deadline_ms; /* the time a whole fetch may take, from the first call to the last byte */
    struct vx_error_texts errors[ERR_KIND_COUNT];
    /* E0317 of each builtin with the kind it expects; E0319 of each builtin that needs an item. */
    struct vx_error_texts wrong_kind[VX_BUILTIN_COUNT];
    struct vx_error_texts needs_argument[VX_BUILTIN_COUNT];
    const struct vx_builtin_name* builtin_names;
    uint64_t builtin_name_count;
    const struct vx_word_as_written* words_as_written;
    uint64_t word_as_written_count;
};

#endif
