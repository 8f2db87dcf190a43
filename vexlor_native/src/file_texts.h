// The texts of the file and web routines of natively built executables, filled in for the image's
// language and written into its read-only data as the table those routines read (runtime/io_texts.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lang.h"
#include "x64/asm.h"

namespace vexlor::native {

// Every text in the table's order; none where the table holds no text (E0306 has no hint line).
std::vector<std::optional<std::string>> file_texts(Lang lang);

// Interns the texts and writes the table of pointers to them; its offset in the read-only data.
uint64_t emit_file_texts(x64::Assembler& as, Lang lang);

}  // namespace vexlor::native
