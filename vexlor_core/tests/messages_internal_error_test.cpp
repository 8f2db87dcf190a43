// The report of a fault inside the implementation, in both languages.
#include "messages/internal_error.h"

#include <gtest/gtest.h>

#include <string>

namespace vexlor {
namespace {

// One rendered-text row: a label shown on failure, the language and detail passed in, and the
// whole text expected back.
struct InternalCase {
    const char* name;
    Lang lang;
    std::string detail;
    std::string rendered;
};

TEST(InternalErrorDiagnostic, Rendered) {
    // Every row has the message line, then the hint line, then the detail in parentheses on its
    // own line. An empty detail still gives "()", a line feed inside the detail is kept as it is,
    // and a Lang cast from 7 renders exactly like Lang::En.
    const InternalCase cases[] = {
        {"English, the build's detail", Lang::En, "build_exe",
         "Something went wrong inside Vexlor (it may not be your program's fault).\n"
         "Hint: Press ▶ again. If it keeps happening, please report this message.\n(build_exe)"},
        {"Japanese", Lang::Ja, "boom",
         "Vexlor の中でうまくいかないことが起きました（あなたのプログラムのせいではないかもしれません）。\n"
         "ヒント：もう一度 ▶ を押してみてください。同じことが続くときは、この文を作者に知らせてください。\n(boom)"},
        {"an empty detail leaves empty parentheses", Lang::En, "",
         "Something went wrong inside Vexlor (it may not be your program's fault).\n"
         "Hint: Press ▶ again. If it keeps happening, please report this message.\n()"},
        {"line feeds in the detail stay", Lang::En, "a\nb",
         "Something went wrong inside Vexlor (it may not be your program's fault).\n"
         "Hint: Press ▶ again. If it keeps happening, please report this message.\n(a\nb)"},
        {"any language byte but 0 is English", static_cast<Lang>(7), "x",
         "Something went wrong inside Vexlor (it may not be your program's fault).\n"
         "Hint: Press ▶ again. If it keeps happening, please report this message.\n(x)"},
    };
    for (const InternalCase& c : cases) EXPECT_EQ(internal_error_diagnostic(c.lang, c.detail).rendered, c.rendered) << c.name;
}

TEST(InternalErrorDiagnostic, Fields) {
    // Both languages must give the same fixed record apart from the texts: code E0000, error
    // severity, every position field zero, no suggestion and a hint.
    for (Lang lang : {Lang::Ja, Lang::En}) {
        Diagnostic d = internal_error_diagnostic(lang, "detail");
        EXPECT_EQ(d.code, "E0000");
        EXPECT_EQ(d.severity, Severity::Error);
        EXPECT_EQ(d.line, 0u);
        EXPECT_EQ(d.col_start, 0u);
        EXPECT_EQ(d.col_end, 0u);
        EXPECT_EQ(d.suggestion, std::nullopt);
        // Asserted rather than expected, because the dereference of the hint below would be
        // invalid on an empty optional.
        ASSERT_TRUE(d.hint.has_value());
        // The message and the hint are the first two lines of the rendered text, without the label.
        EXPECT_TRUE(d.rendered.starts_with(d.message + "\n")) << d.rendered;
        // The detail must follow the hint's line directly, so the hint is the second line and the
        // parenthesised detail the third.
        EXPECT_NE(d.rendered.find(*d.hint + "\n(detail)"), std::string::npos) << d.rendered;
    }
}

}  // namespace
}  // namespace vexlor
