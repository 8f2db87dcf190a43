// What the vexlor command says of its own, in Japanese and English: the help, the usage lines and the
// complaints about its arguments and files. The language is the message language of the command:
// --lang when it is given, else the environment's (environment_lang).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "lang.h"

namespace vexlor {

struct CliText {
    std::string_view ja;
    std::string_view en;
    std::string_view in(Lang lang) const { return lang == Lang::En ? en : ja; }
};

// The message language when --lang is not given: the first of LC_ALL, LC_MESSAGES and LANG that is
// set and not empty (the order in which POSIX lets them override each other) decides; a value that
// begins with "ja" is Japanese, every other value and none at all English. Null means not set.
Lang environment_lang(const char* lc_all, const char* lc_messages, const char* lang);
// The same, read from this process's environment.
Lang environment_lang();

// The version of the command, as `vexlor --version` prints it (one line, without its line feed).
std::string_view version_line();

// The whole help: what the command is, every subcommand with its options, and the exit statuses.
std::string_view help_text(Lang lang);

// One usage line of a subcommand ("vexlor run FILE [--lang ja|en]") and the line that tells where the
// help is, for the complaints below.
inline constexpr std::string_view kRunUsage = "vexlor run FILE [--lang ja|en]";
inline constexpr std::string_view kCheckUsage = "vexlor check FILE [--lang ja|en] [--json]";
inline constexpr std::string_view kFormatUsage = "vexlor format FILE";
inline constexpr std::string_view kTranslateUsage = "vexlor translate FILE --to ja|en";
inline constexpr std::string_view kBuildUsage = "vexlor build FILE [-o OUT] [--lang ja|en] [--way native|embedded]";

// A complaint about the arguments, as one line: "vexlor: ", what is wrong, then in brackets the usage
// of the subcommand (or, with an empty usage, where the help is), and a line feed.
std::string usage_complaint(Lang lang, std::string_view what, std::string_view usage);

// The pattern with each "{}" replaced by the next argument.
std::string fill_text(std::string_view pattern, std::initializer_list<std::string_view> args);

namespace cli_text {

inline constexpr CliText kMissingCommand{"コマンドがありません", "missing command"};
inline constexpr CliText kUnknownCommand{"「{}」というコマンドはありません", "unknown command {}"};
inline constexpr CliText kMissingFile{"FILE がありません", "missing FILE"};
inline constexpr CliText kUnknownOption{"「{}」というオプションはありません", "unknown option {}"};
inline constexpr CliText kLanguageMissing{"{} のあとに ja か en を書いてください", "{} needs ja or en"};
inline constexpr CliText kUnknownLanguage{"「{}」という言語はありません（ja か en）", "unknown language \"{}\" (ja or en)"};
inline constexpr CliText kOutputMissing{"-o のあとに作るファイルの名前を書いてください", "-o needs the output file"};
inline constexpr CliText kOutputTwice{"-o は 1 つだけ書けます", "only one -o may be given"};
inline constexpr CliText kWayMissing{"--way のあとに native か embedded を書いてください", "--way needs native or embedded"};
inline constexpr CliText kUnknownWay{"「{}」という作り方はありません（native か embedded）",
                                     "unknown way \"{}\" (native or embedded)"};
inline constexpr CliText kTargetMissing{"--to ja か --to en を書いてください", "missing --to ja|en"};
inline constexpr CliText kStdinNeedsOutput{"標準入力から読むプログラムには -o OUT がいります",
                                           "a program from standard input needs -o OUT"};
inline constexpr CliText kOneFileChecked{"調べられる FILE は 1 つだけです", "only one FILE may be checked"};
inline constexpr CliText kOneFileRun{"実行できる FILE は 1 つだけです", "only one FILE may be run"};
inline constexpr CliText kOneFileBuilt{"作れる FILE は 1 つだけです", "only one FILE may be built"};
inline constexpr CliText kOneFileGiven{"FILE は 1 つだけ書けます", "only one FILE may be given"};
inline constexpr CliText kCannotRead{"「{}」を読めません（{}）", "cannot read {}: {}"};
inline constexpr CliText kCannotReadInput{"標準入力を読めません", "cannot read standard input"};
inline constexpr CliText kStandardInput{"標準入力", "standard input"};
inline constexpr CliText kQuotedFile{"「{}」", "\"{}\""};
inline constexpr CliText kNotUtf8{"{}は UTF-8 のテキストではありません（{} 行目に UTF-8 ではないバイトがあります）。UTF-8 で保存し直してください。",
                                  "{} is not UTF-8 text (line {} has bytes that are not UTF-8); save it as UTF-8 and try again"};
inline constexpr CliText kUntranslatedLines{
    "書き換えられなかった行があります。その行はそのまま写しました（まちがいがないか「vexlor check」で確かめてください）：",
    "Some lines could not be translated and were copied as they are (look for mistakes in them with \"vexlor check\"):"};
inline constexpr CliText kUnmatchedLines{
    "ブロックの始めと終わりが合っていません（「おわり」が足りないか多すぎるか、「もし」のない「そうでなければ」があります）。"
    "そのため字下げはどの行も元のままです（次の行を「vexlor check」で確かめてください）：",
    "The blocks do not match up (an \"end\" is missing or one too many, or an \"else\" has no \"if\"), so every line "
    "keeps its indentation as written (look at these lines with \"vexlor check\"):"};
inline constexpr CliText kUnreadableLines{
    "まちがいのある行があります。そのため字下げはどの行も元のままです（次の行を「vexlor check」で確かめてください）：",
    "Some lines have a mistake, so every line keeps its indentation as written (look at these lines with "
    "\"vexlor check\"):"};
inline constexpr CliText kTooLarge{"大きすぎてメモリに入りません", "it is too large to fit in memory"};
inline constexpr CliText kInternalCheck{"調べている途中で、このコマンドの中のエラーが起きました：{}",
                                        "internal error while checking: {}"};
inline constexpr CliText kInternal{"このコマンドの中のエラーが起きました：{}", "internal error: {}"};
inline constexpr CliText kCannotWriteOutput{"標準出力に書けませんでした", "could not write to standard output"};

}  // namespace cli_text

}  // namespace vexlor
