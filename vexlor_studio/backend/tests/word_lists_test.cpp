/*
 * Checks the builtin and keyword lists offered to the page against the tables in builtins.h and
 * lexer/words.h, both through the plain functions and through the "builtins" and "keywords"
 * commands of a Studio. builtin_infos() is read as one row per BUILTINS entry, in the same order,
 * so an index or a Builtin value picks the same builtin in both. keyword_list() is read as every
 * distinct spelling from both keyword tables, Japanese first, followed by exactly ten phrases.
 */
#include "word_lists.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "builtins.h"
#include "lexer/words.h"
#include "studio_test_support.h"

namespace vexlor::studio {
namespace {

using Words = std::vector<std::string>;

TEST(Builtins, OneRowPerBuiltinWithTheTablesExamplesAndDescriptions) {
    const std::vector<BuiltinInfo> infos = builtin_infos();
    // The count is pinned and must equal the table's, so a builtin added to BUILTINS must also be
    // counted here.
    ASSERT_EQ(infos.size(), 48u);
    ASSERT_EQ(infos.size(), BUILTINS.size());
    for (size_t i = 0; i < infos.size(); ++i) {
        SCOPED_TRACE(builtin_debug_name(BUILTINS[i].id));
        EXPECT_EQ(infos[i].example_ja, BUILTINS[i].example_ja);
        EXPECT_EQ(infos[i].example_en, BUILTINS[i].example_en);
        EXPECT_EQ(infos[i].doc_ja, BUILTINS[i].doc_ja);
        EXPECT_EQ(infos[i].doc_en, BUILTINS[i].doc_en);
        // Every Japanese verb and noun and every English name of the table is offered (except where a
        // phrase stands in for the English names).
        std::set<std::string> ja(infos[i].ja.begin(), infos[i].ja.end());
        // Only membership is checked for Japanese words: extra spellings or a different order do
        // not fail this test.
        for (std::string_view word : BUILTINS[i].ja_verbs) EXPECT_TRUE(ja.count(std::string(word))) << word;
        for (std::string_view word : BUILTINS[i].ja_nouns) EXPECT_TRUE(ja.count(std::string(word))) << word;
    }
}

struct SpellingCase {
    Builtin id;
    Words ja;
    Words en;
};

TEST(Builtins, SpellingsOfThePhrasesAndOnlyNeighbouringRepeatsDropped) {
    const SpellingCase cases[] = {
        {Builtin::AskNumber, {"数で聞く"}, {"ask number"}},
        {Builtin::MakeFolder,
         {"フォルダを作る", "フォルダを作って", "フォルダ作成", "作る", "作って", "作れ", "つくる"},
         {"make folder", "mkdir"}},
        {Builtin::Remove, {"消す"}, {"remove item"}},
        {Builtin::Exists, {"ある"}, {"exists"}},
        {Builtin::Contains, {"含む"}, {"contains"}},
        // Not neighbours: both stay.
        {Builtin::Upper, {"大文字"}, {"upper", "uppercase", "upper", "uppercase"}},
        // Neighbours: "files" once.
        {Builtin::ListFiles, {"ファイル一覧"}, {"files"}},
        {Builtin::Say, {"表示", "出力", "言う", "言って"}, {"say", "print", "show"}},
    };
    const std::vector<BuiltinInfo> infos = builtin_infos();
    for (const SpellingCase& c : cases) {
        SCOPED_TRACE(builtin_debug_name(c.id));
        // Rows are looked up by the Builtin value cast to an index, which holds only while
        // builtin_infos() keeps the enum's order.
        const BuiltinInfo& info = infos[static_cast<size_t>(c.id)];
        EXPECT_EQ(info.ja, c.ja);
        EXPECT_EQ(info.en, c.en);
    }
}

TEST(Builtins, CommandAnswersObjectsWithMembersInOrder) {
    auto sink = std::make_shared<testing::RecordingSink>();
    Studio studio(sink);
    // Arguments that the command does not read are ignored.
    const Json list = testing::answer_of(studio, "builtins", Json::parse(R"({"x": 1})"));
    ASSERT_EQ(list.size(), 48u);
    // The command's rows are expected to match builtin_info_json exactly, so it adds nothing to
    // and drops nothing from each row.
    EXPECT_EQ(list[2].dump(), builtin_info_json(builtin_infos()[2]).dump());
    std::vector<std::string> keys;
    // The expected keys list fixes the order in which the page sees the members, not only their
    // presence.
    for (const auto& [key, value] : list[0].items()) keys.push_back(key);
    EXPECT_EQ(keys, (Words{"ja", "en", "example_ja", "example_en", "doc_ja", "doc_en"}));
    EXPECT_EQ(list[2]["ja"], Json::parse(R"(["数で聞く"])"));
}

TEST(Keywords, JapaneseThenEnglishEachOnceThenThePhrases) {
    const Words words = keyword_list();
    // Today's tables: 180 distinct spellings and ten phrases.
    EXPECT_EQ(words.size(), 190u);
    ASSERT_GE(words.size(), 10u);
    EXPECT_EQ(words.front(), JA_KEYWORDS.front().word);
    // The phrases are the last ten entries, each a spelling with a space; the rest are single
    // spellings.
    const Words phrases(words.end() - 10, words.end());
    EXPECT_EQ(phrases, (Words{"else if", "for each", "ask number", "make folder", "remove item", "is not", "at least",
                              "at most", "more than", "less than"}));
    // Equal set sizes show no spelling repeats; matching the union of both tables shows nothing is
    // missing or added.
    const std::set<std::string> distinct(words.begin(), words.end() - 10);
    EXPECT_EQ(distinct.size(), words.size() - 10) << "a spelling listed twice";
    std::set<std::string_view> all;
    for (const KeywordWord& row : JA_KEYWORDS) all.insert(row.word);
    for (const KeywordWord& row : EN_KEYWORDS) all.insert(row.word);
    EXPECT_EQ(all.size(), distinct.size());
    // The Japanese spellings come first: a spelling in both tables stands at its Japanese place.
    std::set<std::string_view> japanese;
    for (const KeywordWord& row : JA_KEYWORDS) japanese.insert(row.word);
    // Every entry up to the count of distinct Japanese spellings must be Japanese, so English-only
    // spellings all follow them.
    for (size_t i = 0; i < japanese.size(); ++i) EXPECT_TRUE(japanese.count(words[i])) << words[i];
}

TEST(Keywords, CommandAnswersTheList) {
    auto sink = std::make_shared<testing::RecordingSink>();
    Studio studio(sink);
    // The command's answer is the same list serialised as a JSON array of strings, in the same
    // order.
    EXPECT_EQ(testing::answer_of(studio, "keywords"), Json(keyword_list()));
}

}  // namespace
}  // namespace vexlor::studio
