/*
 * Holds what the command says of its own in Japanese and in English, and picks between the two by
 * Lang. environment_lang walks the three locale values in their fixed order and lets the first
 * set, non-empty one decide. help_text and version_line hand out views of constant text, so
 * callers may keep them. usage_complaint builds each complaint line anew, with brackets and
 * punctuation that match the language, and fill_text forwards to fill_pattern. Nothing here holds
 * state between calls.
 */
#include "texts.h"

#include <cstdlib>

#include "fill.h"
#include "messages/render.h"

namespace vexlor {

namespace {

// Raw string literals keep the help's line breaks and indentation exactly as printed; the text
// ends with a line feed before the closing delimiter, so it is printed as it stands.
constexpr std::string_view kHelpJa = R"(vexlor：初心者のための小さなプログラミング言語 Vexlor を、コマンドで使います。
プログラムは日本語（「こんにちは」と表示）でも英語（say "hi"）でも書けます。

使い方：
  vexlor run FILE [--lang ja|en]
      プログラムを調べてから実行します。表示は標準出力へ、聞く（ask）は標準入力から読みます。
  vexlor check FILE [--lang ja|en] [--json]
      実行はせずに、プログラムの間違いと注意をすべて書き出します（--json なら JSON の配列で）。
  vexlor format FILE
      字下げと空白を整えたプログラムを書き出します。
  vexlor translate FILE --to ja|en
      プログラムを日本語の形（ja）か英語の形（en）にして書き出します。
  vexlor build FILE [-o OUT] [--lang ja|en] [--way native|embedded]
      Windows x64 で動くコンソールのプログラム（exe）を作ります。OUT を書かないときは、FILE の
      .vx を .exe にした名前になります。作り方 native（書かないときはこちら）は機械語にします。
      機械語にできないプログラムと --way embedded のときは、プログラムを中に入れた実行役
      （ランナー）の exe を作ります。
  vexlor help、vexlor --help、vexlor -h、vexlor COMMAND --help
      この説明を表示します。
  vexlor --version
      バージョンを表示します。

FILE を - にすると、プログラムを標準入力から読みます。
--lang はメッセージの言語です（build では、作る exe のメッセージの言語でもあります）。
書かないときは環境変数 LC_ALL、LC_MESSAGES、LANG のうち最初に値のあるものが ja で始まれば日本語、
それ以外は英語です。

終了ステータス：0 うまくいった／1 プログラムに間違いがある、実行中に止まった、exe を作れなかった／
2 使い方の間違い、またはファイルを読めない。
)";

// Lists the same subcommands, options and exit statuses in the same order as the Japanese help.
constexpr std::string_view kHelpEn = R"(vexlor: Vexlor, a small programming language for beginners, from the command line.
A program can be written in Japanese (「こんにちは」と表示) or in English (say "hi").

Usage:
  vexlor run FILE [--lang ja|en]
      Checks the program, then runs it: what it says goes to standard output, and its questions
      read standard input.
  vexlor check FILE [--lang ja|en] [--json]
      Reports every mistake and note of the program without running it (with --json, as a JSON
      array).
  vexlor format FILE
      Writes the program with its indentation and spaces put in order.
  vexlor translate FILE --to ja|en
      Writes the program in its Japanese form (ja) or its English form (en).
  vexlor build FILE [-o OUT] [--lang ja|en] [--way native|embedded]
      Makes a Windows x64 console program (an exe), by default named as FILE with .exe for .vx.
      The native way (the default) compiles it to machine code; for a program it cannot compile,
      and with --way embedded, the program is written inside a runner that reads it at every start.
  vexlor help, vexlor --help, vexlor -h, vexlor COMMAND --help
      Shows this text.
  vexlor --version
      Shows the version.

A FILE of - reads the program from standard input.
--lang is the language of the messages (for build, also of the exe's own messages). Without it, the
first of the environment variables LC_ALL, LC_MESSAGES and LANG that has a value decides: Japanese
when it begins with ja, English otherwise.

Exit status: 0 when all went well; 1 when the program has a mistake, a run stopped on an error, or
the exe could not be made; 2 for wrong usage or a file that cannot be read.
)";

// Used by usage_complaint only when a subcommand has no usage line to show.
constexpr CliText kSeeHelp{"使い方は vexlor --help で表示されます", "vexlor --help shows how to use it"};

}  // namespace

// Only the first set, non-empty value is looked at. With lc_all null, lc_messages "" and lang
// "ja_JP.UTF-8" the result is Ja. With lc_all "C" and lang "ja_JP" it is En, because "C" ends the
// loop before LANG is read.
Lang environment_lang(const char* lc_all, const char* lc_messages, const char* lang) {
    for (const char* value : {lc_all, lc_messages, lang}) {
        // An empty value counts as unset, so LC_ALL="" lets LC_MESSAGES decide.
        if (value == nullptr || *value == '\0') continue;
        // The comparison is case-sensitive: "JA_JP" gives English.
        return std::string_view(value).starts_with("ja") ? Lang::Ja : Lang::En;
    }
    // No value set at all gives English.
    return Lang::En;
}

// std::getenv returns null for an unset variable, which the overload above treats as unset.
Lang environment_lang() {
    return environment_lang(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

// Joins by string literal concatenation, so VEXLOR_VERSION must expand to a string literal; the
// view points to static storage.
std::string_view version_line() { return "vexlor " VEXLOR_VERSION; }

// Every Lang other than En gets the Japanese help.
std::string_view help_text(Lang lang) { return lang == Lang::En ? kHelpEn : kHelpJa; }

// Example: Lang::En, what "missing FILE" and kRunUsage give "vexlor: missing FILE (usage: vexlor
// run FILE [--lang ja|en]; vexlor --help tells more)" and a line feed.
std::string usage_complaint(Lang lang, std::string_view what, std::string_view usage) {
    std::string line = "vexlor: ";
    line += show_controls(what);  // it may quote an argument
    // Without a usage line, the bracket holds the pointer to --help instead.
    if (usage.empty()) {
        line += lang == Lang::En ? " (" : "（";
        line += kSeeHelp.in(lang);
    } else {
        line += lang == Lang::En ? " (usage: " : "（使い方：";
        line += usage;
        line += lang == Lang::En ? "; vexlor --help tells more" : "。くわしくは vexlor --help";
    }
    // Closes with the bracket of the same width as the one opened, then the single line feed that
    // makes it one line.
    line += lang == Lang::En ? ")\n" : "）\n";
    return line;
}

std::string fill_text(std::string_view pattern, std::initializer_list<std::string_view> args) {
    return fill_pattern(pattern, args);
}

}  // namespace vexlor
