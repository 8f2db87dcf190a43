/*
 * Checks the builtin table and its lookups. builtin_info must return the row of an id and throw
 * std::logic_error for an id without one. The tests cover how Japanese verbs, Japanese nouns with
 * English "of" names, and English names map to ids, and which phrase, flags, parameters, usage
 * texts and debug names each row has. The last test walks a call expression's arguments with
 * call_args, call_args_left and call_args_next, checking the order the expressions come out in and
 * the bounds on how many remain before each.
 */
#include "builtins.h"
#include "parser/tree.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vexlor {
namespace {

using B = Builtin;

// Copies a span of words into a vector so gtest can compare it with a vector literal and print
// both on failure.
std::vector<std::string_view> words(std::span<const std::string_view> list) { return {list.begin(), list.end()}; }

TEST(Builtins, InfoGivesTheRowOfTheId) {
    // Rows are stored in id order, so an id is also its index into BUILTINS.
    for (std::size_t i = 0; i < kBuiltinCount; ++i) {
        const auto id = static_cast<Builtin>(i);
        EXPECT_EQ(&builtin_info(id), &BUILTINS[i]);
        EXPECT_EQ(builtin_info(id).id, id);
    }
}

TEST(Builtins, InfoOfAnIdWithoutARowIsAnInternalFault) {
    // Each id without a row must throw, and the message is compared so that some other logic_error
    // would not pass.
    for (Builtin id : {static_cast<Builtin>(48), static_cast<Builtin>(200), kNoBuiltin}) {
        try {
            builtin_info(id);
            ADD_FAILURE() << "no fault for id " << static_cast<int>(id);
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "組み込み命令の表にない");
        }
    }
}

TEST(Builtins, ByNameFindsNounsAndOfNamesOfOneParameterRows) {
    struct Row { std::string_view name; Builtin id; };
    // builtin_by_name matches exactly, letter case included, against Japanese nouns and English
    // "of" names, so verbs, plain English names and the verb 数に give kNoBuiltin.
    const Row rows[] = {
        {"数", B::Length},
        {"長さ", B::Length},
        {"文字数", B::Length},
        {"length", B::Length},
        {"size", B::Length},
        {"files", B::ListFiles},
        {"ファイル一覧", B::ListFiles},
        {"大文字", B::Upper},
        {"uppercase", B::Upper},
        {"ルート", B::Sqrt},
        {"total", B::Sum},
        {"mean", B::Average},
        {"最大値", B::Max},
        {"last", B::Last},
        {"最初", B::First},
        {"キー", B::Keys},
        {"values", B::Values},
        {"今日", B::Today},   // no parameters at all
        {"現在", B::Now},
        {"表示", kNoBuiltin},   // a verb, not a noun
        {"Length", kNoBuiltin}, // letter case matters
        {"置換", kNoBuiltin},   // a verb of a three-parameter row
        {"say", kNoBuiltin},    // an English name, not an "of" name
        {"today", kNoBuiltin},  // likewise
        {"数に", kNoBuiltin},
        {"", kNoBuiltin},
    };
    for (const Row& r : rows) EXPECT_EQ(builtin_by_name(r.name), r.id) << r.name;
}

TEST(Builtins, ByJapaneseVerb) {
    struct Row { std::string_view word; Builtin id; };
    // Each listed verb maps to its row by exact match, so the multi-word 画面を消す finds Clear while
    // the bare 消す finds Delete.
    const Row rows[] = {
        {"表示", B::Say},
        {"言って", B::Say},
        {"質問", B::Ask},
        {"まって", B::Wait},
        {"画面を消す", B::Clear},
        {"消す", B::Delete},        // Remove has no verbs of its own
        {"作る", B::MakeFolder},
        {"ダウンロード", B::Fetch},
        {"数に", B::ToNumber},
        {"乱数", B::Random},
        {"入れて", B::Add},
        {"反対にする", B::Reverse},
        {"表示して", kNoBuiltin},  // endings are stripped by the segmenter, not here
        {"長さ", kNoBuiltin},      // a noun
        {"say", kNoBuiltin},
        {"", kNoBuiltin},
    };
    for (const Row& r : rows) EXPECT_EQ(builtin_by_ja_verb(r.word), r.id) << r.word;
}

// Letter case is ignored, so PRINT and Show find Say; only names in en_names count, not "of" names
// or keywords.
TEST(Builtins, ByEnglishNameIgnoringLetterCase) {
    struct Row { std::string_view word; Builtin id; };
    const Row rows[] = {
        {"say", B::Say},
        {"PRINT", B::Say},
        {"Show", B::Say},
        {"input", B::Ask},
        {"sleep", B::Wait},
        {"write", B::Save},
        {"exists", B::Exists},
        {"files", B::ListFiles},
        {"mkdir", B::MakeFolder},
        {"rename", B::Move},
        {"number", B::ToNumber},
        {"text", B::ToText},
        {"Ceiling", B::Ceil},
        {"remove", B::Remove},
        {"now", B::Now},
        {"length", kNoBuiltin},   // only an "of" name
        {"last", kNoBuiltin},
        {"contains", kNoBuiltin}, // a keyword, not a name
        {"表示", kNoBuiltin},
        {"", kNoBuiltin},
    };
    for (const Row& r : rows) EXPECT_EQ(builtin_by_en_name(r.word), r.id) << r.word;
}

// Rows whose word lists are all empty, such as AskNumber and Contains, still have phrases, so
// phrases do not come only from the lists. Ids without a row give empty phrases instead of the
// logic_error builtin_info throws.
TEST(Builtins, Phrases) {
    struct Row { Builtin id; std::string_view ja; std::string_view en; };
    const Row rows[] = {
        {B::Say, "表示", "say"},
        {B::AskNumber, "数で聞く", "ask number"},
        {B::Exists, "ある", "exists"},
        {B::ListFiles, "ファイル一覧", "files"},
        {B::Length, "長さ", "length"},          // no verbs, first noun; no names, first "of" name
        {B::Contains, "含む", "contains"},
        {B::ToNumber, "数に", "number"},
        {B::Last, "最後", "last"},
        {B::Remove, "消す", "remove"},
        {B::Keys, "キー一覧", "keys"},
        {B::Now, "今", "now"},
        {static_cast<Builtin>(48), "", ""},
        {kNoBuiltin, "", ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(builtin_phrase_ja(r.id), r.ja) << static_cast<int>(r.id);
        EXPECT_EQ(builtin_phrase_en(r.id), r.en) << static_cast<int>(r.id);
    }
}

// Word lists keep their written order; the first entry matches the phrase the phrase test expects
// for Say and Length.
TEST(Builtins, WordsOfRepresentativeRows) {
    const BuiltinDef& say = builtin_info(B::Say);
    EXPECT_EQ(words(say.ja_verbs.span()), (std::vector<std::string_view>{"表示", "出力", "言う", "言って"}));
    EXPECT_EQ(words(say.en_names.span()), (std::vector<std::string_view>{"say", "print", "show"}));
    EXPECT_TRUE(say.ja_nouns.empty());

    const BuiltinDef& fetch = builtin_info(B::Fetch);
    ASSERT_EQ(fetch.ja_verbs.size(), 10u);
    // Fetch has ten verbs; the first and last are checked so a reordering or a lost entry shows.
    EXPECT_EQ(fetch.ja_verbs[0], "取ってくる");
    EXPECT_EQ(fetch.ja_verbs[9], "ダウンロード");

    const BuiltinDef& length = builtin_info(B::Length);
    EXPECT_EQ(words(length.ja_nouns.span()), (std::vector<std::string_view>{"長さ", "数", "個数", "文字数"}));
    EXPECT_EQ(words(length.en_of_names.span()), (std::vector<std::string_view>{"length", "count", "size"}));
    EXPECT_TRUE(length.en_names.empty());

    // Rows recognised only through keywords and word lists.
    for (Builtin id : {B::AskNumber, B::Contains}) {
        const BuiltinDef& row = builtin_info(id);
        EXPECT_TRUE(row.ja_verbs.empty() && row.ja_nouns.empty() && row.en_names.empty() && row.en_of_names.empty());
    }
    for (Builtin id : {B::Exists, B::Remove}) {
        const BuiltinDef& row = builtin_info(id);
        EXPECT_TRUE(row.ja_verbs.empty() && row.ja_nouns.empty());
        EXPECT_FALSE(row.en_names.empty());
    }
}

TEST(Builtins, Flags) {
    std::set<int> function_forms, value_givers;
    for (const BuiltinDef& row : BUILTINS) {
        if (row.function_form) function_forms.insert(static_cast<int>(row.id));
        if (row.gives_value) value_givers.insert(static_cast<int>(row.id));
    }
    // Ids are compared as plain ints so a mismatch prints readable numbers; the second set is the
    // complement of the value-giving rows over every id below kBuiltinCount.
    EXPECT_EQ(function_forms, (std::set<int>{16, 21, 22, 23, 24, 26, 27, 28, 29, 30, 31, 32, 33, 34, 39, 40, 42,
                                             43, 44, 45, 46, 47}));
    std::set<int> no_value;
    for (int i = 0; i < static_cast<int>(kBuiltinCount); ++i)
        if (!value_givers.contains(i)) no_value.insert(i);
    EXPECT_EQ(no_value, (std::set<int>{0, 3, 4, 5, 6, 10, 11, 12, 13, 15, 35, 36, 37, 38, 41}));
}

// Expected fields of one parameter: its index in the row, descriptions in both languages, the
// Japanese particles and English prepositions listed for it, and its required and rest flags.
struct ParamRow {
    Builtin id;
    std::size_t index;
    std::string_view desc_ja;
    std::string_view desc_en;
    std::vector<std::string_view> particles;
    std::vector<std::string_view> preps;
    bool required;
    bool rest;
};

// Each row is checked field by field under a trace naming the builtin and index, so a failure
// points at the exact parameter.
TEST(Builtins, ParametersOfRepresentativeRows) {
    const ParamRow rows[] = {
        {B::Say, 0, "表示するもの（〜を／〜と）", "what to show", {"を", "と", ""}, {}, false, true},
        {B::Wait, 0, "待つ秒数（〜秒）", "seconds", {"秒", "", "を"}, {}, true, false},
        {B::Save, 0, "保存するもの（〜を）", "what to save", {"を", ""}, {}, true, false},
        {B::Save, 1, "保存先のファイル（〜に）", "the file (to ...)", {"に", "へ"}, {"to", "into"}, true, false},
        {B::Delete, 0, "消すファイル（〜を）", "the file", {"を", ""}, {}, true, false},
        {B::Move, 0, "移すファイル（〜を）", "the file", {"を", ""}, {}, true, false},
        {B::Copy, 0, "コピーするファイル（〜を）", "the file", {"を", ""}, {}, true, false},
        {B::Fetch, 1, "ほしい部分（〜を）", "the part", {"を"}, {}, false, false},
        {B::Replace, 0, "もとの文字（〜の）", "the text (in ...)", {"の", "で", ""}, {"in"}, true, false},
        {B::Replace, 1, "さがす文字（〜を）", "what to find", {"を"}, {}, true, false},
        {B::Replace, 2, "新しい文字（〜に）", "the new text (with ...)", {"に"}, {"with", "by"}, true, false},
        {B::Split, 1, "区切りの文字（〜で）", "the separator (by ...)", {"で"}, {"by", "with"}, false, false},
        {B::Random, 1, "いちばん大きい数（〜の／〜まで）", "the largest (to ...)", {"の", "まで"}, {"to"}, true, false},
        {B::Length, 0, "もの（〜を）", "the value", {"を", ""}, {}, true, false},
        {B::Increase, 1, "増やす数", "how much (by ...)", {"", "だけ"}, {"by"}, false, false},
        {B::Subtract, 1, "引かれる名前（〜から）", "from what (from ...)", {"から"}, {"from"}, true, false},
        {B::Remove, 0, "消す番号（〜番目を）", "which item", {"を", ""}, {}, true, false},
    };
    for (const ParamRow& r : rows) {
        const BuiltinDef& def = builtin_info(r.id);
        // ASSERT_LT ends the test before params is indexed past its end.
        ASSERT_LT(r.index, def.params.size()) << builtin_debug_name(r.id);
        const ParamDef& p = def.params[r.index];
        SCOPED_TRACE(std::string(builtin_debug_name(r.id)) + " #" + std::to_string(r.index));
        EXPECT_EQ(p.desc_ja, r.desc_ja);
        EXPECT_EQ(p.desc_en, r.desc_en);
        EXPECT_EQ(words(p.particles.span()), r.particles);
        EXPECT_EQ(words(p.preps.span()), r.preps);
        EXPECT_EQ(p.required, r.required);
        EXPECT_EQ(p.rest, r.rest);
    }
}

TEST(Builtins, ParameterCounts) {
    struct Row { Builtin id; std::size_t count; };
    const Row rows[] = {
        {B::Say, 1},   {B::Clear, 0}, {B::Save, 2},     {B::Fetch, 2},    {B::Open, 1},
        {B::Replace, 3}, {B::Contains, 2}, {B::Random, 2}, {B::Increase, 2}, {B::Remove, 2},
        {B::Today, 0}, {B::Now, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(builtin_info(r.id).params.size(), r.count) << builtin_debug_name(r.id);
    // Only Say takes the rest of the values.
    for (const BuiltinDef& row : BUILTINS)
        for (const ParamDef& p : row.params) EXPECT_EQ(p.rest, row.id == B::Say) << builtin_debug_name(row.id);
}

// Every "{n}" of a usage text must name a parameter, or the translator would fill it from nothing.
std::vector<std::size_t> placeholders(std::string_view usage) {
    // Only a single digit between braces counts, so "{10}" is not found; i + 2 < size keeps
    // usage[i + 2] in range and finds nothing in texts shorter than three bytes.
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i + 2 < usage.size(); ++i)
        if (usage[i] == '{' && usage[i + 1] >= '0' && usage[i + 1] <= '9' && usage[i + 2] == '}')
            found.push_back(static_cast<std::size_t>(usage[i + 1] - '0'));
    return found;
}

TEST(Builtins, EveryRowHasUsagesAndExamplesThatNameItsParameters) {
    for (const BuiltinDef& row : BUILTINS) {
        SCOPED_TRACE(builtin_debug_name(row.id));
        EXPECT_FALSE(row.usage_ja.empty());
        EXPECT_FALSE(row.usage_en.empty());
        EXPECT_FALSE(row.example_ja.empty());
        EXPECT_FALSE(row.example_en.empty());
        // One description per language, each a finished sentence.
        EXPECT_TRUE(row.doc_ja.ends_with("。")) << row.doc_ja;
        EXPECT_TRUE(row.doc_en.ends_with(".")) << row.doc_en;
        // Each placeholder must be below the parameter count, e.g. Replace's {0}, {1} and {2} need
        // its three parameters.
        for (std::string_view usage : {row.usage_ja, row.usage_en})
            for (std::size_t n : placeholders(usage)) EXPECT_LT(n, row.params.size()) << usage;
    }
    EXPECT_EQ(builtin_info(B::Increase).usage_ja, "{0} を[ {1}] 増やす");
    EXPECT_EQ(builtin_info(B::Replace).usage_en, "replace {1} with {2} in {0}");
    EXPECT_EQ(builtin_info(B::Say).example_en, "say \"Hello\"");
}

TEST(Builtins, DebugNames) {
    struct Row { Builtin id; std::string_view name; };
    const Row rows[] = {
        {B::Say, "Say"}, {B::AskNumber, "AskNumber"}, {B::ListFiles, "ListFiles"}, {B::Now, "Now"},
        {static_cast<Builtin>(48), ""}, {kNoBuiltin, ""},
    };
    for (const Row& r : rows) EXPECT_EQ(builtin_debug_name(r.id), r.name);
}

// Builds an integer expression; the walk is checked only through the integer each expression
// holds.
Expr int_expr(int64_t v) { return Expr(IntExpr{v}, Span{1, 1, 2}); }

std::optional<Expr> slot(int64_t v) { return int_expr(v); }

// The values of the walk's expressions, each with the bounds the walk gave just before it.
struct Step {
    int64_t value;
    std::size_t at_least;
    std::size_t at_most;
};

TEST(Builtins, CallArgumentsComeSlotsFirstSkippingAbsentOnes) {
    struct Row {
        std::string name;
        std::vector<std::optional<int64_t>> slots;
        std::vector<int64_t> rest;
        std::vector<Step> steps;
    };
    // at_least counts the further values still to come, since absent slots may be skipped; at_most
    // adds the slots not yet passed, present or absent. With slot 1 and further values 7 and 8,
    // before 1 at least 2 and at most 3 remain, before 8 exactly 1.
    const Row rows[] = {
        {"no arguments", {}, {}, {}},
        {"all slots absent", {std::nullopt, std::nullopt}, {}, {}},
        {"slots in order", {1, 2, 3}, {}, {{1, 0, 3}, {2, 0, 2}, {3, 0, 1}}},
        {"absent slot skipped", {1, std::nullopt, 3}, {}, {{1, 0, 3}, {3, 0, 2}}},  // the absent slot still counts as unvisited
        {"further values after the slots", {1}, {7, 8}, {{1, 2, 3}, {7, 2, 2}, {8, 1, 1}}},
        {"only further values", {std::nullopt}, {5}, {{5, 1, 2}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        BuiltinCallExpr call{Builtin::Say, {}, {}};
        for (const auto& s : r.slots) call.slots.push_back(s ? slot(*s) : std::nullopt);
        for (int64_t v : r.rest) call.rest.push_back(int_expr(v));

        CallArgsWalk walk = call_args(call);
        std::vector<Step> steps;
        // call_args_left is read before call_args_next so each step records the bounds as they
        // were before its own expression came out; the loop ends at the first nullptr.
        for (;;) {
            const ArgsLeft left = call_args_left(walk);
            const Expr* e = call_args_next(walk);
            if (e == nullptr) break;
            steps.push_back({std::get<IntExpr>(e->kind).value, left.at_least, left.at_most});
        }
        ASSERT_EQ(steps.size(), r.steps.size());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].value, r.steps[i].value) << i;
            EXPECT_EQ(steps[i].at_least, r.steps[i].at_least) << i;
            EXPECT_EQ(steps[i].at_most, r.steps[i].at_most) << i;
        }
        // A finished walk stays finished and expects nothing more.
        EXPECT_EQ(call_args_next(walk), nullptr);
        const ArgsLeft done = call_args_left(walk);
        EXPECT_EQ(done.at_least, 0u);
        EXPECT_EQ(done.at_most, 0u);
    }
}

}  // namespace
}  // namespace vexlor
