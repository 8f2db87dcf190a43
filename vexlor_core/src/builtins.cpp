/*
 * Holds the fixed table of the language's builtin commands and the lookups that turn a word from a
 * program into a builtin id. Each row gives a builtin's Japanese verbs and nouns, its English
 * names, its parameter definitions, whether it gives a value, its effect kind, and its usage,
 * example and help texts in both languages. Compile-time checks keep every row at the index of its
 * own id and keep the value flags consistent with the effect kinds. The lookup functions scan the
 * rows in table order and return the first row that lists the word, or kNoBuiltin. The phrase
 * functions choose one word to name a builtin in messages, falling back to small fixed lists for
 * rows that have no words of their own.
 */
#include "builtins.h"

#include "unicode/chars.h"

#include <algorithm>

namespace vexlor {

namespace {

using B = Builtin;
using E = BuiltinEffect;

// The one parameter of the functions of a single value.
constexpr ParamDef kValue{"もの（〜を）", "the value", {"を", ""}, {}, true, false};
// Ask and AskNumber share this definition, so a change to its particles or flags affects both
// commands at once.
constexpr ParamDef kQuestion{"聞くこと（〜と）", "the question", {"と", "を", ""}, {}, false, false};
// Delete, Move and Copy share this file parameter, and each passes it through with_desc_ja to get
// its own Japanese description; the English text, particles and flags stay common.
constexpr ParamDef kTheFile{"", "the file", {"を", ""}, {}, true, false};

// Takes the ParamDef by value, so the shared constant is untouched and only the returned copy
// carries the new desc_ja. It is constexpr so it can run inside the constexpr BUILTINS
// initializer.
constexpr ParamDef with_desc_ja(ParamDef p, std::string_view desc_ja) {
    p.desc_ja = desc_ja;
    return p;
}

}  // namespace

// Columns: id, ja_verbs, ja_nouns, en_names, en_of_names, function_form, gives_value, effect, params,
// usage_ja, usage_en, example_ja, example_en, doc_ja, doc_en.
constexpr std::array<BuiltinDef, kBuiltinCount> BUILTINS = {{
    {B::Say, {"表示", "出力", "言う", "言って"}, {}, {"say", "print", "show"}, {}, false, false, E::Acts,
     {{"表示するもの（〜を／〜と）", "what to show", {"を", "と", ""}, {}, false, true}},
     "{0} を表示", "say {0}",
     "「こんにちは」と表示", "say \"Hello\"",
     "画面に出して、改行します。「,」で並べると間をあけてつなぎます。",
     "Shows the value and starts a new line. Values separated by commas are joined with spaces."},
    {B::Ask, {"聞く", "聞いて", "聞け", "聞き", "たずねる", "尋ねる", "質問"}, {}, {"ask", "input"}, {}, false, true, E::Acts,
     {kQuestion},
     "{0}と聞く", "ask {0}",
     "名前 = 「お名前は？」と聞く", "name = ask \"Your name?\"",
     "質問を出して、入力された文字を受け取ります。",
     "Asks a question and returns the answer as text."},
    {B::AskNumber, {}, {}, {}, {}, false, true, E::Acts,
     {kQuestion},
     "{0}と数で聞く", "ask number {0}",
     "個数 = 「何個？」と数で聞く", "n = ask number \"How many?\"",
     "質問を出して、数を受け取ります。数でないものが入力されたら、もう一度聞きます。",
     "Asks a question and returns a number. Asks again if the answer is not a number."},
    {B::Wait, {"待つ", "待って", "待ち", "待て", "まつ", "まって"}, {}, {"wait", "sleep"}, {}, false, false, E::Acts,
     {{"待つ秒数（〜秒）", "seconds", {"秒", "", "を"}, {}, true, false}},
     "{0}秒 待つ", "wait {0} seconds",
     "1秒 待つ", "wait 1 seconds",
     "書いた秒数だけ待ちます。",
     "Waits for the given number of seconds."},
    {B::Clear, {"画面を消す", "画面を消して", "画面をきれいに", "クリア"}, {}, {"clear"}, {}, false, false, E::Acts,
     {},
     "画面を消す", "clear",
     "画面を消す", "clear",
     "画面に出したものをすべて消します。",
     "Clears everything shown on the screen."},
    {B::Save, {"保存", "書き込む", "書き込んで", "書きこむ"}, {}, {"save", "write"}, {}, false, false, E::Acts,
     {{"保存するもの（〜を）", "what to save", {"を", ""}, {}, true, false},
      {"保存先のファイル（〜に）", "the file (to ...)", {"に", "へ"}, {"to", "into"}, true, false}},
     "{0} を {1} に保存", "save {0} to {1}",
     "「メモです」を「メモ.txt」に保存", "save \"memo\" to \"memo.txt\"",
     "ファイルに上書きで保存します。名前が .csv や .json で終わるなら、その形で書きます。",
     "Saves to a file (overwrites). Files ending in .csv or .json are written in that format."},
    {B::Append, {"追記", "書き足す", "書き足して", "書きたす"}, {}, {"append"}, {}, false, false, E::Acts,
     {{"書き足すもの（〜を）", "what to add", {"を", ""}, {}, true, false},
      {"書き足すファイル（〜に）", "the file (to ...)", {"に", "へ"}, {"to", "into"}, true, false}},
     "{0} を {1} に追記", "append {0} to {1}",
     "「今日は晴れ」を「日記.txt」に追記", "append \"Sunny today\" to \"diary.txt\"",
     "ファイルの最後に書き足します（1 行ずつ改行が入ります）。",
     "Adds to the end of a file (each on its own line)."},
    {B::Read, {"読む", "読んで", "読み込む", "読み込んで", "読みこむ", "読め"}, {}, {"read", "load"}, {}, false, true, E::Gives,
     {{"読むファイル（〜を）", "the file", {"を", "から", ""}, {}, true, false}},
     "{0} を読む", "read {0}",
     "中身 = 「メモ.txt」を読む", "text = read \"memo.txt\"",
     "ファイルを読みます。.csv は表のリスト、.json はその中身、それ以外は文字になります。",
     "Reads a file. .csv gives a list of tables, .json gives its value, others give text."},
    {B::Exists, {}, {}, {"exists"}, {}, false, true, E::Gives,
     {{"ファイル（〜が）", "the file", {"が", "は", ""}, {}, true, false}},
     "{0} が ある", "exists {0}",
     "もし 「メモ.txt」が ある なら", "if exists \"memo.txt\"",
     "ファイルやフォルダがあるかどうかを調べて、はい か いいえ を返します。",
     "Checks whether a file or folder exists and gives yes or no."},
    {B::ListFiles, {}, {"ファイル一覧"}, {"files"}, {"files"}, false, true, E::Gives,
     {{"フォルダ（〜の）", "the folder (in ...)", {"の", ""}, {"in"}, true, false}},
     "{0} の ファイル一覧", "files in {0}",
     "一覧 = 「写真」の ファイル一覧", "list = files in \"photos\"",
     "フォルダの中にあるファイルとフォルダの名前をリストにします。",
     "Lists the names of the files and folders inside a folder."},
    {B::Delete, {"消す", "消して", "消し", "消せ", "削除", "けす", "けして"}, {}, {"delete"}, {}, false, false, E::Acts,
     {with_desc_ja(kTheFile, "消すファイル（〜を）")},
     "{0} を消す", "delete {0}",
     "「古いメモ.txt」を消す", "delete \"old.txt\"",
     "ファイルをごみ箱に移します（完全には消しません）。",
     "Moves the file to the trash (does not delete it forever)."},
    {B::MakeFolder, {"フォルダを作る", "フォルダを作って", "フォルダ作成", "作る", "作って", "作れ", "つくる"}, {},
     {"make", "mkdir"}, {}, false, false, E::Acts,
     {{"作るフォルダ（〜を）", "the folder", {"を", ""}, {}, true, false}},
     "{0} を 作る", "make folder {0}",
     "「写真」フォルダを作る", "make folder \"photos\"",
     "フォルダを作ります（上のフォルダもまとめて作ります。もうあってもかまいません）。",
     "Makes a folder (and the folders above it). A folder that already exists is fine."},
    {B::Move, {"移す", "移して", "移動", "動かす", "動かして", "うつす"}, {}, {"move", "rename"}, {}, false, false, E::Acts,
     {with_desc_ja(kTheFile, "移すファイル（〜を）"),
      {"移す先（〜に）", "where (to ...)", {"に", "へ"}, {"to", "into"}, true, false}},
     "{0} を {1} に移す", "move {0} to {1}",
     "「メモ.txt」を「古いメモ.txt」に移す", "move \"memo.txt\" to \"old.txt\"",
     "ファイルを移動します（名前を変えるときにも使います）。移す先がフォルダなら、その中に入れます。",
     "Moves a file (also used to rename). If the destination is a folder, the file goes inside it."},
    {B::Copy, {"コピー", "複製"}, {}, {"copy"}, {}, false, false, E::Acts,
     {with_desc_ja(kTheFile, "コピーするファイル（〜を）"),
      {"コピー先（〜に）", "where (to ...)", {"に", "へ"}, {"to", "into"}, true, false}},
     "{0} を {1} にコピー", "copy {0} to {1}",
     "「メモ.txt」を「メモのコピー.txt」にコピー", "copy \"memo.txt\" to \"backup.txt\"",
     "ファイルをコピーします。コピー先がフォルダなら、その中に入れます。",
     "Copies a file. If the destination is a folder, the copy goes inside it."},
    {B::Fetch,
     {"取ってくる", "取って来る", "取ってきて", "取って来て", "取って来い", "取ってこい", "とってくる", "とってきて",
      "取得", "ダウンロード"},
     {}, {"fetch", "download"}, {}, false, true, E::Acts,
     {{"取ってくる場所（〜を）", "the address", {"を", "から", ""}, {}, true, false},
      {"ほしい部分（〜を）", "the part", {"を"}, {}, false, false}},
     "{0} を取ってくる", "fetch {0}",
     "ページ = 「https://example.com」を取ってくる", "page = fetch \"https://example.com\"",
     "Web のページを取ってきます。「の 本文」「の 題名」などで中身を取り出せます。",
     "Fetches a web page. Use .text, .title and so on to get parts of it."},
    {B::Open, {"開く", "開いて", "開け", "ひらく", "ひらいて"}, {}, {"open"}, {}, false, false, E::Acts,
     {{"開くもの（〜を）", "the address", {"を", ""}, {}, true, false}},
     "{0} を開く", "open {0}",
     "「https://example.com」を開く", "open \"https://example.com\"",
     "Web のアドレスやファイルを、いつも使うアプリで開きます。",
     "Opens a web address or a file with its usual app."},
    {B::Length, {}, {"長さ", "数", "個数", "文字数"}, {}, {"length", "count", "size"}, true, true, E::Gives,
     {kValue},
     "{0} の 長さ", "length of {0}",
     "「こんにちは」の 長さ を表示", "say length of \"hello\"",
     "文字の数、リストの項目の数、表のキーの数を返します。",
     "Returns the number of characters in a text, items in a list or keys in a table."},
    {B::Replace, {"置き換え", "置き換える", "置きかえ", "置きかえる", "置換", "置き換えて"}, {}, {"replace"}, {}, false, true, E::Remakes,
     {{"もとの文字（〜の）", "the text (in ...)", {"の", "で", ""}, {"in"}, true, false},
      {"さがす文字（〜を）", "what to find", {"を"}, {}, true, false},
      {"新しい文字（〜に）", "the new text (with ...)", {"に"}, {"with", "by"}, true, false}},
     "{0} の {1} を {2} に置き換え", "replace {1} with {2} in {0}",
     "文 = 文 の 「猫」 を 「犬」 に置き換え", "s = replace \"cat\" with \"dog\" in s",
     "文字の一部を別の文字に置き換えた結果を返します。",
     "Returns the text with every match replaced."},
    {B::Split, {"分ける", "分けて", "分け", "分割", "区切る", "区切って"}, {}, {"split"}, {}, false, true, E::Remakes,
     {{"分ける文字（〜を）", "the text", {"を", ""}, {}, true, false},
      {"区切りの文字（〜で）", "the separator (by ...)", {"で"}, {"by", "with"}, false, false}},
     "{0} を[ {1} で]分ける", "split {0}[ by {1}]",
     "言葉 = 「a,b,c」を 「,」で分ける", "words = split \"a,b,c\" by \",\"",
     "文字を区切りの文字で分けて、リストにします。区切りを書かなければ空白で分けます。",
     "Splits text into a list. Without a separator, splits on spaces."},
    {B::Join, {"つなげる", "つなげて", "つなげ", "つなぐ", "つないで", "繋げる", "繋げて", "連結"}, {}, {"join"}, {},
     false, true, E::Remakes,
     {{"つなげるリスト（〜を）", "the list", {"を", ""}, {}, true, false},
      {"間に入れる文字（〜で）", "the separator (with ...)", {"で"}, {"with", "by"}, false, false}},
     "{0} を[ {1} で]つなげる", "join {0}[ with {1}]",
     "文 = 言葉 を 「、」でつなげる", "s = join words with \", \"",
     "リストの中身を文字にしてつなげます。間に入れる文字を書かなければ、そのままつなぎます。",
     "Joins the items of a list into one text. Without a separator, joins them directly."},
    {B::Contains, {}, {}, {}, {}, false, true, E::Gives,
     {{"さがす場所（〜が）", "the text or list", {"が", ""}, {}, true, false},
      {"さがすもの（〜を）", "what to find", {"を"}, {}, true, false}},
     "{0} が {1} を含む", "{0} contains {1}",
     "もし 文 が 「猫」 を含む なら", "if s contains \"cat\"",
     "文字・リスト・表の中に、さがすものがあるかどうかを はい か いいえ で返します。",
     "Checks whether a text, list or table contains the value and gives yes or no."},
    {B::Upper, {}, {"大文字"}, {"upper", "uppercase"}, {"upper", "uppercase"}, true, true, E::Remakes,
     {kValue},
     "{0} の 大文字", "upper {0}",
     "「abc」の 大文字 を表示", "say upper \"abc\"",
     "英字を大文字にした文字を返します。",
     "Returns the text in upper case."},
    {B::Lower, {}, {"小文字"}, {"lower", "lowercase"}, {"lower", "lowercase"}, true, true, E::Remakes,
     {kValue},
     "{0} の 小文字", "lower {0}",
     "「ABC」の 小文字 を表示", "say lower \"ABC\"",
     "英字を小文字にした文字を返します。",
     "Returns the text in lower case."},
    {B::ToNumber, {"数に", "数字に", "数値に"}, {}, {"number"}, {}, true, true, E::Remakes,
     {kValue},
     "{0} を数に", "number {0}",
     "n = 「42」を数に", "n = number \"42\"",
     "文字を数にします。数として読めないときはエラーになります。",
     "Turns a text into a number. It is an error if the text is not a number."},
    {B::ToText, {"文字に", "文字列に"}, {}, {"text"}, {}, true, true, E::Remakes,
     {kValue},
     "{0} を文字に", "text {0}",
     "s = 42 を文字に", "s = text 42",
     "値を、表示するときと同じ形の文字にします。",
     "Turns a value into text, written as it would be shown."},
    {B::Random, {"乱数"}, {}, {"random"}, {}, false, true, E::Gives,
     {{"いちばん小さい数（〜から）", "the smallest", {"から", ""}, {}, true, false},
      {"いちばん大きい数（〜の／〜まで）", "the largest (to ...)", {"の", "まで"}, {"to"}, true, false}},
     "{0} から {1} の乱数", "random {0} to {1}",
     "さいころ = 1 から 6 の乱数", "dice = random 1 to 6",
     "A から B までの整数を 1 つ、でたらめに選びます（B もふくむ）。",
     "Picks a random whole number from A to B (including B)."},
    {B::Round, {"四捨五入"}, {}, {"round"}, {}, true, true, E::Remakes,
     {kValue},
     "{0} を四捨五入", "round {0}",
     "x = 3.6 を四捨五入", "x = round 3.6",
     "いちばん近い整数にします（0.5 は大きい方へ）。",
     "Rounds to the nearest whole number."},
    {B::Floor, {"切り捨て", "切り捨てる", "切りすて", "切捨て"}, {}, {"floor"}, {}, true, true, E::Remakes,
     {kValue},
     "{0} を切り捨て", "floor {0}",
     "x = 3.6 を切り捨て", "x = floor 3.6",
     "小さい方の整数にします（-2.5 は -3）。",
     "Rounds down to a whole number (-2.5 gives -3)."},
    {B::Ceil, {"切り上げ", "切り上げる", "切りあげ", "切上げ"}, {}, {"ceil", "ceiling"}, {}, true, true, E::Remakes,
     {kValue},
     "{0} を切り上げ", "ceil {0}",
     "x = 3.2 を切り上げ", "x = ceil 3.2",
     "大きい方の整数にします（2.1 は 3）。",
     "Rounds up to a whole number (2.1 gives 3)."},
    {B::Abs, {}, {"絶対値"}, {"abs"}, {"abs"}, true, true, E::Remakes,
     {kValue},
     "{0} の 絶対値", "abs {0}",
     "-5 の 絶対値 を表示", "say abs -5",
     "数からマイナスを取った大きさ（絶対値）を返します。",
     "Returns the number without its minus sign."},
    {B::Sqrt, {}, {"平方根", "ルート"}, {"sqrt"}, {"sqrt"}, true, true, E::Remakes,
     {kValue},
     "{0} の 平方根", "sqrt {0}",
     "9 の 平方根 を表示", "say sqrt 9",
     "2 回かけるとその数になる数（平方根）を返します。マイナスの数はエラーになります。",
     "Returns the square root. Negative numbers give an error."},
    {B::Sum, {}, {"合計", "総和"}, {"sum", "total"}, {"sum", "total"}, true, true, E::Gives,
     {kValue},
     "{0} の 合計", "sum {0}",
     "[1, 2, 3] の 合計 を表示", "say sum [1, 2, 3]",
     "リストの数をすべて足した合計を返します。",
     "Adds up all the numbers in a list."},
    {B::Average, {}, {"平均", "平均値"}, {"average", "mean"}, {"average", "mean"}, true, true, E::Gives,
     {kValue},
     "{0} の 平均", "average {0}",
     "[1, 2, 3] の 平均 を表示", "say average [1, 2, 3]",
     "リストの数の平均を返します。",
     "Returns the average of the numbers in a list."},
    {B::Max, {}, {"最大", "最大値"}, {"max"}, {"max"}, true, true, E::Gives,
     {kValue},
     "{0} の 最大", "max {0}",
     "[3, 9, 4] の 最大 を表示", "say max [3, 9, 4]",
     "リストの中でいちばん大きいものを返します。",
     "Returns the largest item of a list."},
    {B::Min, {}, {"最小", "最小値"}, {"min"}, {"min"}, true, true, E::Gives,
     {kValue},
     "{0} の 最小", "min {0}",
     "[3, 9, 4] の 最小 を表示", "say min [3, 9, 4]",
     "リストの中でいちばん小さいものを返します。",
     "Returns the smallest item of a list."},
    {B::Add, {"追加", "足す", "足して", "たす", "たして", "加える", "加えて", "入れる", "入れて"}, {}, {"add"}, {},
     false, false, E::Changes,
     {{"足すもの（〜を）", "what to add", {"を", ""}, {}, true, false},
      {"足す先（〜に）", "where (to ...)", {"に", "へ"}, {"to", "into"}, true, false}},
     "{1} に {0} を追加", "add {0} to {1}",
     "買い物 に 「パン」 を追加", "add \"bread\" to shopping",
     "リストの最後に足します。数なら足し算をします。",
     "Adds to the end of a list. For a number, adds to it."},
    {B::Increase, {"増やす", "増やして", "ふやす", "ふやして", "増やせ"}, {}, {"increase"}, {}, false, false, E::Changes,
     {{"増やす名前（〜を）", "what to increase", {"を"}, {}, true, false},
      {"増やす数", "how much (by ...)", {"", "だけ"}, {"by"}, false, false}},
     "{0} を[ {1}] 増やす", "increase {0}[ by {1}]",
     "点数 を 10 増やす", "increase score by 10",
     "数を増やします（書かなければ 1 増やします）。",
     "Makes a number bigger (by 1 if no amount is given)."},
    {B::Decrease, {"減らす", "減らして", "へらす", "へらして", "減らせ"}, {}, {"decrease"}, {}, false, false, E::Changes,
     {{"減らす名前（〜を）", "what to decrease", {"を"}, {}, true, false},
      {"減らす数", "how much (by ...)", {"", "だけ"}, {"by"}, false, false}},
     "{0} を[ {1}] 減らす", "decrease {0}[ by {1}]",
     "残り を 1 減らす", "decrease lives by 1",
     "数を減らします（書かなければ 1 減らします）。",
     "Makes a number smaller (by 1 if no amount is given)."},
    {B::Subtract, {"引く", "引いて"}, {}, {"subtract"}, {}, false, false, E::Changes,
     {{"引く数（〜を）", "how much", {"を", ""}, {}, true, false},
      {"引かれる名前（〜から）", "from what (from ...)", {"から"}, {"from"}, true, false}},
     "{1} から {0} を引く", "subtract {0} from {1}",
     "残り から 1 を引く", "subtract 1 from lives",
     "名前に入っている数から引きます。",
     "Takes the amount away from the number in a variable."},
    {B::Last, {}, {"最後"}, {}, {"last"}, true, true, E::Gives,
     {kValue},
     "{0} の 最後", "last of {0}",
     "リスト の 最後 を表示", "say last of list",
     "リストの最後の項目（文字なら最後の 1 文字）を返します。",
     "Returns the last item of a list (or the last character of a text)."},
    {B::First, {}, {"最初"}, {}, {"first"}, true, true, E::Gives,
     {kValue},
     "{0} の 最初", "first of {0}",
     "リスト の 最初 を表示", "say first of list",
     "リストの最初の項目（文字なら最初の 1 文字）を返します。",
     "Returns the first item of a list (or the first character of a text)."},
    {B::Remove, {}, {}, {"remove"}, {}, false, false, E::Changes,
     {{"消す番号（〜番目を）", "which item", {"を", ""}, {}, true, false},
      {"リスト（〜から）", "the list (from ...)", {"から"}, {"from"}, true, false}},
     "{1} から {0}番目 を消す", "remove item {0} from {1}",
     "リスト から 2番目 を消す", "remove item 2 from list",
     "リストから、その番目の項目を取りのぞきます（表ならそのキーを取りのぞきます）。",
     "Removes the item at a position from a list (or a key from a table)."},
    {B::Sort, {"並べ替え", "並べ替える", "並べかえ", "並べかえる", "並び替え", "並べ替えて", "並べて", "並べる"}, {},
     {"sort"}, {}, true, true, E::Changes,
     {kValue},
     "{0} を並べ替え", "sort {0}",
     "点数 を並べ替え", "sort scores",
     "リストを小さい順（あいうえお順）に並べ替えます。",
     "Sorts the list from smallest to largest."},
    {B::Reverse, {"逆順", "逆順に", "逆にする", "逆に", "反対にする"}, {}, {"reverse"}, {}, true, true, E::Changes,
     {kValue},
     "{0} を逆順", "reverse {0}",
     "リスト を逆順", "reverse list",
     "リストの順番を逆にします（文字なら文字の並びを逆にします）。",
     "Reverses the order of a list (or of the characters of a text)."},
    {B::Keys, {}, {"キー一覧", "キー"}, {}, {"keys"}, true, true, E::Gives,
     {kValue},
     "{0} の キー一覧", "keys of {0}",
     "人 の キー一覧 を表示", "say keys of person",
     "表のキーをリストにして返します。",
     "Returns the keys of a table as a list."},
    {B::Values, {}, {"値一覧"}, {}, {"values"}, true, true, E::Gives,
     {kValue},
     "{0} の 値一覧", "values of {0}",
     "人 の 値一覧 を表示", "say values of person",
     "表の値をリストにして返します。",
     "Returns the values of a table as a list."},
    {B::Today, {}, {"今日"}, {"today"}, {}, true, true, E::Gives,
     {},
     "今日", "today",
     "今日 を表示", "say today",
     "今日の日付。「の 年」「の 月」「の 日」なども取り出せます。",
     "Today's date. You can use .year, .month, .day."},
    {B::Now, {}, {"今", "現在"}, {"now"}, {}, true, true, E::Gives,
     {},
     "今", "now",
     "今 の 時 を表示", "say now.hour",
     "今の日時。「の 時」「の 分」「の 秒」なども取り出せます。",
     "The current date and time. You can use .hour, .minute, .second."},
}};

namespace {

// builtin_info, builtin_phrase_ja, builtin_phrase_en and builtin_debug_name all index BUILTINS
// directly by the numeric id. That is only correct if row i holds the builtin whose id is i, so
// this walks every row and compares each one's id with its position.
constexpr bool ids_match_positions() {
    for (std::size_t i = 0; i < BUILTINS.size(); ++i)
        if (static_cast<std::size_t>(BUILTINS[i].id) != i) return false;
    return true;
}
// Inserting or reordering a row in BUILTINS without the same change to the Builtin enum stops the
// build here instead of making every lookup by id return the wrong row.
static_assert(ids_match_positions(), "a builtin row stands out of its id's place");

// A row marked function_form must also be marked gives_value. For example, Length, Upper and Sort
// set both flags. A row that set function_form alone fails the static_assert below.
constexpr bool function_forms_give_values() {
    for (const BuiltinDef& row : BUILTINS)
        if (row.function_form && !row.gives_value) return false;
    return true;
}
static_assert(function_forms_give_values());

// A builtin that does nothing but give a value gives one.
constexpr bool only_givers_give() {
    // The check runs in one direction only. A Gives or Remakes row must give a value, but rows of
    // other effects may also give one: Ask and Fetch are Acts and Sort and Reverse are Changes,
    // yet all four set gives_value.
    for (const BuiltinDef& row : BUILTINS)
        if ((row.effect == E::Gives || row.effect == E::Remakes) && !row.gives_value) return false;
    return true;
}
static_assert(only_givers_give());

// Holds the enum names used by builtin_debug_name. It is indexed by id like BUILTINS, so a new
// builtin needs its name added at the same position as its row. Nothing compares these strings
// with the rows, so an entry out of order would only show up as a wrong debug name.
constexpr std::array<std::string_view, kBuiltinCount> BUILTIN_NAMES = {
    "Say", "Ask", "AskNumber", "Wait", "Clear", "Save", "Append", "Read", "Exists", "ListFiles",
    "Delete", "MakeFolder", "Move", "Copy", "Fetch", "Open", "Length", "Replace", "Split", "Join",
    "Contains", "Upper", "Lower", "ToNumber", "ToText", "Random", "Round", "Floor", "Ceil", "Abs",
    "Sqrt", "Sum", "Average", "Max", "Min", "Add", "Increase", "Decrease", "Subtract", "Last",
    "First", "Remove", "Sort", "Reverse", "Keys", "Values", "Today", "Now",
};

// Rows recognised through keywords and word lists have no words of their own; messages still
// need a word to name them by.
struct FixedPhrase {
    // The builtin this phrase names.
    Builtin id;
    // The word shown in messages for that builtin.
    std::string_view text;
};
// Covers exactly the four rows whose ja_verbs and ja_nouns are both empty: AskNumber, Exists,
// Contains and Remove. builtin_phrase_ja reaches this list only for such rows. A new row with no
// Japanese words needs an entry here, or its message phrase is an empty view.
constexpr std::array<FixedPhrase, 4> JA_FIXED_PHRASES = {{
    {B::AskNumber, "数で聞く"},
    {B::Exists, "ある"},
    {B::Contains, "含む"},
    {B::Remove, "消す"},
}};
// Covers the two rows with neither en_names nor en_of_names, AskNumber and Contains. Exists and
// Remove have English names of their own, so they are absent here.
constexpr std::array<FixedPhrase, 2> EN_FIXED_PHRASES = {{
    {B::AskNumber, "ask number"},
    {B::Contains, "contains"},
}};

// Templated on the array length so the Japanese and English lists, which differ in size, share one
// linear search.
template <std::size_t N>
std::string_view fixed_phrase(const std::array<FixedPhrase, N>& phrases, Builtin id) {
    for (const FixedPhrase& p : phrases)
        if (p.id == id) return p.text;
    // An id with no entry gives an empty view rather than an error, so a caller may print an empty
    // phrase.
    return {};
}

// Casting to size_t means any id value at or past the table size fails the check, so the functions
// below can reject an unknown id without indexing out of range.
bool row_exists(Builtin id) { return static_cast<std::size_t>(id) < BUILTINS.size(); }

// Uses exact byte comparison with no case folding or trimming, so callers must pass the word in
// the form the table stores. builtin_by_ja_verb takes an already folded word for this reason.
bool lists(const WordList& words, std::string_view name) {
    for (std::string_view w : words)
        if (w == name) return true;
    return false;
}

}  // namespace

// Returns a reference into the static constexpr table, so it stays valid for the whole program.
const BuiltinDef& builtin_info(Builtin id) {
    // An out-of-range id is treated as a programming error and throws std::logic_error, unlike the
    // phrase functions, which return an empty view.
    if (!row_exists(id)) throw std::logic_error("組み込み命令の表にない");
    return BUILTINS[static_cast<std::size_t>(id)];
}

// Searches ja_nouns and en_of_names together, so one call serves both languages. The first row in
// table order wins. For example, "長さ" and "count" both give Length, and "今日" gives Today, because
// a row with zero parameters also passes the size test. Sort has one parameter but no nouns or
// of-names, so it can never be found this way.
Builtin builtin_by_name(std::string_view name) {
    // Builtins of two or more parameters cannot be applied to one value, so they are never found here.
    for (const BuiltinDef& row : BUILTINS)
        if (row.params.size() <= 1 && (lists(row.ja_nouns, name) || lists(row.en_of_names, name))) return row.id;
    // Returned when no row with at most one parameter lists the word, including a word that names
    // a two-parameter builtin such as Replace.
    return kNoBuiltin;
}

// Checks only ja_verbs, in table order. "消す" gives Delete. Remove uses the same text only as its
// message phrase in JA_FIXED_PHRASES, which this search does not read.
Builtin builtin_by_ja_verb(std::string_view folded_word) {
    for (const BuiltinDef& row : BUILTINS)
        if (lists(row.ja_verbs, folded_word)) return row.id;
    return kNoBuiltin;
}

// Checks only en_names, not en_of_names, so "length" is not found here even though builtin_by_name
// finds it. The match ignores ASCII case, so "PRINT" gives Say and "Number" gives ToNumber. A
// multi-word phrase such as "ask number" is listed in no row and gives kNoBuiltin.
Builtin builtin_by_en_name(std::string_view word) {
    // The English names are all lower case, so a case-blind comparison with each is the same as
    // comparing the lower-cased word.
    for (const BuiltinDef& row : BUILTINS)
        for (std::string_view name : row.en_names)
            if (equals_ignoring_ascii_case(name, word)) return row.id;
    // Returned when no row's English names match, whatever the case of the word.
    return kNoBuiltin;
}

// Picks the word used to name a builtin in Japanese messages: the first verb, or else the first
// noun, or else the fixed phrase. For example, Say gives "表示", Length has no verbs and gives "長さ",
// and AskNumber gives "数で聞く". The first word listed in a row is therefore the one users see, so
// reordering a row's words changes messages.
std::string_view builtin_phrase_ja(Builtin id) {
    // An unknown id gives an empty view instead of throwing, so message code can call this with
    // any id.
    if (!row_exists(id)) return {};
    const BuiltinDef& row = BUILTINS[static_cast<std::size_t>(id)];
    if (!row.ja_verbs.empty()) return row.ja_verbs[0];
    if (!row.ja_nouns.empty()) return row.ja_nouns[0];
    // Falls through to the fixed list only when the row has neither verbs nor nouns, and gives an
    // empty view if that list has no entry either.
    return fixed_phrase(JA_FIXED_PHRASES, id);
}

// Applies the same order in English: the first name, or else the first of-name, or else the fixed
// phrase. For example, Say gives "say", Length gives "length" from its of-names, Exists gives
// "exists", and AskNumber gives "ask number".
std::string_view builtin_phrase_en(Builtin id) {
    if (!row_exists(id)) return {};
    const BuiltinDef& row = BUILTINS[static_cast<std::size_t>(id)];
    if (!row.en_names.empty()) return row.en_names[0];
    if (!row.en_of_names.empty()) return row.en_of_names[0];
    // Only AskNumber and Contains reach this fallback in the current table.
    return fixed_phrase(EN_FIXED_PHRASES, id);
}

// Returns the enum-style name from BUILTIN_NAMES, for example "ListFiles", or an empty view for an
// id outside the table. It never throws.
std::string_view builtin_debug_name(Builtin id) {
    return row_exists(id) ? BUILTIN_NAMES[static_cast<std::size_t>(id)] : std::string_view{};
}

}  // namespace vexlor
