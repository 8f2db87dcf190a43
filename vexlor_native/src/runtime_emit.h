// The runtime of every natively built executable: the machine-code routines (compiled from the
// freestanding C under runtime/ into one object that the builder carries), the data cells, the
// build settings the routines read, the fixed list of imported functions, and the routine table through
// which the lowering reaches every routine.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "builtins.h"
#include "lang.h"
#include "os/http.h"
#include "x64/asm.h"

namespace vexlor::native {

// The routines that generated code calls, by role. Each is bound to the runtime object's function of the
// same role (kRoutineSymbols); one the object does not define yet stays an unbound label, so a program
// that would reach it cannot be finished (the build reports the unbound label).
enum class Routine : uint16_t {
    // framework
    StartUp, CrashFilter, ExitProgram, WriteBytes, HeapAlloc, HeapRealloc, HeapFree, Retain, Unref, Release,
    FreeIfUnowned, ReleaseRange, FreeObject, StopWithError, ReadLine,
    // operators
    Truthy, AddValues, Arith, MultiplyValues, Negate, ValuesEqual, CompareValues, Contains,
    // instructions
    MakeList, MakeTable, Concat, GetIndex, SetIndex, IterStart, IterNext, ToCount, ForStep, ForCheck, AddTo,
    GetProperty, GetPropertyByBuiltin, SetProperty, DatePart, NoValue,
    // fast paths of generated code
    AppendInPlace, NumberResultRounded, IterStartInPlace, AppendAt,
    Count,
};
inline constexpr size_t kRoutineCount = static_cast<size_t>(Routine::Count);

// The data cells in the writable data, in this order.
enum class Cell : uint8_t {
    Heap, Stdout, Stdin, Stderr, Line, Location, Depth, Random, StdinIsConsole, ExePath, ExeFolderLength,
    StackLimit, BytesCopied, CharsStepped, EntriesMoved, ItemsCopied,
};
inline constexpr size_t kCellCount = 16;

// The runtime library's intrinsics, bound to machine-code bodies instead of their own (empty) code.
inline constexpr std::array<std::string_view, 16> kIntrinsicNames = {
    "nat_byte_at", "nat_byte_len", "nat_slice", "nat_find", "nat_find_any", "nat_chr", "nat_lower", "nat_kind",
    "nat_try_number", "nat_page_get", "nat_page_set", "nat_fail_json", "nat_same_text", "nat_bad_page_prop",
    "nat_json_try", "nat_json_text",
};

struct RoutineTable {
    std::array<uint32_t, kRoutineCount> labels{};
    // The routine of each builtin; none for Add, Increase, Decrease and Subtract, which are never called.
    std::array<std::optional<uint32_t>, kBuiltinCount> builtins{};
    uint64_t cells = 0;  // offset of cell 0 in the writable data
    uint64_t config = 0;  // offset of the build settings (struct vx_config) in the read-only data
    Lang lang = Lang::Ja;
    std::map<std::string, uint32_t, std::less<>> nat_labels;

    uint32_t label(Routine r) const { return labels[static_cast<size_t>(r)]; }
    // The routine a builtin's name reaches when it is written as a property of a value (as_position:
    // as a table's position): the builtin's own for the builtins that compute a value (and, as a
    // property, for the files of a folder); NoValue, which gives nothing, for every other builtin.
    uint32_t property_routine(Builtin b, bool as_position) const;
    x64::Ref cell(Cell c) const {
        return x64::Ref{x64::RefKind::Data, static_cast<uint32_t>(cells + 8 * static_cast<uint64_t>(c)), 0};
    }
};

// The functions every image imports, all of KERNEL32 (the system loads every DLL of the import table at
// each start; the others are looked up on first use); with the pause flag clear, the one that only the
// pause needs is left out.
struct ImportedFunction {
    std::string_view dll;
    std::string_view function;
    bool pause_only = false;
};
std::span<const ImportedFunction> imported_functions();

// The runtime object the build carries (compiled from runtime/*.c at build time).
std::span<const uint8_t> runtime_object_bytes();

// Emits the whole runtime into the image once: reserves the data cells, registers the imports, writes the
// build settings, places the runtime object's code and data, binds the entry label at the start-up code,
// and fills the routine table. `function_labels` maps each function of the linked program by name to its
// label (the runtime may call runtime-library functions by name); `main_label` is the user's top-level
// code; `fetch_deadline_ms` is the time one fetch may take. Faults (an object the builder cannot place, a
// name nobody defines) throw InternalFailure.
RoutineTable emit_runtime(x64::Assembler& as, Lang lang, bool pause_at_exit, uint32_t main_label,
                          const std::map<std::string, uint32_t>& function_labels,
                          uint64_t fetch_deadline_ms = os::kFetchTimeoutSeconds * 1000);

// The record of one place of the program for its error reports (struct vx_place): a pointer to the
// interned text `line` (the report's header and numbered source line) and the caret line's columns.
// Gives the record's offset in the read-only data.
uint64_t emit_place(x64::Assembler& as, uint64_t line, uint64_t indent, uint64_t carets);

// E0317 of one place of the program naming its builtin as the place's line writes it (see
// WordsAsWritten): the place's record (emit_place) and the message, an interned text.
struct PlacedWord {
    uint64_t location;
    Builtin builtin;
    uint64_t message;
};

// Writes the table of the messages that name a builtin as written, which the runtime reads only when
// it raises E0317, and points the build settings at it; nothing when the program has none.
void emit_words_as_written(x64::Assembler& as, const RoutineTable& table, std::span<const PlacedWord> words);

}  // namespace vexlor::native
