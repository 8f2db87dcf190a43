/*
 * Table-driven tests for the path helpers: resolve_path joins a typed name onto an optional base
 * folder, reach_of_base sorts a typed path into empty, the base folder, above it or elsewhere,
 * file_extension and path_file_name pick from the last component, and names_device flags reserved
 * device names. Each path helper takes a PathStyle, so the same text is checked under both Posix
 * and Windows rules. Each row pairs inputs with one expected result, and a failing row prints its
 * text and base so it can be found among the rest.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runtime/paths.h"

using namespace vexlor;

namespace {

// The base is optional so rows can tell an empty base apart from none. In these rows both leave
// the name standing alone: "" with "data.txt" gives "data.txt", and no base with " data.txt" gives
// "data.txt".
struct ResolveCase {
    std::optional<std::string> base;
    const char* text;
    PathStyle style;
    const char* expected;
};

// The rows show these rules. A relative name gets exactly one separator, so "/home/u/work/" plus
// "data.txt" is not doubled. Dot segments are kept rather than collapsed. Surrounding blanks are
// trimmed. Under Posix, "C:" and backslashes are ordinary characters. Under Windows, a rooted "\\"
// or "/" path, another drive, a drive-relative "C:data.txt" and a UNC path all replace the base.
TEST(ResolvePath, JoinsRelativeNamesToTheBaseFolder) {
    const auto posix = PathStyle::Posix;
    const auto win = PathStyle::Windows;
    const ResolveCase cases[] = {
        {"/home/u/work", "data.txt", posix, "/home/u/work/data.txt"},
        {"/home/u/work", "sub/data.txt", posix, "/home/u/work/sub/data.txt"},
        {"/home/u/work/", "data.txt", posix, "/home/u/work/data.txt"},
        {"/home/u/work", "../up.txt", posix, "/home/u/work/../up.txt"},
        {"/home/u/work", "./a.txt", posix, "/home/u/work/./a.txt"},
        {"/home/u/work", "/etc/x.txt", posix, "/etc/x.txt"},
        {"/home/u/work", "  data.txt \xE3\x80\x80", posix, "/home/u/work/data.txt"},
        {"/home/u/work", "C:data.txt", posix, "/home/u/work/C:data.txt"},
        {"/home/u/work", "back\\slash.txt", posix, "/home/u/work/back\\slash.txt"},
        {"", "data.txt", posix, "data.txt"},
        {std::nullopt, " data.txt", posix, "data.txt"},
        {"F:\\work", "data.txt", win, "F:\\work\\data.txt"},
        {"F:\\work", "sub\\data.txt", win, "F:\\work\\sub\\data.txt"},
        {"F:\\work", "\\data.txt", win, "\\data.txt"},
        {"F:\\work", "/data.txt", win, "/data.txt"},
        {"F:\\work", "E:\\data.txt", win, "E:\\data.txt"},
        {"F:\\work", "C:data.txt", win, "C:data.txt"},
        {"F:\\work", "\\\\server\\share\\a.txt", win, "\\\\server\\share\\a.txt"},
        {"F:\\work\\", "a.txt", win, "F:\\work\\a.txt"},
    };
    // value_or lets rows without a base still print something in the failure message.
    for (const ResolveCase& c : cases)
        EXPECT_EQ(resolve_path(c.base, c.text, c.style), c.expected) << c.text << " in " << c.base.value_or("(none)");
}

// Paths are normalised before the comparison. "." and "sub/.." reduce to the base, and repeated
// separators and "." components vanish. A ".." that climbs past the root still counts as above.
// "..data" and "..." are plain names. Posix compares case-sensitively, so "/home/U/work" is
// elsewhere. A backslash is an ordinary character under Posix, so "sub/..\\.." is one odd-named
// step down.
TEST(ReachOfBase, NamesOfTheBaseFolderAndTheFoldersAboveIt) {
    const auto posix = PathStyle::Posix;
    const auto win = PathStyle::Windows;
    const auto empty = BaseReach::Empty;
    const auto base = BaseReach::BaseFolder;
    const auto above = BaseReach::AboveBase;
    const auto other = BaseReach::Elsewhere;
    struct Case {
        std::optional<std::string> base;
        const char* text;
        PathStyle style;
        BaseReach expected;
    };
    // A relative base such as "../w" is compared after the same normalisation, so "../w/." is the
    // base and "../x" is not. Under Windows, letter case and a trailing dot are ignored, and a
    // bare "F:" names the base on its own drive. "C:.." still counts as above. "E:\\" is
    // elsewhere, and a UNC share sits above a folder inside it.
    const Case cases[] = {
        {"/home/u/work", "", posix, empty},
        {"/home/u/work", " \t\xE3\x80\x80", posix, empty},
        {"/home/u/work", ".", posix, base},
        {"/home/u/work", "./", posix, base},
        {"/home/u/work", " . ", posix, base},
        {"/home/u/work", "sub/..", posix, base},
        {"/home/u/work", "sub/../x/../.", posix, base},
        {"/home/u/work", "/home/u/work", posix, base},
        {"/home/u/work", "//home//u/./work/", posix, base},
        {"/home/u/work/", "../work", posix, base},
        {"/home/u/work", "..", posix, above},
        {"/home/u/work", "../..", posix, above},
        {"/home/u/work", "../../../../../..", posix, above},
        {"/home/u/work", "sub/../../", posix, above},
        {"/home/u/work", "/", posix, above},
        {"/home/u/work", "/home", posix, above},
        {"/home/u/work", "/../home/u", posix, above},
        {"/home/u/work", "data.txt", posix, other},
        {"/home/u/work", "sub", posix, other},
        {"/home/u/work", "..data", posix, other},
        {"/home/u/work", "...", posix, other},
        {"/home/u/work", "../other", posix, other},
        {"/home/u/work", "/home/u/work2", posix, other},
        {"/home/u/work", "/home/u/work/sub/..x", posix, other},
        {"/home/u/work", "/home/U/work", posix, other},
        {"/home/u/work", "sub/..\\..", posix, other},
        // Without a base folder only what is certain counts: the current folder and what climbs above it.
        {std::nullopt, ".", posix, base},
        {std::nullopt, "..", posix, above},
        {std::nullopt, "a/../..", posix, above},
        {std::nullopt, "/", posix, above},
        {std::nullopt, "a", posix, other},
        {std::nullopt, "/home/u/work", posix, other},
        {"", "", posix, empty},
        {"", "./.", posix, base},
        {"../w", "..", posix, above},
        {"../w", "../..", posix, above},
        {"../w", "../w/.", posix, base},
        {"../w", "../x", posix, other},
        {"F:\\Work", "..\\WORK", win, base},
        {"F:\\Work", "f:\\work.", win, base},
        {"F:\\Work", "F:/Work/sub/..", win, base},
        {"F:\\Work", "F:\\", win, above},
        {"F:\\Work", "\\", win, above},
        {"F:\\Work", "..", win, above},
        {"F:\\Work", "sub\\..\\..", win, above},
        {"F:\\Work", "F:", win, base},
        {"F:\\Work", "C:..", win, above},
        {"F:\\Work", "E:\\", win, other},
        {"F:\\Work", "E:\\Work", win, other},
        {"F:\\Work", "\\\\server\\share", win, other},
        {"F:\\Work", "sub\\data.txt", win, other},
        {"\\\\server\\share\\w", "\\\\SERVER\\share", win, above},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reach_of_base(c.base, c.text, c.style), c.expected) << "\"" << c.text << "\" in " << c.base.value_or("(none)");
}

// Rows show that only the last component counts, with either separator kind and a trailing
// separator passed over ("sub/a.JSON/" gives "json"). A leading dot or a final dot yields no
// extension. ASCII letters are lowered, but a trailing blank stays ("csv ") and a multi-byte
// character passes through unchanged.
TEST(FileExtension, LastComponentAfterItsLastDot) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"Data.CSV", "csv"},
        {"data.csv ", "csv "},
        {"a.tar.json", "json"},
        {"dir.d/file", ""},
        {"dir.d\\file", ""},
        {".csv", ""},
        {"..", ""},
        {"name.", ""},
        {"sub/a.JSON/", "json"},
        {"C:x.Csv", "csv"},
        {"noext", ""},
        {"", ""},
        {"a.\xC3\x89T", "\xC3\x89t"},
    };
    for (const Case& c : cases) EXPECT_EQ(file_extension(c.text), c.expected) << c.text;
}

// Under Windows both separators split, but under Posix a backslash stays part of the name. A
// trailing separator is dropped, while "/" and a final ".." yield an empty name. join_path adds a
// separator only when the base lacks one.
TEST(PathFileName, LastComponent) {
    EXPECT_EQ(path_file_name("/a/b.txt", PathStyle::Posix), "b.txt");
    EXPECT_EQ(path_file_name("/a/dir/", PathStyle::Posix), "dir");
    EXPECT_EQ(path_file_name("a\\b.txt", PathStyle::Windows), "b.txt");
    EXPECT_EQ(path_file_name("a\\b.txt", PathStyle::Posix), "a\\b.txt");
    EXPECT_EQ(path_file_name("/", PathStyle::Posix), "");
    EXPECT_EQ(path_file_name("x/..", PathStyle::Posix), "");
    EXPECT_EQ(join_path("/a/", "b", PathStyle::Posix), "/a/b");
    EXPECT_EQ(join_path("F:\\a", "b", PathStyle::Windows), "F:\\a\\b");
}

// Names Windows keeps for devices: any component, any letter case, whatever follows the first dot,
// blanks before that dot passed over.
TEST(NamesDevice, NamesThatWindowsKeepsForDevices) {
    // Only names made of the bare word or the word followed by one digit from 1 to 9 count:
    // "com0", "lpt10" and "auxiliary" do not. A superscript digit counts as a digit. The reserved
    // word must open its component, so "x.aux" and "my con.txt" are ordinary names.
    const std::pair<const char*, bool> cases[] = {
        {"aux", true},          {"AUX.txt", true},       {"Com1.csv", true},   {"lpt9", true},
        {"con .txt", true},     {" nul ", true},         {"dir/prn/x.txt", true}, {"a\\COM3\\b", true},
        {"com\u00B9.txt", true}, {"con.tar.gz", true},  {"auxiliary", false}, {"com0", false},
        {"lpt10", false},       {"x.aux", false},        {"c on", false},      {"", false},
        {"my con.txt", false},  {"conx/aux1", false},
    };
    for (const auto& [name, device] : cases) EXPECT_EQ(names_device(name), device) << name;
}

}  // namespace
