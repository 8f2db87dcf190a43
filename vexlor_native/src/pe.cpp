/*
 * Computes the whole section layout first, then builds the import tables, whose addresses depend
 * on it, and only then writes headers and section bytes. pe_layout puts .text at kCodeAddress and
 * each later section at the next section-aligned address after the one before, with file offsets
 * packed by raw size. .idata comes last because its size is known only after build_imports runs at
 * its address. write_pe_image gives the final addresses to the assembler so that fix-ups are
 * resolved before any bytes are copied, so the copied code and data already hold absolute
 * addresses.
 */
#include "pe.h"

#include <algorithm>
#include <cstring>

namespace vexlor {

namespace {

// Rounds v up to a multiple of `to`: round_up(0x1234, 0x200) gives 0x1400, and 0 stays 0.
uint32_t round_up(uint64_t v, uint32_t to) {
    return static_cast<uint32_t>((v + to - 1) / to * to);
}

// Little-endian stores into a buffer already sized to hold them; these helpers never grow it.
void put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void put64(std::vector<uint8_t>& out, size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The distinct DLLs in the order their first function was registered, each with its functions (by
// import index) in registration order.
struct DllImports {
    std::string name;
    std::vector<uint32_t> functions;
};

// A linear search keeps first-seen DLL order. Names must match exactly, so two spellings of one
// DLL form two groups.
std::vector<DllImports> group_imports(const std::vector<x64::Import>& imports) {
    std::vector<DllImports> dlls;
    for (uint32_t i = 0; i < imports.size(); ++i) {
        auto it = std::find_if(dlls.begin(), dlls.end(), [&](const DllImports& d) { return d.name == imports[i].dll; });
        if (it == dlls.end()) {
            dlls.push_back(DllImports{imports[i].dll, {}});
            it = dlls.end() - 1;
        }
        it->functions.push_back(i);
    }
    return dlls;
}

// Builds the import tables for a section at `address`.
void build_imports(const std::vector<x64::Import>& imports, uint32_t address, PeLayout& layout) {
    std::vector<DllImports> dlls = group_imports(imports);
    const uint32_t L = static_cast<uint32_t>(dlls.size());
    uint32_t T = 0;
    for (const DllImports& d : dlls) T += static_cast<uint32_t>(d.functions.size()) + 1;

    // The block holds L+1 twenty-byte descriptors (the last left zero), then the lookup table,
    // then the address table, each of T eight-byte entries, where T counts every function plus one
    // zero terminator per DLL. Hint/name entries and DLL names are appended after that. For one
    // DLL with three functions: T is 4, lookup_at is 40, iat_at is 72, and the fixed part is 104
    // bytes.
    const uint32_t lookup_at = 20 * (L + 1);
    const uint32_t iat_at = lookup_at + 8 * T;
    std::vector<uint8_t>& out = layout.idata_bytes;
    out.assign(iat_at + 8 * T, 0);
    layout.import_slots.assign(imports.size(), 0);
    layout.descriptors_size = 20 * (L + 1);
    layout.iat_address = address + iat_at;
    layout.iat_size = 8 * T;

    uint32_t entry = 0;  // index of the next lookup/address entry
    for (uint32_t d = 0; d < L; ++d) {
        const uint32_t first_entry = entry;
        for (uint32_t fn : dlls[d].functions) {
            // Table entries hold image-relative addresses: the section address plus the offset
            // where the hint/name entry starts.
            const uint32_t hint_name = address + static_cast<uint32_t>(out.size());
            out.push_back(0);  // hint 0
            out.push_back(0);
            const std::string& name = imports[fn].function;
            out.insert(out.end(), name.begin(), name.end());
            out.push_back(0);
            if (out.size() % 2 != 0) out.push_back(0);  // each entry ends at an even offset
            put64(out, lookup_at + 8 * entry, hint_name);
            put64(out, iat_at + 8 * entry, hint_name);
            // Each import's slot is its address-table entry, which the loader fills with the
            // function's address; code calls through that slot.
            layout.import_slots[fn] = address + iat_at + 8 * entry;
            ++entry;
        }
        ++entry;  // the zero entry that ends this DLL's functions
        const uint32_t dll_name = address + static_cast<uint32_t>(out.size());
        out.insert(out.end(), dlls[d].name.begin(), dlls[d].name.end());
        out.push_back(0);
        // Descriptor fields written: the lookup table at +0, the name at +12 and the address table
        // at +16. The time-stamp and forwarder fields at +4 and +8 stay zero.
        put32(out, 20 * d + 0, address + lookup_at + 8 * first_entry);
        put32(out, 20 * d + 12, dll_name);
        put32(out, 20 * d + 16, address + iat_at + 8 * first_entry);
    }
}

}  // namespace

PeLayout pe_layout(const x64::Assembler& assembler) {
    PeLayout layout;
    // The virtual size is kept exact, while the raw size is rounded up to file alignment, so the
    // next section's file offset is always aligned.
    auto place = [](PeLayout::Section& s, uint32_t address, uint64_t size, uint32_t file_offset) {
        s.address = address;
        s.virtual_size = static_cast<uint32_t>(size);
        s.raw_size = round_up(size, kFileAlignment);
        s.file_offset = file_offset;
    };
    // The max gives each section a nonzero size (1 byte of code, 8 of read-only data or data), so
    // an empty section still gets an address and file space.
    place(layout.text, kCodeAddress, std::max<uint64_t>(assembler.code().size(), 1), kFileAlignment);
    place(layout.rdata, layout.text.address + round_up(layout.text.virtual_size, kSectionAlignment),
          std::max<uint64_t>(assembler.rodata().size(), 8), layout.text.file_offset + layout.text.raw_size);
    place(layout.data, layout.rdata.address + round_up(layout.rdata.virtual_size, kSectionAlignment),
          std::max<uint64_t>(assembler.data().size(), 8), layout.rdata.file_offset + layout.rdata.raw_size);
    const uint32_t idata_address = layout.data.address + round_up(layout.data.virtual_size, kSectionAlignment);
    build_imports(assembler.imports(), idata_address, layout);
    place(layout.idata, idata_address, layout.idata_bytes.size(), layout.data.file_offset + layout.data.raw_size);
    return layout;
}

Result<std::vector<uint8_t>, std::string> write_pe_image(x64::Assembler& assembler) {
    const PeLayout layout = pe_layout(assembler);
    x64::SectionAddresses at;
    at.code = layout.text.address;
    at.rodata = layout.rdata.address;
    at.data = layout.data.address;
    at.import_slots = layout.import_slots;
    // resolve gives back an unbound label's number, if there is one; the image is refused then.
    if (std::optional<uint32_t> unbound = assembler.resolve(at))
        return err("飛び先 " + std::to_string(*unbound) + " が決まっていません");
    const x64::Label& entry = assembler.labels()[assembler.entry_label()];
    if (!entry.bound) return err(std::string("入口が決まっていません"));

    // .idata is the last section in the file, so its end is the file's size.
    const uint32_t file_size = layout.idata.file_offset + layout.idata.raw_size;
    std::vector<uint8_t> out(file_size, 0);
    // Of the DOS header only "MZ" and the header offset 0x40 at 0x3C are set. The PE signature is
    // at 0x40, the file header at 0x44 and the optional header at 0x58.
    out[0] = 'M';
    out[1] = 'Z';
    put32(out, 0x3C, 0x40);
    out[0x40] = 'P';
    out[0x41] = 'E';
    put16(out, 0x44, 0x8664);
    put16(out, 0x46, 4);
    put16(out, 0x54, 0xF0);
    put16(out, 0x56, 0x23);  // relocations stripped, executable, large-address aware
    put16(out, 0x58, 0x20B);
    out[0x5A] = 1;
    put32(out, 0x5C, layout.text.raw_size);
    // Initialized data is the sum of the raw sizes of the three non-code sections.
    put32(out, 0x60, layout.rdata.raw_size + layout.data.raw_size + layout.idata.raw_size);
    put32(out, 0x68, kCodeAddress + static_cast<uint32_t>(entry.offset));
    put32(out, 0x6C, kCodeAddress);
    put64(out, 0x70, x64::kImageBase);
    put32(out, 0x78, kSectionAlignment);
    put32(out, 0x7C, kFileAlignment);
    put16(out, 0x80, 6);
    put16(out, 0x88, 6);
    // The image size runs to the end of .idata rounded up to section alignment, since .idata has
    // the highest address.
    put32(out, 0x90, layout.idata.address + round_up(layout.idata.virtual_size, kSectionAlignment));
    put32(out, 0x94, kFileAlignment);
    put16(out, 0x9C, 3);  // console
    put16(out, 0x9E, 0x100);  // NX compatible; no dynamic base
    put64(out, 0xA0, 0x10000000);
    put64(out, 0xA8, 0x10000);
    put64(out, 0xB0, 0x100000);
    put64(out, 0xB8, 0x10000);
    // Sixteen data directories start at 0xC8, eight bytes each. Entry 1 is the import table and
    // entry 12 is the import address table.
    put32(out, 0xC4, 16);
    put32(out, 0xC8 + 8 * 1, layout.idata.address);
    put32(out, 0xC8 + 8 * 1 + 4, layout.descriptors_size);
    put32(out, 0xC8 + 8 * 12, layout.iat_address);
    put32(out, 0xC8 + 8 * 12 + 4, layout.iat_size);

    struct Row {
        const char* name;
        const PeLayout::Section* section;
        uint32_t characteristics;
        const std::vector<uint8_t>* bytes;
    };
    const Row rows[4] = {
        {".text", &layout.text, 0x60000020, &assembler.code()},
        {".rdata", &layout.rdata, 0x40000040, &assembler.rodata()},
        {".data", &layout.data, 0xC0000040, &assembler.data()},
        {".idata", &layout.idata, 0xC0000040, &layout.idata_bytes},
    };
    for (int i = 0; i < 4; ++i) {
        // Section headers follow the optional header at 0x58 + 0xF0 = 0x148, 40 bytes each. Every
        // name here is shorter than the 8-byte field, so the copy without its terminator leaves
        // zero padding.
        const size_t entry_at = 0x148 + 40 * static_cast<size_t>(i);
        std::memcpy(out.data() + entry_at, rows[i].name, std::strlen(rows[i].name));
        put32(out, entry_at + 8, rows[i].section->virtual_size);
        put32(out, entry_at + 12, rows[i].section->address);
        put32(out, entry_at + 16, rows[i].section->raw_size);
        put32(out, entry_at + 20, rows[i].section->file_offset);
        put32(out, entry_at + 36, rows[i].characteristics);
        // Only the bytes actually held are copied. The rest of each raw area, including the
        // minimum sizes chosen in pe_layout, stays zero from the initial fill.
        if (!rows[i].bytes->empty())
            std::memcpy(out.data() + rows[i].section->file_offset, rows[i].bytes->data(), rows[i].bytes->size());
    }
    return out;
}

}  // namespace vexlor
