/*
 * Reads an x64 COFF object into sections, relocations and symbols, then places it into an
 * assembler. read_coff only decodes the file. place_coff first gives each section a home: code is
 * emitted inline behind a new label, read-only data, data and bss go into the assembler's pools,
 * and other sections are dropped. It then records where each external symbol of a placed section
 * lands, and finally turns every relocation of a placed, non-bss section into an assembler fixup.
 * Any malformed input or unsupported feature throws InternalFailure through bad.
 */
#include "coff.h"

#include <algorithm>
#include <cstring>

#include "internal_failure.h"

namespace vexlor::native {

namespace {

constexpr uint16_t kMachineAmd64 = 0x8664;
constexpr uint32_t kUninitialisedData = 0x00000080;
// Any section with this flag that no name rule in home_of catches first is dropped.
constexpr uint32_t kLinkRemove = 0x00000800;  // .drectve and the like, never part of an image
constexpr uint8_t kClassExternal = 2;

// Relocation types of x64 objects.
constexpr uint16_t kRelAddr64 = 0x0001;
// Types 4 through 9 form one family: the amount above 4 is the number of extra bytes between the
// field's end and the point the displacement is counted from.
constexpr uint16_t kRelRel32 = 0x0004;
constexpr uint16_t kRelRel32_5 = 0x0009;

// Never returns, so callers such as home_of need no return after it.
[[noreturn]] void bad(const std::string& what) { throw InternalFailure("runtime object: " + what); }

struct Reader {
    std::span<const uint8_t> bytes;

    void need(uint64_t at, uint64_t size) const {
        // At is checked first, so size is compared with the room left and at + size cannot
        // overflow: with 100 bytes, at 98 and size 4, 4 > 2 gives truncated.
        if (at > bytes.size() || size > bytes.size() - at) bad("truncated");
    }
    uint16_t u16(uint64_t at) const {
        need(at, 2);
        return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
    }
    uint32_t u32(uint64_t at) const {
        need(at, 4);
        uint32_t v = 0;
        // Little-endian: bytes 01 02 03 04 give 0x04030201.
        for (int i = 3; i >= 0; --i) v = v << 8 | bytes[at + i];
        return v;
    }
};

// A symbol name is either 8 inline bytes, or zeros in the first four and a string-table offset in
// the next four; the table name runs to its NUL, and a missing NUL throws truncated.
std::string short_name(const Reader& r, uint64_t at, uint64_t strings) {
    r.need(at, 8);
    if (r.u32(at) == 0) {  // the name is in the string table
        uint64_t p = strings + r.u32(at + 4);
        std::string s;
        for (;; ++p) {
            r.need(p, 1);
            if (r.bytes[p] == 0) break;
            s += static_cast<char>(r.bytes[p]);
        }
        return s;
    }
    const char* p = reinterpret_cast<const char*>(r.bytes.data() + at);
    // strnlen keeps a name that fills all 8 bytes without a NUL.
    return std::string(p, strnlen(p, 8));
}

std::string section_name(const Reader& r, uint64_t at, uint64_t strings) {
    r.need(at, 8);
    const char* p = reinterpret_cast<const char*>(r.bytes.data() + at);
    std::string name(p, strnlen(p, 8));
    // For "/123", off becomes 123 and the name is read from strings + 123; any non-digit after the
    // slash throws.
    if (!name.empty() && name[0] == '/') {  // "/123": an offset into the string table
        uint64_t off = 0;
        for (size_t i = 1; i < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9') bad("section name " + name);
            off = off * 10 + static_cast<uint64_t>(name[i] - '0');
        }
        std::string s;
        for (uint64_t q = strings + off;; ++q) {
            r.need(q, 1);
            if (r.bytes[q] == 0) break;
            s += static_cast<char>(r.bytes[q]);
        }
        return s;
    }
    return name;
}

enum class Home { Code, Rodata, Data, Bss, Dropped };

// The checks run in order, so a .text$ section that is not asked for is dropped even without the
// remove flag, and an unknown non-empty section without that flag throws.
Home home_of(const CoffSection& s, const PlaceOptions& options) {
    if (s.name == ".text") return Home::Code;
    if (s.name.rfind(".text$", 0) == 0) {
        // ".text$foo" gives "foo", which is kept only when listed in optional_code_sections.
        const std::string rest = s.name.substr(6);
        bool wanted = std::find(options.optional_code_sections.begin(), options.optional_code_sections.end(), rest) !=
                      options.optional_code_sections.end();
        return wanted ? Home::Code : Home::Dropped;
    }
    if (s.name == ".rdata" || s.name.rfind(".rdata$", 0) == 0) return Home::Rodata;
    if (s.name == ".data") return Home::Data;
    if (s.name == ".bss") return Home::Bss;
    if (s.characteristics & kLinkRemove) return Home::Dropped;
    if (s.size == 0) return Home::Dropped;
    bad("unexpected section " + s.name);
}

}  // namespace

CoffObject read_coff(std::span<const uint8_t> bytes) {
    Reader r{bytes};
    if (r.u16(0) != kMachineAmd64) bad("not an x64 object");
    const uint32_t section_count = r.u16(2);
    const uint32_t symbols_at = r.u32(8);
    const uint32_t symbol_count = r.u32(12);
    const uint32_t optional_size = r.u16(16);
    // The string table follows the 18-byte symbol records: symbols at 0x200 with 10 records put it
    // at 0x2B4.
    const uint64_t strings = uint64_t{symbols_at} + uint64_t{symbol_count} * 18;

    CoffObject obj;
    for (uint32_t i = 0; i < section_count; ++i) {
        // Section headers follow the 20-byte file header and the optional header, 40 bytes each.
        const uint64_t h = 20 + optional_size + uint64_t{i} * 40;
        CoffSection s;
        s.name = section_name(r, h, strings);
        s.size = r.u32(h + 16);
        const uint32_t raw_at = r.u32(h + 20);
        const uint32_t relocs_at = r.u32(h + 24);
        const uint32_t reloc_count = r.u16(h + 32);
        s.characteristics = r.u32(h + 36);
        const uint32_t align_code = (s.characteristics >> 20) & 0xF;
        // Bits 20 to 23 hold the alignment code n, meaning 2^(n-1): code 5 gives 16; code 0 is
        // taken as 1.
        s.alignment = align_code == 0 ? 1 : 1u << (align_code - 1);
        // Uninitialised and empty sections keep no bytes, only their size.
        if (!(s.characteristics & kUninitialisedData) && s.size != 0) {
            r.need(raw_at, s.size);
            s.bytes.assign(bytes.begin() + raw_at, bytes.begin() + raw_at + s.size);
        }
        for (uint32_t k = 0; k < reloc_count; ++k) {
            // Each relocation record is 10 bytes: offset, symbol index, type.
            const uint64_t at = uint64_t{relocs_at} + uint64_t{k} * 10;
            s.relocations.push_back(CoffRelocation{r.u32(at), r.u32(at + 4), r.u16(at + 8)});
        }
        obj.sections.push_back(std::move(s));
    }
    obj.symbols.resize(symbol_count);
    for (uint32_t i = 0; i < symbol_count; ++i) {
        const uint64_t at = symbols_at + uint64_t{i} * 18;
        CoffSymbol& sym = obj.symbols[i];
        sym.name = short_name(r, at, strings);
        sym.value = r.u32(at + 8);
        sym.section = static_cast<int16_t>(r.u16(at + 12));
        sym.storage_class = bytes[at + 16];
        const uint8_t aux = bytes[at + 17];
        // Skipping the auxiliary records keeps each vector index equal to the file's symbol index,
        // which relocations use.
        i += aux;  // auxiliary records stay empty entries
    }
    return obj;
}

PlacedObject place_coff(const CoffObject& object, x64::Assembler& assembler, const PlaceOptions& options) {
    // Section placement: a code label at the start of each placed code section, or the offset of a data
    // section in its pool.
    struct Where {
        Home home = Home::Dropped;
        Placed at;
        uint64_t code_offset = 0;
    };
    std::vector<Where> where(object.sections.size());
    for (size_t i = 0; i < object.sections.size(); ++i) {
        const CoffSection& s = object.sections[i];
        Where& w = where[i];
        w.home = home_of(s, options);
        switch (w.home) {
            case Home::Code: {
                // The code offset is taken after aligning, so that fixups and code_offsets point
                // at the section's first byte.
                assembler.align_code(s.alignment);
                w.code_offset = assembler.here();
                uint32_t label = assembler.new_label();
                assembler.bind_label(label);
                assembler.emit_bytes(s.bytes.data(), s.bytes.size());
                w.at = Placed{x64::RefKind::Label, label, 0};
                break;
            }
            case Home::Rodata:
                w.at = Placed{x64::RefKind::Rodata,
                              static_cast<uint32_t>(assembler.add_rodata(s.bytes.data(), s.bytes.size(), s.alignment)), 0};
                break;
            case Home::Data:
                w.at = Placed{x64::RefKind::Data,
                              static_cast<uint32_t>(assembler.add_data(s.bytes.data(), s.bytes.size(), s.alignment)), 0};
                break;
            case Home::Bss:
                // A bss section takes only room in the data pool; it has no bytes to copy.
                w.at = Placed{x64::RefKind::Data, static_cast<uint32_t>(assembler.reserve_data(s.size, s.alignment)), 0};
                break;
            case Home::Dropped: break;
        }
    }

    PlacedObject placed;
    // Where a relocation's symbol points. A reference into a section left out is bound by the name of
    // what it reaches there (a reference through the section's own symbol names the external symbol at
    // that offset, and the offset is then dropped from the addend).
    auto symbol_target = [&](uint32_t index, int64_t& implicit) -> Placed {
        if (index >= object.symbols.size()) bad("relocation to a missing symbol");
        const CoffSymbol& sym = object.symbols[index];
        std::string name = sym.name;
        // Section numbers start at 1; 0 means undefined, so such a symbol is bound by name.
        if (sym.section > 0) {
            const size_t si = static_cast<size_t>(sym.section - 1);
            if (si >= where.size()) bad("symbol in a missing section");
            if (where[si].home != Home::Dropped) {
                Placed p = where[si].at;
                p.offset += sym.value;
                return p;
            }
            // Example: a section symbol with value 0 and implicit 0x40 finds the external symbol
            // at 0x40 of that section and binds to its name.
            if (sym.storage_class != kClassExternal) {
                auto named = std::find_if(object.symbols.begin(), object.symbols.end(), [&](const CoffSymbol& s) {
                    return s.storage_class == kClassExternal && s.section == sym.section &&
                           static_cast<int64_t>(s.value) == static_cast<int64_t>(sym.value) + implicit;
                });
                if (named == object.symbols.end()) bad("a reference into the left-out section " + sym.name);
                name = named->name;
                implicit = 0;
            }
        } else if (sym.section < 0) {
            bad("absolute symbol " + sym.name);
        }
        // With no bind function, or one that returns nothing, the name is undefined and throws.
        if (std::optional<Placed> bound = options.bind ? options.bind(name) : std::nullopt) return *bound;
        bad("nothing defines " + name);
    };

    for (const CoffSymbol& sym : object.symbols) {
        // Only external symbols of placed sections are published; code symbols also get their
        // absolute offset in the code stream.
        if (sym.storage_class != kClassExternal || sym.section <= 0) continue;
        const size_t si = static_cast<size_t>(sym.section - 1);
        if (si >= where.size()) bad("symbol in a missing section");
        if (where[si].home == Home::Dropped) continue;
        Placed p = where[si].at;
        p.offset += sym.value;
        placed.symbols[sym.name] = p;
        if (where[si].home == Home::Code) placed.code_offsets[sym.name] = where[si].code_offset + sym.value;
    }

    for (size_t i = 0; i < object.sections.size(); ++i) {
        const Where& w = where[i];
        // Bss holds no bytes, so relocations listed for it are not applied.
        if (w.home == Home::Dropped || w.home == Home::Bss) continue;
        const CoffSection& s = object.sections[i];
        x64::FieldIn in = w.home == Home::Code ? x64::FieldIn::Code
                          : w.home == Home::Rodata ? x64::FieldIn::Rodata
                                                   : x64::FieldIn::Data;
        // Data pools are addressed by the offset that add_rodata or add_data returned, which is
        // stored in at.target.
        const uint64_t base = w.home == Home::Code ? w.code_offset : w.at.target;
        for (const CoffRelocation& rel : s.relocations) {
            const uint64_t pos = base + rel.offset;
            std::vector<uint8_t>& section = assembler.section_bytes(in);
            x64::Fixup f;
            f.position = pos;
            f.in = in;
            int64_t implicit = 0;
            if (rel.type == kRelAddr64) {
                if (pos + 8 > section.size()) bad("relocation outside its section");
                std::memcpy(&implicit, section.data() + pos, 8);
                // The old 8 bytes become the addend and the field is cleared, so the fixup writes
                // the whole value.
                std::memset(section.data() + pos, 0, 8);
                f.absolute64 = true;
            } else if (rel.type >= kRelRel32 && rel.type <= kRelRel32_5) {
                if (pos + 4 > section.size()) bad("relocation outside its section");
                int32_t field = 0;
                std::memcpy(&field, section.data() + pos, 4);
                std::memset(section.data() + pos, 0, 4);
                implicit = field;
                // Example: type 8 at position 0x10 puts the end at 0x18, four bytes past the
                // field.
                f.end = pos + 4 + (rel.type - kRelRel32);
            } else {
                bad("relocation type " + std::to_string(rel.type));
            }
            const Placed target = symbol_target(rel.symbol, implicit);
            f.kind = target.kind;
            f.target = target.target;
            const int64_t addend = implicit + target.offset;
            // The addend joins the field's old contents with the target's offset; it must fit the
            // 32-bit addend of a fixup.
            if (addend < INT32_MIN || addend > INT32_MAX) bad("addend out of range");
            f.addend = static_cast<int32_t>(addend);
            assembler.add_fixup(f);
        }
    }
    return placed;
}

}  // namespace vexlor::native
