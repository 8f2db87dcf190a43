#include "messages/hints.h"

#include <gtest/gtest.h>

#include <string_view>

namespace vexlor {
namespace {

struct HintCase {
    std::string_view key;
    std::string_view ja;
    std::string_view en;
};

// Every fixed key with both of its texts.
const HintCase kFixedKeys[] = {
    {"@h:left", "「=」の左側に名前を書いてください。例：「点数 = 80」",
     "Put a name on the left of \"=\". Example: \"score = 80\""},
    {"@h:assign", "「名前 = 値」の左側には名前を書いてください。くらべたいときは「もし x = 3 なら」のように書きます。",
     "Put a name on the left side of \"name = value\". To compare, write \"if x = 3\"."},
    {"@h:addtarget", "足す先には名前を書いてください。例：「点数 を 10 増やす」「リスト に 3 を追加」",
     "Put a name there. Example: \"add 10 to score\"."},
    {"@h:return", "「x を返す」か「返す x」と書きます。",
     "Write \"return x\"."},
    {"@h:loopvalue", "くりかえしは値として使えません。行を分けて書いてください。",
     "A loop cannot be used as a value. Write it on its own line."},
    {"@h:then", "「なら」は「もし」の行の最後に書きます。",
     "\"then\" goes at the end of an \"if\" line."},
    {"@h:end", "「おわり」は 1 行に 1 つだけ書きます。",
     "Write \"end\" on its own line."},
    {"@h:particle", "「を」「に」などの前に値（数・文字・名前）を書いてください。",
     "Put a value before this word."},
    {"@h:close", "閉じるかっこが多すぎるか、開くかっこが足りません。",
     "There are too many closing brackets, or an opening one is missing."},
    {"@h:op", "記号の前後に値（数・名前など）を書いてください。",
     "Put values on both sides of the symbol."},
    {"@h:digitname", "名前は数字で始めることはできません。例：「やること 倍にする(x)」",
     "A name cannot start with a digit. Example: \"to double(x)\""},
    {"@h:inline", "1 行で書く「もし」の後ろには、くりかえし などは書けません。改行して「おわり」で閉じてください。",
     "After a one-line \"if\" you cannot start a loop. Put it on new lines and close it with \"end\"."},
    {"@h:comma_args", "かっこの中は「,」で区切ります。",
     "Separate the things inside the brackets with \",\"."},
    {"@h:dot", "「.」の後ろには中身の名前を書きます（例：page.text）。",
     "Write a name after \".\" (for example page.text)."},
    {"@h:embed_empty", "「{ }」の中に名前や式を書いてください。",
     "Write a name or a calculation inside \"{ }\"."},
    {"@h:paren_empty", "かっこの中に何か書いてください。",
     "Write something inside the brackets."},
    {"@h:list_comma", "リストの中身は「,」で区切ります。",
     "Separate list items with \",\"."},
    {"@h:table_form", "表は {名前: 「たろう」, 年齢: 12} のように書きます。",
     "Write a table like {name: \"taro\", age: 12}."},
    {"@h:table_colon", "表は {名前: 「たろう」, 年齢: 12} のように、見出しのあとに「:」を書きます。",
     "In a table, put \":\" after each key, like {name: \"taro\"}."},
    {"@h:table_comma", "表の中身は「,」で区切ります。",
     "Separate table items with \",\"."},
    {"@h:multiline", "文字は 1 行の中で閉じてください（次の行に続けることはできません）。文字の中で改行したいときは「\\n」と書きます。",
     "Close the text on the same line. To put a line break inside the text, write \\n."},
    {"@h:double_close", "「」」が 2 つ続くと、「」」という文字そのものの意味になります。閉じるつもりなら 1 つ消してください。",
     "Two 」 in a row mean the character 」 itself. Remove one to close the text."},
    {"@h:digit_assign", "名前は数字で始められません。「りんご1」「いちばん目」のように、数字以外で始まる名前にしてください。",
     "A name cannot start with a digit. Use a name like \"item1\"."},
    {"@h:cfor", "Vexlor では「i を 1 から 10 まで くりかえす」と書き、「おわり」で閉じます。",
     "In Vexlor, write \"for i from 1 to 10\" and close it with \"end\"."},
    {"@h:general", "ここに書くものを見直してください。区切りがおかしいときは、言葉の間に空白を入れてください。",
     "Check what is written here. Add spaces between words if they are joined in the wrong place."},
};

TEST(HintText, FixedKeys) {
    for (const HintCase& c : kFixedKeys) {
        EXPECT_EQ(hint_text(Lang::Ja, c.key), c.ja) << c.key;
        EXPECT_EQ(hint_text(Lang::En, c.key), c.en) << c.key;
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
