/*
 * Builds the checker's CheckDiagnostic values, attaches hints to them and compares them by message
 * and span.
 */
#include "messages/diagnostic.h"

#include <utility>

namespace vexlor {

// Copies each argument into an owned string, so the views may point at temporaries.
CheckDiagnostic diagnostic_new(MessageId message, Span span, std::initializer_list<std::string_view> args) {
    CheckDiagnostic d;
    d.message = message;
    d.span = span;
    d.args.reserve(args.size());
    for (std::string_view a : args) d.args.emplace_back(a);
    return d;
}

CheckDiagnostic diagnostic_new(MessageId message, Span span, const std::vector<std::string>& args) {
    CheckDiagnostic d;
    d.message = message;
    d.span = span;
    d.args = args;
    return d;
}

// When the report is made, a hint set here replaces the row's template hint.
CheckDiagnostic diagnostic_with_hint(CheckDiagnostic diag, std::string hint) {
    diag.hint = std::move(hint);
    return diag;
}

CheckDiagnostic diagnostic_with_hint_str(CheckDiagnostic diag, std::string_view hint) {
    diag.hint = std::string(hint);
    return diag;
}

void push_diagnostic(std::vector<CheckDiagnostic>& list, CheckDiagnostic diag) { list.push_back(std::move(diag)); }

// Arguments and hints are ignored, so the same message at the same span counts as one problem.
bool same_problem(const CheckDiagnostic& a, const CheckDiagnostic& b) {
    return a.message == b.message && a.span == b.span;
}

}  // namespace vexlor
