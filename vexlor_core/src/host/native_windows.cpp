// The machine operations on Windows: not there yet. Until the console runner brings them, every one
// fails in a way that names it: those that can return an error text return "<operation> is not
// available on Windows yet", and those that cannot (a yes/no, the clock, the time zone, a random
// number) throw InternalFailure with that text, which the run's boundary reports as an internal
// error, rather than give an answer that looks real. Linux has its own file; this one is compiled
// out there. Sleeping is shared (native.cpp).
#ifdef _WIN32

#include <string>

#include "host/native.h"
#include "internal_failure.h"

namespace vexlor::native {

namespace {

std::string missing_text(const char* operation) {
    return std::string(operation) + " is not available on Windows yet";
}

Err<std::string> missing(const char* operation) { return err(missing_text(operation)); }

[[noreturn]] void missing_answer(const char* operation) { throw InternalFailure(missing_text(operation)); }

}  // namespace

Result<std::string, std::string> read_file(const std::string&) { return missing("read_file"); }
Result<FilePart, std::string> read_file_part(const std::string&, uint64_t, size_t) { return missing("read_file_part"); }
HostStatus write_file(const std::string&, std::string_view, bool) { return missing("write_file"); }
bool file_exists(const std::string&) { missing_answer("file_exists"); }
bool is_dir(const std::string&) { missing_answer("is_dir"); }
Result<std::vector<std::string>, std::string> list_dir(const std::string&) { return missing("list_dir"); }
HostStatus delete_path(const std::string&) { return missing("delete_path"); }
HostStatus make_dir(const std::string&) { return missing("make_dir"); }
HostStatus open_external(const std::string&) { return missing("open_external"); }
int64_t now_ms() { missing_answer("now_ms"); }
int32_t tz_offset_minutes() { missing_answer("tz_offset_minutes"); }
uint64_t random_u64() { missing_answer("random_u64"); }
HostStatus copy_file(const std::string&, const std::string&) { return missing("copy_file"); }
HostStatus move_file(const std::string&, const std::string&) { return missing("move_file"); }
HostStatus move_by_copy(const std::string&, const std::string&) { return missing("move_by_copy"); }

}  // namespace vexlor::native

#endif  // _WIN32
