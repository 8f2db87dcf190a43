/*
 * Turns a checked Program into a PE image: prescan refuses what the generator cannot make,
 * validation guards the lowering, the runtime library (compiled once) is linked behind the user's
 * functions, each function gets a label, the machine-code runtime is emitted, and every function
 * is lowered into one assembler before the image is written. write_built_exe puts the bytes into a
 * new file; native_build turns values and exceptions into one outcome.
 */
#include "native_build.h"

#include <map>

#include "compile/instructions.h"
#include "compile/validate.h"
#include "internal_failure.h"
#include "library_source.h"
#include "messages/io_error.h"
#include "new_file.h"
#include "operands.h"
#include "pe.h"
#include "runtime_emit.h"
#include "run.h"
#include "x64/codegen.h"

namespace vexlor::native {

namespace {

// The name runtime-library globals get in the linked program, so they can never meet a user's global.
constexpr std::string_view kLibraryGlobalPrefix = "（ランタイム）";

// Shifts the indices of one library instruction into the linked program.
Instr shift_library_instr(const Instr& instr, uint32_t constants, uint32_t globals, uint32_t functions) {
    Instr out = instr;
    rewrite_operands(out, [&](const Operand& op, uint32_t& v) {
        // Constants and text constants share one table and so one shift; operands of other roles
        // keep their numbers.
        if (op.role == Role::Constant || op.role == Role::TextConstant) v += constants;
        if (op.role == Role::Global) v += globals;
        if (op.role == Role::Function) v += functions;
    });
    return out;
}

// Splits on '\n' and drops one '\r' before it, so line n sits at index n-1: "a\r\nb\n" gives "a",
// "b" and "", and an empty source gives one empty line.
std::vector<std::string> split_source_lines(std::string_view source) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t end = source.find('\n', start);
        std::string_view line = source.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace

Program compile_runtime_library() {
    const std::span<const uint8_t> bytes = runtime_library_source();
    const std::string_view source(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Always English messages; a failure carries the rendered diagnostic into the InternalFailure.
    Result<Program, Diagnostic> compiled = compile_source(source, Lang::En);
    if (!compiled) throw InternalFailure("runtime/lib.vx が IR にできません（中のまちがい）:\n" + compiled.error().rendered);
    return std::move(compiled).value();
}

const Program* runtime_library() {
    // Compiled under the one-time initialiser of a function-local static: every build of the process
    // shares it, and one that throws leaves it to be tried again by the next build.
    static const Program library = compile_runtime_library();
    return &library;
}

Program link_program(const Program& user, const Program* library) {
    Program linked = user;
    // With no library, or one without functions, the user's program comes back unchanged.
    if (!library || library->functions.empty()) return linked;
    const auto constants = static_cast<uint32_t>(user.constants.size());
    const auto globals = static_cast<uint32_t>(user.globals.size());
    // Library function 0, its top-level code, is skipped: with 3 user functions the shift is 2, so
    // library function 1 becomes linked function 3.
    const auto shift = static_cast<uint32_t>(user.functions.size()) - 1;  // the library's function 1 lands after the user's
    for (size_t f = 1; f < library->functions.size(); ++f) {
        FunctionProto proto = library->functions[f];
        for (Instr& instr : proto.code) instr = shift_library_instr(instr, constants, globals, shift);
        linked.functions.push_back(std::move(proto));
    }
    // Library constants follow the user's, matching the shift by user.constants.size() given to
    // each instruction; globals likewise keep their order after the user's.
    linked.constants.insert(linked.constants.end(), library->constants.begin(), library->constants.end());
    for (const std::string& g : library->globals) linked.globals.push_back(std::string(kLibraryGlobalPrefix) + g);
    return linked;
}

Result<std::vector<uint8_t>, NativeError> build_native_image(const Program& program, const NativeOptions& options) {
    // Unsupported code is reported as a value before validation, so the build falls back instead
    // of being rejected.
    std::vector<UnsupportedInstr> findings = prescan(program);
    if (!findings.empty()) return err(NativeError{NativeError::UnsupportedCode{std::move(findings)}});
    // The lowering addresses registers, constants and labels by the operands as they stand; a program
    // the compiler got wrong must not become code that writes outside its frame.
    if (auto valid = validate_program(program); !valid) throw InternalFailure(describe_fault(program, valid.error()));

    const Program linked = link_program(program, runtime_library());

    x64::Assembler as;
    std::vector<uint32_t> function_labels;
    std::map<std::string, uint32_t> library_names;
    // Functions past the user's are the library's, recorded by name for the runtime; emplace keeps
    // the first of two equal names.
    for (size_t f = 0; f < linked.functions.size(); ++f) {
        function_labels.push_back(as.new_label());
        if (f >= program.functions.size()) library_names.emplace(linked.functions[f].name, function_labels.back());
    }

    // Label 0, the user's top-level code, is handed over as the entry.
    const RoutineTable routines = emit_runtime(as, options.lang, options.pause_at_exit, function_labels.at(0),
                                               library_names, options.fetch_deadline_ms);

    Codegen cg{as, routines, linked};
    cg.function_labels = std::move(function_labels);
    cg.user_function_count = static_cast<uint32_t>(program.functions.size());
    // 16 bytes per global, and 16 bytes even for a program without globals.
    cg.globals = as.reserve_data(16 * std::max<size_t>(linked.globals.size(), 1));
    cg.stack_overflow = as.new_label();
    cg.lang = options.lang;
    cg.kinds = program_kinds(linked, cg.user_function_count);
    prepare_call_depth(cg);
    // words and places hold spans over cg.source_lines, so that vector must not be reassigned or
    // resized afterwards.
    if (options.source) {
        cg.has_source = true;
        cg.source_lines = split_source_lines(*options.source);
        cg.words.emplace(cg.lang, cg.source_lines);
        cg.places.emplace(cg.lang, cg.source_lines);
    }
    as.align_code(16);
    emit_stack_overflow(cg);
    for (uint32_t f = 0; f < linked.functions.size(); ++f) {
        as.align_code(16);
        lower_function(cg, f);
    }
    // After every function is lowered, since lowering fills cg.words_as_written.
    emit_words_as_written(as, routines, cg.words_as_written);

    Result<std::vector<uint8_t>, std::string> image = write_pe_image(as);
    // A writer failure becomes an InternalFault value, not a throw, and so leads to the fallback.
    if (!image) return err(NativeError{NativeError::InternalFault{std::move(image).error()}});
    return std::move(image).value();
}

std::string native_error_text(const NativeError& error, Lang lang) {
    if (const auto* u = std::get_if<NativeError::UnsupportedCode>(&error.error)) return unsupported_text(u->findings, lang);
    if (const auto* w = std::get_if<NativeError::WriteFailed>(&error.error)) return "実行ファイルを書けませんでした：" + w->os_error;
    return "exe を作る途中でつまずきました（中のまちがい）：" + std::get<NativeError::InternalFault>(error.error).text;
}

Result<std::monostate, std::string> write_built_exe(const Program& program, const std::filesystem::path& out_path,
                                                    std::string_view source, Lang lang, bool pause_at_exit) {
    // The source is always passed, so an executable built here always shows the failing line; the
    // fetch deadline keeps its default.
    NativeOptions options{std::string(source), lang, pause_at_exit};
    Result<std::vector<uint8_t>, NativeError> image = build_native_image(program, options);
    if (!image) return err(native_error_text(image.error(), lang));
    const std::vector<uint8_t>& bytes = image.value();
    HostStatus written =
        write_new_file(out_path.string(), {std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())});
    if (!written.ok()) return err(native_error_text(NativeError{NativeError::WriteFailed{written.error()}}, lang));
    return std::monostate{};
}

NativeBuildOutcome native_build(const Program& program, const std::filesystem::path& out_path, std::string_view source,
                                Lang lang, bool pause_at_exit) {
    try {
        Result<std::monostate, std::string> written = write_built_exe(program, out_path, source, lang, pause_at_exit);
        if (!written) return {NativeBuildOutcome::Way::Fallback, std::move(written).error()};
        return {NativeBuildOutcome::Way::Native, {}};
    } catch (const std::exception& e) {
        return {NativeBuildOutcome::Way::Rejected, e.what()};
    }
}

}  // namespace vexlor::native
