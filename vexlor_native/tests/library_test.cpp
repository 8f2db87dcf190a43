// The runtime library in the language: it checks without a single report, compiles, and holds what
// the machine-code routines call by name.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "library_source.h"
#include "native_build.h"
#include "pipeline/pipeline.h"
#include "runtime_emit.h"

namespace vexlor::native {
namespace {

std::string_view library_text() {
    const std::span<const uint8_t> bytes = runtime_library_source();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(RuntimeLibrary, ChecksWithoutAnyReportInEitherLanguage) {
    for (Lang lang : {Lang::En, Lang::Ja}) {
        for (const Diagnostic& d : check_reports(library_text(), lang)) ADD_FAILURE() << d.rendered;
    }
}

TEST(RuntimeLibrary, IsOnlyFunctionsOfTheLibrarysOwnNames) {
    const Program library = compile_runtime_library();
    EXPECT_TRUE(library.globals.empty());
    ASSERT_FALSE(library.functions.empty());
    // The top-level code does nothing but end.
    EXPECT_LE(library.functions[0].code.size(), 1u);
    std::set<std::string> names;
    for (size_t f = 1; f < library.functions.size(); ++f) {
        const std::string& name = library.functions[f].name;
        EXPECT_TRUE(name.rfind("rt_", 0) == 0 || name.rfind("nat_", 0) == 0) << name;
        EXPECT_TRUE(names.insert(name).second) << name << " twice";
    }
    // Every intrinsic is there, with a body that does nothing (machine code takes its place).
    for (std::string_view intrinsic : kIntrinsicNames) {
        auto it = std::find_if(library.functions.begin(), library.functions.end(),
                               [&](const FunctionProto& f) { return f.name == intrinsic; });
        ASSERT_NE(it, library.functions.end()) << intrinsic;
        EXPECT_LE(it->code.size(), 1u) << intrinsic;
    }
    // What the file and web routines call by name, with the number of arguments they pass.
    const std::pair<std::string_view, uint32_t> called[] = {
        {"rt_csv_parse", 1}, {"rt_csv_text", 3},     {"rt_csv_header", 1},     {"rt_csv_header_end", 1},
        {"rt_json_read", 2}, {"rt_json_text", 1},    {"rt_sort_names", 1},     {"rt_url_parts", 1},
        {"rt_page_prop", 2}, {"rt_page_display", 1}, {"rt_page_init_json", 1}, {"rt_page_text", 1},
        {"rt_page_prop_code", 1},
    };
    for (const auto& [name, params] : called) {
        auto it = std::find_if(library.functions.begin(), library.functions.end(),
                               [&, wanted = name](const FunctionProto& f) { return f.name == wanted; });
        ASSERT_NE(it, library.functions.end()) << name;
        EXPECT_EQ(it->param_count, params) << name;
    }
}

}  // namespace
}  // namespace vexlor::native
