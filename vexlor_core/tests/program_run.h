// Runs a whole program from its source on the console host, for tests whose table rows are programs.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>

#include "check/check.h"
#include "compile/compiler.h"
#include "messages/catalogue.h"
#include "os/console.h"
#include "parser/program.h"
#include "vm/vm.h"

namespace vexlor::test {

struct SourceRun {
    RunOutcome outcome;
    std::string output;
};

// Every row is meant to be a valid program: a parser diagnostic is a test failure.
inline SourceRun run_source(const char* source, Lang lang, const std::string& input = "") {
    ProgramParse parsed = parse_program(source);
    for (const CheckDiagnostic& d : parsed.diagnostics)
        ADD_FAILURE() << "line " << d.span.line << ": " << message_def(d.message).code;
    NameTable names = build_name_table(parsed.statements);
    Program program = compile_program(parsed.statements, names);
    std::ostringstream out;
    std::istringstream in(input);
    ConsoleHost host(out, in);
    RunContext cx{std::nullopt, host, make_stop_flag(), lang};
    RunOutcome outcome = run_program(program, cx);
    return SourceRun{std::move(outcome), out.str()};
}

}  // namespace vexlor::test
