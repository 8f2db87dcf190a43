// A small reader of x64 COFF object files, and the placing of one object into an image under
// construction: its code, read-only and writable sections go into the assembler's sections, its
// relocations (REL32 and its five variants, ADDR64) become the assembler's fix-ups, and its undefined
// names are bound by the caller. It reads exactly what mingw gcc makes of the runtime's freestanding C
// (sections .text, .text$<name>, .rdata, .data, .bss), and refuses everything else as a fault.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "x64/asm.h"

namespace vexlor::native {

struct CoffRelocation {
    uint32_t offset = 0;  // in its section
    uint32_t symbol = 0;  // index in the symbol table
    uint16_t type = 0;
};

struct CoffSection {
    std::string name;
    uint32_t characteristics = 0;
    uint32_t size = 0;
    uint32_t alignment = 1;
    std::vector<uint8_t> bytes;  // empty for uninitialised data
    std::vector<CoffRelocation> relocations;
};

struct CoffSymbol {
    std::string name;
    int32_t section = 0;  // 1-based; 0 undefined; negative: absolute or debugging
    uint32_t value = 0;
    uint8_t storage_class = 0;
};

struct CoffObject {
    std::vector<CoffSection> sections;
    std::vector<CoffSymbol> symbols;  // by symbol-table index; auxiliary records are empty entries
};

// Parses the object; throws InternalFailure for a file that is not a well-formed x64 object.
CoffObject read_coff(std::span<const uint8_t> bytes);

// Where a name points once the object is placed.
struct Placed {
    x64::RefKind kind = x64::RefKind::Label;
    uint32_t target = 0;  // label number, section offset or import index
    int64_t offset = 0;   // added to the target (a label plus an offset for code symbols)
};

struct PlaceOptions {
    // Code sections named ".text$<name>" that are placed; the others are left out, and the names defined
    // in them are bound like undefined names.
    std::vector<std::string> optional_code_sections;
    // Binds an undefined name (or one of a section left out); none is a fault of the build.
    std::function<std::optional<Placed>(const std::string& name)> bind;
};

struct PlacedObject {
    std::map<std::string, Placed> symbols;          // every external name defined in a placed section
    std::map<std::string, uint64_t> code_offsets;   // the code offset of each external code name
};

// Places the object into the assembler and records its relocations as fix-ups. Throws InternalFailure
// for a name nobody binds, a relocation of an unknown type, or a section it does not know.
PlacedObject place_coff(const CoffObject& object, x64::Assembler& assembler, const PlaceOptions& options);

}  // namespace vexlor::native
