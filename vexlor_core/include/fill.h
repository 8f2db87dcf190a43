// Filling the "{}" places of a suggestion pattern, left to right. An argument that itself holds
// "{}" is copied as it is, never filled again.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vexlor {

inline std::string fill_pattern(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    auto next = args.begin();
    size_t i = 0;
    while (i < pattern.size()) {
        if (next != args.end() && pattern.compare(i, 2, "{}") == 0) {
            out += *next++;
            i += 2;
        } else {
            out += pattern[i++];
        }
    }
    return out;
}

}  // namespace vexlor
