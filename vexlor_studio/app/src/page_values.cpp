#include "page_values.h"

#include <cmath>
#include <memory>

#include "page_requests.h"

namespace vexlor::studio {
namespace {

// Owns a reference the JavaScriptCore API hands out.
struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Held = std::unique_ptr<JSCValue, Unref>;

// Whether a text is whole UTF-16 (no lone surrogate): the engine's own String.prototype.isWellFormed,
// made once per context.
bool well_formed(JSCValue* text) {
    JSCContext* context = jsc_value_get_context(text);
    auto* check = static_cast<JSCValue*>(g_object_get_data(G_OBJECT(context), "vexlor-well-formed"));
    if (!check) {
        check = jsc_context_evaluate(context, "(function (s) { return s.isWellFormed(); })", -1);
        g_object_set_data_full(G_OBJECT(context), "vexlor-well-formed", check, g_object_unref);
    }
    Held answer(jsc_value_function_call(check, JSC_TYPE_VALUE, text, G_TYPE_NONE));
    return answer && jsc_value_to_boolean(answer.get());
}

// Whether JSON.stringify leaves the value out of an object (null in an array).
bool left_out(JSCValue* value) { return jsc_value_is_undefined(value) || jsc_value_is_function(value); }

Result<Json, std::string> json_of(JSCValue* value, int depth) {
    if (depth > kMaxRequestDepth) return err(std::string(kBadRequestText));
    if (jsc_value_is_null(value) || left_out(value)) return Json(nullptr);
    if (jsc_value_is_boolean(value)) return Json(jsc_value_to_boolean(value) != FALSE);
    if (jsc_value_is_number(value)) {
        const double number = jsc_value_to_double(value);
        if (!std::isfinite(number)) return Json(nullptr);
        // JSON.stringify writes a whole number below 1e21 with its digits, which read back as an integer.
        // (Read back, a number beyond 64 bits is a number with a fraction again.)
        if (number == std::trunc(number) && std::fabs(number) < 1e21) {
            if (number >= 0 && number < 18446744073709551616.0) return Json(static_cast<uint64_t>(number));
            if (number < 0 && number > -9223372036854775808.0) return Json(static_cast<int64_t>(number));
        }
        return Json(number);
    }
    if (jsc_value_is_string(value)) {
        if (!well_formed(value)) return err(std::string(kLoneSurrogateText));
        // As bytes: a text may hold NUL characters.
        GBytes* bytes = jsc_value_to_string_as_bytes(value);
        gsize size = 0;
        const auto* data = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
        Json out = Json(data ? std::string(data, size) : std::string());
        if (bytes) g_bytes_unref(bytes);
        return out;
    }
    if (jsc_value_is_array(value)) {
        Held length(jsc_value_object_get_property(value, "length"));
        const int32_t count = length ? jsc_value_to_int32(length.get()) : 0;
        Json out = Json::array();
        for (int32_t i = 0; i < count; ++i) {
            Held item(jsc_value_object_get_property_at_index(value, static_cast<guint>(i)));
            Result<Json, std::string> converted = json_of(item.get(), depth + 1);
            if (!converted) return converted;
            out.push_back(std::move(converted).value());
        }
        return out;
    }
    if (jsc_value_is_object(value)) {
        Json out = Json::object();
        gchar** names = jsc_value_object_enumerate_properties(value);
        for (gchar** name = names; name && *name; ++name) {
            Held member(jsc_value_object_get_property(value, *name));
            if (left_out(member.get())) continue;
            Result<Json, std::string> converted = json_of(member.get(), depth + 1);
            if (!converted) {
                g_strfreev(names);
                return converted;
            }
            out[*name] = std::move(converted).value();
        }
        g_strfreev(names);
        return out;
    }
    return err(std::string(kBadRequestText));
}

}  // namespace

Result<Json, std::string> page_message_of(JSCValue* value) { return json_of(value, 0); }

}  // namespace vexlor::studio
