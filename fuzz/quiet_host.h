// A host for the fuzz targets that reaches nothing: no output, no input, no files, no web. A target
// overrides the few operations its input comes through.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host.h"

namespace vexlor::fuzz {

// Every operation of the host is overridden with one that reaches nothing, so a fuzz target
// derives from it and overrides only the operation its input comes through.
class QuietHost : public Host {
public:
    void write_output(std::string_view) override {}
    void clear_output() override {}
    // Input is never available: every prompt gets an empty optional.
    std::optional<std::string> read_input(std::string_view) override { return std::nullopt; }
    // Returns at once, without looking at the stop flag, so a program that sleeps does not slow a
    // fuzz run.
    void sleep_seconds(double, const StopFlag&) override {}
    Result<std::string, std::string> read_file(const std::string&) override { return no(); }
    HostStatus write_file(const std::string&, std::string_view, bool) override { return no(); }
    bool file_exists(const std::string&) override { return false; }
    Result<std::vector<std::string>, std::string> list_dir(const std::string&) override { return no(); }
    HostStatus delete_path(const std::string&) override { return no(); }
    HostStatus make_dir(const std::string&) override { return no(); }
    Result<FetchResponse, std::string> http_get(const std::string&) override { return no(); }
    HostStatus open_external(const std::string&) override { return no(); }
    // A fixed clock, a zero offset and a fixed random number make every run of one input alike.
    int64_t now_ms() override { return 0; }
    int32_t tz_offset_minutes() override { return 0; }
    uint64_t random_u64() override { return 4; }
    HostStatus copy_file(const std::string&, const std::string&) override { return no(); }
    HostStatus move_file(const std::string&, const std::string&) override { return no(); }
    bool is_dir(const std::string&) override { return false; }

protected:
    // The single error that each failing file and web operation here returns.
    static Err<std::string> no() { return err(std::string("not here")); }
};

}  // namespace vexlor::fuzz
