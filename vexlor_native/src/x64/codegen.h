// The lowering of bytecode functions to x64: each function's frame, the code of every instruction kind,
// and the calling forms by which generated code, the user's functions, the runtime library's functions
// and the runtime routines call each other.
//
// Frame of a function with P parameters and R registers, N = max(P, R), below rbp: register r at
// rbp - 16·N + 16·r, the scratch slot at rbp - 16·(N + 1), then 48 bytes for outgoing calls (the 32-byte
// shadow space and a fifth argument); N·16 + 64 bytes in all, so the stack stays 16-byte aligned at every
// call. Every register of the bytecode lives in its frame slot; generated code uses only rax, rcx, rdx,
// r8 to r11 and rbp.
//
// Calling forms: a user or library function takes rcx = the address of its first argument slot and
// rdx = the argument count, and returns the result's tag in rax and payload in rdx (the caller owns it).
// Runtime routines follow the Windows x64 convention.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compile/bytecode.h"
#include "errors.h"
#include "lang.h"
#include "runtime_emit.h"
#include "span.h"
#include "x64/asm.h"
#include "x64/kinds.h"

namespace vexlor::native {

// The nesting of calls at which a program stops with the too-deep error, whatever stack is left.
inline constexpr int32_t kMaxCallDepth = 100000;
// The most registers one function may have: its frame (16 bytes each) must stay far inside the stack and
// its slots within reach of 32-bit displacements. The compiler never comes near it.
inline constexpr uint32_t kMaxFrameRegisters = 1u << 22;
// Stack pages are touched one by one when a frame is allocated.
inline constexpr int32_t kPageSize = 4096;

// The build's state that the lowering reads and the place it emits to.
struct Codegen {
    Codegen(x64::Assembler& a, const RoutineTable& r, const Program& p) : as(a), rt(r), program(p) {}

    x64::Assembler& as;
    const RoutineTable& rt;
    const Program& program;              // the linked program
    std::vector<uint32_t> function_labels;
    uint32_t user_function_count = 0;    // the linked program's first functions are the user's
    uint64_t globals = 0;                // offset of the globals area in the writable data
    uint32_t stack_overflow = 0;         // label of the stack-overflow place
    std::vector<std::string> source_lines;
    bool has_source = false;
    Lang lang = Lang::Ja;
    ProgramKinds kinds;                  // what the program's commands and globals can hold
    std::vector<PlacedWord> words_as_written;  // E0317 of places that name a builtin as written
    std::optional<WordsAsWritten> words;       // made with the source lines, when the build has them
    std::optional<Places> places;              // likewise: where each place stands in its report

    // The function being lowered.
    bool in_library = false;
    Span span;
    uint32_t frame_registers = 0;
};

// The call-depth cell starts kMaxCallDepth below the largest signed integer, so that a call one deeper
// than the limit overflows it: the prologue's increment and a jump on overflow are the whole test.
void prepare_call_depth(Codegen& cg);

// Emits the stack-overflow place at its label: the stack pointer goes back to the frame pointer and the
// too-deep error is raised.
void emit_stack_overflow(Codegen& cg);

// Truncating division of a 64-bit integer n by a constant d >= 2 as a multiplication: q is the high word
// of multiplier × n (plus n when the multiplier reads negative), shifted right by `shift` (arithmetic),
// plus one when negative (the method of Granlund and Montgomery).
struct DivisionMagic {
    int64_t multiplier;
    int shift;
};
DivisionMagic division_magic(int64_t d);

// Lowers function `index` of the linked program at its label: prologue, parameters, every instruction
// and the epilogue. A runtime-library function named "nat_..." gets only a body that returns nothing.
void lower_function(Codegen& cg, uint32_t index);

}  // namespace vexlor::native
