// Arbitrary bytes as a program: checking and reporting must neither crash, nor hang, nor touch memory
// it does not own, in either message language.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view source(reinterpret_cast<const char*>(data), size);
    for (vexlor::Lang lang : {vexlor::Lang::Ja, vexlor::Lang::En}) {
        std::vector<vexlor::Diagnostic> reports = vexlor::check_reports(source, lang);
        for (const vexlor::Diagnostic& d : reports) {
            // Reports are sorted by position.
            if (&d != &reports.front()) {
                const vexlor::Diagnostic& before = (&d)[-1];
                if (before.line > d.line || (before.line == d.line && before.col_start > d.col_start))
                    __builtin_trap();
            }
        }
    }
    return 0;
}
