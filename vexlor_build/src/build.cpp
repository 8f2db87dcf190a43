#include "build.h"

#include <sys/stat.h>

#include <charconv>
#include <exception>
#include <filesystem>
#include <variant>
#include <vector>

#include "embedded_program.h"
#include "fill.h"
#include "messages/catalogue.h"
#include "messages/internal_error.h"
#include "messages/io_error.h"
#include "native_build.h"
#include "new_file.h"
#include "pipeline/pipeline.h"
#include "run.h"
#include "runner_image.h"
#include "unicode/tables.h"
#include "utf8.h"

namespace vexlor {

namespace {

constexpr std::string_view kMethodNative = "native";
constexpr std::string_view kMethodEmbedded = "embedded";
// What an internal failure of the build names as its place.
constexpr std::string_view kInternalDetail = "build_exe";

constexpr std::string_view kHasErrorsJa =
    "プログラムに {} 個の間違いがあるので、exe を作るのをやめました。\n直してから、もう一度作ってください。";
constexpr std::string_view kHasErrorsEn = "Found {} mistake(s), so the exe was not made.\nFix them and try again.";
constexpr std::string_view kCannotCreateJa =
    "「{}」を作れませんでした。\n（{}）\nヒント：同じ名前の exe が動いたままなら閉じてください。"
    "書き込めるフォルダ（デスクトップやドキュメントなど）を選んでみてください。";
constexpr std::string_view kCannotCreateEn =
    "Could not create \"{}\".\n({})\nHint: if an exe with the same name is still running, close it. "
    "Try a folder you can write to (Desktop, Documents, ...).";
// Why an output path with a NUL in it is refused (no system takes such a name: it would be cut there).
constexpr std::string_view kNulInNameJa = "名前に NUL（U+0000）の文字が入っていて、ファイルの名前にできません";
constexpr std::string_view kNulInNameEn = "the name holds the character NUL (U+0000), which no file name can hold";
// How a NUL shows inside the message.
constexpr std::string_view kNulShown = "\u2400";
constexpr std::string_view kFallbackJa =
    "（このプログラムはまだ直接の機械語にできないので、埋め込み方式で作りました：{}）";
constexpr std::string_view kFallbackEn =
    "(This program cannot be made into native machine code yet, so it was made the embedded way: {})";

std::string_view pick(Lang lang, std::string_view ja, std::string_view en) { return lang == Lang::En ? en : ja; }

std::string decimal(uint64_t n) {
    char digits[24];
    auto written = std::to_chars(digits, digits + sizeof digits, n);
    return std::string(digits, written.ptr);
}

BuildError has_errors(const std::vector<Diagnostic>& errors, Lang lang) {
    std::string text;
    // Read in a console (the vexlor command) or as text (the studio): the reports as a console shows them.
    for (const Diagnostic& d : errors) text.append(d.for_console).append("\n\n");
    text.append(fill_pattern(pick(lang, kHasErrorsJa, kHasErrorsEn), {decimal(errors.size())}));
    return BuildError{BuildError::Kind::HasErrors, std::move(text)};
}

BuildError cannot_create(const std::string& path, const std::string& reason, Lang lang) {
    return BuildError{BuildError::Kind::CannotCreate, fill_pattern(pick(lang, kCannotCreateJa, kCannotCreateEn), {path, reason})};
}

BuildError internal(Lang lang) {
    return BuildError{BuildError::Kind::Internal, internal_error_diagnostic(lang, kInternalDetail).rendered};
}

// The folder of the output path with every missing level; the error text when it cannot be made.
std::optional<std::string> make_parent_folder(const std::string& path) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (parent.empty()) return std::nullopt;
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return io_error_text(ec);
    return std::nullopt;
}

uint64_t size_on_disk(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || st.st_size < 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}

// The native way, when there is one: true when it wrote the output; otherwise the note says why the
// embedded way follows (none when no native way is linked in). A fault of the code generator throws
// and refuses the build.
bool try_native_way(const BuildRequest& request, const std::string& path, const NativeWay& native,
                    std::optional<std::string>& note) {
    if (!native) return false;
    Result<Program, Diagnostic> compiled = compile_source(request.source, request.lang);
    if (!compiled.ok()) {
        note = fallback_note(compiled.error().rendered, request.lang);
        return false;
    }
    NativeAnswer answer = native(compiled.value(), request.source, request.lang, true);
    if (auto* internal_fault = std::get_if<NativeInternal>(&answer)) throw std::runtime_error(internal_fault->text);
    if (auto* unsupported = std::get_if<NativeUnsupported>(&answer)) {
        note = fallback_note(unsupported->text, request.lang);
        return false;
    }
    HostStatus written = write_new_file(path, {std::get<NativeImage>(answer).bytes});
    if (!written.ok()) {
        note = fallback_note(native::native_error_text(native::NativeError{native::NativeError::WriteFailed{written.error()}},
                                                       request.lang),
                             request.lang);
        return false;
    }
    return true;
}

Result<BuiltExe, BuildError> build(const BuildRequest& request, const NativeWay& native) {
    std::vector<Diagnostic> errors;
    for (Diagnostic& d : check_reports(request.source, request.lang))
        if (d.severity == Severity::Error) errors.push_back(std::move(d));
    if (!errors.empty()) return err(has_errors(errors, request.lang));

    BuiltExe built;
    built.path = exe_output_path(request.out_path);
    if (built.path.find('\0') != std::string::npos) {
        std::string shown;
        for (char c : built.path) {
            if (c == '\0') shown.append(kNulShown);
            else shown.push_back(c);
        }
        return err(cannot_create(shown, std::string(pick(request.lang, kNulInNameJa, kNulInNameEn)), request.lang));
    }
    (void)make_parent_folder(built.path);  // a failure shows again, and is reported, below
    if (try_native_way(request, built.path, native, built.note)) {
        built.method = kMethodNative;
    } else {
        if (std::optional<std::string> failed = make_parent_folder(built.path))
            return err(cannot_create(built.path, *failed, request.lang));
        std::string tail = embed::payload_and_trailer(request.source, request.lang, true);
        HostStatus written = write_new_file(built.path, {runner_image(), tail});
        if (!written.ok()) return err(cannot_create(built.path, written.error(), request.lang));
        built.method = kMethodEmbedded;
    }
    built.size = size_on_disk(built.path);
    return built;
}

}  // namespace

std::string exe_output_path(std::string_view requested) {
    std::string path(requested);
    size_t name_start = path.rfind('/');
    name_start = name_start == std::string::npos ? 0 : name_start + 1;
    size_t dot = path.rfind('.');
    std::string_view extension;
    if (dot != std::string::npos && dot > name_start) extension = std::string_view(path).substr(dot + 1);
    auto is = [&](std::string_view word) {
        if (extension.size() != word.size()) return false;
        for (size_t i = 0; i < word.size(); ++i) {
            char c = extension[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != word[i]) return false;
        }
        return true;
    };
    if (is("exe")) return path;
    if (is("vx")) return path.substr(0, dot + 1) + "exe";
    return path + ".exe";
}

std::string fallback_note(std::string_view reason, Lang lang) {
    // Up to the end of the last character that is not white space.
    size_t end = 0;
    for (size_t i = 0; i < reason.size();) {
        char32_t c = utf8_next(reason, i);
        if (!unicode::is_white_space(static_cast<uint32_t>(c))) end = i;
    }
    return fill_pattern(pick(lang, kFallbackJa, kFallbackEn), {reason.substr(0, end)});
}

Result<BuiltExe, BuildError> build_exe_worker(const BuildRequest& request) {
    return build_exe_worker(request, native_way());
}

Result<BuiltExe, BuildError> build_exe_worker(const BuildRequest& request, const NativeWay& native) {
    try {
        return build(request, native);
    } catch (...) {
        // What the fault said is not shown: the report says that something went wrong inside.
    }
    try {
        return err(internal(request.lang));
    } catch (...) {
        return err(BuildError{BuildError::Kind::Internal, std::string()});
    }
}

}  // namespace vexlor
