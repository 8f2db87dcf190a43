/*
 * Holds the message table, whose rows are reached by id, and turns a checker's CheckDiagnostic
 * into a finished Diagnostic in one language. make_report picks the row and fills its message and
 * hint templates from the diagnostic's arguments through expand_placeholders. It then takes the
 * source line the span points at and renders the report with render_report. message_def,
 * message_text, the two template getters and is_warning read the same table, and
 * collect_error_entries and first_error_line walk the table or a diagnostic list without changing
 * either. The only state is the constant table, so no call depends on an earlier one.
 */
#include "messages/catalogue.h"

#include <initializer_list>
#include <stdexcept>

#include "messages/render.h"
#include "unicode/tables.h"
#include "utf8.h"

namespace vexlor {

// Field order: code, message_ja, message_en, hint_ja, hint_en, id. A hint that is only a placeholder
// takes its whole text from an argument, which the producer fills with a hint text.
constexpr std::array<MessageDef, kMessageCount> MESSAGES{{
    {"E0001", "文字の「{0}」が閉じていません。",
     "The text that starts with {0} is not closed.",
     "文字の終わりに「{1}」を書いてください。",
     "Put {1} at the end of the text.", 0},
    {"E0002", "「{0}」が閉じていません。",
     "This \"{0}\" is not closed.",
     "対になる「{1}」を書いてください。",
     "Add the matching \"{1}\".", 1},
    {"E0003", "「{0}」に対応する「{1}」がありません。",
     "This \"{0}\" has no matching \"{1}\".",
     "よけいな「{0}」を消すか、前に「{1}」を書いてください。",
     "Remove the extra \"{0}\", or add \"{1}\" before it.", 2},
    {"E0004", "「{0}」という文字はここでは使えません。",
     "The character \"{0}\" cannot be used here.",
     "文字として使いたいときは「」で囲んでください。",
     "If you want it as text, put it inside quotes like \"{0}\".", 3},
    {"E0005", "文字の中の「{」が閉じていません。",
     "A \"{\" inside the text is not closed.",
     "「}」で閉じてください。「{」そのものを書きたいときは「{{」と書きます。",
     "Close it with \"}\". To write \"{\" itself, write \"{{\".", 4},
    {"E0101", "「{0}」という名前はまだ作られていません。",
     "The name \"{0}\" has not been made yet.",
     "使う前に「{0} = …」のように作ってください。",
     "Make it first, like \"{0} = ...\".", 5},
    {"E0102", "「{0}」という命令（やること）はありません。",
     "There is no command called \"{0}\".",
     "名前を確かめてください。自分で作るときは「やること {0}()」と書きます。",
     "Check the spelling. To make your own, write \"to {0}()\".", 6},
    {"E0103", "「{0}」には {1} 個わたす決まりですが、{2} 個わたしています。",
     "\"{0}\" takes {1}, but {2} were given.",
     "「やること {0}(…)」の行で決めた数と合わせてください。",
     "Match the number in the \"to {0}(...)\" line.", 7},
    {"E0104", "「{0}」に必要な「{1}」が書かれていません。",
     "\"{0}\" needs {1}, but it is missing.",
     "書き方の例：{2}",
     "Example: {2}", 8},
    {"E0105", "「{0}」という やること が 2 つあります（{1} 行目にもあります）。",
     "There are two commands called \"{0}\" (the other is on line {1}).",
     "どちらかの名前を変えてください。",
     "Rename one of them.", 9},
    {"E0106", "やること は、ほかの やること や もし・くりかえす の中では作れません。",
     "A command cannot be made inside another command, if, or loop.",
     "やること は一番外側に書いてください。",
     "Write \"to ...\" at the outermost level.", 10},
    {"E0107", "「{0}」には入れられません。",
     "You cannot put a value into \"{0}\".",
     "「名前 = 値」の左側には名前を書いてください。",
     "Put a name on the left side of \"name = value\".", 11},
    {"E0108", "「{0}」にわたすものが多すぎます。",
     "Too many things were given to \"{0}\".",
     "書き方の例：{1}",
     "Example: {1}", 12},
    {"E0109", "「{1}」では「{0}」のつけ方がわかりませんでした。",
     "\"{1}\" does not use \"{0}\" like this.",
     "書き方の例：{2}",
     "Example: {2}", 13},
    {"E0110", "「{0}」は命令の名前なので、ここでは名前として使えません。",
     "\"{0}\" is the name of a command, so it cannot be used as a name here.",
     "別の名前にしてください（例：「{0}2」「私の{0}」）。",
     "Choose another name (for example \"my_{0}\").", 14},
    {"E0201", "{0} 行目の「{1}」に対応する「おわり」がありません。",
     "The \"{1}\" on line {0} has no matching \"end\".",
     "{1} の中身の最後に「おわり」を書いてください。",
     "Add \"end\" after the lines inside \"{1}\".", 15},
    {"E0202", "「{0}」が多すぎます。対応する「もし」や「くりかえす」がありません。",
     "There is an extra \"{0}\". There is no \"if\" or loop for it to close.",
     "この「{0}」を消すか、前に「もし」や「くりかえす」の行があるか確かめてください。",
     "Remove this \"{0}\", or check that an \"if\" or loop comes before it.", 16},
    {"E0203", "「{0}」の前に「もし」がありません。",
     "There is no \"if\" before \"{0}\".",
     "「{0}」は「もし … おわり」の間に書きます。",
     "\"{0}\" goes between \"if\" and \"end\".", 17},
    {"E0204", "「{0}」は くりかえし の中でだけ使えます。",
     "\"{0}\" can only be used inside a loop.",
     "「くりかえす … おわり」の間に書いてください。",
     "Put it between \"repeat\" and \"end\".", 18},
    {"E0205", "「{0}」は やること の中でだけ使えます。",
     "\"{0}\" can only be used inside a command made with \"to\".",
     "「やること … おわり」の間に書いてください。",
     "Put it between \"to ...\" and \"end\".", 19},
    {"E0206", "この行の書き方がわかりませんでした。",
     "I could not understand how this line is written.",
     "{0}",
     "{0}", 20},
    {"E0207", "「{0}」のあとに何か足りません。",
     "Something is missing after \"{0}\".",
     "「{0}」の続きを書いてください。",
     "Write what comes after \"{0}\".", 21},
    {"E0208", "最後に、何をするか（表示・保存など）が書かれていません。",
     "The line does not say what to do (say, save, ...).",
     "例：「x を表示」「「a」を「メモ.txt」に保存」",
     "For example: \"say x\" or \"save x to \\\"memo.txt\\\"\".", 22},
    {"E0209", "ここには数・文字・名前などが来るはずです。",
     "A value (a number, text, a name, ...) should come here.",
     "{0}",
     "{0}", 23},
    {"E0210", "「{0}」がここにあるのはおかしいようです。",
     "\"{0}\" looks out of place here.",
     "{1}",
     "{1}", 24},
    {"E0211", "「そうでなければ」のあとに、もう一度「{0}」があります。",
     "There is another \"{0}\" after \"else\".",
     "「そうでなければ」は最後に 1 回だけ書きます。",
     "\"else\" comes only once, at the end.", 25},
    {"E0212", "くりかえしの書き方がわかりませんでした。",
     "I could not understand this loop.",
     "例：「10回くりかえす」「i を 1 から 10 まで くりかえす」「果物 を リスト から ひとつずつ」",
     "For example: \"repeat 10\", \"for i from 1 to 10\", \"for each x in list\".", 26},
    {"E0213", "やること の書き方がわかりませんでした。",
     "I could not understand this \"to\" line.",
     "例：「やること あいさつ(名前)」",
     "For example: \"to greet(name)\".", 27},
    {"E0214", "「{0}」のあとに条件が書かれていません。",
     "There is no condition after \"{0}\".",
     "例：「もし 点数 >= 80 なら」",
     "For example: \"if score >= 80\".", 28},
    {"E0215", "「{0}」と「{1}」の間に何か足りないようです。",
     "Something seems to be missing between \"{0}\" and \"{1}\".",
     "記号（+ や ,）や、「を」「に」などが抜けていないか見てください。区切りがおかしいときは、間に空白を入れてください。",
     "Check for a missing symbol (like + or ,). Add spaces if the words are joined in the wrong place.", 29},
    {"E0301", "0 で割ろうとしました。",
     "Tried to divide by 0.",
     "割る数が 0 にならないようにしてください。",
     "Make sure the number you divide by is not 0.", 30},
    {"E0302", "{0} 番目はありません。番号は 1 から数えます（ここにあるのは {1} 個です）。",
     "There is nothing at position {0}: positions count from 1, and there are only {1}.",
     "番号が 1 から {1} の間になっているか確かめてください。",
     "Check that the number is between 1 and {1}.", 31},
    {"E0303", "番号には 1, 2, 3 のような整数を使ってください（{0} は使えません）。",
     "The position must be a whole number ({0} is not one).",
     "例：「リスト の 2番目」",
     "For example: \"list[2]\".", 32},
    {"E0304", "「{0}」というファイルが見つかりません。",
     "Could not find the file \"{0}\".",
     "ファイルの名前と場所を確かめてください。場所を書かないときは、プログラムのファイルと同じフォルダをさがします。",
     "Check the file name and folder. Without a folder, it looks next to your program file.", 33},
    {"E0305", "「{0}」を{1}ことができませんでした。（{2}）",
     "Could not {1} \"{0}\". ({2})",
     "ファイルがほかのアプリで開かれていないか、名前が正しいか確かめてください。",
     "Check that the file is not open in another app and that the name is right.", 34},
    {"E0306", "「{0}」につながりませんでした。",
     "Could not connect to \"{0}\".",
     "インターネットにつながっているか、アドレス（URL）が正しいか確かめてください。",
     "Check your internet connection and that the address (URL) is right.", 35},
    {"E0307", "「{0}」を取ってこられませんでした（番号 {1}）。",
     "Could not fetch \"{0}\" (status {1}).",
     "アドレスが正しいか確かめてください。404 は「ページが見つからない」という意味です。",
     "Check the address. 404 means \"page not found\".", 36},
    {"E0308", "{0} は数ではないので、計算できません。",
     "{0} is not a number, so it cannot be used in math.",
     "文字を数にするには「を数に」を使います。数を聞くときは「数で聞く」を使います。",
     "Use \"number x\" to turn text into a number, or \"ask number\" to ask for one.", 37},
    {"E0309", "「{0}」はまだ作られていません。",
     "\"{0}\" has not been made yet.",
     "使う前に「{0} = …」が実行されるように、行の順番を確かめてください。",
     "Make sure \"{0} = ...\" runs before this line.", 38},
    {"E0310", "{0} には「{1}」という中身がありません。",
     "{0} has nothing called \"{1}\".",
     "{2}",
     "{2}", 39},
    {"E0311", "{0} は、ここでは番号で使えません。",
     "{0} cannot be used by position here.",
     "番号で取り出せるのは リスト と 文字、番号で入れかえられるのは リスト だけです。",
     "Only lists and text can be read by position, and only lists changed by position.", 40},
    {"E0312", "{0} を数にできませんでした。",
     "Could not turn {0} into a number.",
     "数字だけの文字（例：「42」）にしてください。",
     "Use text made only of digits (for example \"42\").", 41},
    {"E0313", "くりかえす回数 {0} が数ではありません。",
     "The repeat count {0} is not a number.",
     "例：「10回くりかえす」",
     "For example: \"repeat 10\".", 42},
    {"E0314", "{0} からは ひとつずつ 取り出せません。",
     "Cannot go through {0} one by one.",
     "ひとつずつ 取り出せるのは リスト・文字・表 です。",
     "Lists, text and tables can be gone through one by one.", 43},
    {"E0315", "やること が自分を何度も呼びすぎて、止まらなくなりました。",
     "A command called itself too many times and could not stop.",
     "やること の中に、自分を呼ぶのをやめる「もし」があるか確かめてください。",
     "Check that the command has an \"if\" that stops calling itself.", 44},
    {"E0316", "「{0}」の中身を {1} として読めませんでした。（{2}）",
     "Could not read \"{0}\" as {1}. ({2})",
     "ファイルの中身の書き方を確かめてください。",
     "Check what is written in the file.", 45},
    {"E0317", "「{0}」には {1} をわたしてください（{2} がわたされました）。",
     "\"{0}\" needs {1} (but got {2}).",
     "書き方の例：{3}",
     "Example: {3}", 46},
    {"E0318", "ページには「{0}」という中身はありません。",
     "A page has nothing called \"{0}\".",
     "使えるのは：本文・題名・見出し・リンク・画像・表・データ・HTML",
     "You can use: text, title, headings, links, images, tables, data, html", 47},
    {"E0319", "リストが空っぽなので「{0}」はありません。",
     "The list is empty, so there is no \"{0}\".",
     "先にリストに何か入れてください。",
     "Put something into the list first.", 48},
    {"E0320", "乱数の範囲がおかしいです（{0} から {1}）。",
     "The random range is wrong ({0} to {1}).",
     "小さい数を先に書いてください。例：「1 から 6 の乱数」",
     "Put the smaller number first. Example: \"random 1 to 6\".", 49},
    {"E0321", "{0} と {1} は大きさを比べられません。",
     "{0} and {1} cannot be compared by size.",
     "数どうし、文字どうしで比べてください。",
     "Compare numbers with numbers, or text with text.", 50},
    {"E0322", "「{0}」は {1} には使えません。",
     "\"{0}\" cannot be used on {1}.",
     "{2}",
     "{2}", 51},
    {"E0323", "ここでは「{0}」は使えません。（{1}）",
     "\"{0}\" is not available here. ({1})",
     "パソコンに入れた Vexlor で実行すると使えます。",
     "It works when you run Vexlor installed on your computer.", 52},
    {"E0324", "数や中身が大きすぎて扱えません。",
     "The number or value is too big to handle.",
     "もっと小さい数にしてください。",
     "Use a smaller number.", 53},
    {"E0216", "名前を作るときは「=」を使います。",
     "To make a name, use \"=\".",
     "「{0} = {1}」のように書いてください。",
     "Write it like \"{0} = {1}\".", 54},
    {"E0217", "「{0}」が 2 回続いています。",
     "\"{0}\" is written twice in a row.",
     "どちらか 1 つを消してください。",
     "Remove one of them.", 55},
    {"E0218", "「{0}」を文字として使うときは、かぎかっこ「」で囲みます。",
     "To use {0} as text, put it in quotes.",
     "例：{1}",
     "For example: {1}", 56},
    {"E0219", "数の中に「,」は書けません。",
     "You cannot put \",\" inside a number.",
     "「{0}」と書いてください（区切りを見やすくしたいときは「{1}」）。",
     "Write \"{0}\" (or \"{1}\" to make it easier to read).", 57},
    {"W0001", "「{0}」は Vexlor の言葉ではありませんが、表示の命令として読みました。",
     "\"{0}\" is not a Vexlor word, but it was read as \"say\".",
     "Vexlor では「表示 …」か「「…」と表示」と書きます（英語なら say …）。",
     "In Vexlor, write \"say ...\" (or 「…」と表示 in Japanese).", 58},
    {"W0002", "「{0}」は、ほかの言語の書き方です。このままでも動きます。",
     "\"{0}\" is how other languages write it. It still works.",
     "Vexlor では「{1}」と書きます。",
     "In Vexlor, write \"{1}\".", 59},
    {"W0003", "「{0}」は「聞く」で受け取った文字なので、「+」では足し算にならず、文字がつながります（例：「21」 + 1 → 211）。",
     "\"{0}\" is text from \"ask\", so \"+\" joins the text instead of adding (\"21\" + 1 -> 211).",
     "数として計算したいときは「{0} = 「…」と数で聞く」と書きます。",
     "To do math with it, write \"{0} = ask number ...\".", 60},
    {"W0004", "「{0}」で始めた文字を「{1}」で閉じています。このままでも動きます。",
     "The text starts with {0} but ends with {1}. It still works.",
     "始めと終わりは組にしてください（「 なら 」、\" なら \"）。",
     "Use a matching pair (\" with \", or 「 with 」).", 61},
    {"W0005", "「{0}」には値を返す「返す」がないので、何も返しません（なし になります）。",
     "\"{0}\" gives nothing back, because it has no \"return\" with a value.",
     "{1}",
     "{1}", 62},
    {"W0006", "「//」から行の終わりまでは コメント なので、読まれません。",
     "\"//\" starts a comment: the rest of the line is not read.",
     "割った答えの整数の部分がほしいときは、「{1}」のかわりに「{0}」と書きます。",
     "To divide and keep the whole number part, write \"{0}\" in place of \"{1}\".", 63},
    {"W0007", "「{0}」はファイルを消す命令です。「{1}」のこの項目と同じ名前のファイルをごみ箱に移し、リストは変わりません。",
     "\"{0}\" is for files: it moves the file named by this item of \"{1}\" to the trash, and the list stays as it is.",
     "{2}",
     "{2}", 64},
    {"W0008", "「{0}」は「聞く」で受け取った文字です。文字が {1}（はい／いいえ の値）と等しくなることはないので、この比べ方はいつも同じ結果になります。",
     "\"{0}\" is text from \"ask\", and text is never equal to {1} (a yes/no value, not text): this comparison always comes out the same.",
     "{2}",
     "{2}", 65},
    {"W0009", "「{0}」は値を返さないので、値として使うと なし になります。",
     "\"{0}\" gives no value back: used as a value, it is nothing.",
     "{1}",
     "{1}", 66},
    {"W0010", "「{0}」の結果はどこにも入らないので、この行では何も変わりません。",
     "What \"{0}\" gives is not kept anywhere, so this line changes nothing.",
     "{1}",
     "{1}", 67},
}};

namespace {

// The static_assert below runs this at compile time. message_def indexes MESSAGES by id, so every
// row's id must equal its index. Rows are not in code order (E0216 sits at index 54, after E0324),
// which is why the position is checked and not the code.
constexpr bool ids_match_positions() {
    for (size_t i = 0; i < MESSAGES.size(); ++i) {
        if (MESSAGES[i].id != i) return false;
    }
    return true;
}
static_assert(ids_match_positions(), "a row's id is its position");
// Checks that the msg constants point at rows carrying their codes, for one row placed out of code
// order and for the first warning.
static_assert(MESSAGES[msg::E0216].code == "E0216" && MESSAGES[msg::W0001].code == "W0001");

// True when every character is Unicode white space. An empty text is blank, so a hint template
// that expands to nothing yields no hint.
bool is_blank(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        // utf8_next moves i past one whole character, so the loop ends once the whole text has
        // been read.
        if (!unicode::is_white_space(utf8_next(text, i))) return false;
    }
    return true;
}

// Whether any of the texts holds a terminal control (line feed and tab aside).
bool has_terminal_control(std::initializer_list<std::string_view> texts) {
    // Each text is walked one character at a time, and the first control found ends the whole
    // search.
    for (std::string_view text : texts) {
        size_t i = 0;
        while (i < text.size()) {
            const char32_t c = utf8_next(text, i);
            if (c != U'\n' && c != U'\t' && is_terminal_control(c)) return true;
        }
    }
    return false;
}

// A template over the line type, so one body serves lines held as string_view and lines held as
// string.
template <typename Line>
Diagnostic make_report_from(const CheckDiagnostic& diag, std::span<const Line> lines, Lang lang) {
    const MessageDef& row = message_def(diag.message);
    // Severity comes only from the code's first letter: a code starting with W is a warning, and
    // anything else is an error.
    const bool warning = row.code.starts_with('W');

    std::string message = message_text(row, lang, diag.args);
    std::optional<std::string> hint;
    // A hint set by the producer replaces the row's template outright and is kept even when blank.
    // Only a template hint is dropped when it expands to blank, e.g. E0206, whose hint is just
    // {0}, given no arguments.
    if (diag.hint) {
        hint = *diag.hint;
    } else {
        std::string h = expand_placeholders(hint_template(row, lang), diag.args);
        if (!is_blank(h)) hint = std::move(h);
    }

    std::string_view source_line;
    if (diag.span.line >= 1 && diag.span.line <= lines.size()) source_line = lines[diag.span.line - 1];

    // These are views into diag and the local hint. Both outlive the two render_report calls, and
    // hint is moved into out only after rendering.
    std::optional<std::string_view> suggestion_view;
    if (diag.suggestion) suggestion_view = *diag.suggestion;
    std::optional<std::string_view> hint_view;
    if (hint) hint_view = *hint;

    Diagnostic out;
    out.rendered = render_report(warning, lang, diag.span, source_line, message, suggestion_view, hint_view,
                                 Controls::AsWritten);
    // The console form differs only when some shown text holds a terminal control. Then it is
    // rendered again with Controls::Shown; otherwise it is a copy of rendered.
    out.for_console = has_terminal_control({source_line, message, diag.suggestion.value_or(""), hint.value_or("")})
                          ? render_report(warning, lang, diag.span, source_line, message, suggestion_view, hint_view,
                                          Controls::Shown)
                          : out.rendered;
    // The remaining fields copy the row's code and the span's position, so callers can use them
    // without reading the rendered text.
    out.code = std::string(row.code);
    out.severity = warning ? Severity::Warning : Severity::Error;
    out.line = diag.span.line;
    out.col_start = diag.span.col_start;
    out.col_end = diag.span.col_end;
    out.message = std::move(message);
    out.hint = std::move(hint);
    out.suggestion = diag.suggestion;
    return out;
}

}  // namespace

// Any severity other than Warning reads as Error.
std::string_view severity_name(Severity severity) {
    return severity == Severity::Warning ? "Warning" : "Error";
}

// std::array::at throws std::out_of_range for an id at or past kMessageCount rather than reading
// outside the table.
const MessageDef& message_def(MessageId id) { return MESSAGES.at(id); }

std::string message_text(const MessageDef& row, Lang lang, std::span<const std::string> args) {
    // The template is filled first, so the capital applies to whatever the first argument put at
    // the start. Only an ASCII a to z first byte is raised; Japanese text, a quote or a digit at
    // the start stays as it is.
    std::string message = expand_placeholders(message_template(row, lang), args);
    // An English message that opens with a value's description ("a table has nothing called …")
    // still starts its sentence with a capital; names and texts are quoted, so no word of the
    // program's own is changed.
    if (lang == Lang::En && !message.empty() && message.front() >= 'a' && message.front() <= 'z')
        message.front() = static_cast<char>(message.front() - 'a' + 'A');
    return message;
}

// Like hint_template below, any language other than Lang::En gets the Japanese text.
std::string_view message_template(const MessageDef& row, Lang lang) {
    return lang == Lang::En ? row.message_en : row.message_ja;
}

std::string_view hint_template(const MessageDef& row, Lang lang) {
    return lang == Lang::En ? row.hint_en : row.hint_ja;
}

// Unlike message_def, an id past the table returns false instead of throwing, so first_error_line
// counts such an id as an error.
bool is_warning(MessageId id) { return id < MESSAGES.size() && MESSAGES[id].code.starts_with('W'); }

// Braces and digits are ASCII, and no byte of a multi-byte UTF-8 sequence is ASCII, so walking bytes
// finds exactly the placeholders that walking characters would.
std::string expand_placeholders(std::string_view tmpl, std::span<const std::string> args) {
    std::string out;
    out.reserve(tmpl.size());
    size_t p = 0;
    while (p < tmpl.size()) {
        // A placeholder is exactly a brace, one digit and a brace, so only {0} to {9} are filled.
        // The "{{" in E0005's hint and a "{12}" are copied byte by byte.
        if (tmpl[p] == '{' && p + 2 < tmpl.size() && tmpl[p + 1] >= '0' && tmpl[p + 1] <= '9' &&
            tmpl[p + 2] == '}') {
            const size_t n = static_cast<size_t>(tmpl[p + 1] - '0');
            // An index with no argument expands to nothing: "{0} takes {1}" with args {"f"} gives
            // "f takes ".
            if (n < args.size()) out += args[n];
            p += 3;
        } else {
            out += tmpl[p];
            ++p;
        }
    }
    return out;
}

// Both overloads share make_report_from. lines must be the program's lines in order, with line n
// at index n - 1.
Diagnostic make_report(const CheckDiagnostic& diag, std::span<const std::string_view> lines, Lang lang) {
    return make_report_from(diag, lines, lang);
}

Diagnostic make_report(const CheckDiagnostic& diag, std::span<const std::string> lines, Lang lang) {
    return make_report_from(diag, lines, lang);
}

// Warning rows are skipped. Entries follow table order, so E0216 to E0219 come after E0324.
std::vector<ErrorEntry> collect_error_entries() {
    std::vector<ErrorEntry> entries;
    for (const MessageDef& row : MESSAGES) {
        if (!row.code.starts_with('E')) continue;
        entries.push_back(ErrorEntry{std::string(row.code), std::string(row.message_ja),
                                     std::string(row.message_en), std::string(row.hint_ja),
                                     std::string(row.hint_en)});
    }
    return entries;
}

// Returns the first error in the order given, so with diagnostics sorted by position it is the
// earliest error line. Warnings are passed over, and a list with no errors, or an empty list,
// gives nullopt.
std::optional<uint64_t> first_error_line(std::span<const CheckDiagnostic> diags) {
    for (const CheckDiagnostic& d : diags) {
        if (!is_warning(d.message)) return d.span.line;
    }
    return std::nullopt;
}

// Steps through tmpl from pos and returns the digit right after the next '{', leaving pos just
// past that digit, so repeated calls yield every such digit. For "{0} and {1}" from 0 it returns 0
// (pos 2), then 1 (pos 10), then nullopt with pos 11. No closing brace is needed, and a '{'
// followed by anything other than a digit is skipped.
std::optional<unsigned> placeholder_digits_next(std::string_view tmpl, size_t& pos) {
    while (pos < tmpl.size()) {
        const size_t brace = tmpl.find('{', pos);
        if (brace == std::string_view::npos) break;
        pos = brace + 1;
        if (pos < tmpl.size() && tmpl[pos] >= '0' && tmpl[pos] <= '9') {
            return static_cast<unsigned>(tmpl[pos++] - '0');
        }
    }
    // Leaving pos at the end makes any later call return nullopt at once.
    pos = tmpl.size();
    return std::nullopt;
}

}  // namespace vexlor
