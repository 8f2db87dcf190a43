// The native build driver: a compiled Program becomes the bytes of a complete PE32+ console executable
// for x64 with no tool outside the system. It refuses programs that use what the native code generator
// cannot make yet, links the runtime library behind the user's functions, emits the machine-code runtime,
// lowers every function and writes the image.
//
// Two kinds of failure, two channels:
// - the program cannot be made natively, or the file cannot be written, or a label or the entry is left
//   unbound: a NativeError value; the build command falls back to the embedded way with a note;
// - a fault of the code generator itself (a label bound twice, an index scale other than 1, 2, 4 or 8, a
//   code missing from the error dictionary, an intrinsic without a routine, a runtime library that does
//   not compile): InternalFailure is thrown, and the build command rejects the whole build.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "compile/bytecode.h"
#include "lang.h"
#include "os/http.h"
#include "prescan.h"
#include "result.h"

namespace vexlor::native {

struct NativeOptions {
    // The program's text: when present, run-time errors show the failing line with a caret.
    std::optional<std::string> source;
    Lang lang = Lang::Ja;        // of the produced program's messages
    bool pause_at_exit = true;   // the build command always sets it
    // The time one fetch may take, as in a run in the studio; only tests shorten it.
    uint64_t fetch_deadline_ms = os::kFetchTimeoutSeconds * 1000;
};

struct NativeError {
    struct UnsupportedCode {
        std::vector<UnsupportedInstr> findings;
    };
    struct WriteFailed {
        std::string os_error;  // the operating system's error text
    };
    struct InternalFault {
        std::string text;
    };
    std::variant<UnsupportedCode, WriteFailed, InternalFault> error;
};

// The image bytes, or why the program cannot be made natively. Throws InternalFailure for a fault of the
// code generator (see above).
Result<std::vector<uint8_t>, NativeError> build_native_image(const Program& program, const NativeOptions& options);

// The text a NativeError gives for the build's note (the two texts of the writer are Japanese in both
// languages).
std::string native_error_text(const NativeError& error, Lang lang);

// Builds the image and writes it to `out_path`: the bytes go to a new file created exclusively in the
// target's folder, which then replaces the target, so a failure never touches an existing file there.
// Success, or the text for the fallback note. Throws InternalFailure like build_native_image.
Result<std::monostate, std::string> write_built_exe(const Program& program, const std::filesystem::path& out_path,
                                                    std::string_view source, Lang lang, bool pause_at_exit);

// What the build command does next, without exceptions: the native image was written, or the embedded way
// is to be used (with the text for the note), or the build is rejected with the internal-error text.
struct NativeBuildOutcome {
    enum class Way { Native, Fallback, Rejected };
    Way way = Way::Native;
    std::string text;  // Fallback: the reason for the note; Rejected: what the fault said (for a log only)
};
NativeBuildOutcome native_build(const Program& program, const std::filesystem::path& out_path,
                                std::string_view source, Lang lang, bool pause_at_exit);

// The runtime library in the language (runtime/lib.vx) compiled with English messages. A library that
// does not compile is a fault of the build: InternalFailure with the checker's report.
Program compile_runtime_library();

// The runtime library, compiled once per process (the first build waits for it, later ones share it).
const Program* runtime_library();

// The user's program with the runtime library behind it: the library's functions without its top-level
// code, its constants and globals after the user's, every index in its instructions shifted to match.
Program link_program(const Program& user, const Program* library);

}  // namespace vexlor::native
