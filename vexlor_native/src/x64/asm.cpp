/*
 * Assembles x86-64 machine code into three byte sections (code, read-only data, writable data) and
 * records as a fix-up each field whose address is not yet known. Labels are indices into a list,
 * each bound once to a code offset. Instructions and records that name a label, a read-only or
 * writable offset, or an import slot leave a zero field plus a fix-up. Interned texts are shared
 * by content, and import slots by DLL and function name. Once the image layout gives each
 * section's address, resolve patches every field, either as a 32-bit displacement counted from the
 * end of the field's instruction or as a 64-bit absolute address.
 */
#include "x64/asm.h"

#include <cstring>

#include "internal_failure.h"

namespace vexlor::x64 {

namespace {

std::string bound_twice(uint32_t label) { return "飛び先 " + std::to_string(label) + " を 2 回決めた"; }

void pad_to(std::vector<uint8_t>& bytes, size_t align, uint8_t fill) {
    // Throws on zero and on anything that is not a power of two; otherwise pads with `fill`, so a
    // 13-byte section aligned to 8 gets 3 fill bytes and ends at 16.
    if (align == 0 || (align & (align - 1)) != 0) throw InternalFailure("alignment must be a power of two");
    while (bytes.size() % align != 0) bytes.push_back(fill);
}

void store32(std::vector<uint8_t>& bytes, uint64_t pos, uint32_t v) {
    // Writes the value little-endian and throws instead of writing when the 4 bytes would reach
    // past the section's end.
    if (pos + 4 > bytes.size()) throw InternalFailure("fix-up outside its section");
    for (int i = 0; i < 4; ++i) bytes[pos + i] = static_cast<uint8_t>(v >> (8 * i));
}

void store64(std::vector<uint8_t>& bytes, uint64_t pos, uint64_t v) {
    if (pos + 8 > bytes.size()) throw InternalFailure("fix-up outside its section");
    for (int i = 0; i < 8; ++i) bytes[pos + i] = static_cast<uint8_t>(v >> (8 * i));
}

bool fits8(int64_t v) { return v >= -128 && v <= 127; }

}  // namespace

// The entry label is made in the constructor, before any other label, so it exists before any code
// can refer to it.
Assembler::Assembler() { entry_ = new_label(); }

uint32_t Assembler::new_label() {
    labels_.push_back(Label{});
    // A new label starts unbound; only bind_label or bind_label_at gives it an offset, and resolve
    // reports any label still unbound.
    return static_cast<uint32_t>(labels_.size() - 1);
}

void Assembler::bind_label(uint32_t label) { bind_label_at(label, code_.size()); }

// The offset need not be the current end of the code, so a label can point into bytes that are
// already placed; an unknown index or a second binding throws.
void Assembler::bind_label_at(uint32_t label, uint64_t offset) {
    if (label >= labels_.size()) throw InternalFailure("no such label " + std::to_string(label));
    if (labels_[label].bound) throw InternalFailure(bound_twice(label));
    labels_[label] = Label{true, offset};
}

// The fix-up's end is the position just after the 4-byte field, because a jmp, jcc or call
// displacement counts from the next instruction, which starts there.
void Assembler::emit_rel32_to_label(uint32_t label) {
    uint64_t pos = code_.size();
    put32(0);
    fixups_.push_back(Fixup{RefKind::Label, label, pos, pos + 4, 0, FieldIn::Code, false});
}

// A record is an 8-byte count, an 8-byte length and the bytes, 8-aligned in the read-only data;
// the result points at the length field. For "ab" placed at 32, the record takes 18 bytes and the
// result is 40.
uint64_t Assembler::intern_text(std::string_view text) {
    if (auto it = interned_.find(text); it != interned_.end()) return it->second;
    std::vector<uint8_t> record(16 + text.size());
    uint64_t count = uint64_t{1} << 63;  // a count that marks the text as never counted or freed
    uint64_t length = text.size();
    std::memcpy(record.data(), &count, 8);
    std::memcpy(record.data() + 8, &length, 8);
    // An empty text gets a 16-byte record, and the copy is skipped because an empty view's data
    // pointer may be null.
    if (!text.empty()) std::memcpy(record.data() + 16, text.data(), text.size());
    uint64_t at = add_rodata(record.data(), record.size(), 8) + 8;
    interned_.emplace(std::string(text), at);
    return at;
}

uint64_t Assembler::add_rodata(const void* bytes, size_t size, size_t align) {
    pad_to(rodata_, align, 0);
    uint64_t at = rodata_.size();
    const auto* p = static_cast<const uint8_t*>(bytes);
    rodata_.insert(rodata_.end(), p, p + size);
    return at;
}

uint64_t Assembler::reserve_data(size_t size, size_t align) {
    // Writable data is always aligned to at least 8, which keeps the 8-byte cells aligned; the
    // reserved bytes start as zero.
    pad_to(data_, align < 8 ? 8 : align, 0);
    uint64_t at = data_.size();
    data_.resize(data_.size() + size, 0);
    return at;
}

uint64_t Assembler::add_data(const void* bytes, size_t size, size_t align) {
    uint64_t at = reserve_data(size, align);
    // With size zero nothing is copied, so `bytes` may then be null.
    if (size != 0) std::memcpy(data_.data() + at, bytes, size);
    return at;
}

// Filling with 0xCC (int3) makes a jump into the padding trap instead of running whatever bytes
// follow.
void Assembler::align_code(size_t align) { pad_to(code_, align, 0xCC); }

void Assembler::emit_bytes(const void* bytes, size_t size) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    code_.insert(code_.end(), p, p + size);
}

// A linear search gives each DLL and function pair one slot; the slot's index becomes the Ref
// target, which resolve looks up in import_slots.
Ref Assembler::import_slot(std::string_view dll, std::string_view function) {
    for (size_t i = 0; i < imports_.size(); ++i)
        if (imports_[i].dll == dll && imports_[i].function == function)
            return Ref{RefKind::Import, static_cast<uint32_t>(i), 0};
    imports_.push_back(Import{std::string(dll), std::string(function)});
    return Ref{RefKind::Import, static_cast<uint32_t>(imports_.size() - 1), 0};
}

void Assembler::call_import(std::string_view dll, std::string_view function) {
    call_ref(import_slot(dll, function));
}

void Assembler::call_kernel32(std::string_view function) { call_import("KERNEL32.dll", function); }

void Assembler::add_fixup(const Fixup& fixup) { fixups_.push_back(fixup); }

void Assembler::put32(uint32_t v) {
    for (int i = 0; i < 4; ++i) put8(static_cast<uint8_t>(v >> (8 * i)));
}

void Assembler::put64(uint64_t v) {
    for (int i = 0; i < 8; ++i) put8(static_cast<uint8_t>(v >> (8 * i)));
}

// Emits the optional prefix, the REX byte, the opcode, ModRM, and for memory operands the SIB byte
// and displacement. `imm_bytes` is the size of the immediate the caller writes afterwards; a
// RIP-relative field needs it to count from the instruction's end.
void Assembler::encode(uint8_t prefix, bool rex_w, std::initializer_list<uint8_t> opcode, uint8_t reg,
                       const Operand& rm, unsigned imm_bytes, bool byte_reg) {
    if (prefix != 0) put8(prefix);

    // REX.W selects 64-bit operands and REX.R carries bit 3 of `reg`; below, REX.B comes from the
    // base and REX.X from the index.
    uint8_t rex = 0x40 | (rex_w ? 8 : 0) | ((reg & 8) ? 4 : 0);
    bool force_rex = false;
    if (const Reg* r = std::get_if<Reg>(&rm)) {
        if (*r & 8) rex |= 1;
        // Byte registers 4 to 7 need a REX prefix even with no bits set, so that they encode spl
        // to dil rather than ah to bh.
        if (byte_reg && *r >= 4 && *r <= 7) force_rex = true;
    } else if (const Mem* m = std::get_if<Mem>(&rm)) {
        if (m->base & 8) rex |= 1;
        if (m->index && (*m->index & 8)) rex |= 2;
    }
    if (rex != 0x40 || force_rex) put8(rex);

    for (uint8_t b : opcode) put8(b);

    const uint8_t r = static_cast<uint8_t>((reg & 7) << 3);
    if (const Reg* rr = std::get_if<Reg>(&rm)) {
        put8(static_cast<uint8_t>(0xC0 | r | (*rr & 7)));
        return;
    }
    if (const Ref* ref = std::get_if<Ref>(&rm)) {
        // A Ref uses mod 00 with rm 101, which is RIP-relative addressing. For a cmp against a Ref
        // with an 8-bit immediate, the field sits at pos and the fix-up's end is pos + 5.
        put8(static_cast<uint8_t>(0x05 | r));
        uint64_t pos = code_.size();
        put32(0);
        fixups_.push_back(Fixup{ref->kind, ref->target, pos, pos + 4 + imm_bytes, ref->addend, FieldIn::Code, false});
        return;
    }
    const Mem& m = std::get<Mem>(rm);
    uint8_t scale_bits = 0;
    switch (m.scale) {
        case 1: scale_bits = 0; break;
        case 2: scale_bits = 1; break;
        case 4: scale_bits = 2; break;
        case 8: scale_bits = 3; break;
        default: throw InternalFailure("倍率は 1/2/4/8");
    }
    // An index code of 4 without REX.X means "no index" in the SIB byte, so rsp is refused while
    // r12 is allowed.
    if (m.index && (*m.index & 7) == RSP && !(*m.index & 8))
        throw InternalFailure("rsp cannot be an index register");
    // A displacement of 0 takes no bytes, one within -128..127 takes one byte, and one such as 200
    // takes four.
    uint8_t mod = m.disp == 0 ? 0 : fits8(m.disp) ? 1 : 2;
    if (mod == 0 && (m.base & 7) == RBP) mod = 1;  // [rbp] and [r13] have no mod-0 form
    // A base whose low bits are 4 (rsp, r12), or any index, needs a SIB byte, because rm 100
    // announces one; index bits 4 then stand for no index.
    if (!m.index && (m.base & 7) != RSP) {
        put8(static_cast<uint8_t>((mod << 6) | r | (m.base & 7)));
    } else {
        put8(static_cast<uint8_t>((mod << 6) | r | 4));
        uint8_t index_bits = m.index ? (*m.index & 7) : 4;
        put8(static_cast<uint8_t>((scale_bits << 6) | (index_bits << 3) | (m.base & 7)));
    }
    if (mod == 1) put8(static_cast<uint8_t>(static_cast<int8_t>(m.disp)));
    if (mod == 2) put32(static_cast<uint32_t>(m.disp));
}

void Assembler::mov(Reg dst, Reg src) { encode(0, true, {0x89}, src, dst); }
void Assembler::mov(Reg dst, const Operand& src) { encode(0, true, {0x8B}, dst, src); }
void Assembler::mov(const Operand& dst, Reg src) { encode(0, true, {0x89}, src, dst); }
void Assembler::mov32(Reg dst, const Operand& src) { encode(0, false, {0x8B}, dst, src); }
void Assembler::mov32_from_eax(Reg dst) { encode(0, false, {0x89}, RAX, dst); }

// Picks the shortest form. Values up to 0xFFFFFFFF use the 32-bit move, which clears the upper
// half. Negative values down to INT32_MIN, such as -5, use the sign-extended C7 form. Everything
// else takes the 10-byte form with an 8-byte immediate.
void Assembler::mov_imm(Reg dst, uint64_t value) {
    if (value <= 0xFFFFFFFFu) {
        if (dst & 8) put8(0x41);
        put8(static_cast<uint8_t>(0xB8 + (dst & 7)));
        put32(static_cast<uint32_t>(value));
    } else if (static_cast<int64_t>(value) >= INT32_MIN && static_cast<int64_t>(value) <= INT32_MAX) {
        encode(0, true, {0xC7}, 0, dst, 4);
        put32(static_cast<uint32_t>(value));
    } else {
        put8((dst & 8) ? 0x49 : 0x48);
        put8(static_cast<uint8_t>(0xB8 + (dst & 7)));
        put64(value);
    }
}

void Assembler::mov_m_imm(const Operand& dst, int32_t value) {
    encode(0, true, {0xC7}, 0, dst, 4);
    put32(static_cast<uint32_t>(value));
}

void Assembler::lea(Reg dst, const Operand& src) {
    if (std::holds_alternative<Reg>(src)) throw InternalFailure("lea needs a memory operand");
    encode(0, true, {0x8D}, dst, src);
}

void Assembler::alu(Alu op, Reg dst, int32_t imm) {
    const uint8_t ext = static_cast<uint8_t>(op);
    // 0x83 takes a sign-extended 8-bit immediate and 0x81 a 32-bit one, so 100 costs one byte and
    // 1000 four; `ext` selects the operation within the group.
    if (fits8(imm)) {
        encode(0, true, {0x83}, ext, dst, 1);
        put8(static_cast<uint8_t>(imm));
    } else {
        encode(0, true, {0x81}, ext, dst, 4);
        put32(static_cast<uint32_t>(imm));
    }
}

void Assembler::alu(Alu op, Reg dst, const Operand& src) {
    // An Alu value v gives opcode 8v+3 here (register destination) and 8v+1 below (register
    // source), so v = 5 gives 0x2B; the same v is the group's extension in the immediate forms.
    encode(0, true, {static_cast<uint8_t>(static_cast<uint8_t>(op) * 8 + 3)}, dst, src);
}

void Assembler::alu(Alu op, Reg dst, Reg src) {
    encode(0, true, {static_cast<uint8_t>(static_cast<uint8_t>(op) * 8 + 1)}, src, dst);
}

void Assembler::cmp_imm(const Operand& dst, int32_t imm) {
    if (fits8(imm)) {
        // Extension 7 of the 0x81/0x83 group is the compare.
        encode(0, true, {0x83}, 7, dst, 1);
        put8(static_cast<uint8_t>(imm));
    } else {
        encode(0, true, {0x81}, 7, dst, 4);
        put32(static_cast<uint32_t>(imm));
    }
}

void Assembler::cmp_byte_imm(const Operand& dst, uint8_t imm) {
    encode(0, false, {0x80}, 7, dst, 1);
    put8(imm);
}

void Assembler::test(Reg a, Reg b) { encode(0, true, {0x85}, b, a); }
void Assembler::inc(const Operand& dst) { encode(0, true, {0xFF}, 0, dst); }
void Assembler::dec(const Operand& dst) { encode(0, true, {0xFF}, 1, dst); }

// Shifts of a register by a constant count (the instruction's extension names which).
void Assembler::shift(uint8_t extension, Reg dst, uint8_t count) {
    if (count == 1) {
        encode(0, true, {0xD1}, extension, dst);  // the one-bit form, as GNU as writes it
        return;
    }
    encode(0, true, {0xC1}, extension, dst, 1);
    put8(count);
}
void Assembler::shl(Reg dst, uint8_t count) { shift(4, dst, count); }

void Assembler::shr(Reg dst, uint8_t count) { shift(5, dst, count); }

void Assembler::movsd(Xmm dst, const Operand& src) { encode(0xF2, false, {0x0F, 0x10}, dst, src); }
void Assembler::movsd(const Operand& dst, Xmm src) { encode(0xF2, false, {0x0F, 0x11}, src, dst); }
// The XMM number is passed as a Reg; only its low three bits and bit 3 reach ModRM and REX.
void Assembler::movsd(Xmm dst, Xmm src) { encode(0xF2, false, {0x0F, 0x10}, dst, static_cast<Reg>(src)); }
void Assembler::sse(Sse op, Xmm dst, Xmm src) {
    encode(0xF2, false, {0x0F, static_cast<uint8_t>(op)}, dst, static_cast<Reg>(src));
}
void Assembler::cvtsi2sd(Xmm dst, const Operand& src) { encode(0xF2, true, {0x0F, 0x2A}, dst, src); }
void Assembler::ucomisd(Xmm a, Xmm b) { encode(0x66, false, {0x0F, 0x2E}, a, static_cast<Reg>(b)); }
void Assembler::movq(Reg dst, Xmm src) { encode(0x66, true, {0x0F, 0x7E}, src, dst); }

void Assembler::imul(Reg dst, const Operand& src) { encode(0, true, {0x0F, 0xAF}, dst, src); }

void Assembler::imul(Reg dst, const Operand& src, int32_t factor) {
    if (fits8(factor)) {
        encode(0, true, {0x6B}, dst, src, 1);
        put8(static_cast<uint8_t>(static_cast<int8_t>(factor)));
        return;
    }
    encode(0, true, {0x69}, dst, src, 4);
    put32(static_cast<uint32_t>(factor));
}

// F7 /5 multiplies rax by the operand, signed, into rdx:rax.
void Assembler::imul_wide(const Operand& src) { encode(0, true, {0xF7}, 5, src); }

void Assembler::sar(Reg dst, uint8_t count) { shift(7, dst, count); }

// Sign-extends rax into rdx; a signed idiv needs this first so that its dividend rdx:rax holds
// rax's value.
void Assembler::cqo() {
    put8(0x48);
    put8(0x99);
}

void Assembler::idiv(Reg divisor) { encode(0, true, {0xF7}, 7, divisor); }

void Assembler::setcc(Cond cond, Reg dst8) {
    // The destination is a byte register, so byte_reg lets encode force REX for registers 4 to 7.
    encode(0, false, {0x0F, static_cast<uint8_t>(0x90 + static_cast<uint8_t>(cond))}, 0, dst8, 0, true);
}

void Assembler::movzx_byte(Reg dst32, Reg src8) { encode(0, false, {0x0F, 0xB6}, dst32, src8, 0, true); }

void Assembler::push(Reg r) {
    // r8 to r15 need REX.B (0x41); push and pop are 64-bit without REX.W.
    if (r & 8) put8(0x41);
    put8(static_cast<uint8_t>(0x50 + (r & 7)));
}

void Assembler::pop(Reg r) {
    if (r & 8) put8(0x41);
    put8(static_cast<uint8_t>(0x58 + (r & 7)));
}

void Assembler::jmp(uint32_t label) {
    put8(0xE9);
    emit_rel32_to_label(label);
}

void Assembler::jcc(Cond cond, uint32_t label) {
    put8(0x0F);
    put8(static_cast<uint8_t>(0x80 + static_cast<uint8_t>(cond)));
    emit_rel32_to_label(label);
}

void Assembler::call(uint32_t label) {
    put8(0xE8);
    emit_rel32_to_label(label);
}

// FF /2 with a Ref makes an indirect call through the 8-byte slot at that RIP-relative address.
void Assembler::call_ref(const Ref& slot) { encode(0, false, {0xFF}, 2, slot); }
void Assembler::ret() { put8(0xC3); }
void Assembler::leave() { put8(0xC9); }
void Assembler::int3() { put8(0xCC); }

// Copies a 16-byte slot as two 8-byte words through R11, which is overwritten.
void Assembler::copy16(const Mem& dst, const Mem& src) {
    mov(R11, src);
    mov(dst, R11);
    mov(R11, Mem{src.base, src.index, src.scale, src.disp + 8});
    mov(Mem{dst.base, dst.index, dst.scale, dst.disp + 8}, R11);
}

// The tag goes in the first word and the payload 8 bytes later, each a 32-bit immediate
// sign-extended to 64 bits.
void Assembler::store_slot(const Mem& slot, int32_t tag, int32_t payload) {
    mov_m_imm(slot, tag);
    mov_m_imm(Mem{slot.base, slot.index, slot.scale, slot.disp + 8}, payload);
}

// Returns the first unbound or unknown label met, leaving the fix-ups before it already patched;
// nullopt means every field was written.
std::optional<uint32_t> Assembler::resolve(const SectionAddresses& at) {
    for (const Fixup& f : fixups_) {
        uint64_t target = 0;
        switch (f.kind) {
            case RefKind::Label:
                if (f.target >= labels_.size() || !labels_[f.target].bound) return f.target;
                target = at.code + labels_[f.target].offset;
                break;
            case RefKind::Rodata: target = at.rodata + f.target; break;
            case RefKind::Data: target = at.data + f.target; break;
            case RefKind::Import:
                if (f.target >= at.import_slots.size()) throw InternalFailure("import slot without an address");
                target = at.import_slots[f.target];
                break;
        }
        // The fix-up's section decides which bytes are patched and which address a relative field
        // counts from.
        std::vector<uint8_t>* section = &code_;
        uint64_t base = at.code;
        if (f.in == FieldIn::Rodata) section = &rodata_, base = at.rodata;
        if (f.in == FieldIn::Data) section = &data_, base = at.data;
        // Section addresses are taken as offsets from image_base, so only the 64-bit absolute form
        // adds image_base.
        if (f.absolute64) {
            store64(*section, f.position, at.image_base + target + static_cast<int64_t>(f.addend));
        } else {
            // Example: code at 0x1000 and a call whose field spans code offsets 101 to 105 and
            // targets a label bound at 40 give 0x1028 - 0x1069 = -65.
            int64_t value = static_cast<int64_t>(target) + f.addend - static_cast<int64_t>(base + f.end);
            store32(*section, f.position, static_cast<uint32_t>(static_cast<int32_t>(value)));
        }
    }
    return std::nullopt;
}

}  // namespace vexlor::x64
