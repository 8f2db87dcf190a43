// Web requests on Windows: not there yet. Until the console runner brings them, every request fails
// with an error text that says so, which the program sees as a failed fetch. Linux has its own file;
// this one is compiled out there.
#ifdef _WIN32

#include "host/http.h"

namespace vexlor::native {

namespace {

constexpr const char* kMissing = "http_get is not available on Windows yet";

}  // namespace

Result<FetchResponse, std::string> http_get(const std::string&) { return err(std::string(kMissing)); }

Result<FetchResponse, std::string> http_get_trusting(const std::string&, const std::string&) {
    return err(std::string(kMissing));
}

}  // namespace vexlor::native

#endif  // _WIN32
