// Builds one program the native way only, for the benchmarks: native_build FILE OUT [ja|en].
// Exits 0 when the native executable was written; otherwise prints why and exits 1. The build runs on
// a thread with the stack every other place that checks programs gives them, so deep nesting is judged
// alike.
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "native_build.h"
#include "os/program_thread.h"
#include "run.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: native_build FILE OUT [ja|en]\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    const vexlor::Lang lang = argc > 3 && std::string(argv[3]) == "en" ? vexlor::Lang::En : vexlor::Lang::Ja;
    int status = 1;
    std::function<void()> build = [&] {
        vexlor::Result<vexlor::Program, vexlor::Diagnostic> program = vexlor::compile_source(source, lang);
        if (!program) {
            std::cerr << program.error().rendered << "\n";
            return;
        }
        vexlor::native::NativeBuildOutcome built =
            vexlor::native::native_build(program.value(), argv[2], source, lang, false);
        if (built.way != vexlor::native::NativeBuildOutcome::Way::Native) {
            std::cerr << built.text << "\n";
            return;
        }
        status = 0;
    };
    if (!vexlor::on_program_stack(build)) build();
    return status;
}
