/*
 * Tests the CSV reader and writer against tables of inputs and expected results. csv_read turns
 * text into rows, which read_shown prints as key, kind and text for each cell. csv_header and
 * csv_header_end find a file's header and where it stops. csv_line and csv_write turn cells and
 * values back into text, with or without an existing header, and decode_file_text cleans a file's
 * bytes. Written text is read back through read_shown, so if the writer and reader disagree on
 * quoting or on empty rows, the shown text differs.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/csv.h"
#include "runtime/data.h"
#include "vm_test_support.h"

using namespace vexlor;
using namespace vexlor::test;

namespace {

// "key=kind:text" per cell, "|" between cells, ";" between tables.
std::string read_shown(std::string_view text) {
    // The result is walked as a list whose items are tables. Each table's keys() and values() are
    // read by the same index.
    Value v = csv_read(text);
    std::string out;
    for (const Value& row : *read_list(v)) {
        // The separator goes before every table but the first, so a text with no rows shows as the
        // empty string, as the header-only and empty cases expect.
        if (!out.empty()) out += ";";
        auto t = read_table(row);
        for (size_t i = 0; i < t->keys().size(); ++i) {
            const Value& cell = t->values()[i];
            // Only Int and Float get their own letter; any other kind shows as T. This is how
            // "007" shows as text while "30" shows as an integer.
            const char* kind = cell.kind() == ValueKind::Int ? "I" : cell.kind() == ValueKind::Float ? "F" : "T";
            // The cell's text comes from value_to_text in English, so "1e3", read as the integer
            // 1000, shows as 1000.
            out += (i ? "|" : "") + t->keys()[i] + "=" + kind + ":" + value_to_text(cell, Lang::En);
        }
    }
    return out;
}

struct ReadCase {
    const char* input;
    const char* expected;
};

TEST(CsvReader, RowsBecomeTablesUnderTheHeader) {
    // Each case pins one reading rule. Leading zeros such as 007, 00 or 01 keep a cell as text,
    // while quoted numbers still become numbers ("12,345" gives 12345). An empty header name
    // becomes its column's number ("2"), and of two columns named a, the later value wins. Short
    // rows fill with empty text, extra cells are dropped, and blank lines are skipped.
    const ReadCase cases[] = {
        {"name,age\nAnn,30\nBob,007\n", "name=T:Ann|age=I:30;name=T:Bob|age=T:007"},
        {"v\n\"0\"\n\"0.5\"\n\"-3\"\n\"1e3\"\n\"12,345\"\n00\n01\n0x\n",
         "v=I:0;v=F:0.5;v=I:-3;v=I:1000;v=I:12345;v=T:00;v=T:01;v=T:0x"},
        {"v\n   \n 42 \n", "v=T:   ;v=I:42"},
        {"a,,c\n1,2,3\n", "a=I:1|2=I:2|c=I:3"},
        {" a , b \n1,2\n", "a=I:1|b=I:2"},
        {"a,b,c\n1\n1,2,3,4\n", "a=I:1|b=T:|c=T:;a=I:1|b=I:2|c=I:3"},
        {"a\r\n\r\n1\r\n\n2", "a=I:1;a=I:2"},
        {"\n\na\n1\n", "a=I:1"},
        {"a,b\n\"x,y\",\"l1\nl2\"\n", "a=T:x,y|b=T:l1\nl2"},
        {"a\nab\"c,x\"y\n", "a=T:abc,xy"},
        {"a\n\"ab\"cd\n", "a=T:abcd"},
        {"a\n\"say \"\"hi\"\"\"\n", "a=T:say \"hi\""},
        {"a,a\n1,2\n", "a=I:2"},
        {"a\n\"open,x\n", "a=T:open,x\n"},
        {"a,b\n1,\n", "a=I:1|b=T:"},
        {"a\n-0.25\n", "a=F:-0.25"},
        {"a\n0.5\n", "a=F:0.5"},
        {"only,header\n", ""},
        {"", ""},
        {"\n\r\n", ""},
        // A quoted empty cell alone on its line is a row; an empty line is not.
        {"a\n\"\"\n\nb\n\"\"", "a=T:;a=T:b;a=T:"},
        {"a\n\"\"\r\n", "a=T:"},
    };
    // The input is streamed on failure so the failing case is named.
    for (const ReadCase& c : cases) EXPECT_EQ(read_shown(c.input), c.expected) << c.input;
}

TEST(CsvReader, HeaderOfAFile) {
    // Names are trimmed, the empty second name becomes "2", and the quoted name keeps its comma. A
    // text of blank lines has no header at all.
    EXPECT_EQ(csv_header("\n b ,,\"c,d\"\n1,2,3\n"), (std::vector<std::string>{"b", "2", "c,d"}));
    EXPECT_FALSE(csv_header("\r\n\n").has_value());
}

// The reader stops after the header: where it ends decides what an append writes after it.
TEST(CsvReader, WhereTheHeaderEnds) {
    // end is the offset just past the header's line break, or nullopt while the line has no break
    // yet. For "a,b\r\n" that is 3 + 2 = 5; for "\n\r\na\n" it is 1 + 2 + 1 + 1 = 5.
    struct Case {
        const char* text;
        std::optional<size_t> end;
        std::optional<std::vector<std::string>> header;
    };
    using Names = std::vector<std::string>;
    const Case cases[] = {
        {"a,b\n1,2\n", 4, Names{"a", "b"}},
        {"a,b\r\n1,2\r\n", 5, Names{"a", "b"}},
        {"\n\r\na\n", 5, Names{"a"}},
        {"\"x\ny\",b\n1\n", 8, Names{"x\ny", "b"}},
        {"a,b", std::nullopt, Names{"a", "b"}},            // not yet ended: more of the file may follow
        {"\"a\nb", std::nullopt, Names{"a\nb"}},         // an open quote runs to the end
        {"\n\n", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    // Both functions see each text, so an unended header still gives names but no end.
    for (const Case& c : cases) {
        EXPECT_EQ(csv_header_end(c.text), c.end) << c.text;
        EXPECT_EQ(csv_header(c.text), c.header) << c.text;
    }
}

TEST(CsvLine, QuotesOnlyWhatNeedsIt) {
    struct Case {
        std::vector<std::string> cells;
        const char* expected;
    };
    // Only cells holding a comma, a quote, CR or LF are quoted, with inner quotes doubled. A lone
    // empty cell is written as "" so its line is not blank, which the reader would skip; two empty
    // cells need only the comma.
    const Case cases[] = {
        {{"a", "b c", ""}, "a,b c,\n"},
        {{"a,b"}, "\"a,b\"\n"},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\"\n"},
        {{"l1\nl2", "cr\r"}, "\"l1\nl2\",\"cr\r\"\n"},
        {{""}, "\"\"\n"},
        {{"", ""}, ",\n"},
        {{}, "\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(csv_line(c.cells), c.expected) << c.expected;
}

TEST(CsvWriter, Shapes) {
    struct Case {
        Value value;
        bool header;
        const char* expected;
    };
    // The header is the keys in the order first seen (a then b), and each row leaves an empty cell
    // for a key it lacks.
    Value two = list({table({{"a", integer(1)}}), table({{"b", integer(2)}})});
    Value person = table({{"name", text("Ann")}, {"age", integer(30)}});
    // A single table is one row, and a list of plain values is one column. A list of lists becomes
    // rows with no header line, as does a list mixing a table with a plain value. Nothing is
    // written as a quoted empty cell, so the line still reads as a row.
    const Case cases[] = {
        {two, true, "a,b\n1,\n,2\n"},
        {two, false, "1,\n,2\n"},
        {person, true, "name,age\nAnn,30\n"},
        {person, false, "Ann,30\n"},
        {list({integer(1), integer(2), integer(3)}), true, "1\n2\n3\n"},
        {list({list({integer(1), integer(2)}), list({integer(3), integer(4)})}), true, "1,2\n3,4\n"},
        {list({table({{"a", integer(1)}}), integer(5)}), true, "1\n5\n"},
        {list({text("say \"hi\""), text("a,b")}), true, "\"say \"\"hi\"\"\"\n\"a,b\"\n"},
        {list({}), true, ""},
        {Value(), true, "\"\"\n"},
        {num(0.5), true, "0.5\n"},
        {list({table({{"x", Value()}, {"y", yes()}})}), true, "x,y\n,yes\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(csv_write(c.value, c.header, Lang::En), c.expected) << c.expected;
    // The text of yes follows the language; nothing is still the quoted empty cell.
    EXPECT_EQ(csv_write(list({yes(), Value()}), true, Lang::Ja), "はい\n\"\"\n");
}

TEST(CsvWriter, RowsFollowAnExistingHeader) {
    // The file's columns fix the cell order whatever the key order in each table, and header false
    // writes no second header line.
    std::vector<std::string> header{"name", "age"};
    struct Case {
        Value value;
        const char* expected;
    };
    const Case cases[] = {
        {list({table({{"age", integer(30)}, {"name", text("Ann")}})}), "Ann,30\n"},
        {list({table({{"age", integer(4)}})}), ",4\n"},
        {table({{"age", integer(5)}, {"name", text("Cy")}}), "Cy,5\n"},
        // Keys the file has no column for follow its columns, so no value is lost.
        {list({table({{"city", text("Oslo")}, {"name", text("Di")}}), table({{"name", text("Ed")}})}), "Di,,Oslo\nEd,\n"},
        {list({list({integer(1), integer(2)})}), "1,2\n"},
    };
    // A missing column gets an empty cell, so Ed's row ends in a comma. A key with no column is
    // written after the columns.
    for (const Case& c : cases) EXPECT_EQ(csv_write(c.value, false, Lang::En, &header), c.expected) << c.expected;
}

TEST(CsvWriter, WrittenTablesReadBack) {
    // A zero-led digit text, a cell with a comma, quotes and a line break, and a negative integer
    // must each return with the same kind and text.
    Value rows = list({table({{"id", text("007")}, {"note", text("a,\"b\"\nc")}, {"n", integer(-3)}})});
    std::string csv = csv_write(rows, true, Lang::En);
    EXPECT_EQ(read_shown(csv), "id=T:007|note=T:a,\"b\"\nc|n=I:-3");
}

// Every row saved comes back, in its place, also when its cells are all empty.
TEST(CsvWriter, RowsOfEmptyCellsReadBack) {
    struct Case {
        Value rows;
        const char* shown;
    };
    // Rows whose cells are all empty, or nothing, or missing the key, must each come back as a row
    // in their place rather than be taken for blank lines.
    const Case cases[] = {
        {list({table({{"name", text("Ann")}}), table({{"name", text("")}}), table({{"name", text("Cy")}})}),
         "name=T:Ann;name=T:;name=T:Cy"},
        {list({table({{"name", text("")}}), table({{"name", text("")}})}), "name=T:;name=T:"},
        {list({table({{"name", Value()}}), table({{"name", text("Bo")}})}), "name=T:;name=T:Bo"},
        {list({table({{"a", text("")}, {"b", text("")}}), table({{"a", text("x")}, {"b", text("")}}),
               table({{"a", text("")}, {"b", text("y")}})}),
         "a=T:|b=T:;a=T:x|b=T:;a=T:|b=T:y"},
        // a row without the only key is a row of one empty cell too
        {list({table({{"k", text("1")}}), table({})}), "k=I:1;k=T:"},
    };
    for (const Case& c : cases) {
        const std::string csv = csv_write(c.rows, true, Lang::En);
        EXPECT_EQ(read_shown(csv), c.shown) << csv;
    }
    // Rows appended under a file's one-column header, one at a time.
    const std::vector<std::string> header{"name"};
    // The file starts with a header and one row. Appends with header false under the file's header
    // add rows only, each ending in a line break.
    std::string file = csv_write(list({table({{"name", text("Ann")}})}), true, Lang::En);
    for (const char* name : {"", "Cy", ""}) file += csv_write(table({{"name", text(name)}}), false, Lang::En, &header);
    EXPECT_EQ(read_shown(file), "name=T:Ann;name=T:;name=T:Cy;name=T:");
}

TEST(FileText, InvalidBytesAndOneByteOrderMark) {
    // Of two byte order marks only the first is dropped. The invalid byte 0xFF becomes the
    // three-byte replacement character, and CR LF is kept as it was.
    EXPECT_EQ(decode_file_text("\xEF\xBB\xBF\xEF\xBB\xBFx"), "\xEF\xBB\xBFx");
    EXPECT_EQ(decode_file_text("a\xFF" "b\r\n"), "a\xEF\xBF\xBD" "b\r\n");
    EXPECT_EQ(decode_file_text(""), "");
}

}  // namespace
