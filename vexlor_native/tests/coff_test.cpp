// The COFF reader and the placing of an object: a small object made by GNU as at test time, with every
// relocation kind the runtime uses, and the runtime object the builder carries.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>

#include "coff.h"
#include "internal_failure.h"
#include "native_build.h"
#include "native_test_util.h"
#include "runtime_emit.h"
#include "tool_run.h"

using namespace vexlor;
using namespace vexlor::native;
using vexlor::x64::Assembler;
using vexlor::x64::RefKind;

namespace {

using testing_util::i32_at;
using testing_util::u64_at;

CoffObject assemble(const std::string& name, const std::string& source) {
    const std::string s = testing::TempDir() + "/" + name + ".s";
    const std::string o = testing::TempDir() + "/" + name + ".o";
    std::ofstream(s) << source;
    ToolResult r = run_tool({VEXLOR_MINGW_AS, s, "-o", o});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> bytes = testing_util::read_bytes(o);
    return read_coff(bytes);
}



const char* const kObject = R"(.intel_syntax noprefix
.text
.globl f
f:
    lea rax, [rip + item]
    mov dword ptr [rip + cell], 5
    call g
    call h
    ret
.section .text$extra,"x"
.globl g
g:
    ret
.section .text$left,"x"
.globl h
h:
    int3
.data
.globl item
item:
    .quad f + 1
.section .rdata,"dr"
.globl table
table:
    .quad cell
    .long item - .
)";

TEST(Coff, PlacesSectionsAndAppliesEveryRelocationKind) {
    const CoffObject object = assemble("small", kObject);
    Assembler a;
    a.emit_bytes("\x90\x90\x90", 3);  // the object does not start at offset 0
    const uint64_t cell = a.reserve_data(8);
    const uint32_t stub = a.new_label();
    PlaceOptions options;
    options.optional_code_sections = {"extra"};
    std::set<std::string> asked;
    options.bind = [&](const std::string& name) -> std::optional<Placed> {
        asked.insert(name);
        if (name == "cell") return Placed{RefKind::Data, static_cast<uint32_t>(cell), 0};
        if (name == "h") return Placed{RefKind::Label, stub, 0};
        return std::nullopt;
    };
    const PlacedObject placed = place_coff(object, a, options);
    a.bind_label(stub);
    a.ret();
    EXPECT_EQ(asked, (std::set<std::string>{"cell", "h"}));
    ASSERT_TRUE(placed.code_offsets.count("f"));
    ASSERT_TRUE(placed.code_offsets.count("g"));
    EXPECT_FALSE(placed.code_offsets.count("h"));  // its section was left out

    x64::SectionAddresses at;
    at.code = 0x1000;
    at.rodata = 0x5000;
    at.data = 0x7000;
    ASSERT_FALSE(a.resolve(at).has_value());
    const std::vector<uint8_t>& code = a.code();
    const uint64_t f = placed.code_offsets.at("f");
    ASSERT_EQ(placed.symbols.at("item").kind, RefKind::Data);
    ASSERT_EQ(placed.symbols.at("table").kind, RefKind::Rodata);
    const uint64_t item = placed.symbols.at("item").target + placed.symbols.at("item").offset;
    const uint64_t table = placed.symbols.at("table").target + placed.symbols.at("table").offset;
    // lea rax, [rip + item]: 7 bytes
    EXPECT_EQ(0x1000 + f + 7 + i32_at(code, f + 3), at.data + item);
    // mov dword [rip + cell], 5: 10 bytes, the field relative to the end of the immediate
    EXPECT_EQ(0x1000 + f + 17 + i32_at(code, f + 9), at.data + cell);
    // call g: into the placed optional section
    EXPECT_EQ(0x1000 + f + 22 + i32_at(code, f + 18), 0x1000 + placed.code_offsets.at("g"));
    // call h: to what the binder gave for the left-out section
    EXPECT_EQ(0x1000 + f + 27 + i32_at(code, f + 23), 0x1000 + a.labels()[stub].offset);
    // .data: an absolute pointer with its addend
    EXPECT_EQ(u64_at(a.data(), item), x64::kImageBase + 0x1000 + f + 1);
    // .rdata: an absolute pointer to the bound name, then a 32-bit relative one
    EXPECT_EQ(u64_at(a.rodata(), table), x64::kImageBase + at.data + cell);
    EXPECT_EQ(at.rodata + table + 8 + i32_at(a.rodata(), table + 8), at.data + item);
}

TEST(Coff, NameNobodyDefinesIsAFault) {
    const CoffObject object = assemble("unbound", ".intel_syntax noprefix\n.text\ncall nowhere\nret\n");
    Assembler a;
    PlaceOptions options;
    options.bind = [](const std::string&) -> std::optional<Placed> { return std::nullopt; };
    EXPECT_THROW(place_coff(object, a, options), InternalFailure);
}

TEST(Coff, TheRuntimeObjectHasOnlyTheSectionsTheBuilderPlaces) {
    const CoffObject object = read_coff(runtime_object_bytes());
    std::set<std::string> names;
    for (const CoffSection& s : object.sections) {
        // zlib reaches its allocator through pointers of its own, read-only data like the rest
        if (s.name.rfind(".rdata$.refptr.", 0) == 0) continue;
        names.insert(s.name);
    }
    EXPECT_EQ(names, (std::set<std::string>{".text", ".text$pause", ".data", ".bss", ".rdata"}));
    // Everything it leaves undefined is a cell, the settings, the texts of the file and web routines,
    // the top-level code, a listed import or a function of the runtime library in the language.
    std::set<std::string> imports;
    for (const ImportedFunction& f : imported_functions()) imports.insert("__imp_" + std::string(f.function));
    std::set<std::string> library;
    for (const FunctionProto& f : compile_runtime_library().functions) library.insert(f.name);
    for (const CoffSymbol& sym : object.symbols) {
        if (sym.section != 0 || sym.name.empty() || sym.storage_class != 2) continue;
        const bool known = sym.name == "vx_cells" || sym.name == "vx_config" || sym.name == "vx_io_texts" ||
                           sym.name == "vx_user_main" || imports.count(sym.name) ||
                           (sym.name.rfind("rt_", 0) == 0 && library.count(sym.name));
        EXPECT_TRUE(known) << sym.name;
    }
}

}  // namespace
