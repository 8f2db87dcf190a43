// The PE image writer: lays out the sections of a natively built executable (.text, .rdata,
// .data, .idata), builds the import tables from the assembler's imports, has the assembler resolve
// its fix-ups against the final addresses, and writes the complete PE32+ console executable for x64
// into memory. The image loads at a fixed address and has no relocations, resources, debug data or
// checksum.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "result.h"
#include "x64/asm.h"

namespace vexlor {

inline constexpr uint32_t kSectionAlignment = 0x1000;
inline constexpr uint32_t kFileAlignment = 0x200;
inline constexpr uint32_t kCodeAddress = 0x1000;

// The layout of the sections and import tables, computed before anything is written.
struct PeLayout {
    struct Section {
        uint32_t address = 0;
        uint32_t virtual_size = 0;
        uint32_t raw_size = 0;
        uint32_t file_offset = 0;
    };
    Section text, rdata, data, idata;
    std::vector<uint8_t> idata_bytes;      // the import tables, ready to write
    std::vector<uint32_t> import_slots;    // address of each import's address-table entry
    uint32_t descriptors_size = 0;         // 20·(L + 1)
    uint32_t iat_address = 0;
    uint32_t iat_size = 0;                 // 8·T
};

PeLayout pe_layout(const x64::Assembler& assembler);

// Resolves the assembler's fix-ups and gives the image bytes, or the text of an internal fault:
// "飛び先 {} が決まっていません" for a label never bound, "入口が決まっていません" for an unbound entry.
Result<std::vector<uint8_t>, std::string> write_pe_image(x64::Assembler& assembler);

}  // namespace vexlor
