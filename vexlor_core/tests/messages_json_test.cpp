// The JSON form of reports: member order, null for absent texts, the two severity words, escapes.
#include "messages/diagnostic_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexlor {
namespace {

Diagnostic report(std::string code, Severity severity, std::optional<std::string> hint,
                  std::optional<std::string> suggestion, std::string rendered) {
    Diagnostic d;
    d.code = std::move(code);
    d.severity = severity;
    d.line = 3;
    d.col_start = 5;
    d.col_end = 10;
    d.message = "msg";
    d.hint = std::move(hint);
    d.suggestion = std::move(suggestion);
    d.rendered = std::move(rendered);
    return d;
}

struct JsonCase {
    const char* name;
    Diagnostic diag;
    std::string expected;
};

TEST(DiagnosticJson, OneObject) {
    const JsonCase cases[] = {
        {"error without hint or suggestion", report("E0101", Severity::Error, std::nullopt, std::nullopt, "r"),
         R"({"code":"E0101","severity":"Error","line":3,"col_start":5,"col_end":10,"message":"msg",)"
         R"("hint":null,"suggestion":null,"rendered":"r"})"},
        {"warning with both", report("W0002", Severity::Warning, "h", "s", "r"),
         R"({"code":"W0002","severity":"Warning","line":3,"col_start":5,"col_end":10,"message":"msg",)"
         R"("hint":"h","suggestion":"s","rendered":"r"})"},
        {"a severity byte other than 0 and 1 is an error",
         report("E0001", static_cast<Severity>(7), std::nullopt, std::nullopt, ""),
         R"({"code":"E0001","severity":"Error","line":3,"col_start":5,"col_end":10,"message":"msg",)"
         R"("hint":null,"suggestion":null,"rendered":""})"},
        {"line breaks, quotes, backslashes and control characters are escaped, Japanese is not",
         report("E0206", Severity::Error, "「a」\tb", "\"x\"\\", "1 行目\n  1 | x\x01"),
         R"({"code":"E0206","severity":"Error","line":3,"col_start":5,"col_end":10,"message":"msg",)"
         R"("hint":"「a」\tb","suggestion":"\"x\"\\","rendered":"1 行目\n  1 | x\u0001"})"},
        {"bytes that are not UTF-8 become U+FFFD", report("E0001", Severity::Error, std::nullopt, std::nullopt, "a\xff"),
         R"({"code":"E0001","severity":"Error","line":3,"col_start":5,"col_end":10,"message":"msg",)"
         "\"hint\":null,\"suggestion\":null,\"rendered\":\"a\xef\xbf\xbd\"}"},
    };
    // json_text serialises the value built by diagnostic_json, so each byte comparison checks
    // member order and escaping together.
    for (const JsonCase& c : cases) EXPECT_EQ(json_text(diagnostic_json(c.diag)), c.expected) << c.name;
}

TEST(DiagnosticJson, Arrays) {
    // An empty list is "[]" with nothing inside.
    EXPECT_EQ(diagnostics_json_text({}), "[]");
    std::vector<Diagnostic> two{report("E0101", Severity::Error, std::nullopt, std::nullopt, "a"),
                                report("W0001", Severity::Warning, std::nullopt, "s", "b")};
    // Objects are separated by a single comma with no space or line break, and each object has the
    // same form as in OneObject.
    EXPECT_EQ(diagnostics_json_text(two),
              R"([{"code":"E0101","severity":"Error","line":3,"col_start":5,"col_end":10,"message":"msg",)"
              R"("hint":null,"suggestion":null,"rendered":"a"},)"
              R"({"code":"W0001","severity":"Warning","line":3,"col_start":5,"col_end":10,"message":"msg",)"
              R"("hint":null,"suggestion":"s","rendered":"b"}])");
}

}  // namespace
}  // namespace vexlor
