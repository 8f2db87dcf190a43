// Arbitrary bytes as a fetched web page: making the page, its HTML tokens, its text and every one of
// its properties (with the addresses of its links resolved against its own) must neither crash nor
// hang, in either message language.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host.h"
#include "quiet_host.h"
#include "runtime/builtins_dispatch.h"
#include "runtime/builtins_web.h"
#include "runtime/context.h"
#include "runtime/html.h"
#include "value/display.h"
#include "value/page.h"

using namespace vexlor;

namespace {

// A web with one page: the answer to every request.
class OnePageHost : public fuzz::QuietHost {
public:
    explicit OnePageHost(FetchResponse page) : page_(std::move(page)) {}
    Result<FetchResponse, std::string> http_get(const std::string&) override { return page_; }

private:
    FetchResponse page_;
};

constexpr std::string_view kContentTypes[] = {"text/html; charset=utf-8", "", "text/plain", "application/json",
                                              "application/xhtml+xml"};

}  // namespace

// The first byte chooses the content type, the text up to the first line feed is the page's final
// address, the rest is the body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    FetchResponse response;
    response.content_type = kContentTypes[data[0] % std::size(kContentTypes)];
    size_t line_end = input.find('\n');
    if (line_end != std::string_view::npos) {
        response.final_url = std::string(input.substr(0, line_end));
        input.remove_prefix(line_end + 1);
    }
    response.body = std::string(input);
    response.status = 200;

    // Decoding never makes a text longer: every reference is at least as long as what it stands for.
    if (decode_entities(response.body).size() > response.body.size()) __builtin_trap();

    OnePageHost host(std::move(response));
    for (Lang lang : {Lang::Ja, Lang::En}) {
        RunContext cx{std::nullopt, host, make_stop_flag(), lang};
        Value address = text_value_from_str("https://example.com/a/b/page.html");
        Value args[] = {address};
        BuiltinOutcome fetched = fetch_builtin(cx, args);
        if (!fetched.is_done()) __builtin_trap();
        const Value& page = fetched.value();
        (void)value_to_text(page, lang);
        for (uint8_t code = 0; code < 10; ++code) {
            BuiltinOutcome part = page_property(page.page(), code, lang);
            if (!part.is_done()) __builtin_trap();
            (void)value_to_text(part.value(), lang);
        }
    }
    return 0;
}
