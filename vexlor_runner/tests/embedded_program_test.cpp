// The program carried behind the runner image: the bytes the builder writes, and what the runner
// makes of any file end, damaged and hostile ones included.
#include "embedded_program.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace vexlor::embed {
namespace {

// A file in memory; counts what is asked of it, so that a test sees that nothing large is read.
class MemoryFile : public ImageFile {
public:
    explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)) {}
    Result<std::string, std::string> read_at(uint64_t offset, uint64_t size) override {
        ++reads;
        largest_read = std::max(largest_read, size);
        if (offset > bytes_.size() || size > bytes_.size() - offset) return err(std::string("short read"));
        return bytes_.substr(static_cast<size_t>(offset), static_cast<size_t>(size));
    }
    uint64_t size() const { return bytes_.size(); }

    int reads = 0;
    uint64_t largest_read = 0;

private:
    std::string bytes_;
};

std::string le64(uint64_t n) {
    std::string out;
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    return out;
}

const std::string kImage = "MZ fake runner image";
const std::string kMagicBytes("VEXLOR\0EMBED", 12);

TEST(EmbeddedProgram, PayloadAndTrailerBytes) {
    EXPECT_EQ(payload_and_trailer("say 1\n", Lang::En, true),
              std::string("\x01\x01\x01\x00", 4) + "say 1\n" + le64(10) + kMagicBytes);
    EXPECT_EQ(payload_and_trailer("", Lang::Ja, true), std::string("\x01\x00\x01\x00", 4) + le64(4) + kMagicBytes);
    EXPECT_EQ(payload_and_trailer("x", Lang::Ja, false), std::string("\x01\x00\x00\x00", 4) + "x" + le64(5) + kMagicBytes);
}

TEST(EmbeddedProgram, WhatTheBuilderWritesIsFoundAgain) {
    struct Case {
        const char* name;
        std::string source;
        Lang lang;
        bool pause;
    };
    const Case cases[] = {
        {"Japanese with pause", "「こんにちは」と表示\n", Lang::Ja, true},
        {"English without pause", "say \"hi\"\n", Lang::En, false},
        {"empty program", "", Lang::Ja, true},
        {"source holding the magic itself", "say \"VEXLOR\"\n" + kMagicBytes, Lang::En, true},
    };
    for (const Case& c : cases) {
        MemoryFile file(kImage + payload_and_trailer(c.source, c.lang, c.pause));
        Found found = find_embedded_program(file.size(), file);
        const auto* program = std::get_if<EmbeddedProgram>(&found);
        ASSERT_NE(program, nullptr) << c.name;
        EXPECT_EQ(program->source, c.source) << c.name;
        EXPECT_EQ(program->lang, c.lang) << c.name;
        EXPECT_EQ(program->pause_at_exit, c.pause) << c.name;
        EXPECT_EQ(file.reads, 2) << c.name;  // the trailer, then the payload: nothing scanned
    }
}

TEST(EmbeddedProgram, LanguageAndFlagBytes) {
    struct Case {
        char lang_byte;
        char flags;
        Lang lang;
        bool pause;
    };
    const Case cases[] = {
        {0, 1, Lang::Ja, true},  {1, 0, Lang::En, false}, {2, 3, Lang::Ja, true},  // only 1 is English
        {'\xff', 2, Lang::Ja, false},  // only bit 0 asks for the pause
    };
    for (const Case& c : cases) {
        std::string payload = std::string("\x01", 1) + c.lang_byte + c.flags + '\x07' + "say 1";
        MemoryFile file(kImage + payload + le64(payload.size()) + kMagicBytes);
        Found found = find_embedded_program(file.size(), file);
        const auto* program = std::get_if<EmbeddedProgram>(&found);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->lang, c.lang) << int(c.lang_byte);
        EXPECT_EQ(program->pause_at_exit, c.pause) << int(c.flags);
    }
}

TEST(EmbeddedProgram, MalformedUtf8InTheSourceBecomesReplacementCharacters) {
    MemoryFile file(kImage + payload_and_trailer("say \"a\xff\xc3\"\n", Lang::En, true));
    Found found = find_embedded_program(file.size(), file);
    ASSERT_TRUE(std::holds_alternative<EmbeddedProgram>(found));
    EXPECT_EQ(std::get<EmbeddedProgram>(found).source, "say \"a\xEF\xBF\xBD\xEF\xBF\xBD\"\n");
}

TEST(EmbeddedProgram, DamagedAndHostileEnds) {
    struct Case {
        const char* name;
        std::string file;
        std::string reason;  // empty: no program at all
    };
    const std::string header("\x01\x00\x01\x00", 4);
    const Case cases[] = {
        {"the image alone", kImage, ""},
        {"empty file", "", ""},
        {"shorter than a trailer", kMagicBytes, ""},
        {"magic with one byte changed", kImage + header + le64(4) + "VEXLOR\0EMBEd", ""},
        {"length beyond the file", kImage + header + le64(1000) + kMagicBytes, "埋め込まれた長さがおかしいです"},
        {"length of the whole file (the trailer counted twice)", header + le64(24) + kMagicBytes,
         "埋め込まれた長さがおかしいです"},
        {"largest length", kImage + le64(UINT64_MAX) + kMagicBytes, "埋め込まれた長さがおかしいです"},
        {"length that wraps below zero", kImage + le64(UINT64_MAX - 19) + kMagicBytes, "埋め込まれた長さがおかしいです"},
        {"payload of 3 bytes", kImage + std::string("\x01\x00\x01", 3) + le64(3) + kMagicBytes, "中身が短すぎます"},
        {"payload of no bytes", kImage + le64(0) + kMagicBytes, "中身が短すぎます"},
        {"version 2", kImage + std::string("\x02\x00\x01\x00", 4) + "say 1" + le64(9) + kMagicBytes,
         "中身の版がちがいます（2）"},
        {"version 255", kImage + std::string("\xff\x00\x01\x00", 4) + le64(4) + kMagicBytes, "中身の版がちがいます（255）"},
        {"version 0", kImage + std::string("\x00\x00\x01\x00", 4) + le64(4) + kMagicBytes, "中身の版がちがいます（0）"},
    };
    for (const Case& c : cases) {
        MemoryFile file(c.file);
        Found found = find_embedded_program(file.size(), file);
        if (c.reason.empty()) {
            EXPECT_TRUE(std::holds_alternative<NoProgram>(found)) << c.name;
        } else {
            const auto* unreadable = std::get_if<Unreadable>(&found);
            ASSERT_NE(unreadable, nullptr) << c.name;
            EXPECT_EQ(unreadable->reason, c.reason) << c.name;
        }
        EXPECT_LE(file.largest_read, file.size()) << c.name;  // nothing read or made beyond the file's size
    }
}

TEST(EmbeddedProgram, AFailedReadIsUnreadableWithTheSystemsText) {
    // The file claims more bytes than it gives.
    MemoryFile file(kImage + payload_and_trailer("say 1", Lang::Ja, true));
    Found found = find_embedded_program(file.size() + 10, file);
    ASSERT_TRUE(std::holds_alternative<Unreadable>(found));
    EXPECT_EQ(std::get<Unreadable>(found).reason, "short read");
}

TEST(EmbeddedProgram, RunnerTexts) {
    // What the runner writes for a file it finds damaged: the whole Japanese sentence with the reason
    // inside, one line.
    const std::pair<std::string, std::string> cases[] = {
        {kImage + std::string("\x01\x01", 2) + le64(2) + kMagicBytes,
         "この実行ファイルの中のプログラムを読めませんでした（中身が短すぎます）。もう一度作り直してください。\n"},
        {kImage + std::string("\x07\x00\x01\x00", 4) + le64(4) + kMagicBytes,
         "この実行ファイルの中のプログラムを読めませんでした（中身の版がちがいます（7））。もう一度作り直してください。\n"},
        {kImage + le64(1000) + kMagicBytes,
         "この実行ファイルの中のプログラムを読めませんでした（埋め込まれた長さがおかしいです）。もう一度作り直してください。\n"},
    };
    for (const auto& [bytes, text] : cases) {
        MemoryFile file(bytes);
        Found found = find_embedded_program(file.size(), file);
        const auto* unreadable = std::get_if<Unreadable>(&found);
        ASSERT_NE(unreadable, nullptr) << text;
        EXPECT_EQ(unreadable_text(unreadable->reason), text);
    }
}

}  // namespace
}  // namespace vexlor::embed
