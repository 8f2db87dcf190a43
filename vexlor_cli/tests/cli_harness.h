// Runs the vexlor command in process, as a user would from a shell, and keeps what it wrote.
#pragma once

#include "cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace vexlor::cli_harness {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// `environment`: the message language the environment gives (Japanese, as on a Japanese system,
// unless a test says otherwise).
inline Outcome run(std::vector<std::string_view> args, const std::string& input = "", Lang environment = Lang::Ja) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    int status = run_cli(args, in, out, err, environment);
    return Outcome{status, out.str(), err.str()};
}

// Exactly one line, ended by a line feed.
inline bool one_line(const std::string& text) {
    return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

// Writes content byte for byte to a file of that name in the test's temporary folder.
inline std::string temp_file(const std::string& name, const std::string& content) {
    std::filesystem::path path = std::filesystem::path(testing::TempDir()) / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
}

}  // namespace vexlor::cli_harness
