// Arbitrary bytes as a program: checking and reporting must neither crash, nor hang, nor touch memory
// it does not own, in either message language; and the reports must come out sorted by position.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pipeline/pipeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view source(reinterpret_cast<const char*>(data), size);
    for (vexlor::Lang lang : {vexlor::Lang::Ja, vexlor::Lang::En}) {
        std::vector<vexlor::Diagnostic> reports = vexlor::check_reports(source, lang);
        for (size_t i = 1; i < reports.size(); ++i) {
            const vexlor::Diagnostic& a = reports[i - 1];
            const vexlor::Diagnostic& b = reports[i];
            if (a.line > b.line || (a.line == b.line && a.col_start > b.col_start)) __builtin_trap();
        }
    }
    return 0;
}
