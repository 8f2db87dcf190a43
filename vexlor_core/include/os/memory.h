// How the process's allocator treats memory that a running program frees.
//
// A program that builds or copies large texts frees a block of the same size at almost every step.
// By default the C library on Linux hands the free room at the top of its heap back to the system
// as soon as it passes a small threshold, and the next allocation faults the same pages back in:
// a text copied 100,000 times spent most of its time in those two system calls. The processes that
// run programs keep that room instead, and give it back once a run has ended.
#pragma once

namespace vexlor {

// Call once at the start of a process that runs programs, before its threads start. The freed room
// kept is bounded (kKeptFreeBytes); blocks larger than kOwnMappingBytes still get mappings of their
// own, which go back to the system when they are freed. Nothing on systems without such settings.
inline constexpr long kKeptFreeBytes = 256L << 20;
inline constexpr long kOwnMappingBytes = 32L << 20;  // the largest the C library accepts
void keep_freed_memory();

// Gives the room kept so far back to the system (after a run, in a process that lives on).
void return_freed_memory();

}  // namespace vexlor
