// Opening shared libraries on first use, through the dynamic loader. Compiled out on Windows.
#ifndef _WIN32

#include "os/library.h"

#include <dlfcn.h>

namespace vexlor::os {

namespace {

// The loader's own description of its last failure; it names the library or the function.
std::string loader_error(std::string fallback) {
    const char* text = ::dlerror();
    return text != nullptr ? std::string(text) : fallback;
}

}  // namespace

LibraryFunctions::LibraryFunctions(void* handle, std::optional<std::string> error)
    : handle_(handle), error_(std::move(error)) {}

void* LibraryFunctions::find(const char* name) {
    if (handle_ == nullptr || error_) return nullptr;
    ::dlerror();  // a null address is only an error when the loader says so
    void* address = ::dlsym(handle_, name);
    if (address == nullptr) error_ = loader_error(std::string(name) + ": no such function");
    return address;
}

LibraryFunctions open_library(const char* soname) {
    // RTLD_LOCAL: the library's symbols (and those of the libraries it brings) stay out of the
    // global scope, so nothing loaded later binds to them by accident.
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return LibraryFunctions(nullptr, loader_error(std::string(soname) + ": cannot be opened"));
    return LibraryFunctions(handle, std::nullopt);
}

}  // namespace vexlor::os

#endif  // _WIN32
