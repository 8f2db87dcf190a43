/*
 * Re-indents program source at two spaces per block level, or keeps each line's own indentation
 * when the text has unreadable or unmatched parts. A line's level comes from classifying the
 * tokens before its first semicolon as opening a block, closing one, both, or neither.
 * Classification first runs the line parser with the command names the program defines. When
 * parsing fails, it falls back to a keyword scan of the tokens. format_program is the entry point:
 * it sanitizes the text, gathers reading faults and picks one of the two layouts. parse_lang maps
 * a language name to a code.
 */
#include "translate/format.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <variant>

#include "lexer/lexer.h"
#include "pipeline/pipeline.h"
#include "translate/lines.h"
#include "unicode/tables.h"
#include "utf8.h"
#include "value/text_steps.h"

namespace vexlor {

namespace {

// A row of the language-name table; code 0 marks Japanese names and code 1 English ones.
struct LangName {
    std::string_view name;
    uint8_t code;
};

// Compared after trimming and lower-casing ASCII letters.
constexpr std::array<LangName, 7> kLangNames = {{
    {"ja", 0},
    {"jp", 0},
    {"japanese", 0},
    {"日本語", 0},
    {"en", 1},
    {"english", 1},
    {"英語", 1},
}};
// What parse_lang returns for any name not found in kLangNames.
constexpr uint8_t kUnknownLang = 2;

// Indentation stops growing here. A line's depth is still counted exactly, so the lines after a deep
// part come out right; without the cap every opener line would add two spaces to every line after
// it, and a long run of openers would make the output grow with the square of the program.
constexpr uint64_t kMaxIndentLevel = 100;

// Lines are classified by whether they open a block and whether they close one. Else and else-if
// lines do both, ending one branch and starting the next.
constexpr LineClass kNeither{false, false};
constexpr LineClass kOpens{true, false};
constexpr LineClass kCloses{false, true};
constexpr LineClass kClosesAndOpens{true, true};

bool is_keyword(const Token& t, Keyword id) { return t.kind.is_keyword(static_cast<uint8_t>(id)); }

// Decodes code points so that Unicode white space, not only ASCII, is trimmed. On empty or
// all-white input, start stays at s.size() and end at 0, which gives an empty string.
std::string trim_white_space(std::string_view s) {
    size_t start = s.size();
    size_t end = 0;
    size_t i = 0;
    while (i < s.size()) {
        size_t at = i;
        char32_t c = utf8_next(s, i);
        if (unicode::is_white_space(static_cast<uint32_t>(c))) continue;
        if (start == s.size()) start = at;
        end = i;
    }
    if (start >= end) return {};
    return std::string(s.substr(start, end - start));
}

LineClass class_of_content(const LineContent& content) {
    return std::visit(
        [](const auto& c) -> LineClass {
            using T = std::decay_t<decltype(c)>;
            // An if that carries its statement on the same line is complete in itself and opens
            // nothing.
            if constexpr (std::is_same_v<T, IfOpener>) {
                return c.inline_stmt ? kNeither : kOpens;
            } else if constexpr (std::is_same_v<T, ElseIfLine> || std::is_same_v<T, ElseLine>) {
                return kClosesAndOpens;
            } else if constexpr (std::is_same_v<T, EndLine>) {
                return kCloses;
            } else if constexpr (std::is_same_v<T, StatementLine>) {
                return kNeither;
            } else {
                // Any variant alternative not handled above must be listed here, so adding a new
                // line kind fails to compile until it is classified.
                static_assert(std::is_same_v<T, RepeatOpener> || std::is_same_v<T, ForRangeOpener> ||
                              std::is_same_v<T, ForEachOpener> || std::is_same_v<T, WhileOpener> ||
                              std::is_same_v<T, ForeverOpener> || std::is_same_v<T, CommandOpener>);
                return kOpens;
            }
        },
        content);
}

// Every line with its indentation as written, trailing white space removed.
std::string keep_indentation(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::string_view line : collect_lines(text)) {
        std::string_view content = line_content(line);
        if (!content.empty()) {
            out += leading_indent(line);
            out += content;
        }
        // Blank lines keep their line feed. match_final_line_feed then drops the last line feed
        // when the source had none.
        out += '\n';
    }
    match_final_line_feed(out, text);
    return out;
}

}  // namespace

LineResult parse_line_quiet(std::span<const Token> tokens, const NameSet& command_names) {
    Parser p = make_parser(tokens, command_names);
    return parse_line(p);
}

// Collects the word after a function keyword, and the word after a "to" keyword when nothing
// follows it or a "(" or ":" does. Lines of fewer than two tokens are skipped, so line[1] is
// always present.
NameSet defined_command_names(std::span<const Token> tokens) {
    NameSet names;
    for (TokenLine line : split_lines(tokens)) {
        if (line.size() < 2 || !line[0].kind.is(TokenTag::Keyword)) continue;
        if (is_keyword(line[0], Keyword::KwFunction)) {
            names.insert(std::string(line[1].text));
        } else if (is_keyword(line[0], Keyword::KwTo)) {
            // Testing size() == 2 first keeps line[2] from being read when the line has only two
            // tokens.
            if (line.size() == 2 || line[2].kind.is(TokenTag::LParen) || line[2].kind.is(TokenTag::Colon)) {
                names.insert(std::string(line[1].text));
            }
        }
    }
    return names;
}

// An empty run is neither. A run that parses is classified by its content, and any other run by
// its keywords.
LineClass classify_line(std::span<const Token> run, const NameSet& command_names) {
    if (run.empty()) return kNeither;
    LineResult result = parse_line_quiet(run, command_names);
    if (const ParsedLine* parsed = std::get_if<ParsedLine>(&result)) return class_of_content(parsed->content);
    return classify_unparsed_line(run);
}

// Tokens are looked up by source line number, counted here from 1 in step with collect_lines. A
// blank line changes neither the output indentation nor the depth.
std::string lay_out_by_blocks(std::string_view text) {
    const LexResult lexed = tokenize(text);
    const NameSet command_names = defined_command_names(lexed.tokens);
    const LineTable table = group_tokens_by_line(lexed.tokens);

    std::string out;
    out.reserve(text.size() + text.size() / 4);
    uint64_t depth = 0;
    uint64_t line_number = 0;
    for (std::string_view line : collect_lines(text)) {
        ++line_number;
        std::string_view content = line_content(line);
        if (content.empty()) {
            out += '\n';  // a blank line keeps no indentation, and the depth stays
            continue;
        }
        const std::vector<Token>& tokens = table.on_line(line_number);
        // A line with text but no tokens of its own counts as neither.
        LineClass cls = tokens.empty() ? kNeither : classify_line(first_piece(tokens), command_names);
        // A closing line sits one level out. The depth > 0 test keeps a stray closing line at the
        // top from wrapping the unsigned depth. For example, at depth 2 an else line gets level 1
        // (two spaces) and leaves the depth at 2.
        uint64_t level = cls.closes && depth > 0 ? depth - 1 : depth;
        // A source line that continues a statement begun on an earlier line is indented one level
        // deeper than its level.
        uint64_t indent = level + (table.continuation.count(line_number) ? 1 : 0);
        // At depth 150 a line gets 200 spaces, while depth itself keeps counting to 150.
        out.append(2 * std::min(indent, kMaxIndentLevel), ' ');
        out += content;
        out += '\n';
        depth = cls.opens ? level + 1 : level;
    }
    match_final_line_feed(out, text);
    return out;
}

// Reading faults are copied into the result whichever layout is chosen. The text is re-indented by
// blocks only when there are none.
Formatting format_program(std::string_view source) {
    // Text enters the core here: malformed UTF-8 becomes U+FFFD, as the lexer reads it.
    const std::string text = utf8_sanitize(source);
    const ReadingFaults faults = reading_faults(text);
    Formatting result;
    result.unreadable.assign(faults.unreadable.begin(), faults.unreadable.end());
    result.unmatched.assign(faults.unmatched.begin(), faults.unmatched.end());
    const bool keep_layout = !result.unreadable.empty() || !result.unmatched.empty();
    result.text = keep_layout ? keep_indentation(text) : lay_out_by_blocks(text);
    return result;
}

std::string format_source(std::string_view source) { return format_program(source).text; }

bool tokens_contain_keyword(std::span<const Token> tokens, Keyword id) {
    for (const Token& t : tokens) {
        if (is_keyword(t, id)) return true;
    }
    return false;
}

// The first token decides when it is a block keyword. Otherwise, any Japanese loop word anywhere
// in the run makes the line an opener.
LineClass classify_unparsed_line(std::span<const Token> run) {
    if (run.empty()) return kNeither;
    const Token& first = run.front();
    if (first.kind.is(TokenTag::Keyword)) {
        switch (static_cast<Keyword>(first.kind.id)) {
            case Keyword::KwIf: {
                // An if with a statement after its then word is a whole one-line if.
                for (size_t i = 0; i < run.size(); ++i) {
                    // For example, "if x then" ends at its then word and opens a block, while "if
                    // x then print y" is neither. An if with no then word at all still opens.
                    if (is_keyword(run[i], Keyword::KwThen)) return i + 1 < run.size() ? kNeither : kOpens;
                }
                return kOpens;
            }
            case Keyword::KwElif:
            case Keyword::KwElse:
                return kClosesAndOpens;
            case Keyword::KwEnd:
                return kCloses;
            case Keyword::KwRepeat:
            case Keyword::KwFor:
            case Keyword::KwWhile:
            case Keyword::KwForever:
            case Keyword::KwFunction:
                return kOpens;
            default:
                break;
        }
    }
    // A Japanese loop line puts its loop word last ("10回くりかえす", "x の間 くりかえす").
    for (Keyword loop_word : {Keyword::KwRepeat, Keyword::KwWhile, Keyword::KwOneByOne, Keyword::KwTimes}) {
        if (tokens_contain_keyword(run, loop_word)) return kOpens;
    }
    return kNeither;
}

// Only ASCII letters are lower-cased. " English " becomes "english" and gives 1, "日本語" matches as
// written and gives 0, and anything else gives kUnknownLang.
uint8_t parse_lang(std::string_view name) {
    std::string folded = trim_white_space(name);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const LangName& row : kLangNames) {
        if (row.name == folded) return row.code;
    }
    return kUnknownLang;
}

}  // namespace vexlor
