/*
 * Turns a hint key, a short string built by the checker, into hint text in one language. hint_text
 * tries the key against families in a fixed order: first "@ex:" builtin examples, then the line
 * hints, then the prefixes that carry a value, then change keys and the bare key, and last the
 * whole-key fixed hints. A key that matches none of these is returned as it stands.
 * change_hint_key writes the layout that read_change_key parses, and change_hint_name and
 * change_hint_as_bare reread such a key. All text comes from constant tables, so calls share no
 * state.
 */
#include "messages/hints.h"

#include <array>
#include <cstdint>
#include <optional>

#include "builtins.h"
#include "fill.h"

namespace vexlor {

namespace {

struct FixedHint {
    std::string_view key;
    std::string_view ja;
    std::string_view en;
};

// Compared whole, letter case counting, in this order.
constexpr std::array<FixedHint, 28> kFixedHints{{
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
    {"@h:nesting", "かっこや ブロック（もし・くりかえす など）の入れ子が深すぎます。いくつかの行やコマンドに分けてください。",
     "Brackets or blocks (if, repeat, ...) are nested too deeply. Split them into several lines or commands."},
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
    {"@h:use_eq", "名前に値を入れるときは、名前・「=」・値の順に書きます。",
     "To give a name a value, write the name, \"=\" and then the value."},
    {"@h:closer", "Vexlor では、どのブロックも「おわり」で閉じます。",
     "In Vexlor, every block closes with \"end\"."},
    {"@h:general", "ここに書くものを見直してください。区切りがおかしいときは、言葉の間に空白を入れてください。",
     "Check what is written here. Add spaces between words if they are joined in the wrong place."},
}};

// Hints that end with the mistaken line written as it reads: the key is the prefix followed by that
// line, which the hint shows after its text.
struct LineHint {
    // The key starts with prefix, and the rest of the key is appended unchanged after ja or en.
    std::string_view prefix;
    std::string_view ja;
    std::string_view en;
};
// hint_text checks these before the value-carrying prefixes, so a match here wins over them.
constexpr std::array<LineHint, 3> kLineHints{{
    {"@h:head:", "受け取る名前は、やること の名前のすぐ後ろのかっこの中に「,」で区切って書きます。書き方の例：",
     "Put the names it takes in brackets right after its name, separated by \",\". Example: "},
    {"@h:fstring:", "「f」を消してください。{ } の中の名前は、どの文字の中でも使えます。書き方の例：",
     "Remove the \"f\": a name inside { } works in any text. Example: "},
    {"@h:either:", "「か」ではなく「または」でつなぎ、その両側に比べる式を書きます。書き方の例：",
     "To say \"or\" here, join two whole comparisons with \"または\". Example: "},
}};

// The builtin number of an "@ex:" key: an optional "+" and then digits only. Anything else, or a
// value beyond 64 bits, reads as 0, so a damaged key still shows an example rather than nothing.
uint64_t example_number(std::string_view rest) {
    // For example, "+12" gives 12 and "7" gives 7, while "+" and "12a" give 0.
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    if (rest.empty()) return 0;
    uint64_t value = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return 0;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // value * 10 + digit fits only when value <= (UINT64_MAX - digit) / 10. One digit more
        // returns 0 instead of wrapping.
        if (value > (UINT64_MAX - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value;
}

// Looks for the BUILTINS row whose id equals number. When none matches, the result is an empty
// string.
std::string example_hint(Lang lang, uint64_t number) {
    for (const BuiltinDef& row : BUILTINS) {
        if (static_cast<uint64_t>(row.id) != number) continue;
        std::string text = lang == Lang::Ja ? "書き方の例：" : "Example: ";
        text += lang == Lang::Ja ? row.example_ja : row.example_en;
        return text;
    }
    return {};
}

// Wraps value in double quotes and ends with a period: ("Try ", "x") gives Try "x".
std::string quoted_en(std::string_view before, std::string_view value) {
    std::string text(before);
    text += '"';
    text += value;
    text += "\".";
    return text;
}

// Plain joining: the Japanese texts bring their own brackets in before and after.
std::string around_ja(std::string_view before, std::string_view value, std::string_view after) {
    std::string text(before);
    text += value;
    text += after;
    return text;
}

constexpr std::string_view kChange = "@h:change:";

// A line that is a name and a value joined by + - * or /: changing the name comes first, showing the
// value second.
struct ChangeTexts {
    std::string_view ja;
    std::string_view en;
};
constexpr ChangeTexts kChangeAdd{
    "「{}」を {} 増やすときは「{} を {} 増やす」（または「{} = {} + {}」）と書きます。表示するときは「{} を表示」と書きます。",
    "To add {} to \"{}\", write \"{} += {}\" (or \"{} = {} + {}\"). To show the sum, write \"say {}\"."};
constexpr ChangeTexts kChangeSub{
    "「{}」を {} 減らすときは「{} を {} 減らす」（または「{} = {} - {}」）と書きます。表示するときは「{} を表示」と書きます。",
    "To take {} from \"{}\", write \"{} -= {}\" (or \"{} = {} - {}\"). To show the difference, write \"say {}\"."};
constexpr ChangeTexts kChangeMul{
    "「{}」を {} 倍にするときは「{} *= {}」（または「{} = {} * {}」）と書きます。表示するときは「{} を表示」と書きます。",
    "To multiply \"{}\" by {}, write \"{} *= {}\" (or \"{} = {} * {}\"). To show the product, write \"say {}\"."};
constexpr ChangeTexts kChangeDiv{
    "「{}」を {} で割るときは「{} /= {}」（または「{} = {} / {}」）と書きます。表示するときは「{} を表示」と書きます。",
    "To divide \"{}\" by {}, write \"{} /= {}\" (or \"{} = {} / {}\"). To show the quotient, write \"say {}\"."};

constexpr ChangeTexts kChangeSet{
    "「{}」を {} にするときは「{} = {}」と書きます。等しいかどうかを表示するときは「{} を表示」と書きます。",
    "To give \"{}\" the value {}, write \"{} = {}\". To show whether they are equal, write \"say {}\"."};

struct ChangeKey {
    char op = '+';
    std::string_view name;
    std::string_view amount;
    std::string_view whole;
};

// The key is "@h:change:", one op character, name, a line feed, amount, a line feed, then the
// whole line. "@h:change:+n\n1\nn + 1" gives op '+', name "n", amount "1" and whole "n + 1".
// Nothing after the prefix, or fewer than two line feeds, gives nullopt. The views point into key.
std::optional<ChangeKey> read_change_key(std::string_view key) {
    if (!key.starts_with(kChange) || key.size() == kChange.size()) return std::nullopt;
    ChangeKey k;
    // The size check above ensures this character exists.
    k.op = key[kChange.size()];
    std::string_view rest = key.substr(kChange.size() + 1);
    const size_t first = rest.find('\n');
    const size_t second = first == std::string_view::npos ? first : rest.find('\n', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    k.name = rest.substr(0, first);
    k.amount = rest.substr(first + 1, second - first - 1);
    k.whole = rest.substr(second + 1);
    return k;
}

// The argument lists follow the order of the {} slots in each template: eight slots for the
// arithmetic texts and five for kChangeSet.
std::string change_text(const ChangeKey& k, Lang lang) {
    if (k.op == '=')
        return fill_pattern(lang == Lang::Ja ? kChangeSet.ja : kChangeSet.en, {k.name, k.amount, k.name, k.amount, k.whole});
    // Any op other than '=', '+', '-' or '*' takes the division texts.
    const ChangeTexts& texts = k.op == '+' ? kChangeAdd : k.op == '-' ? kChangeSub : k.op == '*' ? kChangeMul : kChangeDiv;
    // Only English add and subtract take the reordered list. Filling slots in order, op '+', name
    // n, amount 1 and whole "n + 1" give To add 1 to "n", write "n += 1" (or "n = n + 1").
    if (lang == Lang::Ja || k.op == '*' || k.op == '/')
        return fill_pattern(lang == Lang::Ja ? texts.ja : texts.en,
                            {k.name, k.amount, k.name, k.amount, k.name, k.name, k.amount, k.whole});
    // "To add 1 to "n"" names the amount first.
    return fill_pattern(texts.en, {k.amount, k.name, k.name, k.amount, k.name, k.name, k.amount, k.whole});
}

}  // namespace

// Builds the key read_change_key parses. name and amount must hold no line feed, or the split
// falls in the wrong place; whole may hold any text.
std::string change_hint_key(char op, std::string_view name, std::string_view amount, std::string_view whole) {
    std::string key(kChange);
    key += op;
    key += name;
    key += '\n';
    key += amount;
    key += '\n';
    key += whole;
    return key;
}

// The view points into key, so key must outlive it.
std::optional<std::string_view> change_hint_name(std::string_view key) {
    std::optional<ChangeKey> k = read_change_key(key);
    if (!k) return std::nullopt;
    return k->name;
}

// A change key becomes the bare key followed by its whole line, so the hint turns into the plain
// show-it hint. Any other key comes back unchanged.
std::string change_hint_as_bare(std::string_view key) {
    std::optional<ChangeKey> k = read_change_key(key);
    return k ? std::string(kBareKey) + std::string(k->whole) : std::string(key);
}

// Views into the constant table, in table order, valid for as long as the program runs.
std::vector<std::string_view> fixed_hint_keys() {
    std::vector<std::string_view> keys;
    keys.reserve(kFixedHints.size());
    for (const FixedHint& h : kFixedHints) keys.push_back(h.key);
    return keys;
}

std::string hint_text(Lang lang, std::string_view key) {
    const bool ja = lang == Lang::Ja;
    // For "@ex:", the rest is read as a builtin number, and a damaged number reads as 0.
    if (key.starts_with("@ex:")) return example_hint(lang, example_number(key.substr(4)));
    for (const LineHint& h : kLineHints) {
        if (key.starts_with(h.prefix)) return std::string(ja ? h.ja : h.en) + std::string(key.substr(h.prefix.size()));
    }

    constexpr std::string_view kSwap = "@h:swap:";
    constexpr std::string_view kOfForm = "@h:of:";
    constexpr std::string_view kNoForm = "@h:no:";
    constexpr std::string_view kWithoutOf = "@h:without_of:";
    constexpr std::string_view kUntil = "@h:until:";
    constexpr std::string_view kKeywordName = "@h:keyword_name:";
    if (key.starts_with(kSwap)) {
        const std::string_view v = key.substr(kSwap.size());
        return ja ? around_ja("左と右が逆のようです。名前を左に書いて「", v, "」とします。")
                  : quoted_en("The two sides seem to be swapped. Put the name on the left: ", v);
    }
    // kSpaceNameKey, kDashNameKey and kBareKey come from the header. As with the local prefixes,
    // whatever follows each one is shown inside the text.
    if (key.starts_with(kSpaceNameKey)) {
        const std::string_view v = key.substr(kSpaceNameKey.size());
        return ja ? around_ja("名前の中に空白は入れられません。「", v, "」のように「_」でつなぐか、空白を消してください。")
                  : quoted_en("A name cannot contain spaces. Join the words with \"_\", like ", v);
    }
    if (key.starts_with(kDashNameKey)) {
        const std::string_view v = key.substr(kDashNameKey.size());
        return ja ? around_ja("名前に「-」は入れられません。「", v, "」のように「_」でつなぎます（その名前を使うところもすべて）。")
                  : quoted_en("A name cannot hold \"-\". Join the words with \"_\" (wherever the name is used), like ", v);
    }
    if (key.starts_with(kOfForm)) {
        const std::string_view v = key.substr(kOfForm.size());
        return std::string(ja ? "「of」でつなぎます。書き方の例：" : "Join the two with \"of\". Example: ") + std::string(v);
    }
    if (key.starts_with(kNoForm)) {
        const std::string_view v = key.substr(kNoForm.size());
        return std::string(ja ? "「の」でつなぎます。書き方の例：" : "Join the two with \"の\". Example: ") + std::string(v);
    }
    if (key.starts_with(kWithoutOf)) {
        const std::string_view v = key.substr(kWithoutOf.size());
        return std::string(ja ? "「of」はつけずに書きます。書き方の例：" : "It is written without \"of\". Example: ") +
               std::string(v);
    }
    if (key.starts_with(kUntil)) {
        const std::string_view v = key.substr(kUntil.size());
        return std::string(ja ? "終わりの数のあとに「まで」を書きます。書き方の例："
                              : "Write \"まで\" after the number where the loop stops. Example: ") +
               std::string(v);
    }
    if (key.starts_with(kKeywordName)) {
        // The word, then the name offered in its place.
        const std::string_view rest = key.substr(kKeywordName.size());
        const size_t colon = rest.find(':');
        const std::string_view word = rest.substr(0, colon);
        // Without a colon, the whole rest is the word and the offered name is empty. For "if:if2",
        // the English hint names "if" and offers "if2".
        const std::string_view other = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (ja) {
            std::string text = around_ja("「", word, "」は Vexlor の言葉なので、名前には使えません。");
            return text + around_ja("「", other, "」のように、別の名前にしてください。");
        }
        std::string text = "\"";
        text += word;
        text += "\" is a word of Vexlor, so it cannot be a name. Choose another name, like \"";
        text += other;
        text += "\".";
        return text;
    }
    // Change keys are tried before the bare key and the fixed table. A key starting with
    // "@h:change:" but lacking two line feeds falls through to the later checks.
    if (std::optional<ChangeKey> change = read_change_key(key)) return change_text(*change, lang);
    if (key.starts_with(kBareKey)) {
        const std::string_view v = key.substr(kBareKey.size());
        if (ja) return around_ja("表示したいときは「", v, " を表示」と書きます。");
        std::string text = "To show it, write \"say ";
        text += v;
        text += "\".";
        return text;
    }
    // Fixed keys come last and are compared whole, so a key such as "@h:left:x" does not match
    // "@h:left".
    for (const FixedHint& h : kFixedHints) {
        if (h.key == key) return std::string(ja ? h.ja : h.en);
    }
    // An unknown key is returned unchanged, so text without a known prefix passes through as its
    // own hint.
    return std::string(key);
}

// Returns the same text on every call, and any language other than English gets the Japanese one.
std::string_view typo_hint(Lang lang) {
    return lang == Lang::En ? "It may be a typo. Try the word shown in \"Did you mean\"."
                            : "書きまちがいかもしれません。「もしかして」の言葉に直してみてください。";
}

}  // namespace vexlor
