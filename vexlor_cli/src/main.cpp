#include <iostream>
#include <string_view>
#include <vector>

#include "cli.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    int status = vexlor::run_cli(args, std::cin, std::cout, std::cerr);
    std::cout.flush();
    return status;
}
