// The pre-scan: before any code is made, every instruction of the user's program is checked for what
// the native code generator cannot make. Each finding names the place; a program with findings is built
// the embedded way instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compile/bytecode.h"
#include "lang.h"

namespace vexlor::native {

struct UnsupportedInstr {
    std::string function;     // the function's name
    std::string instruction;  // the instruction's debug text up to its first " ", "{" or "("
    std::string description;     // what cannot be made, in Japanese
    std::string description_en;  // the same in English
    uint64_t line = 0;        // 0 when the instruction has no span
    uint32_t function_index = 0;
    uint32_t instruction_index = 0;

    friend bool operator==(const UnsupportedInstr&, const UnsupportedInstr&) = default;
};

// Every finding, in function order and then instruction order; at most one per instruction.
std::vector<UnsupportedInstr> prescan(const Program& program);

// The fewest arguments a builtin can be made with: as many as the builtin table says a program gives
// it (one past its last required parameter), so that every checked program is made natively; 1 for an
// id beyond the table.
uint32_t builtin_min_args(Builtin id);

// The text of the findings for the build's note: the first one worded
// "{line} 行目：{description}（{instruction}）― この命令はまだ exe にできません。" or
// "line {line}: {description_en} ({instruction}) - this cannot be made into an exe yet.", with more than
// one "{}（ほか {} 個）" / "{} (and {} more)"; the empty text for none.
std::string unsupported_text(const std::vector<UnsupportedInstr>& findings, Lang lang);

}  // namespace vexlor::native
