// vexlor-studio-bridge [FILE]: the studio's back end over standard input and output (stdio_bridge.h).
// Ends with status 0 at the end of its input, once every run it started has finished.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "build.h"
#include "os/memory.h"
#include "stdio_bridge.h"

int main(int argc, char** argv) {
    vexlor::keep_freed_memory();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto writer = std::make_shared<vexlor::studio::LineWriter>(std::cout);
    vexlor::studio::StdioBridge bridge(writer, std::move(arguments),
                                      [](const vexlor::BuildRequest& request) { return vexlor::build_exe_worker(request); });
    std::string line;
    while (std::getline(std::cin, line)) bridge.handle_line(line);
    bridge.finish();
    return 0;
}
