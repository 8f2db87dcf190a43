/* The texts of the file and web routines, in the order of the table the builder writes into every
 * image's read-only data (one absolute pointer to a text object each, 0 for none), filled in for the
 * image's language. One list for both sides: the runtime (C, mingw) reads the table that the builder
 * (C++) writes.
 *
 * Messages name the path or address through "{3}" (the first value's text as it is) and the reason
 * through "{2}" (the second value's text); the builder fills in the rest of each. */
#ifndef VX_IO_TEXTS_H
#define VX_IO_TEXTS_H

enum {
    IO_NOT_FOUND,          /* E0304: the path */
    IO_NOT_FOUND_HINT,
    /* E0305 with the routine's verb: the path, the reason */
    IO_CANNOT_SAVE,
    IO_CANNOT_APPEND,
    IO_CANNOT_READ,
    IO_CANNOT_TRASH,
    IO_CANNOT_MAKE,
    IO_CANNOT_MOVE,
    IO_CANNOT_COPY,
    IO_CANNOT_LIST,
    IO_CANNOT_HINT,
    /* reasons */
    IO_REASON_INVALID_NAME, /* a zero byte in the name (the system would read another name) */
    IO_REASON_TRASH_CANCELLED, /* the shell's file operation was cut short */
    IO_REASON_EMPTY,        /* the name is empty */
    IO_REASON_BASE,         /* the folder the program works in */
    IO_REASON_ABOVE,        /* a folder that holds it */
    IO_REASON_NOT_COMPLETE, /* the trash takes only a name that starts at a drive or a share */
    IO_REASON_DEVICE,       /* a name Windows keeps for a device */
    IO_REASON_LINK,         /* a link that the trash would not take itself (under wine) */
    IO_REASON_MOVE_LINK,    /* a link that a rename would not move itself (under wine) */
    IO_JSON_HOLDS_ITSELF,
    IO_JSON_TOO_DEEP,
    IO_JSON_TOO_LARGE,
    IO_JSON_HINT_ITSELF,    /* the hints of a value that has no JSON form */
    IO_JSON_HINT_LARGE,
    IO_NOT_JSON,            /* E0316: the path, the reader's error */
    IO_NOT_JSON_HINT,
    IO_NO_CONNECTION,       /* E0306: the address */
    IO_NO_CONNECTION_HINT,
    IO_CREDENTIALS_HINT,    /* E0306 of an address with a name and password in it */
    IO_FETCH_REFUSED,       /* E0307: the address, the status */
    IO_FETCH_REFUSED_HINT,
    IO_NO_PAGE_PART,        /* E0318: the name */
    IO_NO_PAGE_PART_HINT,
    IO_REMOVE_POSITION_HINT, /* E0303 of Remove: its own example */
    IO_TEXT_COUNT
};

#endif
