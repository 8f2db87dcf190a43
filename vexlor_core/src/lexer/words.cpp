/*
 * Holds the fixed word tables of the language, namely Japanese and English keyword spellings,
 * Japanese particles, page property and date part names, verb endings and short word lists,
 * together with the lookups over them. Several spellings map to one Keyword. Checks at compile
 * time reject an empty row or a repeated word in the keyword and particle tables, and they require
 * particles to sit in id order so that particle_word can index directly. English keywords are
 * found through a hash index built on first use; the other lookups walk their rows.
 */
#include "lexer/words.h"

#include <algorithm>
#include <unordered_map>

#include "unicode/chars.h"

namespace vexlor {

namespace {
using enum Keyword;
}  // namespace

// ja_keyword compares rows byte for byte, and since every word is distinct each word matches
// exactly one row. Giving fewer rows than the declared size would leave empty words, which the
// static_assert below rejects.
constexpr std::array<KeywordWord, 124> JA_KEYWORDS = {{
    {"もし", KwIf},
    {"もしも", KwIf},
    {"なら", KwThen},
    {"ならば", KwThen},
    {"だったら", KwThen},
    {"のとき", KwThen},
    {"の時", KwThen},
    {"のときは", KwThen},
    {"そうでなくもし", KwElif},
    {"でなければもし", KwElif},
    {"そうでなければもし", KwElif},
    {"それ以外でもし", KwElif},
    {"そうじゃなくもし", KwElif},
    {"そうでなければ", KwElse},
    {"でなければ", KwElse},
    {"それ以外", KwElse},
    {"それ以外なら", KwElse},
    {"それ以外は", KwElse},
    {"そうでないなら", KwElse},
    {"そうでないとき", KwElse},
    {"そうじゃなければ", KwElse},
    {"おわり", KwEnd},
    {"終わり", KwEnd},
    {"終り", KwEnd},
    {"おわる", KwEnd},
    {"終わる", KwEnd},
    {"おしまい", KwEnd},
    {"くりかえす", KwRepeat},
    {"くりかえして", KwRepeat},
    {"くりかえせ", KwRepeat},
    {"くりかえし", KwRepeat},
    {"繰り返す", KwRepeat},
    {"繰り返して", KwRepeat},
    {"繰り返せ", KwRepeat},
    {"繰り返し", KwRepeat},
    {"くり返す", KwRepeat},
    {"くり返して", KwRepeat},
    {"繰返す", KwRepeat},
    {"繰返し", KwRepeat},
    {"回", KwTimes},
    {"の間", KwWhile},
    {"のあいだ", KwWhile},
    {"ずっと", KwForever},
    {"ずーっと", KwForever},
    {"無限に", KwForever},
    {"やること", KwFunction},
    {"やる事", KwFunction},
    {"返す", KwReturn},
    {"かえす", KwReturn},
    {"返して", KwReturn},
    {"返せ", KwReturn},
    {"ぬける", KwBreak},
    {"抜ける", KwBreak},
    {"ぬけて", KwBreak},
    {"抜けて", KwBreak},
    {"ぬけろ", KwBreak},
    {"抜けろ", KwBreak},
    {"抜け出す", KwBreak},
    {"ぬけだす", KwBreak},
    {"つぎへ", KwContinue},
    {"次へ", KwContinue},
    {"つぎに進む", KwContinue},
    {"次に進む", KwContinue},
    {"とばす", KwContinue},
    {"飛ばす", KwContinue},
    {"かつ", KwAnd},
    {"且つ", KwAnd},
    {"または", KwOr},
    {"もしくは", KwOr},
    {"又は", KwOr},
    {"ではない", KwIsNot},
    {"でない", KwIsNot},
    {"じゃない", KwIsNot},
    {"ではありません", KwIsNot},
    {"はい", KwYes},
    {"本当", KwYes},
    {"いいえ", KwNo},
    {"うそ", KwNo},
    {"なし", KwNothing},
    {"無し", KwNothing},
    {"ひとつずつ", KwOneByOne},
    {"一つずつ", KwOneByOne},
    {"1つずつ", KwOneByOne},
    {"ひとつづつ", KwOneByOne},
    {"一つづつ", KwOneByOne},
    {"それぞれ", KwOneByOne},
    {"番目", KwNth},
    {"ばんめ", KwNth},
    {"秒", KwSeconds},
    {"秒間", KwSeconds},
    {"数で", KwAsNumber},
    {"数字で", KwAsNumber},
    {"と同じ", KwSameAs},
    {"同じ", KwSameAs},
    {"と等しい", KwSameAs},
    {"等しい", KwSameAs},
    {"とおなじ", KwSameAs},
    {"おなじ", KwSameAs},
    {"と違う", KwDiffers},
    {"違う", KwDiffers},
    {"とちがう", KwDiffers},
    {"ちがう", KwDiffers},
    {"と異なる", KwDiffers},
    {"以上", KwOrMore},
    {"以下", KwOrLess},
    {"未満", KwUnder},
    {"より大きい", KwBigger},
    {"大きい", KwBigger},
    {"より多い", KwBigger},
    {"多い", KwBigger},
    {"より小さい", KwSmaller},
    {"小さい", KwSmaller},
    {"より少ない", KwSmaller},
    {"少ない", KwSmaller},
    // The containment words stand after the size comparisons, so they are inserted after them.
    {"を含む", KwContains},
    {"含む", KwContains},
    {"をふくむ", KwContains},
    {"ふくむ", KwContains},
    {"ある", KwExists},
    {"あります", KwExists},
    {"存在する", KwExists},
    {"ない", KwNotExists},
    {"ありません", KwNotExists},
    {"存在しない", KwNotExists},
}};

// Every word must be lower case, because en_keyword lowers its input before the lookup; an entry
// with a capital letter could never match.
constexpr std::array<KeywordWord, 56> EN_KEYWORDS = {{
    {"if", KwIf},
    {"then", KwThen},
    {"elif", KwElif},
    {"elseif", KwElif},
    {"elsif", KwElif},
    {"else", KwElse},
    {"otherwise", KwElse},
    {"end", KwEnd},
    {"endif", KwEnd},
    {"repeat", KwRepeat},
    {"times", KwTimes},
    {"for", KwFor},
    {"each", KwEach},
    {"in", KwIn},
    {"from", KwFrom},
    {"to", KwTo},
    {"while", KwWhile},
    {"forever", KwForever},
    {"loop", KwForever},
    {"function", KwFunction},
    {"def", KwFunction},
    {"return", KwReturn},
    {"break", KwBreak},
    {"continue", KwContinue},
    {"and", KwAnd},
    {"or", KwOr},
    {"not", KwNot},
    {"is", KwIs},
    {"contains", KwContains},
    {"yes", KwYes},
    {"true", KwYes},
    {"no", KwNo},
    {"false", KwNo},
    {"nothing", KwNothing},
    {"none", KwNothing},
    {"null", KwNothing},
    {"nil", KwNothing},
    {"than", KwThan},
    {"at", KwAt},
    {"least", KwLeast},
    {"most", KwMost},
    {"more", KwMore},
    {"less", KwLess},
    {"greater", KwGreater},
    {"of", KwOf},
    {"with", KwWith},
    {"by", KwBy},
    {"into", KwInto},
    {"step", KwStep},
    {"do", KwDo},
    {"equal", KwEqual},
    {"equals", KwEqual},
    // The units of time come last.
    {"seconds", KwSeconds},
    {"second", KwSeconds},
    {"secs", KwSeconds},
    {"sec", KwSeconds},
}};

// Row i must carry id i, which particles_in_id_order checks when the code is compiled.
constexpr std::array<ParticleWord, 11> PARTICLES = {{
    {"を", Particle::Wo},
    {"に", Particle::Ni},
    {"と", Particle::To},
    {"で", Particle::De},
    {"から", Particle::Kara},
    {"まで", Particle::Made},
    {"の", Particle::No},
    {"が", Particle::Ga},
    {"は", Particle::Wa},
    {"へ", Particle::He},
    {"より", Particle::Yori},
}};

// Two Japanese names share code 1 with English title. The Japanese column is compared exactly and
// the English one ignoring ASCII case, so title, Title, HTML and Html all match.
constexpr std::array<PropName, 9> PAGE_PROPS = {{
    {"本文", "text", 0},
    {"題名", "title", 1},
    {"見出し", "headings", 2},
    {"リンク", "links", 3},
    {"画像", "images", 4},
    {"表", "tables", 5},
    {"データ", "data", 6},
    {"HTML", "html", 7},
    {"タイトル", "title", 1},
}};

// Unlike page properties, both columns here are compared exactly, so Year does not match year.
constexpr std::array<PropName, 7> DATE_PARTS = {{
    {"年", "year", 0},
    {"月", "month", 1},
    {"日", "day", 2},
    {"時", "hour", 3},
    {"分", "minute", 4},
    {"秒", "second", 5},
    {"曜日", "weekday", 6},
}};

// Each ending that is the tail of another listed ending comes after it, as ます after します and ください
// after してください.
constexpr std::array<std::string_view, 26> VERB_ENDINGS = {
    "しておいてください", "してください", "しておいて", "しておく", "しなさい", "しましょう",
    "しました", "します", "しろ", "せよ", "する", "して", "した", "しよう",
    "てください", "ておいて", "なさい", "ましょう", "ました", "ます", "ください",
    "る", "て", "ろ", "よ", "た",
};

// Every entry here also appears in VERB_ENDINGS.
constexpr std::array<std::string_view, 7> SURU_ENDINGS = {
    "する", "します", "して", "しろ", "せよ", "しよう", "しなさい",
};

// These are word lists for word_in, which compares exactly and with case; the English function
// openers keep their trailing space.
constexpr std::array<std::string_view, 4> DECL_WORDS = {"let", "var", "const", "dim"};
constexpr std::array<std::string_view, 3> SYSTEM_OUT_WORDS = {"println", "print", "printf"};
constexpr std::array<std::string_view, 9> FOREIGN_OUTPUT_WORDS = {
    "echo", "puts", "printf", "println", "alert", "writeln", "print_r", "putStrLn", "disp",
};
constexpr std::array<std::string_view, 3> FOLDER_WORDS = {"folder", "directory", "dir"};
constexpr std::array<std::string_view, 3> ITEM_WORDS = {"item", "items", "number"};
constexpr std::array<std::string_view, 2> JA_FUNCTION_OPENERS = {"やること", "やる事"};
constexpr std::array<std::string_view, 3> EN_FUNCTION_OPENERS = {"to ", "function ", "def "};

namespace {

// keyword_debug_name indexes this by the numeric value of a Keyword; any of the kKeywordCount
// slots left without an initialiser holds an empty view.
constexpr std::array<std::string_view, kKeywordCount> KEYWORD_NAMES = {
    "KwIf", "KwThen", "KwElif", "KwElse", "KwEnd", "KwRepeat", "KwTimes", "KwFor", "KwEach",
    "KwIn", "KwFrom", "KwTo", "KwWhile", "KwForever", "KwFunction", "KwReturn", "KwBreak",
    "KwContinue", "KwAnd", "KwOr", "KwNot", "KwIsNot", "KwIs", "KwContains", "KwYes", "KwNo",
    "KwNothing", "KwOneByOne", "KwNth", "KwSeconds", "KwAsNumber", "KwSameAs", "KwDiffers",
    "KwOrMore", "KwOrLess", "KwUnder", "KwBigger", "KwSmaller", "KwExists", "KwNotExists",
    "KwThan", "KwAt", "KwLeast", "KwMost", "KwMore", "KwLess", "KwGreater", "KwOf", "KwWith",
    "KwBy", "KwInto", "KwStep", "KwDo", "KwEqual",
};

// A table row left out would leave a zero row behind in the fixed-size array; catch that, and
// a word entered twice, when the tables are compiled.
template <typename Row, std::size_t N>
constexpr bool words_present_and_distinct(const std::array<Row, N>& rows) {
    // Each row is checked against every earlier one, which takes time quadratic in the table size
    // but runs only at compile time.
    for (std::size_t i = 0; i < N; ++i) {
        if (rows[i].word.empty()) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (rows[i].word == rows[j].word) return false;
    }
    return true;
}
static_assert(words_present_and_distinct(JA_KEYWORDS));
static_assert(words_present_and_distinct(EN_KEYWORDS));
static_assert(words_present_and_distinct(PARTICLES));

constexpr bool particles_in_id_order() {
    for (std::size_t i = 0; i < PARTICLES.size(); ++i)
        if (static_cast<std::size_t>(PARTICLES[i].id) != i) return false;
    return true;
}
static_assert(particles_in_id_order());

}  // namespace

// The word is compared as given, with no folding done here.
std::optional<Keyword> ja_keyword(std::string_view folded_word) {
    for (const KeywordWord& row : JA_KEYWORDS)
        if (row.word == folded_word) return row.id;
    return std::nullopt;
}

std::optional<Keyword> en_keyword(std::string_view word) {
    // Every English keyword is lower case, so the lower-cased word is looked up (every word is read
    // through here: an index rather than a walk over the rows).
    static constexpr size_t kLongest = [] {
        size_t n = 0;
        for (const KeywordWord& row : EN_KEYWORDS) n = std::max(n, row.word.size());
        return n;
    }();
    // The index is built once, on the first call; its keys view the table's string literals, which
    // live for the whole program.
    static const std::unordered_map<std::string_view, Keyword> index = [] {
        std::unordered_map<std::string_view, Keyword> m;
        for (const KeywordWord& row : EN_KEYWORDS) m.emplace(row.word, row.id);
        return m;
    }();
    // A longer word cannot be a keyword, and returning here also keeps the copy inside lower: a
    // 10-letter word returns none without hashing.
    if (word.size() > kLongest) return std::nullopt;
    char lower[kLongest];
    for (size_t i = 0; i < word.size(); ++i) lower[i] = ascii_lower(word[i]);
    auto found = index.find(std::string_view(lower, word.size()));
    if (found == index.end()) return std::nullopt;
    return found->second;
}

std::optional<Particle> particle_by_word(std::string_view word) {
    for (const ParticleWord& row : PARTICLES)
        if (row.word == word) return row.id;
    return std::nullopt;
}

// An id outside the table gives an empty view instead of a read past its end.
std::string_view particle_word(Particle p) {
    const auto i = static_cast<std::size_t>(p);
    return i < PARTICLES.size() ? PARTICLES[i].word : std::string_view{};
}

// A value outside the table gives an empty view.
std::string_view keyword_debug_name(Keyword k) {
    const auto i = static_cast<std::size_t>(k);
    return i < KEYWORD_NAMES.size() ? KEYWORD_NAMES[i] : std::string_view{};
}

// The first matching row wins, and kNoProp means no row matched.
uint8_t page_prop_by_name(std::string_view name) {
    for (const PropName& row : PAGE_PROPS)
        if (row.ja == name || equals_ignoring_ascii_case(row.en, name)) return static_cast<uint8_t>(row.code);
    return kNoProp;
}

uint8_t date_part_by_name(std::string_view name) {
    for (const PropName& row : DATE_PARTS)
        if (row.ja == name || row.en == name) return static_cast<uint8_t>(row.code);
    return kNoProp;
}

// Membership is tested exactly and with case over any of the lists above.
bool word_in(std::span<const std::string_view> list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

}  // namespace vexlor
