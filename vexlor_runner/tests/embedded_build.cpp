// embedded_build PROGRAM OUT LANG: builds PROGRAM the embedded way only, whatever the native compiler
// could do, so that the runner's tests always run the runner.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "build/build.h"
#include "pipeline.h"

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
    auto built = vexlor::build_exe_worker(vexlor::BuildRequest{source.str(), argv[2], lang}, vexlor::NativeWay());
    if (!built.ok()) {
        std::cerr << built.error().text << "\n";
        return 1;
    }
    return 0;
}
