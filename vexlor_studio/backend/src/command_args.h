// Taking a command's arguments out of the invocation's JSON object. Keys are compared exactly; keys a
// command does not read are ignored. The first key that is missing or of the wrong type gives the
// rejection text, and the keys after it are not looked at:
//   invalid args `<key>` for command `<command>`: <what was wrong>
// where a missing key reads "command <command> missing required key <key>".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell_ports.h"

namespace vexlor::studio {

class CommandArgs {
public:
    // `args` is the invocation's object; anything else has none of the keys.
    CommandArgs(std::string_view command, const Json& args) : command_(command), args_(args) {}

    // A JSON string.
    std::string text(std::string_view key);
    // A JSON integer from 0 to 4,294,967,295.
    uint32_t u32(std::string_view key);
    // A JSON string; null or an absent key mean none.
    std::optional<std::string> optional_text(std::string_view key);
    // A JSON array of strings; null or an absent key mean none.
    std::vector<std::string> optional_texts(std::string_view key);

    // Whether every argument so far was taken; the values taken after a failure are empty.
    bool ok() const { return !error_; }
    // The rejection text of the first failure.
    const std::string& error() const { return *error_; }

private:
    // The key's value; none (and the failure recorded) when an earlier key failed or this one is absent
    // and required.
    const Json* find(std::string_view key, bool required);
    void fail(std::string_view key, std::string_view why);

    std::string_view command_;
    const Json& args_;
    std::optional<std::string> error_;
};

}  // namespace vexlor::studio
