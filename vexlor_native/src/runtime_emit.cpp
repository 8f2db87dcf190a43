/*
 * Builds the runtime part of a native image. It places the prebuilt runtime COFF object into the
 * assembler, binds the object's external names to this build's data, imports and user functions,
 * and returns a RoutineTable of labels that generated code calls. Before placing, it reserves the
 * cells and lays out the read-only vx_config record the routines read. After placing, it binds a
 * label for each routine and builtin by symbol name, wraps heap_free in a register-saving adapter,
 * and emits the builtin-name table. emit_place and emit_words_as_written add more read-only
 * records; the latter needs the table's config.
 */
#include "runtime_emit.h"

#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

#include "coff.h"
#include "errors.h"
#include "file_texts.h"
#include "internal_failure.h"
#include "os/http.h"
#include "runtime/builtins_effects.h"
#include "runtime/config.h"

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
    "no_value",
    "append_in_place", "number_result_rounded", "iter_start_in_place", "append_at",
};

// The runtime object's function behind each builtin, by builtin id; empty for the builtins that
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

// The runtime numbers builtins and error kinds as the builder does (runtime/config.h).
constexpr bool same_numbering() {
    // Compares a sample of builtins, and the listed error kinds, pair by pair with the runtime's
    // constants, and then both counts. Any mismatch fails the static_assert below at compile time.
    const std::pair<int, Builtin> builtins[] = {
        {VX_SAY, Builtin::Say},         {VX_LENGTH, Builtin::Length}, {VX_REPLACE, Builtin::Replace},
        {VX_JOIN, Builtin::Join},       {VX_SUM, Builtin::Sum},       {VX_AVERAGE, Builtin::Average},
        {VX_MAX, Builtin::Max},         {VX_MIN, Builtin::Min},       {VX_LAST, Builtin::Last},
        {VX_FIRST, Builtin::First},     {VX_REMOVE, Builtin::Remove}, {VX_SORT, Builtin::Sort},
        {VX_REVERSE, Builtin::Reverse}, {VX_KEYS, Builtin::Keys},     {VX_VALUES, Builtin::Values},
        {VX_NOW, Builtin::Now},
    };
    for (const auto& [c, b] : builtins)
        if (c != static_cast<int>(b)) return false;
    const std::pair<int, ErrorKind> kinds[] = {
        {ERR_DIVIDE_BY_ZERO, ErrorKind::DivideByZero}, {ERR_INDEX_OUT_OF_RANGE, ErrorKind::IndexOutOfRange},
        {ERR_NOT_AN_INDEX, ErrorKind::NotAnIndex},     {ERR_NOT_A_NUMBER, ErrorKind::NotANumber},
        {ERR_NOT_MADE_YET, ErrorKind::NotMadeYet},     {ERR_NO_POSITIONS, ErrorKind::NoPositions},
        {ERR_NOT_READABLE, ErrorKind::NotReadable},    {ERR_NOT_A_COUNT, ErrorKind::NotACount},
        {ERR_CANNOT_WALK, ErrorKind::CannotWalk},      {ERR_TOO_DEEP, ErrorKind::TooDeep},
        {ERR_NOT_COMPARABLE, ErrorKind::NotComparable}, {ERR_TOO_BIG, ErrorKind::TooBig},
        {ERR_NEEDS_ARGUMENT, ErrorKind::NeedsArgument}, {ERR_BAD_RANGE, ErrorKind::BadRange},
        {ERR_CANNOT_CONTAIN, ErrorKind::CannotContain}, {ERR_NEGATIVE_ROOT, ErrorKind::NegativeRoot},
        {ERR_WRONG_KIND, ErrorKind::WrongKind},         {ERR_MISSING_KEY, ErrorKind::MissingKey},
    };
    for (const auto& [c, k] : kinds)
        if (c != static_cast<int>(k)) return false;
    return VX_BUILTIN_COUNT == kBuiltinCount && ERR_KIND_COUNT == kErrorKindCount;
}
static_assert(same_numbering(), "runtime/config.h numbers builtins and error kinds as the builder does");

// emit_runtime asks for a slot for each entry in this order. The one entry flagged true is
// imported only when the pause is built.
constexpr ImportedFunction kImports[] = {
    {"KERNEL32.dll", "SetConsoleOutputCP"}, {"KERNEL32.dll", "SetConsoleCP"},
    {"KERNEL32.dll", "GetStdHandle"}, {"KERNEL32.dll", "GetConsoleMode"},
    {"KERNEL32.dll", "GetProcessHeap"}, {"KERNEL32.dll", "GetModuleFileNameW"},
    {"KERNEL32.dll", "GetCurrentThreadStackLimits"}, {"KERNEL32.dll", "SetThreadStackGuarantee"},
    {"KERNEL32.dll", "SetUnhandledExceptionFilter"}, {"KERNEL32.dll", "GetEnvironmentVariableW"},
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
    {"KERNEL32.dll", "GetFileInformationByHandle"},
    {"KERNEL32.dll", "GetSystemTimeAsFileTime"},
    {"KERNEL32.dll", "GetTimeZoneInformation"}, {"KERNEL32.dll", "GetTickCount64"},
    {"KERNEL32.dll", "FormatMessageW"}, {"KERNEL32.dll", "RemoveDirectoryW"},
    {"KERNEL32.dll", "CreateThread"}, {"KERNEL32.dll", "CreateEventW"},
    {"KERNEL32.dll", "SetEvent"}, {"KERNEL32.dll", "WaitForSingleObject"},
    {"KERNEL32.dll", "GetFullPathNameW"}, {"KERNEL32.dll", "GetModuleHandleW"},
    {"KERNEL32.dll", "SetFilePointerEx"}, {"KERNEL32.dll", "SetEndOfFile"},
    {"KERNEL32.dll", "DeleteFileW"}, {"KERNEL32.dll", "SetFileAttributesW"},
    {"KERNEL32.dll", "GetFileType"}, {"KERNEL32.dll", "FindFirstStreamW"},
    {"KERNEL32.dll", "FindNextStreamW"}, {"KERNEL32.dll", "LocalFree"},
    {"KERNEL32.dll", "LockFileEx"}, {"KERNEL32.dll", "GetFinalPathNameByHandleW"},
    // the shell's and the web's functions are looked up on their first call (runtime/late_imports.c)
    {"KERNEL32.dll", "LoadLibraryExW"}, {"KERNEL32.dll", "GetProcAddress"},
};

// A fetch of a native executable takes what a run in the studio takes.
static_assert(VX_FETCH_MAX_BODY_BYTES == kMaxFetchBodyBytes && VX_FETCH_MAX_REDIRECTS == os::kMaxRedirects);

// The section of the runtime object that holds the pause at exit (placed only with the pause flag).
constexpr std::string_view kPauseSection = "pause";

// Parsed once on first use and kept for the life of the process; every call returns the same
// object.
const CoffObject& runtime_object() {
    static const CoffObject object = read_coff(runtime_object_bytes());
    return object;
}

// Writes a 64-bit absolute pointer to a place of the image at `at` in the read-only data.
void put_pointer(x64::Assembler& as, uint64_t at, x64::RefKind kind, uint32_t target) {
    // An absolute 64-bit fix-up in read-only data. Once resolved, the eight bytes at `at` hold the
    // address of the target, which kind says is a label, a read-only data offset or an import
    // slot.
    x64::Fixup f;
    f.kind = kind;
    f.target = target;
    f.position = at;
    f.in = x64::FieldIn::Rodata;
    f.absolute64 = true;
    as.add_fixup(f);
}

// Writes a 64-bit absolute pointer to an interned text at `at` in the read-only data (0 for none).
void put_text_pointer(x64::Assembler& as, uint64_t at, std::optional<uint64_t> text) {
    if (!text) return;
    put_pointer(as, at, x64::RefKind::Rodata, static_cast<uint32_t>(*text));
}


// The build settings the routines read (struct vx_config): the language, the pause flag, and the message
// and hint of every error the routines raise, filled in for the language. The table of builtin names
// follows once the routines are placed (emit_builtin_names).
uint64_t emit_config(x64::Assembler& as, Lang lang, bool pause, uint64_t fetch_deadline_ms) {
    // The record starts as zeros, so every pointer and number not filled in below stays zero.
    std::vector<uint8_t> bytes(sizeof(vx_config), 0);
    bytes[offsetof(vx_config, lang)] = lang == Lang::En ? 1 : 0;
    bytes[offsetof(vx_config, pause)] = pause ? 1 : 0;
    std::memcpy(bytes.data() + offsetof(vx_config, fetch_deadline_ms), &fetch_deadline_ms, 8);
    const uint64_t at = as.add_rodata(bytes.data(), bytes.size(), 8);
    // Each error entry is two pointers, message then hint, eight bytes apart; a blank hint leaves
    // its pointer zero.
    auto put_texts = [&](uint64_t field, const ErrorSpec& spec) {
        auto [message, hint] = error_texts(lang, spec);
        put_text_pointer(as, at + field, as.intern_text(message));
        if (!blank_hint(hint)) put_text_pointer(as, at + field + 8, as.intern_text(hint));
    };
    constexpr uint64_t kTexts = sizeof(vx_error_texts);
    // Error kind k fills slot k of the errors array, sizeof(vx_error_texts) bytes apart.
    for (uint8_t k = 0; k < kErrorKindCount; ++k) {
        const auto kind = static_cast<ErrorKind>(k);
        // These two depend on the builtin: their texts are in the tables below.
        if (kind == ErrorKind::NeedsArgument || kind == ErrorKind::WrongKind) continue;
        put_texts(offsetof(vx_config, errors) + kTexts * k, ErrorSpec{kind});
    }
    // The texts for WrongKind and NeedsArgument go into arrays indexed by builtin id. Builtins
    // without an entry keep zero pointers there.
    for (const BuiltinText& e : expected_kind_texts())
        put_texts(offsetof(vx_config, wrong_kind) + kTexts * static_cast<uint64_t>(e.builtin),
                  ErrorSpec{ErrorKind::WrongKind, e.builtin, e.ja, e.en});
    for (const BuiltinText& e : needs_item_texts())
        put_texts(offsetof(vx_config, needs_argument) + kTexts * static_cast<uint64_t>(e.builtin),
                  ErrorSpec{ErrorKind::NeedsArgument, e.builtin, e.ja, e.en});
    return at;
}

// Whether the builtin computes a value of its argument alone; the others (effects, files, the web)
// give nothing when their name is written as a property.
bool computes_value(Builtin b) {
    const auto id = static_cast<uint8_t>(b);
    // Save through Open are taken as one contiguous id range, so the order of the Builtin enum
    // matters here.
    const bool files_or_web = id >= static_cast<uint8_t>(Builtin::Save) && id <= static_cast<uint8_t>(Builtin::Open);
    return !files_or_web && !is_effect_builtin(b);
}

// The names by which a table or page position reaches a builtin (those of builtin_by_name), each with
// the builtin's routine; builtins whose routine the runtime does not have are left out.
void emit_builtin_names(x64::Assembler& as, uint64_t config, const RoutineTable& table,
                        const std::array<bool, kBuiltinCount>& defined) {
    std::vector<std::pair<std::string_view, uint32_t>> names;
    auto add = [&](std::string_view name, Builtin id) {
        // Each name is added once, for the builtin that builtin_by_name gives for it. Its routine
        // is the one property_routine picks for a position.
        if (builtin_by_name(name) != id) return;  // an earlier builtin has the name
        for (const auto& n : names)
            if (n.first == name) return;
        names.emplace_back(name, table.property_routine(id, true));
    };
    for (const BuiltinDef& row : BUILTINS) {
        // A value-computing builtin whose routine the object lacks is skipped, because
        // property_routine would throw for it. The other builtins map to no_value and need no
        // routine of their own.
        if (!defined[static_cast<size_t>(row.id)] && computes_value(row.id)) continue;
        for (std::string_view name : row.ja_nouns) add(name, row.id);
        for (std::string_view name : row.en_of_names) add(name, row.id);
    }
    // With no names, the config's pointer and count stay zero.
    if (names.empty()) return;
    const std::vector<uint8_t> zeros(sizeof(vx_builtin_name) * names.size(), 0);
    const uint64_t at = as.add_rodata(zeros.data(), zeros.size(), 8);
    for (size_t i = 0; i < names.size(); ++i) {
        const uint64_t row = at + sizeof(vx_builtin_name) * i;
        put_text_pointer(as, row + offsetof(vx_builtin_name, name), as.intern_text(names[i].first));
        put_pointer(as, row + offsetof(vx_builtin_name, routine), x64::RefKind::Label, names[i].second);
    }
    put_pointer(as, config + offsetof(vx_config, builtin_names), x64::RefKind::Rodata, static_cast<uint32_t>(at));
    const uint64_t count = names.size();
    // The count is a plain number, not an address, so it is written straight into the config bytes
    // rather than by fix-up.
    std::memcpy(as.section_bytes(x64::FieldIn::Rodata).data() + config + offsetof(vx_config, builtin_name_count),
                &count, sizeof count);
}

}  // namespace

uint64_t emit_place(x64::Assembler& as, uint64_t line, uint64_t indent, uint64_t carets) {
    // indent and carets are copied as given. line is the offset of an interned text, stored as a
    // pointer by fix-up.
    vx_place record{};
    record.indent = indent;
    record.carets = carets;
    const uint64_t at = as.add_rodata(&record, sizeof record, 8);
    put_text_pointer(as, at + offsetof(vx_place, line), line);
    return at;
}

void emit_words_as_written(x64::Assembler& as, const RoutineTable& table, std::span<const PlacedWord> words) {
    if (words.empty()) return;
    // The rows are zeroed first and then filled. location and message become pointers through
    // fix-ups, and builtin is a plain number; a word with no message keeps a zero pointer.
    const std::vector<uint8_t> zeros(sizeof(vx_word_as_written) * words.size(), 0);
    const uint64_t at = as.add_rodata(zeros.data(), zeros.size(), 8);
    std::vector<uint8_t>& rodata = as.section_bytes(x64::FieldIn::Rodata);
    for (size_t i = 0; i < words.size(); ++i) {
        const uint64_t row = at + sizeof(vx_word_as_written) * i;
        put_pointer(as, row + offsetof(vx_word_as_written, location), x64::RefKind::Rodata,
                    static_cast<uint32_t>(words[i].location));
        const uint64_t builtin = static_cast<uint64_t>(words[i].builtin);
        std::memcpy(rodata.data() + row + offsetof(vx_word_as_written, builtin), &builtin, sizeof builtin);
        put_text_pointer(as, row + offsetof(vx_word_as_written, message), words[i].message);
    }
    // Links the rows from the config record made by emit_runtime, so this runs only after
    // emit_runtime.
    put_pointer(as, table.config + offsetof(vx_config, words_as_written), x64::RefKind::Rodata, static_cast<uint32_t>(at));
    const uint64_t count = words.size();
    std::memcpy(rodata.data() + table.config + offsetof(vx_config, word_as_written_count), &count, sizeof count);
}

uint32_t RoutineTable::property_routine(Builtin b, bool as_position) const {
    // A value-computing builtin, or ListFiles when named as a property rather than reached as a
    // position, needs its own routine. Anything else maps to no_value. A builtin whose entry was
    // never set, because its symbol is empty, throws.
    if (computes_value(b) || (b == Builtin::ListFiles && !as_position)) {
        const std::optional<uint32_t>& routine = builtins.at(static_cast<size_t>(b));
        if (!routine) throw InternalFailure("a property names a builtin without a routine");
        return *routine;
    }
    return label(Routine::NoValue);
}

std::span<const ImportedFunction> imported_functions() { return kImports; }

RoutineTable emit_runtime(x64::Assembler& as, Lang lang, bool pause_at_exit, uint32_t main_label,
                          const std::map<std::string, uint32_t>& function_labels, uint64_t fetch_deadline_ms) {
    RoutineTable table;
    table.lang = lang;
    // The cells are reserved, and the import slots registered in table order, before the object is
    // placed, so the __imp_ lookups below find them.
    table.cells = as.reserve_data(8 * kCellCount);
    // Without the pause, pause-only imports are left out of the image's import list.
    for (const ImportedFunction& f : kImports)
        if (pause_at_exit || !f.pause_only) as.import_slot(f.dll, f.function);
    const uint64_t config = emit_config(as, lang, pause_at_exit, fetch_deadline_ms);
    table.config = config;
    const uint64_t io_texts = emit_file_texts(as, lang);

    // Stands in for the pause when the image has none.
    const uint32_t no_pause = as.new_label();
    bool no_pause_used = false;

    PlaceOptions options;
    if (pause_at_exit) options.optional_code_sections.emplace_back(kPauseSection);
    // Resolves each external name of the runtime object to a data cell, a config or text record,
    // the user's main, an import slot or a user function. Any other name gets no binding from
    // here.
    options.bind = [&](const std::string& name) -> std::optional<Placed> {
        if (name == "vx_cells") return Placed{x64::RefKind::Data, static_cast<uint32_t>(table.cells), 0};
        if (name == "vx_config") return Placed{x64::RefKind::Rodata, static_cast<uint32_t>(config), 0};
        if (name == "vx_io_texts") return Placed{x64::RefKind::Rodata, static_cast<uint32_t>(io_texts), 0};
        if (name == "vx_user_main") return Placed{x64::RefKind::Label, main_label, 0};
        if (name == "pause_if_alone" && !pause_at_exit) {
            no_pause_used = true;
            return Placed{x64::RefKind::Label, no_pause, 0};
        }
        // __imp_X is the address-table slot of X. It is found by function name alone among the
        // imports registered above, and an import the image does not list is an internal failure.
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
        // An rt_ name must be among the user function labels; one missing is an internal failure.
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

    // The image's entry point is the object's start_up code.
    auto start = placed.code_offsets.find("start_up");
    if (start == placed.code_offsets.end()) throw InternalFailure("the runtime has no start-up code");
    as.bind_label_at(as.entry_label(), start->second);

    // Each routine gets a label at its symbol's placed offset. A routine the object lacks still
    // gets a fresh label, left unbound, so any use of it fails in write_pe_image at resolve time.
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
        // Six pushes move rsp by 48, and with the caller's return address that makes 56.
        // Subtracting 40 gives 96, a multiple of 16, and leaves the callee its 32-byte shadow
        // area.
        as.alu(x64::Alu::Sub, x64::RSP, 40);
        as.call(*c_free);
        as.alu(x64::Alu::Add, x64::RSP, 40);
        // Pops in reverse order, so each register gets back its own value.
        for (x64::Reg r : {x64::R11, x64::R10, x64::R9, x64::R8, x64::RDX, x64::RCX}) as.pop(r);
        as.ret();
        table.labels[static_cast<size_t>(Routine::HeapFree)] = adapter;
    }

    // defined records which builtins the object actually has. A missing one still gets an unbound
    // label, while one with an empty symbol keeps no label at all.
    std::array<bool, kBuiltinCount> defined{};
    for (size_t b = 0; b < kBuiltinCount; ++b) {
        if (kBuiltinSymbols[b].empty()) continue;
        std::optional<uint32_t> label = code_label(kBuiltinSymbols[b]);
        defined[b] = label.has_value();
        table.builtins[b] = label ? *label : as.new_label();
    }
    emit_builtin_names(as, config, table, defined);
    // Intrinsics are looked up by name the same way; any the object lacks get unbound labels.
    for (std::string_view name : kIntrinsicNames) {
        std::optional<uint32_t> label = code_label(name);
        table.nat_labels.emplace(std::string(name), label ? *label : as.new_label());
    }
    return table;
}

}  // namespace vexlor::native
