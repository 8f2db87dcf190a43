// embedded_build PROGRAM OUT LANG: builds PROGRAM the embedded way only, whatever the native compiler
// could do, so that the runner's tests always run the runner. The build runs on a thread with the
// stack every other place that checks programs gives them, so deep nesting is judged alike.
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "build.h"
#include "os/program_thread.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: embedded_build PROGRAM OUT ja|en\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream source;
    source << in.rdbuf();
    if (!in) {
        std::cerr << "embedded_build: cannot read " << argv[1] << "\n";
        return 2;
    }
    const vexlor::Lang lang = std::string(argv[3]) == "en" ? vexlor::Lang::En : vexlor::Lang::Ja;
    const vexlor::BuildRequest request{source.str(), argv[2], lang};
    int status = 1;
    std::function<void()> build = [&] {
        auto built = vexlor::build_exe_worker(request, vexlor::NativeWay());
        if (built.ok()) {
            status = 0;
        } else {
            std::cerr << built.error().text << "\n";
        }
    };
    if (!vexlor::on_program_stack(build)) build();
    return status;
}
