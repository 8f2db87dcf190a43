#include <unistd.h>

#include <exception>
#include <iostream>
#include <string_view>
#include <vector>

#include "cli.h"
#include "output.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    // Standard output is buffered (a run flushes it at each write anyway); standard error is not.
    vexlor::FdOutputBuffer out_buffer(STDOUT_FILENO, 65536);
    vexlor::FdOutputBuffer err_buffer(STDERR_FILENO, 0);
    std::ostream out(&out_buffer);
    std::ostream err(&err_buffer);
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    try {
        return vexlor::run_cli(args, std::cin, out, err);
    } catch (const std::exception& e) {
        // Every subcommand catches the faults of its own work; this is the last line of defence.
        err << "vexlor: internal error: " << e.what() << "\n";
        return vexlor::finish_output(vexlor::kExitProblem, out, err);
    }
}
