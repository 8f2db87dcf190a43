// The bilingual message catalogue and the reports made from it.
// Every problem the system reports, from the lexer to the running program, is one row of MESSAGES.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lang.h"
#include "messages/diagnostic.h"

namespace vexlor {

// One catalogue row. Templates may hold the placeholders "{0}" to "{9}"; nothing else in them is special.
struct MessageDef {
    std::string_view code;  // "E" or "W" and four digits
    std::string_view message_ja;
    std::string_view message_en;
    std::string_view hint_ja;
    std::string_view hint_en;
    uint64_t id;  // equal to the row's position
};

inline constexpr size_t kMessageCount = 68;

// Row positions are fixed: other stages name rows by these numbers. They are not in code order
// (E0216-E0219 follow E0324, and the warnings come last).
extern const std::array<MessageDef, kMessageCount> MESSAGES;

// The row positions by code, so that producers can write msg::E0101 instead of a bare 5.
namespace msg {
inline constexpr MessageId E0001 = 0;
inline constexpr MessageId E0002 = 1;
inline constexpr MessageId E0003 = 2;
inline constexpr MessageId E0004 = 3;
inline constexpr MessageId E0005 = 4;
inline constexpr MessageId E0101 = 5;
inline constexpr MessageId E0102 = 6;
inline constexpr MessageId E0103 = 7;
inline constexpr MessageId E0104 = 8;
inline constexpr MessageId E0105 = 9;
inline constexpr MessageId E0106 = 10;
inline constexpr MessageId E0107 = 11;
inline constexpr MessageId E0108 = 12;
inline constexpr MessageId E0109 = 13;
inline constexpr MessageId E0110 = 14;
inline constexpr MessageId E0201 = 15;
inline constexpr MessageId E0202 = 16;
inline constexpr MessageId E0203 = 17;
inline constexpr MessageId E0204 = 18;
inline constexpr MessageId E0205 = 19;
inline constexpr MessageId E0206 = 20;
inline constexpr MessageId E0207 = 21;
inline constexpr MessageId E0208 = 22;
inline constexpr MessageId E0209 = 23;
inline constexpr MessageId E0210 = 24;
inline constexpr MessageId E0211 = 25;
inline constexpr MessageId E0212 = 26;
inline constexpr MessageId E0213 = 27;
inline constexpr MessageId E0214 = 28;
inline constexpr MessageId E0215 = 29;
inline constexpr MessageId E0301 = 30;
inline constexpr MessageId E0302 = 31;
inline constexpr MessageId E0303 = 32;
inline constexpr MessageId E0304 = 33;
inline constexpr MessageId E0305 = 34;
inline constexpr MessageId E0306 = 35;
inline constexpr MessageId E0307 = 36;
inline constexpr MessageId E0308 = 37;
inline constexpr MessageId E0309 = 38;
inline constexpr MessageId E0310 = 39;
inline constexpr MessageId E0311 = 40;
inline constexpr MessageId E0312 = 41;
inline constexpr MessageId E0313 = 42;
inline constexpr MessageId E0314 = 43;
inline constexpr MessageId E0315 = 44;
inline constexpr MessageId E0316 = 45;
inline constexpr MessageId E0317 = 46;
inline constexpr MessageId E0318 = 47;
inline constexpr MessageId E0319 = 48;
inline constexpr MessageId E0320 = 49;
inline constexpr MessageId E0321 = 50;
inline constexpr MessageId E0322 = 51;
inline constexpr MessageId E0323 = 52;
inline constexpr MessageId E0324 = 53;
inline constexpr MessageId E0216 = 54;
inline constexpr MessageId E0217 = 55;
inline constexpr MessageId E0218 = 56;
inline constexpr MessageId E0219 = 57;
inline constexpr MessageId W0001 = 58;
inline constexpr MessageId W0002 = 59;
inline constexpr MessageId W0003 = 60;
inline constexpr MessageId W0004 = 61;
inline constexpr MessageId W0005 = 62;
inline constexpr MessageId W0006 = 63;
inline constexpr MessageId W0007 = 64;
inline constexpr MessageId W0008 = 65;
inline constexpr MessageId W0009 = 66;
inline constexpr MessageId W0010 = 67;
}  // namespace msg

enum class Severity : uint8_t { Error = 0, Warning = 1 };

// "Error" or "Warning", the serialised form.
std::string_view severity_name(Severity severity);

// The finished report of one problem in one language; the field order is that of its JSON form.
struct Diagnostic {
    std::string code;
    Severity severity = Severity::Error;
    uint64_t line = 0;
    uint64_t col_start = 0;
    uint64_t col_end = 0;
    std::string message;
    std::optional<std::string> hint;
    std::optional<std::string> suggestion;
    std::string rendered;
    // Not in the JSON form: the report as a console shows it, rendered with the terminal controls of
    // the program's line, names and values written as code points (render.h, Controls::Shown).
    std::string for_console;
};

// An owned copy of one error row, placeholders left in place; carried into built executables.
struct ErrorEntry {
    std::string code;
    std::string message_ja;
    std::string message_en;
    std::string hint_ja;
    std::string hint_en;
};

// The row at a position; a position outside the catalogue is a fault of the caller and throws
// std::out_of_range (the internal-error path), never reads past the table.
const MessageDef& message_def(MessageId id);
std::string_view message_template(const MessageDef& row, Lang lang);
// The message of a row for its arguments, as a report shows it: the template expanded and, in
// English, begun with a capital letter (a message may open with a value's description, "a table").
std::string message_text(const MessageDef& row, Lang lang, std::span<const std::string> args);
std::string_view hint_template(const MessageDef& row, Lang lang);

// True when the row's code begins with "W". Warnings never stop a compilation, a run or a build.
// A position outside the catalogue is no warning.
bool is_warning(MessageId id);

// Fills "{d}" with args[d] (nothing when there is no such argument). Only a single digit between
// braces is a placeholder: "{{", "{10}", "{x}" and a lone "}" are copied as they are.
std::string expand_placeholders(std::string_view tmpl, std::span<const std::string> args);

// Turns a front-end record into the report in one language. lines are the program's lines
// (line n is element n - 1); a span outside them quotes an empty line.
Diagnostic make_report(const CheckDiagnostic& diag, std::span<const std::string_view> lines, Lang lang);
Diagnostic make_report(const CheckDiagnostic& diag, std::span<const std::string> lines, Lang lang);

// The error rows, in catalogue order, for the error dictionary of built executables.
std::vector<ErrorEntry> collect_error_entries();

// The line of the first diagnostic that is not a warning.
std::optional<uint64_t> first_error_line(std::span<const CheckDiagnostic> diags);

// Walks a usage template ("{0} を {1} に保存") placeholder by placeholder: from pos, finds the next "{"
// followed by a decimal digit, leaves pos just after that digit and gives the digit. A "{" not
// followed by a digit is skipped. None (pos at the end) when no placeholder is left.
std::optional<unsigned> placeholder_digits_next(std::string_view tmpl, size_t& pos);

}  // namespace vexlor
