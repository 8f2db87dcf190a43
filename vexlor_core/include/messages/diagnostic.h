// The front end's record of one problem: a catalogue row, its arguments and where it points.
// It becomes text only where it leaves the front end (make_report).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "span.h"

namespace vexlor {

// Position of a row in the message catalogue, 0 to 63.
using MessageId = uint8_t;

struct CheckDiagnostic {
    MessageId message = 0;
    Span span;
    std::vector<std::string> args;
    // None: the row's hint for the language, expanded with args. Present: used as it is
    // (a hint key beginning with "@" is resolved by the check driver first).
    std::optional<std::string> hint;
    std::optional<std::string> suggestion;
};

CheckDiagnostic diagnostic_new(MessageId message, Span span, std::initializer_list<std::string_view> args = {});
CheckDiagnostic diagnostic_new(MessageId message, Span span, const std::vector<std::string>& args);
CheckDiagnostic diagnostic_with_hint(CheckDiagnostic diag, std::string hint);
CheckDiagnostic diagnostic_with_hint_str(CheckDiagnostic diag, std::string_view hint);
void push_diagnostic(std::vector<CheckDiagnostic>& list, CheckDiagnostic diag);

// Two records report the same problem when their rows and their spans (all three fields) are equal.
bool same_problem(const CheckDiagnostic& a, const CheckDiagnostic& b);

}  // namespace vexlor
