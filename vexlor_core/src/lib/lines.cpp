#include "lib/lines.h"

namespace vexlor {

std::vector<std::string_view> collect_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        size_t end = feed;
        if (end > start && text[end - 1] == '\r') --end;
        lines.push_back(text.substr(start, end - start));
        start = feed + 1;
    }
    return lines;
}

}  // namespace vexlor
