// Run-time errors of natively built executables, at build time: the error dictionary (the error rows of
// the message catalogue), the error kinds with what is filled in while building, and the location text
// of an instruction. The executable itself fills the remaining placeholders from the offending values
// and writes the report (stop_with_error in the runtime).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "builtins.h"
#include "lang.h"
#include "span.h"

namespace vexlor::native {

// Error kinds: a small number standing for an error whose message needs filling while building.
enum class ErrorKind : uint8_t {
    DivideByZero = 0,   // E0301
    IndexOutOfRange,    // E0302
    NotAnIndex,         // E0303
    NotANumber,         // E0308
    NotMadeYet,         // E0309 (the lowering puts the global's name in)
    NoPositions,        // E0311
    NotReadable,        // E0312
    NotACount,          // E0313
    CannotWalk,         // E0314
    TooDeep,            // E0315
    NotComparable,      // E0321
    TooBig,             // E0324
    NeedsArgument,      // E0319 (a builtin's name)
    BadRange,           // E0320
    CannotContain,      // E0322, contains
    NegativeRoot,       // E0322, square root
    WrongKind,          // E0317 (a builtin and the kind it expected)
    MissingKey,         // E0310 of a table position: the key is the second value ("{2}")
};
inline constexpr uint8_t kErrorKindCount = 18;

// An error kind with the extra data of NeedsArgument (the builtin and the name the message gives it)
// and WrongKind (the builtin and the kind of value it expected), each in both languages.
struct ErrorSpec {
    explicit ErrorSpec(ErrorKind k, Builtin b = kNoBuiltin, std::string_view ja = {}, std::string_view en = {})
        : kind(k), builtin(b), expected_ja(ja), expected_en(en) {}

    ErrorKind kind;
    Builtin builtin;
    std::string_view expected_ja;
    std::string_view expected_en;
};

// A builtin with a text of both languages that its errors put in: the kind of value it takes (E0317 of
// the builtins that take one kind), or the name the message of an empty list gives it (E0319).
struct BuiltinText {
    Builtin builtin;
    std::string_view ja;
    std::string_view en;
};
std::span<const BuiltinText> expected_kind_texts();
std::span<const BuiltinText> needs_item_texts();

// The message and the hint of a dictionary row in the language. A code missing from the dictionary is
// a fault of the build (InternalFailure "エラー辞典にない").
std::pair<std::string, std::string> dictionary_texts(Lang lang, std::string_view code);

// The texts of an error kind with its build-time fillings; every occurrence of a placeholder is replaced.
std::pair<std::string, std::string> error_texts(Lang lang, const ErrorSpec& spec);

// Whether a hint is empty or only white space (then no hint line is written).
bool blank_hint(std::string_view hint);

// The part of the studio's error report that precedes the message, for one instruction: the header
// with the line number, the numbered source line and the caret line.
std::string location_text(Lang lang, Span span, std::string_view source_line);

}  // namespace vexlor::native
