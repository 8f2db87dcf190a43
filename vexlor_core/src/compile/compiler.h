// The compiler: the statement tree of a checked program and its names become a Program in one pass,
// one prototype "main" for the top level and one per user command, sharing one constant pool.
// Every decision about what is allowed has been made by the checker; the compiler reports nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "builtins.h"
#include "check/check.h"
#include "compile/bytecode.h"
#include "parser/tree.h"

namespace vexlor {

// How deeply statements and expressions may nest inside one another before the compiler gives up
// with an internal failure instead of running off the end of the stack; it also gives up where the
// thread's stack is about to run out. The parser never makes trees that deep (blocks and
// expression heights are bounded there, by the same stack), so only a tree built by other means
// can reach it.
inline constexpr uint32_t MAX_COMPILE_NESTING = 8192;

// Compiles a checked program. Cannot fail for a tree and NameTable that the checker made and
// accepted; a broken invariant (a command number outside the program, a tree nested beyond
// MAX_COMPILE_NESTING) throws InternalFailure, which the caller's run or build boundary turns into
// the internal-error diagnostic.
//
// Register layout of a command: parameter i is register i, then the command's other locals, then
// temporaries. A parameter list that repeats a name still gives every parameter position its own
// register, so that every argument a call copies stays inside the window; the name means the first
// of its parameters, and the register of a later repetition has the empty name in `params`.
Program compile_program(const std::vector<Stmt>& stmts, const NameTable& names);

// The bytecode operator of a two-operand infix operator. And and Or have none (they compile to
// jumps): asking for one throws InternalFailure.
BinOp binop_of(InfixOp op);

// The parameterless builtin that gives a value and that a bare name stands for (今日, today, now...).
std::optional<Builtin> bare_builtin_by_name(std::string_view name);

// Every command definition of the tree with its body, in pre-order: statements in order, into the
// branches of an if and then its else part, into loop bodies, and at a definition first itself, then
// the definitions inside its body. The bodies point into stmts.
std::vector<std::pair<std::string, const std::vector<Stmt>*>> gather_command_bodies(const std::vector<Stmt>& stmts);

}  // namespace vexlor
