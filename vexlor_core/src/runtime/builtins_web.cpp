/*
 * Turns a written address into a request to the host and a page value. fetch_address completes the
 * address, and fetch_builtin asks context.host.http_get for it. No answer fails with E0306, which
 * gets a credentials hint when the host's error is kFetchCredentialsRefused. A status of 400 or
 * above fails with E0307. Otherwise a Page is built holding the sanitised UTF-8 body and any JSON
 * document page_json finds. A second argument picks one property of the new page through
 * get_property.
 */
#include "runtime/builtins_web.h"

#include <memory>
#include <utility>

#include "host.h"
#include "messages/catalogue.h"
#include "runtime/builtins_args.h"
#include "runtime/context.h"
#include "runtime/props.h"
#include "utf8.h"
#include "value/page.h"
#include "value/text_steps.h"
#include "value/uint_text.h"

namespace vexlor {

namespace {

}  // namespace

std::string fetch_address(std::string_view written) {
    std::string_view trimmed = trim_whitespace(written);
    if (trimmed.find("://") != std::string_view::npos) return std::string(trimmed);
    return "https://" + std::string(trimmed);
}

std::optional<JsonValue> page_json(std::string_view content_type, std::string_view body) {
    std::string_view start = trim_whitespace(body);
    // The content type need only contain "json" somewhere in it. Otherwise, the trimmed body must
    // start with '{' or '['.
    bool looks_like_json = content_type.find("json") != std::string_view::npos ||
                           (!start.empty() && (start.front() == '{' || start.front() == '['));
    if (!looks_like_json) return std::nullopt;
    // A page that only looks like JSON stays a page of text: its reading error is not the program's.
    Result<JsonValue, JsonReadError> document = json_read(body);
    if (!document) return std::nullopt;
    return std::move(document).value();
}

BuiltinOutcome fetch_builtin(const RunContext& context, std::span<const Value> args) {
    std::string address = fetch_address(arg_text(args, 0, context.lang));
    Result<FetchResponse, std::string> answer = context.host.http_get(address);
    if (!answer) {
        BuiltinError error = builtin_error(msg::E0306, {address});
        if (answer.error() == kFetchCredentialsRefused) error.hint = fetch_credentials_hint(context.lang);
        return BuiltinOutcome::failed(std::move(error));
    }
    FetchResponse& response = answer.value();
    if (response.status >= 400)
        return BuiltinOutcome::failed(builtin_error(msg::E0307, {address, uint_to_string(response.status)}));

    auto page = std::make_unique<Page>();
    // Uses the host's final address when it gives one, and the requested address otherwise.
    page->address = response.final_url.empty() ? address : std::move(response.final_url);
    page->content_type = std::move(response.content_type);
    page->body = utf8_sanitize(response.body);
    // The byte order mark is removed before page_json runs, so its check of the first character
    // sees the body's '{' or '['.
    if (std::string_view(page->body).starts_with(kUtf8ByteOrderMark)) page->body.erase(0, kUtf8ByteOrderMark.size());
    page->json = page_json(page->content_type, page->body);
    page->status = response.status;
    Value value = page_value(std::move(page));

    std::optional<Value> wanted = arg_value(args, 1);
    if (wanted && wanted->kind() != ValueKind::Nothing)
        return get_property(value, key_text(*wanted, context.lang), context.lang);
    return BuiltinOutcome::done(std::move(value));
}

}  // namespace vexlor
