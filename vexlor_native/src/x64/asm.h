// The in-memory x64 encoder under the native code generator. One Assembler collects the machine code of
// one executable, its read-only and writable data and its imports; it hands out labels, records every
// place that refers to a label, to data or to an import, and resolves those places once the image
// writer knows where each section lands. Everything that emits code goes through it.
//
// Every instruction goes through one general encoder (`encode`) that handles the legacy prefix, REX,
// ModRM, SIB, displacements and instruction-pointer-relative references. The forms offered below are
// the ones the lowering and the runtime glue use; each is checked byte for byte against GNU as.
//
// Faults of the code generator (an index scale other than 1, 2, 4 or 8, a label bound twice) throw
// InternalFailure: they end the whole build. An unbound label is reported by `resolve` as a value.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vexlor::x64 {

// Register numbers as the encoding uses them.
enum Reg : uint8_t {
    RAX = 0, RCX, RDX, RBX, RSP, RBP, RSI, RDI,
    R8, R9, R10, R11, R12, R13, R14, R15,
};

// Where an image-relative reference points.
enum class RefKind : uint8_t {
    Label = 0,   // a code label; target = label number
    Rodata = 1,  // an offset in the read-only pool
    Data = 2,    // an offset in the writable data
    Import = 3,  // an import slot; target = index in the import list
};

// A memory operand: [base + index * scale + disp].
struct Mem {
    Reg base = RAX;
    std::optional<Reg> index;
    uint8_t scale = 1;
    int32_t disp = 0;
};

// An image-relative operand, encoded as [rip + disp32] and fixed up by `resolve`.
struct Ref {
    RefKind kind = RefKind::Label;
    uint32_t target = 0;
    int32_t addend = 0;
};

using Operand = std::variant<Reg, Mem, Ref>;

// The section a fix-up's field lies in. Generated code only refers from the code; the runtime object
// placed by the COFF reader also refers from its read-only and writable data (jump tables, pointers).
enum class FieldIn : uint8_t { Code, Rodata, Data };

struct Fixup {
    RefKind kind = RefKind::Label;
    uint32_t target = 0;
    uint64_t position = 0;  // of the field, in the section `in`
    uint64_t end = 0;       // position + 4 + the immediate bytes after the field (relative forms)
    int32_t addend = 0;
    FieldIn in = FieldIn::Code;
    bool absolute64 = false;  // an 8-byte field holding image base + target address + addend
};

struct Label {
    bool bound = false;
    uint64_t offset = 0;
};

struct Import {
    std::string dll;
    std::string function;
};

// Condition codes of jcc and setcc (the low nibble of the opcode).
enum class Cond : uint8_t {
    O = 0x0, NO = 0x1, B = 0x2, AE = 0x3, E = 0x4, NE = 0x5, BE = 0x6, A = 0x7,
    S = 0x8, NS = 0x9, P = 0xA, NP = 0xB, L = 0xC, GE = 0xD, LE = 0xE, G = 0xF,
};

// The SSE registers, numbered as the encoding numbers them.
enum Xmm : uint8_t { XMM0 = 0, XMM1, XMM2, XMM3, XMM4, XMM5, XMM6, XMM7 };

// Scalar double arithmetic (the second opcode byte after F2 0F).
enum class Sse : uint8_t { Add = 0x58, Mul = 0x59, Sub = 0x5C, Div = 0x5E };

// Operations of the ALU group (the /digit of 81/83 and the opcode row of the register forms).
enum class Alu : uint8_t { Add = 0, Or = 1, Adc = 2, Sbb = 3, And = 4, Sub = 5, Xor = 6, Cmp = 7 };

// Addresses the image writer gives the sections; `resolve` turns fix-ups into values with them.
struct SectionAddresses {
    uint32_t code = 0x1000;
    uint32_t rodata = 0;
    uint32_t data = 0;
    std::vector<uint32_t> import_slots;  // address of each import's address-table entry, by import index
    uint64_t image_base = 0x140000000;
};

// The image's fixed load address; the image has no relocations.
inline constexpr uint64_t kImageBase = 0x140000000;

class Assembler {
public:
    // The first label is the entry label: the image's entry point.
    Assembler();

    // --- labels
    uint32_t new_label();
    // Binds to the current code offset.
    void bind_label(uint32_t label);
    // Binds to a given code offset (code placed from an object file).
    void bind_label_at(uint32_t label, uint64_t offset);
    // Appends a 32-bit zero and a fix-up to the label, relative to the end of the field.
    void emit_rel32_to_label(uint32_t label);
    uint32_t entry_label() const { return entry_; }
    const std::vector<Label>& labels() const { return labels_; }

    // --- data
    // The offset of the length word of the text's record in the read-only pool; identical texts share one.
    uint64_t intern_text(std::string_view text);
    // Pads the pool with zeros to `align`, appends the bytes, returns their offset.
    uint64_t add_rodata(const void* bytes, size_t size, size_t align);
    // Pads the writable data to a multiple of 8 (or `align`), appends `size` zero bytes, returns their offset.
    uint64_t reserve_data(size_t size, size_t align = 8);
    // Like reserve_data, with given initial bytes.
    uint64_t add_data(const void* bytes, size_t size, size_t align);
    // Pads the code with int3 to `align` (code placed from an object file keeps its alignment).
    void align_code(size_t align);
    // Appends raw bytes to the code.
    void emit_bytes(const void* bytes, size_t size);

    // --- imports
    Ref import_slot(std::string_view dll, std::string_view function);
    void call_import(std::string_view dll, std::string_view function);
    void call_kernel32(std::string_view function);
    const std::vector<Import>& imports() const { return imports_; }

    // --- fix-ups recorded by hand (the COFF reader)
    void add_fixup(const Fixup& fixup);

    // --- the general encoder
    // prefix: a legacy prefix byte or 0; reg: a register number or an opcode extension; imm_bytes:
    // how many immediate bytes the caller appends after (for the end of an rip-relative fix-up);
    // byte_reg: the r/m operand is a byte register (spl, bpl, sil and dil need a REX byte, even a bare
    // 0x40, or they would mean ah, ch, dh and bh). The reg field of the forms offered here is never a
    // byte register (an opcode extension, or the 32-bit destination of movzx).
    void encode(uint8_t prefix, bool rex_w, std::initializer_list<uint8_t> opcode, uint8_t reg,
                const Operand& rm, unsigned imm_bytes = 0, bool byte_reg = false);

    // --- instruction forms
    void mov(Reg dst, Reg src);                 // mov r64, r64
    void mov(Reg dst, const Operand& src);      // mov r64, m
    void mov(const Operand& dst, Reg src);      // mov m, r64
    void mov32(Reg dst, const Operand& src);    // mov r32, m (zero-extends)
    void mov32_from_eax(Reg dst);               // mov r32, eax
    void mov_imm(Reg dst, uint64_t value);      // mov r, imm64 in its shortest form
    void mov_m_imm(const Operand& dst, int32_t value);  // mov qword m, imm32 (sign-extended)
    void lea(Reg dst, const Operand& src);
    void alu(Alu op, Reg dst, int32_t imm);     // alu r64, imm
    void alu(Alu op, Reg dst, const Operand& src);  // alu r64, m
    void alu(Alu op, Reg dst, Reg src);         // alu r64, r64 (r/m = dst)
    void cmp_imm(const Operand& dst, int32_t imm);   // cmp qword m, imm
    void cmp_byte_imm(const Operand& dst, uint8_t imm);  // cmp byte m, imm8
    void test(Reg a, Reg b);
    void inc(const Operand& dst);               // inc qword m
    void dec(const Operand& dst);               // dec qword m / dec r64
    void shl(Reg dst, uint8_t count);
    void shr(Reg dst, uint8_t count);
    void imul(Reg dst, const Operand& src);     // imul r64, r/m64
    void imul(Reg dst, const Operand& src, int32_t factor);  // imul r64, r/m64, imm32
    void imul_wide(const Operand& src);         // imul r/m64 (rdx:rax = rax × src, signed)
    void sar(Reg dst, uint8_t count);
    void cqo();
    void idiv(Reg divisor);                     // idiv r64 (rdx:rax)
    void setcc(Cond cond, Reg dst8);            // setcc r8
    void movzx_byte(Reg dst32, Reg src8);       // movzx r32, r8
    // scalar doubles
    void movsd(Xmm dst, const Operand& src);    // movsd xmm, m64
    void movsd(const Operand& dst, Xmm src);    // movsd m64, xmm
    void movsd(Xmm dst, Xmm src);               // movsd xmm, xmm
    void sse(Sse op, Xmm dst, Xmm src);         // addsd/mulsd/subsd/divsd xmm, xmm
    void cvtsi2sd(Xmm dst, const Operand& src); // cvtsi2sd xmm, r/m64
    void ucomisd(Xmm a, Xmm b);
    void movq(Reg dst, Xmm src);                // movq r64, xmm
    void push(Reg r);
    void pop(Reg r);
    void jmp(uint32_t label);
    void jcc(Cond cond, uint32_t label);
    void call(uint32_t label);
    void call_ref(const Ref& slot);             // call qword [rip + slot]
    void ret();
    void leave();
    void int3();
    // mov r11, [src]; mov [dst], r11; the same at +8.
    void copy16(const Mem& dst, const Mem& src);
    // Two mov qword m, imm32: tag, then payload.
    void store_slot(const Mem& slot, int32_t tag, int32_t payload);

    // --- results
    const std::vector<uint8_t>& code() const { return code_; }
    const std::vector<uint8_t>& rodata() const { return rodata_; }
    const std::vector<uint8_t>& data() const { return data_; }
    const std::vector<Fixup>& fixups() const { return fixups_; }
    // The bytes of a section, for patching what an object file placed there.
    std::vector<uint8_t>& section_bytes(FieldIn in) {
        return in == FieldIn::Code ? code_ : in == FieldIn::Rodata ? rodata_ : data_;
    }
    uint64_t here() const { return code_.size(); }

    // Writes every fix-up's value into the sections. On success returns nothing; an unbound label gives
    // its number. The code, read-only and writable sections are patched in place.
    std::optional<uint32_t> resolve(const SectionAddresses& at);

private:
    void shift(uint8_t extension, Reg dst, uint8_t count);
    void put8(uint8_t b) { code_.push_back(b); }
    void put32(uint32_t v);
    void put64(uint64_t v);

    std::vector<uint8_t> code_;
    std::vector<Label> labels_;
    std::vector<Fixup> fixups_;
    std::vector<uint8_t> rodata_;
    std::vector<uint8_t> data_;
    std::vector<Import> imports_;
    std::map<std::string, uint64_t, std::less<>> interned_;
    uint32_t entry_ = 0;
};

// Shorthands for memory operands.
inline Mem mem(Reg base, int32_t disp = 0) { return Mem{base, std::nullopt, 1, disp}; }
inline Mem mem(Reg base, Reg index, uint8_t scale, int32_t disp = 0) { return Mem{base, index, scale, disp}; }

}  // namespace vexlor::x64
