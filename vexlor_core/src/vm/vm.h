// The register machine that runs a compiled Program from main's first instruction to its end.
//
// Every function works on a window of one shared register file; a call appends its window and a
// return cuts it back. The machine itself never calls the host: every outside effect happens inside
// builtins, which reach the host through the RunContext. Another thread may ask a run to stop by
// setting the context's stop flag; the machine looks at it every STOP_CHECK_INTERVAL steps and
// after every builtin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "compile/bytecode.h"
#include "runtime/context.h"
#include "runtime/errors.h"
#include "value/value.h"

namespace vexlor {

// Frames active at once, main's included; one call more fails with E0315. The frames live in a
// vector, not on the C++ stack, so the limit is the language's, not the thread's.
inline constexpr size_t MAX_CALL_DEPTH = 100'000;
// The stop flag is read before every this-many-th step.
inline constexpr uint32_t STOP_CHECK_INTERVAL = 1024;

struct RunOutcome {
    enum class Kind : uint8_t { Finished, Stopped, Failed };
    Kind kind = Kind::Finished;
    std::optional<RunError> error;  // present exactly when Failed

    static RunOutcome finished() { return RunOutcome{Kind::Finished, std::nullopt}; }
    static RunOutcome stopped() { return RunOutcome{Kind::Stopped, std::nullopt}; }
    static RunOutcome failed(RunError e) { return RunOutcome{Kind::Failed, std::move(e)}; }
};

struct CallFrame {
    uint32_t function_index = 0;  // into Program::functions; 0 is main
    uint32_t pc = 0;              // the next instruction
    size_t base = 0;              // the frame's first register in the register file
    uint32_t dst = 0;             // the caller's register that receives the result
};

// Runs the program on the caller's thread and returns when it has ended. The program is validated
// first; bytecode that fails validation, and any other fault of the implementation met on the way
// (a broken borrow, exhausted memory), is thrown as an exception (InternalFailure for the former)
// for the caller's boundary to report; a language error never throws.
RunOutcome run_program(const Program& program, const RunContext& context);

// How many reads and writes of a list item or a table field this thread's runs have left to the
// general path. A program that reads and writes the same items and fields over and over takes it
// only on each instruction's first turn (to find where a table keeps the field): every later turn,
// whatever fused run performs the instruction, goes the way in line.
uint64_t general_item_accesses();

// Ends the current frame with its result. True when that was the last frame (the result is then
// dropped); otherwise the registers above the ended frame's base are dropped and the result goes
// into the caller's `dst` register.
bool return_from_call(std::vector<CallFrame>& frames, std::vector<Value>& registers, Value result);

// Copies of a run of registers; shared values are shared, not duplicated.
std::vector<Value> clone_values(std::span<const Value> registers);

}  // namespace vexlor
