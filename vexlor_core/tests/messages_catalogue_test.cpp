/*
 * Tests the message catalogue against the layout other code depends on: codes made of E or W and
 * four digits, one row per id in table order, errors before warnings from row 58, and each E03nn
 * row at 29 + nn. It then checks how templates are expanded and scanned for placeholders, and how
 * make_report builds a report from a catalogue row and a diagnostic record: severity, message,
 * hint rules and the quoted source line. The last tests cover the error-entry listing, the search
 * for the first error line, and io_error_text. Most tests run a table of rows and print the
 * failing row's key.
 */
#include "messages/catalogue.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "messages/io_error.h"

namespace vexlor {
namespace {

// Every row must have five characters, a letter E or W, four digits, a code seen nowhere else and
// an id equal to its index. W rows must be exactly those from index 58 on, the same split
// IsWarning checks below.
TEST(Catalogue, CodesAreWellFormedUniqueAndWarningsLast) {
    std::set<std::string_view> seen;
    for (size_t i = 0; i < MESSAGES.size(); ++i) {
        const MessageDef& row = MESSAGES[i];
        ASSERT_EQ(row.code.size(), 5u) << i;
        EXPECT_TRUE(row.code[0] == 'E' || row.code[0] == 'W') << row.code;
        for (size_t k = 1; k < 5; ++k) EXPECT_TRUE(row.code[k] >= '0' && row.code[k] <= '9') << row.code;
        EXPECT_TRUE(seen.insert(row.code).second) << "repeated " << row.code;
        EXPECT_EQ(row.id, i);
        EXPECT_EQ(row.code[0] == 'W', i >= 58) << row.code;
    }
}

// The run-time engine finds the row of E03nn at 29 + nn without a lookup.
TEST(Catalogue, RunTimeRowsSitAt29PlusTheirNumber) {
    // The code is built from nn. For nn = 7, '0' + 0 and '0' + 7 give "E0307", which must sit at
    // row 36. The 24 codes fill rows 30 to 53.
    for (int nn = 1; nn <= 24; ++nn) {
        std::string code = "E03";
        code += static_cast<char>('0' + nn / 10);
        code += static_cast<char>('0' + nn % 10);
        EXPECT_EQ(MESSAGES[static_cast<size_t>(29 + nn)].code, code);
    }
}

// The table is not sorted by code: E0216 and E0219 come after E0324, so each msg constant must
// index the row carrying its own code.
TEST(Catalogue, NamedPositions) {
    struct Row {
        MessageId id;
        std::string_view code;
    };
    const Row rows[] = {
        {msg::E0001, "E0001"}, {msg::E0101, "E0101"}, {msg::E0107, "E0107"}, {msg::E0208, "E0208"},
        {msg::E0215, "E0215"}, {msg::E0301, "E0301"}, {msg::E0324, "E0324"}, {msg::E0216, "E0216"},
        {msg::E0219, "E0219"}, {msg::W0001, "W0001"}, {msg::W0004, "W0004"},
    };
    for (const Row& r : rows) EXPECT_EQ(MESSAGES[r.id].code, r.code);
    // Pinned positions: E0101 is row 5, E0216 directly follows the run-time block at 54, and W0003
    // is the third warning at 60.
    EXPECT_EQ(msg::E0101, 5);
    EXPECT_EQ(msg::E0216, 54);
    EXPECT_EQ(msg::W0003, 60);
}

// Texts whose quoting is easy to get wrong: quotes inside quotes, backslashes, braces.
TEST(Catalogue, TrickyTextsAreExact) {
    EXPECT_EQ(MESSAGES[1].message_en, "This \"{0}\" is not closed.");
    EXPECT_EQ(MESSAGES[4].message_en, "A \"{\" inside the text is not closed.");
    EXPECT_EQ(MESSAGES[4].hint_ja, "「}」で閉じてください。「{」そのものを書きたいときは「{{」と書きます。");
    // The expected hint holds literal backslashes. In this C++ literal, each \\\" is a backslash
    // followed by a quote.
    EXPECT_EQ(MESSAGES[22].hint_en, "For example: \"say x\" or \"save x to \\\"memo.txt\\\"\".");
    EXPECT_EQ(MESSAGES[22].hint_ja, "例：「x を表示」「「a」を「メモ.txt」に保存」");
    EXPECT_EQ(MESSAGES[13].message_ja, "「{1}」では「{0}」のつけ方がわかりませんでした。");
    EXPECT_EQ(MESSAGES[61].hint_ja, "始めと終わりは組にしてください（「 なら 」、\" なら \"）。");
    EXPECT_EQ(MESSAGES[61].hint_en, "Use a matching pair (\" with \", or 「 with 」).");
    // A hint can be nothing but a placeholder, so its whole text comes from an argument.
    EXPECT_EQ(MESSAGES[20].hint_ja, "{0}");
    EXPECT_EQ(MESSAGES[39].hint_en, "{2}");
}

// Ids up to 255 are probed, past kMessageCount. Any id at or beyond the catalogue's end must give
// false.
TEST(IsWarning, OnlyTheRowsAfterTheErrors) {
    for (size_t i = 0; i < 256; ++i) {
        EXPECT_EQ(is_warning(static_cast<MessageId>(i)), i >= 58 && i < kMessageCount) << i;
    }
}

TEST(ExpandPlaceholders, Table) {
    struct Row {
        std::string_view tmpl;
        std::vector<std::string> args;
        std::string_view expected;
    };
    const Row rows[] = {
        {"The name \"{0}\" has not been made yet.", {"x"}, "The name \"x\" has not been made yet."},
        {"{0}{1}", {"a"}, "a"},
        {"{0}{1}", {"a", "b", "c"}, "ab"},
        {"{1} then {0} then {1}", {"a", "b"}, "b then a then b"},
        {"「{0}」には {1} 個", {"あ", "2"}, "「あ」には 2 個"},
        {"{9}", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, "9"},
        {"{9}", {}, ""},
        {"{10}", {"a", "b"}, "{10}"},
        {"{{0}}", {"a"}, "{a}"},
        {"{{", {"a"}, "{{"},
        {"{x}", {"a"}, "{x}"},
        {"}", {"a"}, "}"},
        {"{0", {"a"}, "{0"},
        {"{", {"a"}, "{"},
        {"ends with {0}", {"a"}, "ends with a"},
        {"文字の中の「{」が閉じていません。", {"a"}, "文字の中の「{」が閉じていません。"},
        {"「}」で閉じてください。「{」そのものを書きたいときは「{{」と書きます。", {"a"},
         "「}」で閉じてください。「{」そのものを書きたいときは「{{」と書きます。"},
        {"{0}", {"{1}"}, "{1}"},  // an argument is not expanded again
        {"", {"a"}, ""},
    };
    // The rows fix these rules. Only one-digit placeholders are filled. A missing argument gives
    // empty text, and extra arguments are ignored. In {{0}} the inner {0} expands and the outer
    // braces stay. {{, {x}, {10}, lone braces and an unclosed {0 stay as written. An argument is
    // inserted as is and never expanded again.
    for (const Row& r : rows) EXPECT_EQ(expand_placeholders(r.tmpl, r.args), r.expected) << r.tmpl;
}

TEST(MakeReport, FieldsFromTheRowAndTheRecord) {
    const std::vector<std::string_view> lines = {"x を表示"};
    CheckDiagnostic d = diagnostic_new(msg::E0101, Span{1, 1, 2}, {"x"});
    // The code and severity come from row E0101. The message and hint are that row's English texts
    // with {0} filled from the record's "x". A record made without a suggestion reports none.
    Diagnostic en = make_report(d, lines, Lang::En);
    EXPECT_EQ(en.code, "E0101");
    EXPECT_EQ(en.severity, Severity::Error);
    EXPECT_EQ(en.line, 1u);
    EXPECT_EQ(en.col_start, 1u);
    EXPECT_EQ(en.col_end, 2u);
    EXPECT_EQ(en.message, "The name \"x\" has not been made yet.");
    EXPECT_EQ(en.hint, "Make it first, like \"x = ...\".");
    EXPECT_EQ(en.suggestion, std::nullopt);

    Diagnostic ja = make_report(d, lines, Lang::Ja);
    EXPECT_EQ(ja.message, "「x」という名前はまだ作られていません。");
    EXPECT_EQ(ja.hint, "使う前に「x = …」のように作ってください。");
}

TEST(MakeReport, HintRules) {
    struct Row {
        const char* name;
        MessageId id;
        std::vector<std::string> args;
        std::optional<std::string> hint;
        std::optional<std::string> expected;
    };
    // A hint set on the record wins and is used unexpanded, even when empty. Otherwise the row's
    // hint is expanded, and a result of only spaces (ASCII or U+3000) or nothing gives no hint.
    // Text such as " a " keeps its spaces.
    const Row rows[] = {
        {"hint of only a placeholder, empty argument", msg::E0209, {""}, std::nullopt, std::nullopt},
        {"hint of only a placeholder, spaces", msg::E0209, {"  \u3000"}, std::nullopt, std::nullopt},
        {"hint of only a placeholder, no argument", msg::E0209, {}, std::nullopt, std::nullopt},
        {"hint of only a placeholder, text", msg::E0209, {" a "}, std::nullopt, " a "},
        {"present hint is kept unexpanded", msg::E0101, {"x"}, "keep {0} ", "keep {0} "},
        {"present empty hint stays present", msg::E0101, {"x"}, "", ""},
        {"row without placeholders", msg::E0301, {"unused"}, std::nullopt, "Make sure the number you divide by is not 0."},
    };
    const std::vector<std::string> lines = {"a"};
    for (const Row& r : rows) {
        CheckDiagnostic d = diagnostic_new(r.id, Span{1, 1, 2}, r.args);
        d.hint = r.hint;
        EXPECT_EQ(make_report(d, lines, Lang::En).hint, r.expected) << r.name;
    }
}

TEST(MakeReport, SpanOutsideTheProgramQuotesAnEmptyLine) {
    const std::vector<std::string_view> lines = {"one", "two"};
    struct Row {
        uint64_t line;
        std::string_view quoted;
    };
    // Lines outside the program (0, 3, UINT64_MAX) quote an empty line instead of failing. The
    // number is padded to three characters and widens past that, as the twenty-digit row shows.
    const Row rows[] = {{0, "  0 | \n"}, {1, "  1 | one\n"}, {2, "  2 | two\n"}, {3, "  3 | \n"}, {UINT64_MAX, "18446744073709551615 | \n"}};
    for (const Row& r : rows) {
        CheckDiagnostic d = diagnostic_new(msg::E0301, Span{r.line, 1, 2});
        const std::string rendered = make_report(d, lines, Lang::En).rendered;
        EXPECT_NE(rendered.find(r.quoted), std::string::npos) << rendered;
    }
}

TEST(MakeReport, WarningRowsGiveWarnings) {
    const std::vector<std::string_view> lines = {"x"};
    // Every W row must report Severity::Warning and render beginning with "A note on line N",
    // whatever arguments it gets.
    for (MessageId id : {msg::W0001, msg::W0002, msg::W0003, msg::W0004, msg::W0005, msg::W0006, msg::W0007,
                          msg::W0008, msg::W0009, msg::W0010}) {
        Diagnostic d = make_report(diagnostic_new(id, Span{1, 1, 2}, {"a", "b"}), lines, Lang::En);
        EXPECT_EQ(d.severity, Severity::Warning);
        EXPECT_TRUE(d.rendered.starts_with("A note on line 1\n")) << d.rendered;
    }
    EXPECT_EQ(severity_name(Severity::Warning), "Warning");
    EXPECT_EQ(severity_name(Severity::Error), "Error");
}

TEST(MakeReport, PositionOutsideTheCatalogueIsAnInternalFault) {
    const std::vector<std::string_view> lines;
    // An id equal to kMessageCount has no row, and make_report must throw std::out_of_range for
    // it.
    EXPECT_THROW(make_report(diagnostic_new(kMessageCount, Span{1, 1, 2}), lines, Lang::En), std::out_of_range);
}

TEST(ErrorEntries, EveryErrorRowInCatalogueOrder) {
    // The listing holds the 58 error rows in table order, not sorted by code, with both languages'
    // texts left unexpanded; entries[5] still reads "{0}".
    const std::vector<ErrorEntry> entries = collect_error_entries();
    ASSERT_EQ(entries.size(), 58u);
    EXPECT_EQ(entries.front().code, "E0001");
    EXPECT_EQ(entries[53].code, "E0324");
    EXPECT_EQ(entries[54].code, "E0216");
    EXPECT_EQ(entries.back().code, "E0219");
    for (size_t i = 0; i < entries.size(); ++i) {
        const MessageDef& row = MESSAGES[i];
        EXPECT_EQ(entries[i].code, row.code);
        EXPECT_EQ(entries[i].message_ja, row.message_ja);
        EXPECT_EQ(entries[i].message_en, row.message_en);
        EXPECT_EQ(entries[i].hint_ja, row.hint_ja);
        EXPECT_EQ(entries[i].hint_en, row.hint_en);
    }
    EXPECT_EQ(entries[5].message_en, "The name \"{0}\" has not been made yet.");
}

TEST(FirstErrorLine, SkipsWarnings) {
    struct Row {
        std::vector<CheckDiagnostic> diags;
        std::optional<uint64_t> expected;
    };
    const Row rows[] = {
        {{}, std::nullopt},
        {{diagnostic_new(msg::W0003, Span{1, 1, 2})}, std::nullopt},
        {{diagnostic_new(msg::W0003, Span{1, 1, 2}), diagnostic_new(msg::E0101, Span{4, 1, 2}),
          diagnostic_new(msg::E0102, Span{2, 1, 2})},
         4},
        {{diagnostic_new(msg::E0001, Span{0, 0, 0})}, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(first_error_line(r.diags), r.expected);
}

TEST(PlaceholderDigitsNext, WalksTheTemplate) {
    struct Row {
        std::string_view tmpl;
        std::vector<unsigned> digits;
    };
    const Row rows[] = {
        {"{0} を {1} に保存", {0, 1}},
        {"replace {1} with {2} in {0}", {1, 2, 0}},
        {"{0} を[ {1}] 増やす", {0, 1}},
        {"画面を消す", {}},
        {"{x}{3}", {3}},
        {"{{2}", {2}},
        {"{12}", {1}},
        {"{", {}},
        {"", {}},
        {"a{7", {7}},
    };
    // Each call returns the digit after the next brace and moves pos past it. So {12} yields 1, an
    // unclosed "a{7" yields 7, and "{{2}" yields 2, unlike expand_placeholders.
    for (const Row& r : rows) {
        std::vector<unsigned> got;
        size_t pos = 0;
        // The cap of 20 results stops a call that fails to move pos. After the loop, pos must
        // equal the template size, and another call must return nullopt.
        while (auto d = placeholder_digits_next(r.tmpl, pos)) {
            got.push_back(*d);
            ASSERT_LE(pos, r.tmpl.size());
            ASSERT_LT(got.size(), 20u) << "no progress on " << r.tmpl;
        }
        EXPECT_EQ(got, r.digits) << r.tmpl;
        EXPECT_EQ(pos, r.tmpl.size()) << r.tmpl;
        EXPECT_EQ(placeholder_digits_next(r.tmpl, pos), std::nullopt);
    }
}

// A system whose messages end with a line break, as Windows messages do.
class CrlfCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "crlf"; }
    std::string message(int) const override { return "Access is denied.\r\n"; }
};

// The text is the system message followed by " (os error N)", for an errno value or an error_code.
// A trailing "\r\n" is dropped, and negative codes print as given. The ENOENT and EACCES rows
// expect their usual values 2 and 13.
TEST(IoErrorText, MessageThenCode) {
    EXPECT_EQ(io_error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(io_error_text(std::error_code(EACCES, std::system_category())), "Permission denied (os error 13)");
    static const CrlfCategory crlf;
    EXPECT_EQ(io_error_text(std::error_code(5, crlf)), "Access is denied. (os error 5)");
    EXPECT_EQ(io_error_text(std::error_code(-1, crlf)), "Access is denied. (os error -1)");
}

}  // namespace
}  // namespace vexlor
