#include <unistd.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <iostream>
#include <string_view>
#include <vector>

#include "args.h"
#include "cli.h"
#include "messages/render.h"
#include "os/memory.h"
#include "os/program_thread.h"
#include "output.h"
#include "texts.h"

namespace {

struct Work {
    std::vector<std::string_view> args;
    std::ostream* out;
    std::ostream* err;
    vexlor::Lang environment = vexlor::Lang::En;
    int status = vexlor::kExitProblem;
};

void* run_work(void* arg) {
    auto* work = static_cast<Work*>(arg);
    try {
        work->status = vexlor::run_cli(work->args, std::cin, *work->out, *work->err, work->environment);
    } catch (const std::exception& e) {
        // Every subcommand catches the faults of its own work; this is the last line of defence.
        const vexlor::Lang lang = vexlor::lang_option_in(work->args).value_or(work->environment);
        *work->err << "vexlor: " << vexlor::fill_text(vexlor::cli_text::kInternal.in(lang), {vexlor::show_controls(e.what())}) << "\n";
        work->status = vexlor::finish_output(vexlor::kExitProblem, *work->out, *work->err, lang);
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    vexlor::keep_freed_memory();
    // Standard output is buffered (a run flushes it at each write anyway); standard error is not.
    vexlor::FdOutputBuffer out_buffer(STDOUT_FILENO, 65536);
    vexlor::FdOutputBuffer err_buffer(STDERR_FILENO, 0);
    std::ostream out(&out_buffer);
    std::ostream err(&err_buffer);
    Work work{{}, &out, &err, vexlor::environment_lang()};
    for (int i = 1; i < argc; ++i) work.args.emplace_back(argv[i]);
    std::function<void()> task = [&work] { run_work(&work); };
    // No thread to be had: the main thread's stack, with bounds to match.
    if (!vexlor::on_program_stack(task)) task();
    return work.status;
}
