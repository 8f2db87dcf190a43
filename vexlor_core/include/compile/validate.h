// One pass over a Program that proves every operand of every instruction can be used without a
// bounds check at run time. The engine runs it once before each run; a violation means the
// compiler (or whoever built the Program) is at fault, never the user's program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "compile/bytecode.h"
#include "result.h"

namespace vexlor {

struct BytecodeFault {
    uint32_t function = 0;        // index into Program::functions
    std::optional<uint32_t> pc;   // the instruction at fault, when it is one instruction
    std::string detail;           // English, for the internal-error log

    friend bool operator==(const BytecodeFault&, const BytecodeFault&) = default;
};

// What holds after a successful validation:
// - there is at least one function (function 0 is where a run starts);
// - every function has at least one instruction, its last instruction is Return, and it has one
//   span per instruction;
// - register_count is at least 1 and covers the named registers and the declared parameters
//   (a call copies up to param_count arguments into registers 0, 1, ...);
// - every register operand, and every register of a start/count run, is below register_count
//   (a run of count 0 names no register, so its start is free);
// - every jump target (Jump, JumpIf, JumpIfNot, and IterNext's end) is at most the length of the
//   function's code; the length itself means "the end of the function";
// - constant, global and function indices exist; a property name is a Text constant;
// - operator and builtin codes are ones the engine knows.
// The first violation found is reported, in function order and then instruction order.
Result<std::monostate, BytecodeFault> validate_program(const Program& program);

// "function 2 (greet), instruction 5 (Jump { target: 99 }): jump target 99 is past the end (12)".
std::string describe_fault(const Program& program, const BytecodeFault& fault);

}  // namespace vexlor
