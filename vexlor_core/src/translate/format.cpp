#include "translate/format.h"

#include <array>

#include "unicode/tables.h"
#include "utf8.h"

namespace vexlor {

namespace {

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
constexpr uint8_t kUnknownLang = 2;

constexpr LineClass kNeither{false, false};
constexpr LineClass kOpens{true, false};
constexpr LineClass kCloses{false, true};
constexpr LineClass kClosesAndOpens{true, true};

bool is_keyword(const Token& t, Keyword id) { return t.kind.is_keyword(static_cast<uint8_t>(id)); }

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

}  // namespace

bool tokens_contain_keyword(std::span<const Token> tokens, Keyword id) {
    for (const Token& t : tokens) {
        if (is_keyword(t, id)) return true;
    }
    return false;
}

LineClass classify_unparsed_line(std::span<const Token> run) {
    if (run.empty()) return kNeither;
    const Token& first = run.front();
    if (first.kind.is(TokenTag::Keyword)) {
        switch (static_cast<Keyword>(first.kind.id)) {
            case Keyword::KwIf: {
                // An if with a statement after its then word is a whole one-line if.
                for (size_t i = 0; i < run.size(); ++i) {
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
