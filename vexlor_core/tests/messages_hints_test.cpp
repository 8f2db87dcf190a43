#include "messages/hints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexlor {
namespace {

struct HintCase {
    std::string_view key;
    std::string_view ja;
    std::string_view en;
};

bool has_non_ascii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return true;
    return false;
}

// Each bracket of a kind closes one opened before it: 「」, 『』, （）, (), {} and [] in pairs, straight
// double quotes even. A hint that breaks off inside a quotation shows the beginner half an example.
bool brackets_pair(std::string_view text) {
    static const std::pair<std::string_view, std::string_view> pairs[] = {
        {"「", "」"}, {"『", "』"}, {"（", "）"}, {"(", ")"}, {"{", "}"}, {"[", "]"}};
    std::vector<std::string_view> open;
    size_t quotes = 0;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '"') ++quotes;
        bool matched = false;
        for (const auto& [o, c] : pairs) {
            if (text.substr(i).starts_with(o)) {
                open.push_back(c);
                i += o.size();
                matched = true;
                break;
            }
            if (text.substr(i).starts_with(c)) {
                if (open.empty() || open.back() != c) return false;
                open.pop_back();
                i += c.size();
                matched = true;
                break;
            }
        }
        if (!matched) ++i;
    }
    return open.empty() && quotes % 2 == 0;
}

// A quoted 」 or a double 」 stands for the character itself in these hints, not for a bracket.
bool speaks_of_brackets(std::string_view key) { return key == "@h:double_close" || key == "@h:close"; }

// A source file without its comment lines, which speak of keys in general ("@h:NAME").
std::string code_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string code, line;
    while (std::getline(in, line)) {
        const size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line.compare(first, 2, "//") == 0) continue;
        code += line;
        code += '\n';
    }
    return code;
}

// Every fixed key has a Japanese and an English text of its own, each a whole sentence in its language
// with its brackets closed, and none is the text of another key.
TEST(HintText, EveryFixedKeyHasBothTexts) {
    const std::vector<std::string_view> keys = fixed_hint_keys();
    ASSERT_FALSE(keys.empty());
    std::set<std::string> seen_ja, seen_en;
    for (std::string_view key : keys) {
        ASSERT_TRUE(key.starts_with("@h:")) << key;
        const std::string ja = hint_text(Lang::Ja, key);
        const std::string en = hint_text(Lang::En, key);
        ASSERT_FALSE(ja.empty()) << key;
        ASSERT_FALSE(en.empty()) << key;
        EXPECT_NE(ja, key) << key;
        EXPECT_NE(en, key) << key;
        EXPECT_TRUE(has_non_ascii(ja)) << key << ": " << ja;
        EXPECT_NE(ja, en) << key;
        EXPECT_TRUE(ja.ends_with("。") || ja.ends_with("」") || ja.ends_with("）")) << key << ": " << ja;
        EXPECT_TRUE(en.ends_with(".") || en.ends_with("\"") || en.ends_with(")")) << key << ": " << en;
        EXPECT_TRUE((en.front() >= 'A' && en.front() <= 'Z') || en.front() == '"') << key << ": " << en;
        if (!speaks_of_brackets(key)) {
            EXPECT_TRUE(brackets_pair(ja)) << key << ": " << ja;
            EXPECT_TRUE(brackets_pair(en)) << key << ": " << en;
        }
        EXPECT_TRUE(seen_ja.insert(ja).second) << key << " repeats a Japanese text: " << ja;
        EXPECT_TRUE(seen_en.insert(en).second) << key << " repeats an English text: " << en;
        // A key is not the beginning of another: the lookup compares whole keys, but a key that is a
        // prefix of a keyed form ("@h:swap:") would be a trap for the next one added.
        for (std::string_view other : keys) {
            EXPECT_FALSE(other.starts_with(std::string(key) + ":")) << key << " / " << other;
        }
    }
}

// Every fixed key is attached somewhere by the parser or the checker: a text that no key reaches is dead,
// and a key written with a typo where it is attached would show the beginner the key itself.
TEST(HintText, EveryFixedKeyIsUsedAndEveryUsedKeyExists) {
    const std::filesystem::path core = VEXLOR_CORE_DIR;
    std::string sources;
    for (const char* part : {"include", "src"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(core / part)) {
            if (!entry.is_regular_file()) continue;
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            if (entry.path().filename() == "hints.cpp") continue;
            sources += code_of(entry.path());
        }
    }
    const std::vector<std::string_view> keys = fixed_hint_keys();
    for (std::string_view key : keys)
        EXPECT_NE(sources.find("\"" + std::string(key) + "\""), std::string::npos) << key << " is never attached";
    // Each "@h:NAME" literal in the sources names a fixed key (the keyed forms end in ':').
    for (size_t at = sources.find("\"@h:"); at != std::string::npos; at = sources.find("\"@h:", at + 1)) {
        const size_t end = sources.find('"', at + 1);
        ASSERT_NE(end, std::string::npos);
        const std::string_view used = std::string_view(sources).substr(at + 1, end - at - 1);
        if (used.ends_with(":")) continue;
        EXPECT_TRUE(std::find(keys.begin(), keys.end(), used) != keys.end()) << used << " is attached but has no text";
    }
}

const HintCase kValueKeys[] = {
    {"@h:swap:x = 5", "左と右が逆のようです。名前を左に書いて「x = 5」とします。",
     "The two sides seem to be swapped. Put the name on the left: \"x = 5\"."},
    {"@h:swap:", "左と右が逆のようです。名前を左に書いて「」とします。",
     "The two sides seem to be swapped. Put the name on the left: \"\"."},
    {"@h:space_name:my_score", "名前の中に空白は入れられません。「my_score」のように「_」でつなぐか、空白を消してください。",
     "A name cannot contain spaces. Join the words with \"_\", like \"my_score\"."},
    {"@h:space_name:", "名前の中に空白は入れられません。「」のように「_」でつなぐか、空白を消してください。",
     "A name cannot contain spaces. Join the words with \"_\", like \"\"."},
    {"@h:bare:5", "表示したいときは「5 を表示」と書きます。", "To show it, write \"say 5\"."},
    {"@h:bare:点数", "表示したいときは「点数 を表示」と書きます。", "To show it, write \"say 点数\"."},
    {"@h:of:length of xs", "「of」でつなぎます。書き方の例：length of xs", "Join the two with \"of\". Example: length of xs"},
    {"@h:no:xs の 長さ", "「の」でつなぎます。書き方の例：xs の 長さ", "Join the two with \"の\". Example: xs の 長さ"},
    {"@h:without_of:round 4", "「of」はつけずに書きます。書き方の例：round 4",
     "It is written without \"of\". Example: round 4"},
    {"@h:until:i を 1 から 10 まで くりかえす", "終わりの数のあとに「まで」を書きます。書き方の例：i を 1 から 10 まで くりかえす",
     "Write \"まで\" after the number where the loop stops. Example: i を 1 から 10 まで くりかえす"},
    {"@h:keyword_name:repeat:my_repeat", "「repeat」は Vexlor の言葉なので、名前には使えません。「my_repeat」のように、別の名前にしてください。",
     "\"repeat\" is a word of Vexlor, so it cannot be a name. Choose another name, like \"my_repeat\"."},
    // The value is taken as it is, even when it looks like a key itself.
    {"@h:swap:@h:left", "左と右が逆のようです。名前を左に書いて「@h:left」とします。",
     "The two sides seem to be swapped. Put the name on the left: \"@h:left\"."},
};

TEST(HintText, KeysWithAValue) {
    for (const HintCase& c : kValueKeys) {
        EXPECT_EQ(hint_text(Lang::Ja, c.key), c.ja) << c.key;
        EXPECT_EQ(hint_text(Lang::En, c.key), c.en) << c.key;
    }
}

const HintCase kExampleKeys[] = {
    {"@ex:0", "書き方の例：「こんにちは」と表示", "Example: say \"Hello\""},
    {"@ex:", "書き方の例：「こんにちは」と表示", "Example: say \"Hello\""},
    {"@ex:+", "書き方の例：「こんにちは」と表示", "Example: say \"Hello\""},
    {"@ex:-", "書き方の例：「こんにちは」と表示", "Example: say \"Hello\""},
    {"@ex:-3", "書き方の例：「こんにちは」と表示", "Example: say \"Hello\""},
    {"@ex:a", "書き方の例：「こんにちは」と表示", "Example: say \"Hello\""},
    {"@ex:5a", "書き方の例：「こんにちは」と表示", "Example: say \"Hello\""},
    {"@ex:++5", "書き方の例：「こんにちは」と表示", "Example: say \"Hello\""},
    {"@ex: 5", "書き方の例：「こんにちは」と表示", "Example: say \"Hello\""},
    {"@ex:18446744073709551616", "書き方の例：「こんにちは」と表示", "Example: say \"Hello\""},
    {"@ex:99999999999999999999999", "書き方の例：「こんにちは」と表示", "Example: say \"Hello\""},
    {"@ex:+5", "書き方の例：「メモです」を「メモ.txt」に保存", "Example: save \"memo\" to \"memo.txt\""},
    {"@ex:5", "書き方の例：「メモです」を「メモ.txt」に保存", "Example: save \"memo\" to \"memo.txt\""},
    {"@ex:005", "書き方の例：「メモです」を「メモ.txt」に保存", "Example: save \"memo\" to \"memo.txt\""},
    {"@ex:47", "書き方の例：今 の 時 を表示", "Example: say now.hour"},
    {"@ex:48", "", ""},
    {"@ex:300", "", ""},
    {"@ex:18446744073709551615", "", ""},
};

TEST(HintText, ExampleKeys) {
    for (const HintCase& c : kExampleKeys) {
        EXPECT_EQ(hint_text(Lang::Ja, c.key), c.ja) << c.key;
        EXPECT_EQ(hint_text(Lang::En, c.key), c.en) << c.key;
    }
}

// Anything that is not exactly a key comes back as it is.
TEST(HintText, OtherTextsUnchanged) {
    const std::string_view rows[] = {
        "@H:LEFT", "@h:leftover", "@h:left ", "@h:swap", "@h:bare", "@h:", "@h:unknown", "@ex", "@EX:1",
        "", "@", "plain hint text", "書き方を見直してください。", " @h:left",
    };
    for (std::string_view key : rows) {
        EXPECT_EQ(hint_text(Lang::Ja, key), key);
        EXPECT_EQ(hint_text(Lang::En, key), key);
    }
}

}  // namespace
}  // namespace vexlor
