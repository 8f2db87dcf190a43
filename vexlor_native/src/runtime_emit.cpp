#include "runtime_emit.h"

#include <string_view>
#include <vector>

#include "coff.h"
#include "errors.h"
#include "file_texts.h"
#include "internal_failure.h"

namespace vexlor::native {

namespace {

// The function of the runtime object behind each routine, in Routine order.
constexpr std::array<std::string_view, kRoutineCount> kRoutineSymbols = {
    "start_up", "crash_filter", "exit_program", "write_bytes", "heap_alloc", "heap_realloc", "heap_free",
    "retain", "unref", "release", "free_if_unowned", "release_range", "free_object", "stop_with_error",
    "read_line",
    "truthy", "add_values", "arith", "multiply_values", "negate", "values_equal", "compare_values",
    "contains_op",
    "make_list", "make_table", "concat", "get_index", "set_index", "iter_start", "iter_next", "to_count",
    "for_step", "for_check", "add_to", "get_property", "get_property_by_builtin", "set_property", "date_part",
};

// The runtime object's function behind each builtin, by builtin id; empty for the four builtins that
// compile to other instructions.
constexpr std::array<std::string_view, kBuiltinCount> kBuiltinSymbols = {
    "builtin_say", "builtin_ask", "builtin_ask_number", "builtin_wait", "builtin_clear", "builtin_save",
    "builtin_append", "builtin_read", "builtin_exists", "builtin_list_files", "builtin_delete",
    "builtin_make_folder", "builtin_move", "builtin_copy", "builtin_fetch", "builtin_open", "builtin_length",
    "builtin_replace", "builtin_split", "builtin_join", "builtin_contains", "builtin_upper", "builtin_lower",
    "builtin_to_number", "builtin_to_text", "builtin_random", "builtin_round", "builtin_floor", "builtin_ceil",
    "builtin_abs", "builtin_sqrt", "builtin_sum", "builtin_average", "builtin_max", "builtin_min", "", "", "",
    "", "builtin_last", "builtin_first", "builtin_remove", "builtin_sort", "builtin_reverse", "builtin_keys",
    "builtin_values", "builtin_today", "builtin_now",
};

constexpr ImportedFunction kImports[] = {
    {"KERNEL32.dll", "SetConsoleOutputCP"}, {"KERNEL32.dll", "SetConsoleCP"},
    {"KERNEL32.dll", "GetStdHandle"}, {"KERNEL32.dll", "GetConsoleMode"},
    {"KERNEL32.dll", "GetProcessHeap"}, {"KERNEL32.dll", "GetModuleFileNameW"},
    {"KERNEL32.dll", "GetCurrentThreadStackLimits"}, {"KERNEL32.dll", "SetThreadStackGuarantee"},
    {"KERNEL32.dll", "SetUnhandledExceptionFilter"}, {"KERNEL32.dll", "GetEnvironmentVariableW", true},
    {"KERNEL32.dll", "GetConsoleProcessList", true}, {"KERNEL32.dll", "ExitProcess"},
    {"KERNEL32.dll", "WriteFile"}, {"KERNEL32.dll", "HeapAlloc"},
    {"KERNEL32.dll", "HeapReAlloc"}, {"KERNEL32.dll", "HeapFree"},
    {"KERNEL32.dll", "ReadConsoleW"}, {"KERNEL32.dll", "WideCharToMultiByte"},
    {"KERNEL32.dll", "ReadFile"}, {"KERNEL32.dll", "Sleep"},
    {"KERNEL32.dll", "MultiByteToWideChar"}, {"KERNEL32.dll", "CreateFileW"},
    {"KERNEL32.dll", "CloseHandle"}, {"KERNEL32.dll", "GetFileSizeEx"},
    {"KERNEL32.dll", "GetLastError"}, {"KERNEL32.dll", "GetFileAttributesW"},
    {"KERNEL32.dll", "FindFirstFileW"}, {"KERNEL32.dll", "FindNextFileW"},
    {"KERNEL32.dll", "FindClose"}, {"KERNEL32.dll", "CreateDirectoryW"},
    {"KERNEL32.dll", "MoveFileExW"}, {"KERNEL32.dll", "CopyFileW"},
    {"KERNEL32.dll", "GetSystemTimeAsFileTime"}, {"KERNEL32.dll", "GetEnvironmentVariableA"},
    {"KERNEL32.dll", "GetTimeZoneInformation"},
    {"shell32.dll", "SHFileOperationW"}, {"shell32.dll", "ShellExecuteW"},
    {"winhttp.dll", "WinHttpOpen"}, {"winhttp.dll", "WinHttpConnect"},
    {"winhttp.dll", "WinHttpOpenRequest"}, {"winhttp.dll", "WinHttpSendRequest"},
    {"winhttp.dll", "WinHttpReceiveResponse"}, {"winhttp.dll", "WinHttpQueryHeaders"},
    {"winhttp.dll", "WinHttpQueryDataAvailable"}, {"winhttp.dll", "WinHttpReadData"},
    {"winhttp.dll", "WinHttpCloseHandle"},
};

// The section of the runtime object that holds the pause at exit (placed only with the pause flag).
constexpr std::string_view kPauseSection = "pause";

const CoffObject& runtime_object() {
    static const CoffObject object = read_coff(runtime_object_bytes());
    return object;
}

// Writes a 64-bit absolute pointer to an interned text at `at` in the read-only data (0 for none).
void put_text_pointer(x64::Assembler& as, uint64_t at, std::optional<uint64_t> text) {
    if (!text) return;
    x64::Fixup f;
    f.kind = x64::RefKind::Rodata;
    f.target = static_cast<uint32_t>(*text);
    f.position = at;
    f.in = x64::FieldIn::Rodata;
    f.absolute64 = true;
    as.add_fixup(f);
}

// The build settings the routines read (struct vx_config): the language, the pause flag, and the message
// and hint of every error kind the routines raise, filled in for the language.
uint64_t emit_config(x64::Assembler& as, Lang lang, bool pause) {
    std::vector<uint8_t> bytes(16 + 16 * kErrorKindCount, 0);
    bytes[0] = lang == Lang::En ? 1 : 0;
    bytes[8] = pause ? 1 : 0;
    const uint64_t at = as.add_rodata(bytes.data(), bytes.size(), 8);
    for (uint8_t k = 0; k < kErrorKindCount; ++k) {
        ErrorSpec spec{static_cast<ErrorKind>(k)};
        // These two need a builtin; their routines raise them with texts of their own.
        if (spec.kind == ErrorKind::NeedsArgument || spec.kind == ErrorKind::WrongKind) continue;
        auto [message, hint] = error_texts(lang, spec);
        put_text_pointer(as, at + 16 + 16 * k, as.intern_text(message));
        if (!blank_hint(hint)) put_text_pointer(as, at + 24 + 16 * k, as.intern_text(hint));
    }
    return at;
}

}  // namespace

std::span<const ImportedFunction> imported_functions() { return kImports; }

RoutineTable emit_runtime(x64::Assembler& as, Lang lang, bool pause_at_exit, uint32_t main_label,
                          const std::map<std::string, uint32_t>& function_labels) {
    RoutineTable table;
    table.lang = lang;
    table.cells = as.reserve_data(8 * kCellCount);
    for (const ImportedFunction& f : kImports)
        if (pause_at_exit || !f.pause_only) as.import_slot(f.dll, f.function);
    const uint64_t config = emit_config(as, lang, pause_at_exit);
    const uint64_t io_texts = emit_file_texts(as, lang);

    // Stands in for the pause when the image has none.
    const uint32_t no_pause = as.new_label();
    bool no_pause_used = false;

    PlaceOptions options;
    if (pause_at_exit) options.optional_code_sections.emplace_back(kPauseSection);
    options.bind = [&](const std::string& name) -> std::optional<Placed> {
        if (name == "vx_cells") return Placed{x64::RefKind::Data, static_cast<uint32_t>(table.cells), 0};
        if (name == "vx_config") return Placed{x64::RefKind::Rodata, static_cast<uint32_t>(config), 0};
        if (name == "vx_io_texts") return Placed{x64::RefKind::Rodata, static_cast<uint32_t>(io_texts), 0};
        if (name == "vx_user_main") return Placed{x64::RefKind::Label, main_label, 0};
        if (name == "pause_if_alone" && !pause_at_exit) {
            no_pause_used = true;
            return Placed{x64::RefKind::Label, no_pause, 0};
        }
        if (name.rfind("__imp_", 0) == 0) {
            const std::string function = name.substr(6);
            for (const x64::Import& imp : as.imports())
                if (imp.function == function) {
                    x64::Ref slot = as.import_slot(imp.dll, imp.function);
                    return Placed{x64::RefKind::Import, slot.target, 0};
                }
            throw InternalFailure("the runtime imports " + function + ", which the image does not list");
        }
        if (auto it = function_labels.find(name); it != function_labels.end())
            return Placed{x64::RefKind::Label, it->second, 0};
        if (name.rfind("rt_", 0) == 0) throw InternalFailure("lib.vx に " + name + " がない");
        return std::nullopt;
    };
    const PlacedObject placed = place_coff(runtime_object(), as, options);
    if (no_pause_used) {
        as.bind_label(no_pause);
        as.ret();
    }

    auto code_label = [&](std::string_view symbol) -> std::optional<uint32_t> {
        auto it = placed.code_offsets.find(std::string(symbol));
        if (it == placed.code_offsets.end()) return std::nullopt;
        uint32_t label = as.new_label();
        as.bind_label_at(label, it->second);
        return label;
    };

    auto start = placed.code_offsets.find("start_up");
    if (start == placed.code_offsets.end()) throw InternalFailure("the runtime has no start-up code");
    as.bind_label_at(as.entry_label(), start->second);

    for (size_t r = 0; r < kRoutineCount; ++r) {
        if (static_cast<Routine>(r) == Routine::HeapFree) continue;
        std::optional<uint32_t> label = code_label(kRoutineSymbols[r]);
        table.labels[r] = label ? *label : as.new_label();  // unbound: not built yet
    }

    // heap_free keeps the caller's rcx, rdx and r8 to r11, unlike a Windows x64 function: an adapter saves
    // them around the C routine (six pushes, then shadow space that keeps the stack aligned).
    {
        std::optional<uint32_t> c_free = code_label("heap_free");
        if (!c_free) throw InternalFailure("the runtime has no heap_free");
        as.align_code(16);
        const uint32_t adapter = as.new_label();
        as.bind_label(adapter);
        for (x64::Reg r : {x64::RCX, x64::RDX, x64::R8, x64::R9, x64::R10, x64::R11}) as.push(r);
        as.alu(x64::Alu::Sub, x64::RSP, 40);
        as.call(*c_free);
        as.alu(x64::Alu::Add, x64::RSP, 40);
        for (x64::Reg r : {x64::R11, x64::R10, x64::R9, x64::R8, x64::RDX, x64::RCX}) as.pop(r);
        as.ret();
        table.labels[static_cast<size_t>(Routine::HeapFree)] = adapter;
    }

    for (size_t b = 0; b < kBuiltinCount; ++b) {
        if (kBuiltinSymbols[b].empty()) continue;
        std::optional<uint32_t> label = code_label(kBuiltinSymbols[b]);
        table.builtins[b] = label ? *label : as.new_label();
    }
    for (std::string_view name : kIntrinsicNames) {
        std::optional<uint32_t> label = code_label(name);
        table.nat_labels.emplace(std::string(name), label ? *label : as.new_label());
    }
    return table;
}

}  // namespace vexlor::native
