// Shared libraries that the process opens when a program first needs them, not at start-up. GIO (the
// trash, the default application) and the web client pull in dozens of further libraries; linking
// them made every run, even one that only says a line, wait for the dynamic loader to map and
// relocate all of them. The headers still give the functions' types; their addresses come from here.
//
// Linux only: the Windows hosts call the system's own services, which are always there.
#pragma once

#ifndef _WIN32

#include <mutex>
#include <optional>
#include <string>

#include "result.h"

namespace vexlor::os {

// The file names of the libraries opened on demand, with the major version that the headers describe.
inline constexpr const char* kGioLibrary = "libgio-2.0.so.0";
inline constexpr const char* kCurlLibrary = "libcurl.so.4";
inline constexpr const char* kZlibLibrary = "libz.so.1";

// Looks up the functions of one opened library; the first function that is missing is remembered
// and the rest are skipped.
class LibraryFunctions {
public:
    // handle null means the library could not be opened; why is already in `error`.
    LibraryFunctions(void* handle, std::optional<std::string> error);

    template <typename F>
    void bind(F*& slot, const char* name) {
        slot = reinterpret_cast<F*>(find(name));
    }

    // Absent when the library was opened and every function bound was found.
    const std::optional<std::string>& error() const { return error_; }

private:
    void* find(const char* name);

    void* handle_;
    std::optional<std::string> error_;
};

// Opens the library by its file name (as the dynamic loader looks it up), all its symbols resolved
// at once so that a broken installation fails here and not in the middle of a call. The library is
// never closed: the functions bound from it stay valid for the life of the process.
LibraryFunctions open_library(const char* soname);

// The functions of one library, bound on the first call of get() on whichever thread makes it; every
// later call, on any thread, gets the same answer without opening anything again.
template <typename Api>
class LazyLibrary {
public:
    using Binder = Api (*)(LibraryFunctions& functions);

    // The failure text reads "<what> could not be loaded (<the loader's reason>)".
    LazyLibrary(const char* soname, const char* what, Binder binder)
        : soname_(soname), what_(what), binder_(binder) {}

    const Result<Api, std::string>& get() {
        std::call_once(once_, [this] {
            LibraryFunctions functions = open_library(soname_);
            Api api = binder_(functions);
            if (functions.error())
                loaded_.emplace(err(std::string(what_) + " could not be loaded (" + *functions.error() + ")"));
            else
                loaded_.emplace(std::move(api));
        });
        return *loaded_;
    }

private:
    const char* soname_;
    const char* what_;
    Binder binder_;
    std::once_flag once_;
    std::optional<Result<Api, std::string>> loaded_;
};

}  // namespace vexlor::os

#endif  // _WIN32
