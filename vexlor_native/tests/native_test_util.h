// What the native builder's tests share: compiling a source text, building it natively into a file and
// reading files back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "native_build.h"
#include "run.h"

namespace vexlor::native::testing_util {

inline Program compile_ok(const std::string& source, Lang lang = Lang::En) {
    Result<Program, Diagnostic> program = compile_source(source, lang);
    if (!program) ADD_FAILURE() << "does not compile:\n" << program.error().rendered;
    return program ? program.value() : Program{};
}

inline std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Little-endian words inside a byte buffer.
inline uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
inline int32_t i32_at(const std::vector<uint8_t>& b, size_t at) { return static_cast<int32_t>(u32_at(b, at)); }
inline uint64_t u64_at(const std::vector<uint8_t>& b, size_t at) {
    uint64_t v = 0;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Builds the source natively into `path`; the test fails when the native way is not taken.
inline void build_exe(const std::string& source, const std::string& path, Lang lang = Lang::En, bool pause = false) {
    Program program = compile_ok(source, lang);
    Result<std::monostate, std::string> written = write_built_exe(program, path, source, lang, pause);
    ASSERT_TRUE(written.ok()) << written.error();
}

}  // namespace vexlor::native::testing_util
