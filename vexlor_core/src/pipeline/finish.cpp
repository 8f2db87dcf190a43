#include "pipeline/finish.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "messages/catalogue.h"
#include "messages/hints.h"
#include "messages/render.h"

namespace vexlor {

namespace {

struct FinishText {
    std::string_view ja;
    std::string_view en;
    std::string_view in(Lang lang) const { return lang == Lang::En ? en : ja; }
};

constexpr FinishText kDefaultLineAdvice{"書き方を見直してください。", "Check how the line is written."};
constexpr FinishText kTypoHint{"書きまちがいかもしれません。「もしかして」の言葉に直してみてください。",
                               "It may be a typo. Try the word shown in \"Did you mean\"."};
constexpr FinishText kTooFewEnds{
    "「おわり」の数が足りません。中にある もし・くりかえす にも、それぞれ「おわり」がいります。",
    "There are not enough \"end\"s. Each if or loop inside needs its own \"end\"."};
constexpr FinishText kEndPlaceBefore{"字下げを見ると、", "Looking at the indentation, add \"end\" after line "};
constexpr FinishText kEndPlaceAfter{" 行目のあとに「おわり」を書けばよさそうです。", "."};
constexpr FinishText kColonNotNeeded{
    "Vexlor では、字下げではなく「おわり」で中身の終わりを示します（行の最後の「:」はいりません）。",
    " In Vexlor, \"end\" (not indentation) shows where it ends, and the \":\" is not needed."};

constexpr std::string_view kEnMarker = "@en";

void choose_language_args(std::vector<std::string>& args, Lang lang) {
    auto marker = std::find(args.begin(), args.end(), kEnMarker);
    if (marker == args.end()) return;
    if (lang == Lang::En) {
        args.erase(args.begin(), marker + 1);
    } else {
        args.erase(marker, args.end());
    }
}

bool ends_with_colon(std::string_view text) { return text.ends_with(":") || text.ends_with("："); }

// A line's code with the sentence ends a beginner may put after an end word removed, ASCII
// lower-cased.
std::string closer_form(std::string_view line) {
    std::string_view code = strip_comment(line);
    while (true) {
        if (code.ends_with("。")) {
            code.remove_suffix(std::string_view("。").size());
        } else if (code.ends_with(".") || code.ends_with(";")) {
            code.remove_suffix(1);
        } else {
            break;
        }
    }
    std::string lowered(code);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

bool is_block_closer(std::string_view line) {
    std::string form = closer_form(line);
    return std::find(BLOCK_CLOSERS.begin(), BLOCK_CLOSERS.end(), form) != BLOCK_CLOSERS.end();
}

// Where the end of a block is missing, read from the indentation: the block is the run of lines
// indented deeper than its opening line. When the line that ends the run is itself an end, the end is
// there and an inner block has taken it.
std::optional<std::string> missing_end_hint(uint64_t line, Lang lang, std::span<const std::string_view> lines,
                                            std::span<const LineShape> shapes) {
    if (line == 0 || line > lines.size() || shapes.size() != lines.size()) return std::nullopt;
    const uint64_t width = shapes[line - 1].indent;
    const bool colon = ends_with_colon(strip_comment(lines[line - 1]));
    std::optional<uint64_t> last_inside;
    std::optional<size_t> stop;
    for (size_t i = line; i < lines.size(); ++i) {
        if (shapes[i].blank) continue;
        if (shapes[i].indent > width) {
            last_inside = i + 1;
            continue;
        }
        stop = i;
        break;
    }
    if (!last_inside) return std::nullopt;
    if (stop && is_block_closer(lines[*stop])) return std::string(kTooFewEnds.in(lang));
    std::string hint(kEndPlaceBefore.in(lang));
    hint += std::to_string(*last_inside);
    hint += kEndPlaceAfter.in(lang);
    if (colon) hint += kColonNotNeeded.in(lang);
    return hint;
}

}  // namespace

std::vector<LineShape> line_shapes(std::span<const std::string_view> lines) {
    std::vector<LineShape> shapes;
    shapes.reserve(lines.size());
    for (std::string_view line : lines) shapes.push_back(LineShape{strip_comment(line).empty(), indent_width(line)});
    return shapes;
}

void finish_diagnostic(CheckDiagnostic& diag, Lang lang, const NameTable& names,
                       std::span<const std::string_view> lines) {
    std::vector<LineShape> shapes;
    if (diag.message == msg::E0201) shapes = line_shapes(lines);
    finish_diagnostic(diag, lang, names, lines, shapes);
}

void finish_diagnostic(CheckDiagnostic& diag, Lang lang, const NameTable& names,
                       std::span<const std::string_view> lines, std::span<const LineShape> shapes) {
    choose_language_args(diag.args, lang);
    // The six-argument form carries the Japanese values first and the English ones after them.
    if (diag.message == msg::E0104 && lang == Lang::En && diag.args.size() == 6)
        diag.args = std::vector<std::string>(diag.args.begin() + 3, diag.args.end());
    for (std::string& arg : diag.args)
        if (arg.starts_with("@")) arg = hint_text(lang, arg);
    if (diag.hint && diag.hint->starts_with("@")) diag.hint = hint_text(lang, *diag.hint);

    switch (diag.message) {
    case msg::E0206:
        // Its hint shows the first argument, so it must always have something to say.
        if (diag.args.empty()) {
            diag.args.emplace_back(kDefaultLineAdvice.in(lang));
        } else if (diag.args.front().empty()) {
            diag.args.front() = kDefaultLineAdvice.in(lang);
        }
        break;
    case msg::E0102:
        if (!diag.suggestion && !diag.args.empty()) diag.suggestion = suggest_word(diag.args.front(), names, lang);
        if (diag.suggestion && !diag.hint) diag.hint = std::string(kTypoHint.in(lang));
        break;
    case msg::E0201:
        if (!diag.hint) diag.hint = missing_end_hint(diag.span.line, lang, lines, shapes);
        break;
    default:
        break;
    }
}

}  // namespace vexlor
