// The pre-scan's findings and the note text made of them.
#include <gtest/gtest.h>

#include "native_test_util.h"
#include "prescan.h"
#include "x64/codegen.h"

using namespace vexlor;
using namespace vexlor::native;

namespace {

// A program whose main function holds the instructions, each on its own line (line i + 1).
Program program_of(std::vector<Instr> code, std::vector<Constant> constants = {}) {
    Program p;
    FunctionProto main;
    main.name = "main";
    main.register_count = 8;
    // The Return is added last, so a program given n instructions has n + 1, each with its own
    // span starting on its own line.
    code.push_back(bc::Return{});
    for (size_t i = 0; i < code.size(); ++i) main.spans.push_back(Span{i + 1, 1, 2});
    main.code = std::move(code);
    p.functions.push_back(std::move(main));
    p.constants = std::move(constants);
    return p;
}

// The instruction, the constants it reads, and the expected finding's description and instruction
// name.
struct FindingCase {
    const char* name;
    Instr instr;
    std::vector<Constant> constants;
    const char* description;  // "" for no finding
    const char* instruction;
};

TEST(Prescan, FindingsByInstruction) {
    // The Call names function 7 while the program has only main. Replace with two values and Save
    // with one are short of values. Say is accepted with no values or with two.
    const FindingCase cases[] = {
        {"call of a missing function", bc::Call{0, 7, 0, 0}, {}, "ないやることを呼ぶ", "Call"},
        {"subtract as a builtin call", bc::CallBuiltin{0, Builtin::Subtract, 1, 2}, {}, "組み込み命令「引く」",
         "CallBuiltin"},
        {"replace with two arguments", bc::CallBuiltin{0, Builtin::Replace, 1, 2}, {},
         "組み込み命令「置き換え」（わたすものが足りない形）", "CallBuiltin"},
        {"save with one argument", bc::CallBuiltin{0, Builtin::Save, 1, 1}, {},
         "組み込み命令「保存」（わたすものが足りない形）", "CallBuiltin"},
        {"say with no argument", bc::CallBuiltin{0, Builtin::Say, 1, 0}, {}, "", ""},
        {"say with two arguments", bc::CallBuiltin{0, Builtin::Say, 1, 2}, {}, "", ""},
        {"integer constant", bc::LoadConst{0, 0}, {int64_t{5}}, "", ""},
        {"text constant", bc::LoadConst{0, 0}, {std::string("a")}, "", ""},
        {"power", bc::Binary{BinOp::Pow, 0, 1, 2}, {}, "", ""},
        {"contains", bc::Binary{BinOp::Contains, 0, 1, 2}, {}, "", ""},
        {"compound power", bc::AddTo{0, 1, 2, BinOp::Pow}, {}, "", ""},
        {"list", bc::MakeList{0, 1, 2}, {}, "", ""},
        {"table", bc::MakeTable{0, 1, 1}, {}, "", ""},
        {"property", bc::GetProp{0, 1, 0}, {std::string("長さ")}, "", ""},
        {"date part", bc::GetProp{0, 1, 0}, {std::string("year")}, "", ""},
        {"walk", bc::IterStart{0, 1}, {}, "", ""},
        {"counted loop", bc::ForCheck{0, 1, 2, 3}, {}, "", ""},
        {"sort", bc::CallBuiltin{0, Builtin::Sort, 1, 1}, {}, "", ""},
        {"today", bc::CallBuiltin{0, Builtin::Today, 1, 0}, {}, "", ""},
        // Files and the web are made natively like every other builtin.
        {"read", bc::CallBuiltin{0, Builtin::Read, 1, 1}, {}, "", ""},
        {"fetch", bc::CallBuiltin{0, Builtin::Fetch, 1, 1}, {}, "", ""},
        {"fetch with a property", bc::CallBuiltin{0, Builtin::Fetch, 1, 2}, {}, "", ""},
        {"open", bc::CallBuiltin{0, Builtin::Open, 1, 1}, {}, "", ""},
        {"move", bc::CallBuiltin{0, Builtin::Move, 1, 2}, {}, "", ""},
        {"files of a folder as a property", bc::GetProp{0, 1, 0}, {std::string("ファイル一覧")}, "", ""},
    };
    for (const FindingCase& c : cases) {
        const std::vector<UnsupportedInstr> found = prescan(program_of({c.instr}, c.constants));
        // An empty description means the case expects no finding; *c.description is its first
        // character.
        if (!*c.description) {
            EXPECT_TRUE(found.empty()) << c.name << ": " << found.front().description;
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << c.name;
        EXPECT_EQ(found[0].description, c.description) << c.name;
        EXPECT_EQ(found[0].instruction, c.instruction) << c.name;
        EXPECT_EQ(found[0].function, "main");
        EXPECT_EQ(found[0].line, 1u);
        EXPECT_EQ(found[0].function_index, 0u);
        EXPECT_EQ(found[0].instruction_index, 0u);
    }
}

TEST(Prescan, ReplaceWithThreeArgumentsIsNotShortOfArguments) {
    // Replace with three values may still be flagged, but no finding may use the wording of the
    // short-of-values findings.
    const std::vector<UnsupportedInstr> found = prescan(program_of({bc::CallBuiltin{0, Builtin::Replace, 1, 3}}));
    for (const UnsupportedInstr& f : found) EXPECT_EQ(f.description.find("足りない"), std::string::npos);
}

TEST(Prescan, OneFindingForSubtractAndNoneForAnEmptySay) {
    const std::vector<UnsupportedInstr> found =
        prescan(program_of({bc::CallBuiltin{0, Builtin::Subtract, 1, 2}, bc::CallBuiltin{0, Builtin::Say, 1, 0}}));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].description, "組み込み命令「引く」");
}

TEST(Prescan, NoteTexts) {
    // Two findings to write up. Their line numbers, 3 and 4, are the only numbers that appear in
    // the texts.
    UnsupportedInstr a{"main", "CallBuiltin", "組み込み命令「読む」", "the builtin \"read\"", 3, 0, 2};
    UnsupportedInstr b{"main", "Call", "ないやることを呼ぶ", "a call of a command that does not exist", 4, 0, 5};
    // No findings give an empty text.
    EXPECT_EQ(unsupported_text({}, Lang::Ja), "");
    EXPECT_EQ(unsupported_text({a}, Lang::Ja),
              "3 行目：組み込み命令「読む」（CallBuiltin）― この命令はまだ exe にできません。");
    EXPECT_EQ(unsupported_text({a}, Lang::En),
              "line 3: the builtin \"read\" (CallBuiltin) - this cannot be made into an exe yet.");
    // Only the first finding is written out. The others are only counted after it: here 2.
    EXPECT_EQ(unsupported_text({a, b, b}, Lang::Ja),
              "3 行目：組み込み命令「読む」（CallBuiltin）― この命令はまだ exe にできません。（ほか 2 個）");
    EXPECT_EQ(unsupported_text({a, b, b}, Lang::En),
              "line 3: the builtin \"read\" (CallBuiltin) - this cannot be made into an exe yet. (and 2 more)");
}

// Whether the text holds a character of Japanese writing (kana, kanji, full-width forms, 「」 and 、。).
bool has_japanese(std::string_view text) {
    // Works on UTF-8 bytes. Continuation bytes run from 0x80 to 0xBF, so a byte from 0xE3 to 0xE9
    // can only be the lead byte of a three-byte character.
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        // U+3000 to U+9FFF and U+FF00 to U+FFEF start with the bytes E3 to E9, or EF BC to EF BF.
        if ((b >= 0xE3 && b <= 0xE9) || (b == 0xEF && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0xBC))
            return true;
    }
    return false;
}

TEST(Prescan, EachFindingIsToldInTheLanguageOfTheBuild) {
    struct NoteCase {
        const char* name;
        Program program;
        const char* english;
    };
    // A program with nothing but the Return, whose main frame asks for one register more than
    // kMaxFrameRegisters allows. Its finding names no instruction, so the English text shows empty
    // brackets.
    Program many_variables = program_of({});
    many_variables.functions[0].register_count = kMaxFrameRegisters + 1;
    const NoteCase cases[] = {
        {"a call of a missing function", program_of({bc::Call{0, 7, 0, 0}}),
         "line 1: a call of a command that does not exist (Call) - this cannot be made into an exe yet."},
        {"a builtin written as other instructions", program_of({bc::CallBuiltin{0, Builtin::Subtract, 1, 2}}),
         "line 1: the builtin \"subtract\" (CallBuiltin) - this cannot be made into an exe yet."},
        {"too few values", program_of({bc::CallBuiltin{0, Builtin::Replace, 1, 2}, bc::CallBuiltin{0, Builtin::Save, 1, 0}}),
         "line 1: the builtin \"replace\" given fewer values than it needs (CallBuiltin) - this cannot be made into an "
         "exe yet. (and 1 more)"},
        {"too many variables", many_variables,
         "line 1: a command with too many variables () - this cannot be made into an exe yet."},
    };
    for (const NoteCase& c : cases) {
        // Each case must give at least one finding before its notes are compared.
        const std::vector<UnsupportedInstr> found = prescan(c.program);
        ASSERT_FALSE(found.empty()) << c.name;
        EXPECT_EQ(unsupported_text(found, Lang::En), c.english) << c.name;
        // Each note must be wholly in the build's language: no Japanese character in the English
        // text or in the English description, and at least one in the Japanese text.
        EXPECT_FALSE(has_japanese(unsupported_text(found, Lang::En))) << c.name;
        EXPECT_TRUE(has_japanese(unsupported_text(found, Lang::Ja))) << c.name;
        EXPECT_FALSE(has_japanese(found[0].description_en)) << c.name;
    }
}

TEST(Prescan, CompiledProgramsInBothLanguages) {
    // Whole programs compiled from source must give no finding at all: arithmetic, functions,
    // lists and walks, files, the web, and one program written in Japanese.
    EXPECT_TRUE(prescan(testing_util::compile_ok("say 1 + 2\n")).empty());
    EXPECT_TRUE(prescan(testing_util::compile_ok("to f(n)\n  return n * 2\nend\nsay f(4)\n")).empty());
    EXPECT_TRUE(prescan(testing_util::compile_ok("x = [1, \"a\"]\nfor each v in x\n  say v\nend\n")).empty());
    EXPECT_TRUE(prescan(testing_util::compile_ok("x = 1\nsay read \"a.txt\"\nsave \"b\" to \"b.txt\"\n")).empty());
    EXPECT_TRUE(prescan(testing_util::compile_ok("say fetch \"example.com\"\nopen \"a.txt\"\n")).empty());
    EXPECT_TRUE(prescan(testing_util::compile_ok("1 + 2 を表示\n", Lang::Ja)).empty());
}

}  // namespace
