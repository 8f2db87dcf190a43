// Every instruction form the assembler offers, encoded by it and by GNU as from the same table, must give
// the same bytes. The expected bytes are made at test time with the mingw binutils.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "internal_failure.h"
#include "tool_run.h"
#include "x64/asm.h"

using namespace vexlor;
using namespace vexlor::x64;

namespace {

// Forms that refer to a place use this label; both assemblers bind it after the last case.
struct Case {
    // A case may hold several lines split by newlines, as for copy16 and store_slot, whose one
    // call emits several instructions.
    const char* gas;  // Intel syntax; "target" is the label
    // Emits the same form into the test's assembler, given the id of the label bound at its start.
    std::function<void(Assembler&, uint32_t target)> emit;
};

// A reference to label target with offset 0, used by every RIP-relative form.
Ref at(uint32_t target) { return Ref{RefKind::Label, target, 0}; }

// Built once and returned by reference, so every call of cases() sees the same forms in the same
// order; the test relies on this when it walks the table twice and slices by index.
const std::vector<Case>& cases() {
    // Each row feeds both encoders: its text goes into the GNU as source and its lambda into the
    // Assembler, so the two byte streams line up row by row. {disp32} stops GNU as from choosing
    // the short 8-bit jump, which would not match.
    static const std::vector<Case> table = {
        // mov r64, r64
        {"mov rax, rbx", [](Assembler& a, uint32_t) { a.mov(RAX, RBX); }},
        {"mov r15, rsp", [](Assembler& a, uint32_t) { a.mov(R15, RSP); }},
        {"mov rsp, rbp", [](Assembler& a, uint32_t) { a.mov(RSP, RBP); }},
        {"mov rbp, rsp", [](Assembler& a, uint32_t) { a.mov(RBP, RSP); }},
        // mov r64, m: base forms, mod 0/1/2, rbp/r13 without mod 0, rsp/r12 with a SIB byte, indices
        {"mov rax, qword ptr [rbp]", [](Assembler& a, uint32_t) { a.mov(RAX, mem(RBP)); }},
        {"mov rcx, qword ptr [r13]", [](Assembler& a, uint32_t) { a.mov(RCX, mem(R13)); }},
        {"mov rdx, qword ptr [rsp + 8]", [](Assembler& a, uint32_t) { a.mov(RDX, mem(RSP, 8)); }},
        {"mov r9, qword ptr [r12 + 8]", [](Assembler& a, uint32_t) { a.mov(R9, mem(R12, 8)); }},
        {"mov r10, qword ptr [rbp - 16]", [](Assembler& a, uint32_t) { a.mov(R10, mem(RBP, -16)); }},
        {"mov r11, qword ptr [rbx + 4096]", [](Assembler& a, uint32_t) { a.mov(R11, mem(RBX, 4096)); }},
        {"mov rsi, qword ptr [rdi - 129]", [](Assembler& a, uint32_t) { a.mov(RSI, mem(RDI, -129)); }},
        {"mov rax, qword ptr [rax + rcx*8 + 4]", [](Assembler& a, uint32_t) { a.mov(RAX, mem(RAX, RCX, 8, 4)); }},
        {"mov rax, qword ptr [rbp + r12*2]", [](Assembler& a, uint32_t) { a.mov(RAX, mem(RBP, R12, 2)); }},
        {"mov rdi, qword ptr [r8 + r13*4 - 300]", [](Assembler& a, uint32_t) { a.mov(RDI, mem(R8, R13, 4, -300)); }},
        {"mov rbx, qword ptr [rsp + rax*1]", [](Assembler& a, uint32_t) { a.mov(RBX, mem(RSP, RAX, 1)); }},
        {"mov rax, qword ptr [rip + target]", [](Assembler& a, uint32_t t) { a.mov(RAX, at(t)); }},
        // mov m, r64
        {"mov qword ptr [rbp - 32], rax", [](Assembler& a, uint32_t) { a.mov(mem(RBP, -32), RAX); }},
        {"mov qword ptr [rsp + 40], r11", [](Assembler& a, uint32_t) { a.mov(mem(RSP, 40), R11); }},
        {"mov qword ptr [rip + target], rdx", [](Assembler& a, uint32_t t) { a.mov(at(t), RDX); }},
        // mov r32, m and mov r32, eax
        {"mov eax, dword ptr [rcx]", [](Assembler& a, uint32_t) { a.mov32(RAX, mem(RCX)); }},
        {"mov r9d, dword ptr [rbp + 8]", [](Assembler& a, uint32_t) { a.mov32(R9, mem(RBP, 8)); }},
        {"mov ecx, eax", [](Assembler& a, uint32_t) { a.mov32_from_eax(RCX); }},
        {"mov r8d, eax", [](Assembler& a, uint32_t) { a.mov32_from_eax(R8); }},
        // mov r, imm64 in its three sizes
        {"mov eax, 5", [](Assembler& a, uint32_t) { a.mov_imm(RAX, 5); }},
        {"mov r8d, 0xffffffff", [](Assembler& a, uint32_t) { a.mov_imm(R8, 0xFFFFFFFFu); }},
        {"mov rax, -1", [](Assembler& a, uint32_t) { a.mov_imm(RAX, ~uint64_t{0}); }},
        {"mov r9, -2147483648", [](Assembler& a, uint32_t) { a.mov_imm(R9, static_cast<uint64_t>(int64_t{INT32_MIN})); }},
        {"movabs rax, 0x10000000000", [](Assembler& a, uint32_t) { a.mov_imm(RAX, uint64_t{1} << 40); }},
        {"movabs r12, 0x8000000000000000", [](Assembler& a, uint32_t) { a.mov_imm(R12, uint64_t{1} << 63); }},
        // mov qword m, imm32
        {"mov qword ptr [rbp - 16], 1", [](Assembler& a, uint32_t) { a.mov_m_imm(mem(RBP, -16), 1); }},
        {"mov qword ptr [rsp + 32], -5", [](Assembler& a, uint32_t) { a.mov_m_imm(mem(RSP, 32), -5); }},
        {"mov qword ptr [r13], 0", [](Assembler& a, uint32_t) { a.mov_m_imm(mem(R13), 0); }},
        {"mov qword ptr [rip + target], 7", [](Assembler& a, uint32_t t) { a.mov_m_imm(at(t), 7); }},
        // lea
        {"lea rcx, [rbp - 160]", [](Assembler& a, uint32_t) { a.lea(RCX, mem(RBP, -160)); }},
        {"lea rdx, [rip + target]", [](Assembler& a, uint32_t t) { a.lea(RDX, at(t)); }},
        {"lea r8, [rsp]", [](Assembler& a, uint32_t) { a.lea(R8, mem(RSP)); }},
        {"lea rax, [r10 + r11*8 + 16]", [](Assembler& a, uint32_t) { a.lea(RAX, mem(R10, R11, 8, 16)); }},
        // alu r64, imm: the byte form when it fits, else the 32-bit one
        {"add rsp, 40", [](Assembler& a, uint32_t) { a.alu(Alu::Add, RSP, 40); }},
        {"sub rsp, 4160", [](Assembler& a, uint32_t) { a.alu(Alu::Sub, RSP, 4160); }},
        {"cmp rdx, 1", [](Assembler& a, uint32_t) { a.alu(Alu::Cmp, RDX, 1); }},
        {"xor rax, 1", [](Assembler& a, uint32_t) { a.alu(Alu::Xor, RAX, 1); }},
        {"and r9, -8", [](Assembler& a, uint32_t) { a.alu(Alu::And, R9, -8); }},
        {"or r10, 0x7fffffff", [](Assembler& a, uint32_t) { a.alu(Alu::Or, R10, 0x7FFFFFFF); }},
        {"adc rbx, 127", [](Assembler& a, uint32_t) { a.alu(Alu::Adc, RBX, 127); }},
        {"sbb rcx, -128", [](Assembler& a, uint32_t) { a.alu(Alu::Sbb, RCX, -128); }},
        {"add r15, 128", [](Assembler& a, uint32_t) { a.alu(Alu::Add, R15, 128); }},
        // alu r64, m
        {"cmp rsp, qword ptr [rip + target]", [](Assembler& a, uint32_t t) { a.alu(Alu::Cmp, RSP, at(t)); }},
        {"add rax, qword ptr [rbp - 24]", [](Assembler& a, uint32_t) { a.alu(Alu::Add, RAX, mem(RBP, -24)); }},
        {"sub r11, qword ptr [r12]", [](Assembler& a, uint32_t) { a.alu(Alu::Sub, R11, mem(R12)); }},
        {"xor rdx, qword ptr [rcx + 8]", [](Assembler& a, uint32_t) { a.alu(Alu::Xor, RDX, mem(RCX, 8)); }},
        // alu r64, r64
        {"cmp rax, rsp", [](Assembler& a, uint32_t) { a.alu(Alu::Cmp, RAX, RSP); }},
        {"add r10, r11", [](Assembler& a, uint32_t) { a.alu(Alu::Add, R10, R11); }},
        {"xor rax, rax", [](Assembler& a, uint32_t) { a.alu(Alu::Xor, RAX, RAX); }},
        {"sub rcx, r8", [](Assembler& a, uint32_t) { a.alu(Alu::Sub, RCX, R8); }},
        // cmp qword m, imm
        {"cmp qword ptr [rbp - 48], 5", [](Assembler& a, uint32_t) { a.cmp_imm(mem(RBP, -48), 5); }},
        {"cmp qword ptr [rax], 127", [](Assembler& a, uint32_t) { a.cmp_imm(mem(RAX), 127); }},
        {"cmp qword ptr [rax], 128", [](Assembler& a, uint32_t) { a.cmp_imm(mem(RAX), 128); }},
        {"cmp qword ptr [r9], -1", [](Assembler& a, uint32_t) { a.cmp_imm(mem(R9), -1); }},
        {"cmp qword ptr [rip + target], 100000", [](Assembler& a, uint32_t t) { a.cmp_imm(at(t), 100000); }},
        {"cmp qword ptr [rip + target], 3", [](Assembler& a, uint32_t t) { a.cmp_imm(at(t), 3); }},
        // cmp byte m, imm8
        {"cmp byte ptr [rsi], 10", [](Assembler& a, uint32_t) { a.cmp_byte_imm(mem(RSI), 10); }},
        {"cmp byte ptr [r8 + 1], 0xff", [](Assembler& a, uint32_t) { a.cmp_byte_imm(mem(R8, 1), 0xFF); }},
        {"cmp byte ptr [rip + target], 1", [](Assembler& a, uint32_t t) { a.cmp_byte_imm(at(t), 1); }},
        // test, inc, dec, shl
        {"test rax, rax", [](Assembler& a, uint32_t) { a.test(RAX, RAX); }},
        {"test r11, rcx", [](Assembler& a, uint32_t) { a.test(R11, RCX); }},
        {"inc qword ptr [rip + target]", [](Assembler& a, uint32_t t) { a.inc(at(t)); }},
        {"inc qword ptr [rbp - 8]", [](Assembler& a, uint32_t) { a.inc(mem(RBP, -8)); }},
        {"dec qword ptr [rip + target]", [](Assembler& a, uint32_t t) { a.dec(at(t)); }},
        {"dec r11", [](Assembler& a, uint32_t) { a.dec(R11); }},
        {"dec rcx", [](Assembler& a, uint32_t) { a.dec(RCX); }},
        {"shl rax, 3", [](Assembler& a, uint32_t) { a.shl(RAX, 3); }},
        {"shl r9, 1", [](Assembler& a, uint32_t) { a.shl(R9, 1); }},
        // imul, cqo, idiv
        {"imul rax, qword ptr [rbp - 8]", [](Assembler& a, uint32_t) { a.imul(RAX, mem(RBP, -8)); }},
        {"imul r11, rcx", [](Assembler& a, uint32_t) { a.imul(R11, RCX); }},
        {"imul rdx, qword ptr [rip + target]", [](Assembler& a, uint32_t t) { a.imul(RDX, at(t)); }},
        {"cqo", [](Assembler& a, uint32_t) { a.cqo(); }},
        {"imul rcx, rdx, 7", [](Assembler& a, uint32_t) { a.imul(RCX, RDX, 7); }},
        {"imul rax, qword ptr [rbp - 8], 1000003", [](Assembler& a, uint32_t) { a.imul(RAX, mem(RBP, -8), 1000003); }},
        {"imul r10, r11, -128", [](Assembler& a, uint32_t) { a.imul(R10, R11, -128); }},
        {"imul qword ptr [rbp - 24]", [](Assembler& a, uint32_t) { a.imul_wide(mem(RBP, -24)); }},
        {"imul rcx", [](Assembler& a, uint32_t) { a.imul_wide(RCX); }},
        {"sar rdx, 5", [](Assembler& a, uint32_t) { a.sar(RDX, 5); }},
        {"sar r8, 1", [](Assembler& a, uint32_t) { a.sar(R8, 1); }},
        {"idiv rcx", [](Assembler& a, uint32_t) { a.idiv(RCX); }},
        {"idiv r10", [](Assembler& a, uint32_t) { a.idiv(R10); }},
        {"{disp32} jle target", [](Assembler& a, uint32_t t) { a.jcc(Cond::LE, t); }},
        {"{disp32} jns target", [](Assembler& a, uint32_t t) { a.jcc(Cond::NS, t); }},
        // shr, and scalar doubles
        {"shr rax, 53", [](Assembler& a, uint32_t) { a.shr(RAX, 53); }},
        {"shr r9, 1", [](Assembler& a, uint32_t) { a.shr(R9, 1); }},
        {"movsd xmm0, qword ptr [rbp - 24]", [](Assembler& a, uint32_t) { a.movsd(XMM0, mem(RBP, -24)); }},
        {"movsd xmm7, qword ptr [r12 + 8]", [](Assembler& a, uint32_t) { a.movsd(XMM7, mem(R12, 8)); }},
        {"movsd xmm1, qword ptr [rip + target]", [](Assembler& a, uint32_t t) { a.movsd(XMM1, at(t)); }},
        {"movsd qword ptr [r11 + 8], xmm2", [](Assembler& a, uint32_t) { a.movsd(mem(R11, 8), XMM2); }},
        {"movsd xmm1, xmm0", [](Assembler& a, uint32_t) { a.movsd(XMM1, XMM0); }},
        {"addsd xmm1, xmm0", [](Assembler& a, uint32_t) { a.sse(Sse::Add, XMM1, XMM0); }},
        {"subsd xmm0, xmm3", [](Assembler& a, uint32_t) { a.sse(Sse::Sub, XMM0, XMM3); }},
        {"mulsd xmm6, xmm1", [](Assembler& a, uint32_t) { a.sse(Sse::Mul, XMM6, XMM1); }},
        {"divsd xmm1, xmm7", [](Assembler& a, uint32_t) { a.sse(Sse::Div, XMM1, XMM7); }},
        {"cvtsi2sd xmm0, qword ptr [rbp - 8]", [](Assembler& a, uint32_t) { a.cvtsi2sd(XMM0, mem(RBP, -8)); }},
        {"cvtsi2sd xmm1, rax", [](Assembler& a, uint32_t) { a.cvtsi2sd(XMM1, RAX); }},
        {"cvtsi2sd xmm2, r10", [](Assembler& a, uint32_t) { a.cvtsi2sd(XMM2, R10); }},
        {"ucomisd xmm0, xmm1", [](Assembler& a, uint32_t) { a.ucomisd(XMM0, XMM1); }},
        {"movq rax, xmm1", [](Assembler& a, uint32_t) { a.movq(RAX, XMM1); }},
        {"movq r11, xmm0", [](Assembler& a, uint32_t) { a.movq(R11, XMM0); }},
        // setcc on byte registers (sil and dil need a bare REX byte) and movzx
        {"setl al", [](Assembler& a, uint32_t) { a.setcc(Cond::L, RAX); }},
        {"setne sil", [](Assembler& a, uint32_t) { a.setcc(Cond::NE, RSI); }},
        {"setg r9b", [](Assembler& a, uint32_t) { a.setcc(Cond::G, R9); }},
        {"sete dil", [](Assembler& a, uint32_t) { a.setcc(Cond::E, RDI); }},
        {"setae spl", [](Assembler& a, uint32_t) { a.setcc(Cond::AE, RSP); }},
        {"movzx eax, al", [](Assembler& a, uint32_t) { a.movzx_byte(RAX, RAX); }},
        {"movzx ecx, sil", [](Assembler& a, uint32_t) { a.movzx_byte(RCX, RSI); }},
        {"movzx r8d, r10b", [](Assembler& a, uint32_t) { a.movzx_byte(R8, R10); }},
        // push, pop
        {"push rbp", [](Assembler& a, uint32_t) { a.push(RBP); }},
        {"push r12", [](Assembler& a, uint32_t) { a.push(R12); }},
        {"pop r15", [](Assembler& a, uint32_t) { a.pop(R15); }},
        {"pop rcx", [](Assembler& a, uint32_t) { a.pop(RCX); }},
        // jumps and calls: always the 32-bit displacement
        {"{disp32} jmp target", [](Assembler& a, uint32_t t) { a.jmp(t); }},
        {"{disp32} jl target", [](Assembler& a, uint32_t t) { a.jcc(Cond::L, t); }},
        {"{disp32} jb target", [](Assembler& a, uint32_t t) { a.jcc(Cond::B, t); }},
        {"{disp32} jo target", [](Assembler& a, uint32_t t) { a.jcc(Cond::O, t); }},
        {"call target", [](Assembler& a, uint32_t t) { a.call(t); }},
        {"call qword ptr [rip + target]", [](Assembler& a, uint32_t t) { a.call_ref(at(t)); }},
        {"ret", [](Assembler& a, uint32_t) { a.ret(); }},
        {"leave", [](Assembler& a, uint32_t) { a.leave(); }},
        {"int3", [](Assembler& a, uint32_t) { a.int3(); }},
        // copy 16 bytes, store a value slot
        {"mov r11, qword ptr [rbp - 32]\nmov qword ptr [rbp - 64], r11\n"
         "mov r11, qword ptr [rbp - 24]\nmov qword ptr [rbp - 56], r11",
         [](Assembler& a, uint32_t) { a.copy16(mem(RBP, -64), mem(RBP, -32)); }},
        {"mov qword ptr [rbp - 16], 3\nmov qword ptr [rbp - 8], 42",
         [](Assembler& a, uint32_t) { a.store_slot(mem(RBP, -16), 3, 42); }},
    };
    return table;
}

// Assembles the whole table both ways and compares each form's bytes at the same offsets. A
// failure names the form that differs.
TEST(Assembler, EveryFormMatchesGnuAs) {
    // The source, the object and the raw code all go to the test's temporary folder and are
    // overwritten on each run.
    const std::string dir = testing::TempDir();
    const std::string source = dir + "/forms.s";
    const std::string object = dir + "/forms.o";
    const std::string binary = dir + "/forms.bin";
    {
        // Scoped so that the stream closes and flushes before the assembler reads the file.
        std::ofstream s(source);
        // The label comes first, so that a form's displacement depends only on the forms before it.
        s << ".intel_syntax noprefix\n.text\ntarget:\nnop\n";
        for (const Case& c : cases()) s << c.gas << "\n";
    }
    // A nonzero exit status from the assembler or objcopy stops the test before any comparison.
    ASSERT_EQ(run_tool({VEXLOR_MINGW_AS, source, "-o", object}).status, 0);
    // -O binary with -j .text leaves only the raw bytes of the code section, starting at the
    // label.
    ASSERT_EQ(run_tool({VEXLOR_MINGW_OBJCOPY, "-O", "binary", "-j", ".text", object, binary}).status, 0);
    std::ifstream in(binary, std::ios::binary);
    const std::vector<uint8_t> expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    Assembler a;
    // Mirrors the source's leading target: and nop. The label sits at offset 0 and one 0x90 byte
    // follows, so the forms start at offset 1 in both streams.
    const uint32_t target = a.new_label();
    a.bind_label(target);
    a.emit_bytes("\x90", 1);
    std::vector<uint64_t> starts;
    for (const Case& c : cases()) {
        // The offset before each form marks where it begins. The same offsets cut the GNU bytes,
        // because every earlier form matched it in length.
        starts.push_back(a.here());
        c.emit(a, target);
    }
    // resolve gives back a label left unbound, if any; every reference here goes to target, which
    // is bound, so it must give nothing.
    ASSERT_FALSE(a.resolve(SectionAddresses{}).has_value());

    const std::vector<uint8_t>& got = a.code();
    for (size_t i = 0; i < cases().size(); ++i) {
        // The last form runs to the end of the emitted code.
        const uint64_t end = i + 1 < starts.size() ? starts[i + 1] : got.size();
        std::vector<uint8_t> mine(got.begin() + static_cast<long>(starts[i]), got.begin() + static_cast<long>(end));
        // Checked before slicing, so a short GNU output fails instead of reading past its end.
        ASSERT_LE(end, expected.size()) << cases()[i].gas;
        std::vector<uint8_t> theirs(expected.begin() + static_cast<long>(starts[i]), expected.begin() + static_cast<long>(end));
        // If a form comes out a byte longer than GNU's, its own comparison fails here and names
        // it; the check stops there, before the later offsets drift apart.
        ASSERT_EQ(mine, theirs) << "form: " << cases()[i].gas;
    }
    // Nothing after the last form but the section's padding to its alignment.
    ASSERT_GE(expected.size(), got.size());
    // GNU pads .text up to its alignment. Fewer than 16 bytes of padding are allowed, and each
    // must be a zero or a nop.
    EXPECT_LT(expected.size() - got.size(), 16u);
    for (size_t i = got.size(); i < expected.size(); ++i) EXPECT_TRUE(expected[i] == 0 || expected[i] == 0x90) << i;
}

// This form places four immediate bytes after its displacement field. RIP-relative addressing
// counts from the end of the whole instruction, so the fixup must end after the immediate, not
// just after the field.
TEST(Assembler, ReferenceFollowedByImmediateEndsAfterTheImmediate) {
    Assembler a;
    const uint64_t cell = a.reserve_data(8);
    // Encoded as 48 C7 05, with the displacement at bytes 3 to 6 and the immediate 1 at bytes 7 to
    // 10: eleven bytes in all.
    a.mov_m_imm(Ref{RefKind::Data, static_cast<uint32_t>(cell), 0}, 1);
    ASSERT_EQ(a.fixups().size(), 1u);
    const Fixup& f = a.fixups()[0];
    EXPECT_EQ(f.position, 3u);
    EXPECT_EQ(f.end, f.position + 8);  // the 4-byte field and the 4-byte immediate
    // Only the data section's address is set; the check below takes the code to start at 0x1000.
    SectionAddresses at;
    at.data = 0x3000;
    ASSERT_FALSE(a.resolve(at).has_value());
    int32_t disp = 0;
    std::memcpy(&disp, a.code().data() + 3, 4);
    // Worked: 0x3000 - (0x1000 + 11) gives a displacement of 0x1FF5. Counting from the field's end
    // at byte 7 would give 0x1FF9, which lands four bytes too far.
    EXPECT_EQ(0x1000 + 11 + disp, 0x3000);  // relative to the end of the whole instruction
}

// Mistakes in the generated code throw InternalFailure rather than emitting bytes.
TEST(Assembler, FaultsOfTheCodeGenerator) {
    Assembler a;
    try {
        // The SIB byte can encode only scales 1, 2, 4 and 8, so 3 must be refused.
        a.mov(RAX, mem(RAX, RCX, 3));
        FAIL() << "a scale of 3 was encoded";
    } catch (const InternalFailure& e) {
        EXPECT_STREQ(e.what(), "倍率は 1/2/4/8");
    }
    const uint32_t label = a.new_label();
    a.bind_label(label);
    try {
        // Binding an already bound label throws, and its message carries the label id.
        a.bind_label(label);
        FAIL() << "a label was bound twice";
    } catch (const InternalFailure& e) {
        EXPECT_EQ(std::string(e.what()), "飛び先 " + std::to_string(label) + " を 2 回決めた");
    }
    const uint32_t unbound = a.new_label();
    // A jump to a label that is never bound leaves its fixup open, and resolve reports that
    // label's id.
    a.jmp(unbound);
    EXPECT_EQ(a.resolve(SectionAddresses{}), unbound);
}

// Each text is stored in read-only data once, and import slots are shared per DLL and function.
TEST(Assembler, InterningAndImportsShareTheirRecords) {
    Assembler a;
    // intern_text returns the offset of the text's length word. That offset is 8-aligned and has
    // an 8-byte count word just before it.
    const uint64_t first = a.intern_text("こんにちは");
    const size_t size = a.rodata().size();
    // Interning the same text again returns the same offset and adds no bytes.
    EXPECT_EQ(a.intern_text("こんにちは"), first);
    EXPECT_EQ(a.rodata().size(), size);
    EXPECT_EQ(first % 8, 0u);
    uint64_t count = 0, length = 0;
    std::memcpy(&count, a.rodata().data() + first - 8, 8);
    std::memcpy(&length, a.rodata().data() + first, 8);
    EXPECT_EQ(count, uint64_t{1} << 63);
    // The length is counted in UTF-8 bytes: five characters of three bytes each give 15.
    EXPECT_EQ(length, std::string("こんにちは").size());
    EXPECT_NE(a.intern_text("x"), first);

    // Asking twice for the same DLL and function gives the same slot target and only one import
    // record.
    const Ref one = a.import_slot("KERNEL32.dll", "WriteFile");
    const Ref two = a.import_slot("KERNEL32.dll", "WriteFile");
    EXPECT_EQ(one.target, two.target);
    EXPECT_EQ(a.imports().size(), 1u);
    // call_kernel32 adds its own import, so ExitProcess makes the second record. It is the only
    // call in this test that emits code.
    a.call_kernel32("ExitProcess");
    EXPECT_EQ(a.imports().size(), 2u);
    // FF 15 is call qword ptr [rip + disp32], and the displacement stays zero because resolve is
    // never run here.
    EXPECT_EQ(a.code(), (std::vector<uint8_t>{0xFF, 0x15, 0, 0, 0, 0}));
}

}  // namespace
