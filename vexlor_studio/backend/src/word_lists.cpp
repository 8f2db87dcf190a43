/*
 * Builds the word lists the page gets from the builtin and keyword tables. builtin_infos copies
 * each builtin row's Japanese and English spellings, applies the few overrides in
 * adjust_spellings, then drops back-to-back repeats, and builtin_info_json turns one row into the
 * page's object. keyword_list merges both keyword tables without repeats, then appends the
 * multi-word English phrases.
 */
#include "word_lists.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

#include "builtins.h"
#include "lexer/words.h"

namespace vexlor::studio {

namespace {

// Phrases the lexer reads as several words, which the keyword tables hold one word at a time.
constexpr std::array<std::string_view, 10> kEnglishPhrases{
    "else if", "for each", "ask number", "make folder", "remove item",
    "is not",  "at least", "at most",    "more than",   "less than",
};

// Copies each table word into an owned string, keeping the table's order.
void append_words(std::vector<std::string>& out, const WordList& words) {
    for (std::string_view word : words) out.emplace_back(word);
}

// Spellings that differ from the builtin table: phrases recognised through keywords, and the
// Japanese forms that the lexer reads before the table is consulted.
void adjust_spellings(Builtin id, std::vector<std::string>& ja, std::vector<std::string>& en) {
    // emplace_back keeps the table's words and adds one more, while assigning (MakeFolder, Remove)
    // replaces the English list wholly.
    switch (id) {
        case Builtin::AskNumber:
            ja.emplace_back("数で聞く");
            en.emplace_back("ask number");
            break;
        case Builtin::Exists: ja.emplace_back("ある"); break;
        case Builtin::MakeFolder: en = {"make folder", "mkdir"}; break;
        case Builtin::Contains:
            ja.emplace_back("含む");
            en.emplace_back("contains");
            break;
        case Builtin::Remove:
            ja.emplace_back("消す");
            en = {"remove item"};
            break;
        default: break;
    }
}

// std::unique removes only equal neighbours, so a word repeated further away stays.
void drop_neighbour_repeats(std::vector<std::string>& words) {
    words.erase(std::unique(words.begin(), words.end()), words.end());
}

}  // namespace

std::vector<BuiltinInfo> builtin_infos() {
    std::vector<BuiltinInfo> infos;
    infos.reserve(BUILTINS.size());
    for (const BuiltinDef& row : BUILTINS) {
        BuiltinInfo info;
        append_words(info.ja, row.ja_verbs);
        append_words(info.ja, row.ja_nouns);
        append_words(info.en, row.en_names);
        append_words(info.en, row.en_of_names);
        // Adjusting before dropping repeats means an added spelling equal to the last table word
        // is dropped too.
        adjust_spellings(row.id, info.ja, info.en);
        drop_neighbour_repeats(info.ja);
        drop_neighbour_repeats(info.en);
        info.example_ja = row.example_ja;
        info.example_en = row.example_en;
        info.doc_ja = row.doc_ja;
        info.doc_en = row.doc_en;
        infos.push_back(std::move(info));
    }
    return infos;
}

Json builtin_info_json(const BuiltinInfo& info) {
    Json object = Json::object();
    object["ja"] = info.ja;
    object["en"] = info.en;
    object["example_ja"] = info.example_ja;
    object["example_en"] = info.example_en;
    object["doc_ja"] = info.doc_ja;
    object["doc_en"] = info.doc_en;
    return object;
}

std::vector<std::string> keyword_list() {
    std::vector<std::string> words;
    // Keeps each word once, at its first place, Japanese before English.
    std::unordered_set<std::string_view> seen;
    auto add_table = [&](const auto& table) {
        for (const KeywordWord& row : table)
            if (seen.insert(row.word).second) words.emplace_back(row.word);
    };
    add_table(JA_KEYWORDS);
    add_table(EN_KEYWORDS);
    // The phrases are added after the seen check and are never compared with the table words.
    words.insert(words.end(), kEnglishPhrases.begin(), kEnglishPhrases.end());
    return words;
}

}  // namespace vexlor::studio
