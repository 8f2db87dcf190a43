/* Appends to one file from several programs at once keep every line whole.
 *
 * On Linux and on Windows a write through a file opened for appending lands at the end of the file as
 * one piece, wherever another program's appends have taken the end meanwhile. Under wine it does not:
 * wine asks for the file's size and then writes at that offset, so an append made by another program
 * between the two is overwritten, wholly or in part. So every way of running holds a write lock on one
 * byte of the file while it appends: `vexlor run` always, an executable under wine (whose locks wine
 * keeps as Linux locks, which a Linux program meets). The byte lies far past the end of any file, so
 * the lock keeps no reader or writer of the file's bytes waiting. A program that takes no such lock (a
 * shell's `>>`) can still lose a line beside an executable under wine.
 *
 * Plain C that is also C++: the console runner's host, the Linux host and the freestanding runtime of
 * natively built executables read it. */
#ifndef VX_APPEND_LOCK_H
#define VX_APPEND_LOCK_H

/* The locked byte: below the largest offset a Linux lock can name (2^63 - 1), which wine needs. */
#define VX_APPEND_LOCK_BYTE 0x4000000000000000ull

#endif
