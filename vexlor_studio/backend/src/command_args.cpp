/*
 * Reads a command's arguments out of the invocation's JSON. Each reader goes through find, which
 * returns nothing once error_ is set, so the first failure's text is kept and no later key
 * overwrites it. fail builds the rejection text, and unexpected describes the offending value the
 * way the messages show it. A reader that fails returns an empty value (empty string, 0, nullopt
 * or an empty vector), so callers should check ok() before using what they read.
 */
#include "command_args.h"

#include <charconv>
#include <limits>

namespace vexlor::studio {

namespace {

// How the JSON value that came instead looks in a message: `invalid type: integer `3`, expected ...`.
std::string unexpected(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<int64_t>()) + "`";
        case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<uint64_t>()) + "`";
        // For example, 2.0 comes out of to_chars as "2" and becomes "2.0", while 1e300 comes out
        // as "1e+300" and stays as it is. If to_chars fails, the text is empty before ".0" is
        // added.
        case Json::value_t::number_float: {
            char digits[32];
            auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value.get<double>());
            std::string text(digits, ec == std::errc() ? end : digits);
            if (text.find_first_of(".eE") == std::string::npos) text += ".0";
            return "floating point `" + text + "`";
        }
        case Json::value_t::string:
            // Dumps the string quoted and escaped, with no ASCII-only escaping. Invalid UTF-8 is
            // replaced rather than thrown on, so building the message never fails.
            return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "a value of another kind";
    }
}

}  // namespace

const Json* CommandArgs::find(std::string_view key, bool required) {
    // After a failure every key reads as absent, and nothing is recorded, so the first error
    // stands.
    if (error_) return nullptr;
    if (args_.is_object()) {
        auto found = args_.find(key);
        if (found != args_.end()) return &*found;
    }
    if (required) fail(key, "command " + std::string(command_) + " missing required key " + std::string(key));
    return nullptr;
}

void CommandArgs::fail(std::string_view key, std::string_view why) {
    error_ = "invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + std::string(why);
}

std::string CommandArgs::text(std::string_view key) {
    const Json* value = find(key, true);
    if (value == nullptr) return {};
    if (!value->is_string()) {
        fail(key, "invalid type: " + unexpected(*value) + ", expected a string");
        return {};
    }
    return value->get<std::string>();
}

uint32_t CommandArgs::u32(std::string_view key) {
    const Json* value = find(key, true);
    if (value == nullptr) return 0;
    constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
    // A value built in C++ holds a non-negative integer as signed; one read from JSON text as unsigned.
    if (value->is_number_unsigned() && value->get<uint64_t>() <= kMax) return static_cast<uint32_t>(value->get<uint64_t>());
    // A negative integer such as -1, or an unsigned one above kMax such as 4294967296, reaches the
    // next branch: "invalid value: integer `-1`, expected u32". A float or a string gets "invalid
    // type" instead.
    if (value->is_number_integer() && !value->is_number_unsigned() && value->get<int64_t>() >= 0 &&
        static_cast<uint64_t>(value->get<int64_t>()) <= kMax)
        return static_cast<uint32_t>(value->get<int64_t>());
    if (value->is_number_integer()) {
        fail(key, "invalid value: " + unexpected(*value) + ", expected u32");
        return 0;
    }
    fail(key, "invalid type: " + unexpected(*value) + ", expected u32");
    return 0;
}

std::optional<std::string> CommandArgs::optional_text(std::string_view key) {
    const Json* value = find(key, false);
    // A null counts as an absent key, so it is not an error.
    if (value == nullptr || value->is_null()) return std::nullopt;
    if (!value->is_string()) {
        fail(key, "invalid type: " + unexpected(*value) + ", expected a string");
        return std::nullopt;
    }
    return value->get<std::string>();
}

std::vector<std::string> CommandArgs::optional_texts(std::string_view key) {
    const Json* value = find(key, false);
    std::vector<std::string> texts;
    if (value == nullptr || value->is_null()) return texts;
    if (!value->is_array()) {
        fail(key, "invalid type: " + unexpected(*value) + ", expected a sequence of strings");
        return {};
    }
    // A single non-string item fails the whole key and discards the items already collected.
    for (const Json& item : *value) {
        if (!item.is_string()) {
            fail(key, "invalid type: " + unexpected(item) + ", expected a string");
            return {};
        }
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

}  // namespace vexlor::studio
