// Arbitrary bytes as the content of a JSON file a program reads: reading must neither crash nor hang,
// and whatever reads as a document writes back as a text that reads as the same document again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/data.h"
#include "value/compare.h"
#include "value/json.h"

using namespace vexlor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // As Read gives it: the bytes decoded (bad UTF-8 replaced, a byte order mark dropped).
    std::string text = decode_file_text(std::string_view(reinterpret_cast<const char*>(data), size));

    // The document level: written, read back and written again, the text is the same.
    auto document = json_read(text);
    if (document) {
        std::string once;
        if (!json_write_pretty(document.value(), once)) __builtin_trap();
        auto again = json_read(once);
        if (!again) __builtin_trap();
        std::string twice;
        if (!json_write_pretty(again.value(), twice) || twice != once) __builtin_trap();
    } else {
        (void)document.error().text();
    }

    // The value level, as a program sees it: Read, then Save, then Read again gives an equal value.
    auto value = json_read_value(text, "data.json");
    if (value.ok() != document.ok()) __builtin_trap();
    if (value.ok()) {
        for (Lang lang : {Lang::Ja, Lang::En}) {
            auto written = json_text(value.value(), lang);
            if (!written.ok()) __builtin_trap();  // a document read from a file always has a JSON form
            auto back = json_read_value(written.value(), "data.json");
            if (!back.ok() || !value_equals(back.value(), value.value())) __builtin_trap();
        }
    }
    return 0;
}
