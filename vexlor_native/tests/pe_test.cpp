// The PE image layout: section addresses and sizes, the import tables, the headers, and what the mingw
// objdump reads out of a natively built empty program.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "native_test_util.h"
#include "pe.h"
#include "runtime_emit.h"
#include "tool_run.h"

using namespace vexlor;
using namespace vexlor::native;
using vexlor::x64::Assembler;

namespace {

using testing_util::u32_at;
using testing_util::u64_at;

// One layout case: the byte counts of code, constants and reserved data handed to the assembler,
// then the relative addresses expected for .rdata, .data and .idata and the virtual sizes expected
// for .rdata and .data.
struct LayoutCase {
    size_t code, rodata, data;
    uint32_t rdata_at, data_at, idata_at;
    uint32_t rdata_size, data_size;
};

TEST(PeLayout, SectionsFollowEachOtherOnPageBoundaries) {
    // Traced: 0x1000 bytes of code fill the first page exactly, so .rdata starts at 0x2000. 0x1001
    // bytes spill one byte into a second page and push every later section a page on. 0x2345 bytes
    // of constants from 0x2000 reach into a third page, so .data lands at 0x5000, and its 0x1000
    // bytes put .idata at 0x6000. An empty .rdata or .data still has a virtual size of 8 in the
    // first two rows.
    const LayoutCase cases[] = {
        {0x1000, 0, 0, 0x2000, 0x3000, 0x4000, 8, 8},
        {0x1001, 3, 5, 0x3000, 0x4000, 0x5000, 8, 8},
        {0x10, 0x2345, 0x1000, 0x2000, 0x5000, 0x6000, 0x2345, 0x1000},
    };
    for (const LayoutCase& c : cases) {
        Assembler a;
        // Only the sizes matter: the code is 0xC3 bytes (the x86 ret) and the constants are ones.
        std::vector<uint8_t> code(c.code, 0xC3), ro(c.rodata, 1);
        a.emit_bytes(code.data(), code.size());
        if (c.rodata) a.add_rodata(ro.data(), ro.size(), 1);
        if (c.data) a.reserve_data(c.data);
        // An import is added in every row, so .idata is never empty.
        a.import_slot("KERNEL32.dll", "ExitProcess");
        const PeLayout l = pe_layout(a);
        EXPECT_EQ(l.text.address, 0x1000u);
        EXPECT_EQ(l.rdata.address, c.rdata_at) << c.code;
        EXPECT_EQ(l.data.address, c.data_at) << c.code;
        EXPECT_EQ(l.idata.address, c.idata_at) << c.code;
        EXPECT_EQ(l.rdata.virtual_size, c.rdata_size);
        EXPECT_EQ(l.data.virtual_size, c.data_size);
        // The first section starts at 0x200 in the file, after the headers. Each later section
        // follows the previous one's raw size with no gap.
        EXPECT_EQ(l.text.file_offset, 0x200u);
        EXPECT_EQ(l.rdata.file_offset, l.text.file_offset + l.text.raw_size);
        EXPECT_EQ(l.data.file_offset, l.rdata.file_offset + l.rdata.raw_size);
        EXPECT_EQ(l.idata.file_offset, l.data.file_offset + l.data.raw_size);
        // Raw sizes are whole 0x200-byte file blocks that hold the virtual size with less than one
        // block to spare; a virtual size of 0x2345, for example, needs a raw size of 0x2400.
        for (const PeLayout::Section* s : {&l.text, &l.rdata, &l.data, &l.idata}) {
            EXPECT_EQ(s->raw_size % 0x200, 0u);
            EXPECT_GE(s->raw_size, s->virtual_size);
            EXPECT_LT(s->raw_size - s->virtual_size, 0x200u);
        }
    }
}

TEST(PeLayout, ImportTablesEndEachDllAndStayEven) {
    Assembler a;
    a.import_slot("KERNEL32.dll", "GetStdHandle");  // 12 letters: the entry ends odd and gets one zero more
    a.import_slot("shell32.dll", "ShellExecuteW");  // 13 letters
    a.import_slot("KERNEL32.dll", "Sleep");
    const PeLayout l = pe_layout(a);
    // The bytes of .idata, addressed by offsets from its start. Every pointer inside them is a
    // relative address, so subtracting base turns one back into an offset.
    const std::vector<uint8_t>& t = l.idata_bytes;
    const uint32_t base = l.idata.address;
    // Two descriptors and an all-zero one; T = (2 + 1) + (1 + 1) = 5 entries in each table.
    EXPECT_EQ(l.descriptors_size, 60u);
    // A descriptor is 20 bytes, so three take 60. The lookup table and the address table each hold
    // five 8-byte entries, 40 bytes.
    EXPECT_EQ(l.iat_size, 40u);
    // Bytes 40 to 59 are the third, all-zero descriptor that ends the list.
    for (size_t i = 40; i < 60; ++i) EXPECT_EQ(t[i], 0) << i;
    // The lookup table follows the descriptors directly, and the address table follows the lookup
    // table's 40 bytes, at offset 100.
    const uint32_t lookup = 60, iat = 60 + 40;
    EXPECT_EQ(l.iat_address, base + iat);
    // KERNEL32: entries 0, 1 and a zero; shell32: entry 3 and a zero.
    EXPECT_EQ(u32_at(t, 0), base + lookup);
    // In each 20-byte descriptor the lookup table's address is at +0, the DLL name's at +12 and
    // the address table's at +16. KERNEL32's lists start at entry 0, and shell32's start 24 bytes
    // later at entry 3, after KERNEL32's two entries and its zero.
    EXPECT_EQ(u32_at(t, 16), base + iat);
    EXPECT_EQ(u32_at(t, 20), base + lookup + 24);
    EXPECT_EQ(u32_at(t, 36), base + iat + 24);
    // Entries 2 and 4 are the zeros that close each DLL's list.
    EXPECT_EQ(u64_at(t, lookup + 16), 0u);
    EXPECT_EQ(u64_at(t, lookup + 32), 0u);
    // Before the loader binds them, the address table is a copy of the lookup table, entry for
    // entry. Imports are grouped by DLL in the order each DLL first appears, so Sleep, imported
    // third, takes KERNEL32's second entry at +8, while ShellExecuteW takes entry 3 at +24.
    for (uint32_t e = 0; e < 5; ++e) EXPECT_EQ(u64_at(t, lookup + 8 * e), u64_at(t, iat + 8 * e));
    // The slots the fix-ups use: GetStdHandle, ShellExecuteW, Sleep by import index.
    EXPECT_EQ(l.import_slots, (std::vector<uint32_t>{base + iat, base + iat + 24, base + iat + 8}));
    // Hint/name entries start where the previous item ended, at even offsets; DLL names are not padded.
    const uint32_t std_entry = static_cast<uint32_t>(u64_at(t, lookup)) - base;
    // The first hint/name entry begins right after the address table's 40 bytes.
    EXPECT_EQ(std_entry, iat + 40);
    // A hint/name entry is a 2-byte hint followed by the zero-ended name.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.data() + std_entry + 2)), "GetStdHandle");
    const uint32_t sleep_entry = static_cast<uint32_t>(u64_at(t, lookup + 8)) - base;
    EXPECT_EQ(sleep_entry, std_entry + 2 + 12 + 1 + 1);  // hint, name and zero, one zero more to stay even
    EXPECT_EQ(sleep_entry % 2, 0u);
    // KERNEL32's name comes after all of its hint/name entries and is reached through the
    // descriptor's name field at +12.
    const uint32_t kernel_name = u32_at(t, 12) - base;
    EXPECT_EQ(kernel_name, sleep_entry + 2 + 6);  // "Sleep" and its zero end at an even offset
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.data() + kernel_name)), "KERNEL32.dll");
    // shell32's entries come after KERNEL32's name, so each DLL's block is its hint/name entries
    // and then its name.
    const uint32_t shell_entry = static_cast<uint32_t>(u64_at(t, lookup + 24)) - base;
    EXPECT_EQ(shell_entry, kernel_name + 13);  // right after "KERNEL32.dll" and its zero: no padding
}

// The call's target label is created but never bound, so writing the image fails with a message
// that carries that label's number. The second assembler has code but no bound entry label.
TEST(PeImage, UnboundLabelsAndEntryAreFaults) {
    Assembler a;
    const uint32_t label = a.new_label();
    a.bind_label(a.entry_label());
    a.call(label);
    Result<std::vector<uint8_t>, std::string> image = write_pe_image(a);
    ASSERT_FALSE(image.ok());
    EXPECT_EQ(image.error(), "飛び先 " + std::to_string(label) + " が決まっていません");

    Assembler b;
    b.ret();
    Result<std::vector<uint8_t>, std::string> no_entry = write_pe_image(b);
    ASSERT_FALSE(no_entry.ok());
    EXPECT_EQ(no_entry.error(), "入口が決まっていません");
}

// The entry label is bound after two one-byte nops, so the entry lies at offset 2 of .text.
TEST(PeImage, HeaderFields) {
    Assembler a;
    a.emit_bytes("\x90\x90", 2);
    a.bind_label(a.entry_label());
    a.ret();
    a.import_slot("KERNEL32.dll", "ExitProcess");
    Result<std::vector<uint8_t>, std::string> image = write_pe_image(a);
    ASSERT_TRUE(image.ok());
    const std::vector<uint8_t>& b = image.value();
    const PeLayout l = pe_layout(a);
    // The file ends exactly where .idata's raw data ends.
    EXPECT_EQ(b.size(), l.idata.file_offset + l.idata.raw_size);
    EXPECT_EQ(b[0], 'M');
    EXPECT_EQ(b[1], 'Z');
    // The DOS header's pointer at 0x3C puts the PE signature at 0x40. The COFF header after it
    // starts at 0x44 with the machine field, 0x8664 for x86-64.
    EXPECT_EQ(u32_at(b, 0x3C), 0x40u);
    EXPECT_EQ(u32_at(b, 0x40), 0x4550u);            // "PE\0\0"
    EXPECT_EQ(u32_at(b, 0x44) & 0xFFFF, 0x8664u);
    EXPECT_EQ(u32_at(b, 0x68), 0x1002u);            // the entry label's offset + 0x1000
    // At 0x90 is the size of the image: one page past the start of .idata, because .idata fits in
    // a single page here.
    EXPECT_EQ(u32_at(b, 0x90), l.idata.address + 0x1000);
    // The optional header starts at 0x58. Its code size at 0x5C counts .text's raw bytes, and its
    // initialised-data size at 0x60 counts the raw bytes of the other three sections.
    EXPECT_EQ(u32_at(b, 0x5C), l.text.raw_size);
    EXPECT_EQ(u32_at(b, 0x60), l.rdata.raw_size + l.data.raw_size + l.idata.raw_size);
    // The data directories start at 0xC8 and are 8 bytes each. Entry 1 is the import table at the
    // start of .idata, and entry 12 is the import address table.
    EXPECT_EQ(u32_at(b, 0xC8 + 8), l.idata.address);
    EXPECT_EQ(u32_at(b, 0xC8 + 8 * 12), l.iat_address);
    // The optional header and the four 40-byte section headers end at 0x1E8. The rest, up to the
    // 0x200-byte header size, is zero.
    for (size_t i = 0x1E8; i < 0x200; ++i) EXPECT_EQ(b[i], 0) << i;
    // The ret after the two nops, in the file at .text's offset 0x200 plus 2.
    EXPECT_EQ(b[0x200 + 2], 0xC3);
}

TEST(PeImage, OnlyTheCodeRunsAndOnlyTheDataIsWritten) {
    // What the loader makes of each section: code that may run but not change, constants that may only
    // be read, data and import slots that may be read and written but never run.
    constexpr uint32_t kCode = 0x20, kInitialised = 0x40, kRun = 0x20000000, kRead = 0x40000000, kWrite = 0x80000000;
    // The section flags: 0x20 marks code, 0x40 initialised data, and the top three bits mark
    // execute, read and write.
    const std::pair<std::string, uint32_t> expected[] = {
        {".text", kCode | kRun | kRead},
        {".rdata", kInitialised | kRead},
        {".data", kInitialised | kRead | kWrite},
        {".idata", kInitialised | kRead | kWrite},
    };
    const std::string path = testing::TempDir() + "/rights.exe";
    // The program is built whole from source in English. With the last argument false, the build
    // leaves one import out, as the last test shows.
    testing_util::build_exe("say 1\n", path, Lang::En, false);
    const std::vector<uint8_t> b = testing_util::read_bytes(path);
    ASSERT_GT(b.size(), 0x200u);
    // Offsets from the PE signature: the section count is at +6 and the optional header's size at
    // +20. The section table comes right after the 24 bytes of signature and COFF header plus that
    // size.
    const uint32_t pe = u32_at(b, 0x3C);
    const uint32_t count = u32_at(b, pe + 6) & 0xFFFF;
    const uint32_t table = pe + 24 + (u32_at(b, pe + 20) & 0xFFFF);
    ASSERT_EQ(count, std::size(expected));
    for (uint32_t i = 0; i < count; ++i) {
        // Each section header is 40 bytes. It starts with an 8-byte name that is zero-padded but
        // has no terminating zero when all 8 bytes are used, hence strnlen. The flags are at +36.
        const size_t at = table + 40 * i;
        const std::string name(reinterpret_cast<const char*>(b.data() + at), strnlen(reinterpret_cast<const char*>(b.data() + at), 8));
        EXPECT_EQ(name, expected[i].first);
        EXPECT_EQ(u32_at(b, at + 36), expected[i].second) << name;
    }
    // The entry point lies inside the code.
    const uint32_t entry = u32_at(b, pe + 0x28);
    // The entry point is read at signature + 0x28. The first section header gives .text's virtual
    // size at +8 and its address at +12.
    EXPECT_GE(entry, u32_at(b, table + 12));
    EXPECT_LT(entry, u32_at(b, table + 12) + u32_at(b, table + 8));
}

// The lines of `objdump -p` that name the imported functions of each DLL.
std::map<std::string, std::vector<std::string>> imports_listed(const std::string& dump) {
    // Functions are gathered under the last DLL Name line read, in the order listed. Lines before
    // any DLL Name are skipped. A line counts as a function only when the whole line is a hex
    // number, a lone 0 and one word.
    std::map<std::string, std::vector<std::string>> out;
    std::string dll;
    std::regex dll_line(R"(^\s*DLL Name: (\S+))"), fn_line(R"(^\s*[0-9a-f]+\s+0\s+(\S+)$)");
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, dll_line)) dll = m[1];
        else if (!dll.empty() && std::regex_match(line, m, fn_line)) out[dll].push_back(m[1]);
    }
    return out;
}

TEST(PeImage, ObjdumpReadsAnEmptyProgram) {
    const std::string path = testing::TempDir() + "/empty.exe";
    testing_util::build_exe("", path, Lang::Ja, true);
    ToolResult p = run_tool({VEXLOR_MINGW_OBJDUMP, "-p", path});
    ASSERT_EQ(p.status, 0) << p.err;
    // Each field is looked up as a substring of objdump's output, tabs included. A time stamp
    // shown as the start of 1970 means the header's stamp is zero.
    for (const char* field : {"Characteristics 0x23", "Magic\t\t\t020b\t(PE32+)", "MajorLinkerVersion\t1",
                              "ImageBase\t\t0000000140000000", "SectionAlignment\t00001000",
                              "FileAlignment\t\t00000200", "MajorOSystemVersion\t6", "MajorSubsystemVersion\t6",
                              "SizeOfHeaders\t\t00000200", "CheckSum\t\t00000000", "Subsystem\t\t00000003\t(Windows CUI)",
                              "DllCharacteristics\t00000100", "SizeOfStackReserve\t0000000010000000",
                              "SizeOfStackCommit\t0000000000010000", "SizeOfHeapReserve\t0000000000100000",
                              "SizeOfHeapCommit\t0000000000010000", "NumberOfRvaAndSizes\t00000010",
                              "Time/Date\t\tThu Jan  1 00:00:00 1970"})
        EXPECT_NE(p.out.find(field), std::string::npos) << field << "\n" << p.out;

    const auto listed = imports_listed(p.out);
    std::map<std::string, std::vector<std::string>> expected;
    // The expected imports come from the runtime's own list of imported functions, in its order,
    // so the comparison checks both the set of functions and their order.
    for (const ImportedFunction& f : imported_functions()) expected[std::string(f.dll)].emplace_back(f.function);
    EXPECT_EQ(listed, expected);
    // KERNEL32 alone: the DLLs that only some programs need are loaded when first called
    EXPECT_EQ(listed.size(), 1u);
    // With the last build argument true there are 56 imports; the next test builds with false and
    // expects 55.
    EXPECT_EQ(listed.at("KERNEL32.dll").size(), 56u);

    ToolResult h = run_tool({VEXLOR_MINGW_OBJDUMP, "-h", path});
    ASSERT_EQ(h.status, 0);
    // The columns of objdump -h: index, name, size, VMA, LMA (skipped) and file offset.
    std::regex section(R"(^\s*\d+\s+(\.\w+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+))");
    std::vector<std::string> names;
    std::istringstream in(h.out);
    uint64_t previous_end = 0;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, section)) continue;
        names.push_back(m[1]);
        const uint64_t size = std::stoull(m[2], nullptr, 16), vma = std::stoull(m[3], nullptr, 16);
        const uint64_t file_offset = std::stoull(m[4], nullptr, 16);
        EXPECT_EQ(vma % 0x1000, 0u) << line;
        EXPECT_EQ(file_offset % 0x200, 0u) << line;
        // Each section must begin at or after the end of the one before, so sections neither
        // overlap nor go backwards.
        EXPECT_GE(vma, previous_end) << line;
        previous_end = vma + size;
    }
    EXPECT_EQ(names, (std::vector<std::string>{".text", ".rdata", ".data", ".idata"}));
}

TEST(PeImage, WithoutThePauseItsImportIsLeftOut) {
    const std::string path = testing::TempDir() + "/nopause.exe";
    testing_util::build_exe("", path, Lang::En, false);
    ToolResult p = run_tool({VEXLOR_MINGW_OBJDUMP, "-p", path});
    ASSERT_EQ(p.status, 0);
    const auto listed = imports_listed(p.out);
    const std::vector<std::string>& kernel = listed.at("KERNEL32.dll");
    EXPECT_EQ(kernel.size(), 55u);
    // The one function left out is GetConsoleProcessList.
    EXPECT_EQ(std::count(kernel.begin(), kernel.end(), "GetConsoleProcessList"), 0);
}

}  // namespace
