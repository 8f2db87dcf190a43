// The operations through which a running program reaches the machine it runs on: files and folders,
// the trash, the clock, the time zone, random numbers, sleeping and the default application. Every
// host (the studio's, the console's, the command line's) reaches them through OsHost
// (os/os_host.h). Linux defines them in os_linux.cpp, Windows in os_windows.cpp.
//
// Paths arrive already resolved; nothing here resolves them again. No operation throws or ends the
// run: a failure is returned as its display text ("the system's message (os error N)", or the
// trash's or the desktop's own description where no system code exists).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host.h"
#include "result.h"

namespace vexlor::os {

// Longest sleep; keeps the deadline representable on the monotonic clock (about 115.7 days).
constexpr double kMaxSleepSeconds = 10'000'000.0;
// A stop request ends a sleep within this many milliseconds.
constexpr int64_t kSleepSliceMs = 20;

// Why a move to the trash failed when the shell's operation was cut short (it gives no code then).
inline constexpr std::string_view kTrashCancelledText = "The move to the recycle bin was cancelled";

void sleep_seconds(double seconds, const std::atomic<bool>& stop_flag);

Result<std::string, std::string> read_file(const std::string& path);
// Up to `length` bytes from `offset` on, and the file's size, without reading the rest.
Result<FilePart, std::string> read_file_part(const std::string& path, uint64_t offset, size_t length);
// Creates missing parent folders first; writes the bytes exactly, appending or replacing. A write
// that fails halfway (a full disk, the file-size limit) leaves the file as it was: a replacement goes
// through a new file renamed over the old one where that changes nothing else a user sees of the
// file, or is written in place with the old bytes kept to be put back (on Linux as
// os/file_writing.h says); an append is cut back to the old length. A device or a pipe is written
// as it is, never replaced.
HostStatus write_file(const std::string& path, std::string_view text, bool append);
bool file_exists(const std::string& path);
bool is_dir(const std::string& path);
// Bare names, "." and ".." left out, sorted by their UTF-8 bytes.
Result<std::vector<std::string>, std::string> list_dir(const std::string& path);
// Moves the file or folder to the trash; never deletes anything for good.
HostStatus delete_path(const std::string& path);
// The folder and every missing folder above it; an existing folder is fine.
HostStatus make_dir(const std::string& path);
// Opens a file or an address with the desktop's default application, without any shell in between.
HostStatus open_external(const std::string& target);
int64_t now_ms();
int32_t tz_offset_minutes();
uint64_t random_u64();
// The mixing step of random_u64, the same on every system: a fresh number from the clock's reading
// in nanoseconds since 1970 (0 before 1970), a process-wide counter and an address of the caller's
// stack, through the SplitMix64 finaliser.
uint64_t random_from_clock(uint64_t clock_ns);
// Writes the source's bytes over an existing destination file as a save does, which keeps its mode
// and owner; a new one takes the source's mode. Copying a file onto itself leaves it as it is; a folder
// is neither copied nor replaced.
HostStatus copy_file(const std::string& source, const std::string& destination);
// Puts the file under the destination's name, replacing that name whatever it is (a link, one name of
// a file of several), as a rename does: renames; when that fails for another reason than the kinds of
// the two (a folder onto a file or a file onto a folder, which are refused), copies into a new file
// that takes the name's place once whole and then moves the source to the trash (never the source lost
// without a copy in place). A device or a pipe at the destination is written into, not replaced; a
// read-only file is not replaced.
HostStatus move_file(const std::string& source, const std::string& destination);
// The second half of move_file on its own: copy into the destination name's place, then trash the source.
HostStatus move_by_copy(const std::string& source, const std::string& destination);

}  // namespace vexlor::os
