// Run-time errors of natively built executables, at build time: the error dictionary (the error rows of
// the message catalogue), the error kinds with what is filled in while building, and the location text
// of an instruction. The executable itself fills the remaining placeholders from the offending values
// and writes the report (stop_with_error in the runtime).
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "builtins.h"
#include "lang.h"
#include "lexer/token.h"
#include "messages/render.h"
#include "span.h"
#include "x64/asm.h"

namespace vexlor::native {

// Puts `to` in place of every `from` in s, left to right (what is put in is not searched again).
void replace_all(std::string& s, std::string_view from, std::string_view to);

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
// and WrongKind (the builtin and the kind of value it expected), each in both languages. A WrongKind
// with a word names the builtin by it instead of the builtin's first word.
struct ErrorSpec {
    explicit ErrorSpec(ErrorKind k, Builtin b = kNoBuiltin, std::string_view ja = {}, std::string_view en = {})
        : kind(k), builtin(b), expected_ja(ja), expected_en(en) {}

    ErrorKind kind;
    Builtin builtin;
    std::string_view expected_ja;
    std::string_view expected_en;
    std::string_view word;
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

// E0317 naming a builtin as the failing instruction's line writes it, as `vexlor run` names it
// (builtin_word_as_written), where that is another of its names than the message's first word.
struct WordAsWritten {
    Builtin builtin;
    std::string message;
};
class WordsAsWritten {
public:
    WordsAsWritten(Lang lang, std::span<const std::string> source_lines) : lang_(lang), lines_(source_lines) {}
    // The messages of the instruction at `span`, one for each builtin it can raise E0317 for that its
    // line writes by another name: `builtin` is the builtin it calls or names as a property; kNoBuiltin
    // stands for every builtin that a table's or a page's position reaches by its name.
    std::vector<WordAsWritten> at(Builtin builtin, Span span);

private:
    Lang lang_;
    std::span<const std::string> lines_;
    // The line last lexed: the instructions of a line are lowered one after another, and lexing a line
    // costs far more than looking through its tokens. A line is lexed only when it holds another name
    // of a builtin its instruction may fail in (builtin_may_be_written_otherwise): most lines never are.
    uint64_t lexed_line_ = 0;
    LexResult lexed_;
};

// Whether a hint is empty or only white space (then no hint line is written).
bool blank_hint(std::string_view hint);

// The places of a build's instructions in their error reports: for each, the part of the report that
// precedes the message (the header with the line number, the numbered source line and the caret line,
// as a console shows them: a console is where the executable writes it), as a record of emit_place.
// The first two lines are one text per line, made and stored once; a record is made once per line and
// caret columns. So neither the image nor the build's work grows with a line's places more than in
// proportion.
class Places {
public:
    Places(Lang lang, std::span<const std::string> source_lines) : lang_(lang), lines_(source_lines) {}
    // The offset of the record of the place at `span` in the read-only data (the line's text is empty
    // past the last line).
    uint64_t at(x64::Assembler& as, Span span);

private:
    struct Line {
        QuotedLine quoted;
        uint64_t text;  // the interned head
    };
    Lang lang_;
    std::span<const std::string> lines_;
    std::unordered_map<uint64_t, Line> quoted_;
    std::map<std::tuple<uint64_t, size_t, size_t>, uint64_t> records_;
};

}  // namespace vexlor::native
