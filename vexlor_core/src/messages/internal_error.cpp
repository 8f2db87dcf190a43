/*
 * Builds the diagnostic for a failure inside Vexlor itself. The text is Japanese for Lang::Ja and
 * English for any other language. It has a fixed code, the message and the hint, and `detail` is
 * added after them. `rendered` holds the message, a line break, the labelled hint, and then the
 * detail in parentheses on its own line. `for_console` is that same text with terminal controls
 * written as code point names.
 */
#include "messages/internal_error.h"

#include <string>

#include "messages/render.h"

namespace vexlor {

namespace {

constexpr std::string_view kCode = "E0000";

constexpr std::string_view kMessageJa =
    "Vexlor の中でうまくいかないことが起きました（あなたのプログラムのせいではないかもしれません）。";
constexpr std::string_view kMessageEn = "Something went wrong inside Vexlor (it may not be your program's fault).";

// ▶ is the symbol on the studio's Run button.
constexpr std::string_view kHintJa = "もう一度 ▶ を押してみてください。同じことが続くときは、この文を作者に知らせてください。";
constexpr std::string_view kHintEn = "Press ▶ again. If it keeps happening, please report this message.";

}  // namespace

Diagnostic internal_error_diagnostic(Lang lang, std::string_view detail) {
    const bool ja = lang == Lang::Ja;
    const std::string_view message = ja ? kMessageJa : kMessageEn;
    const std::string_view hint = ja ? kHintJa : kHintEn;

    Diagnostic out;
    out.code = std::string(kCode);
    out.severity = Severity::Error;
    out.message = std::string(message);
    out.hint = std::string(hint);
    // The 32 extra bytes cover the hint label (12 bytes for the Japanese one), the two line breaks
    // and the parentheses, so the appends below need no second allocation.
    out.rendered.reserve(message.size() + hint.size() + detail.size() + 32);
    out.rendered.append(message).append("\n").append(hint_label(lang)).append(hint);
    out.rendered.append("\n(").append(detail).append(")");
    out.for_console = show_controls(out.rendered);
    return out;
}

}  // namespace vexlor
