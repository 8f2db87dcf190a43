/*
 * Builds a temporary file name in the same directory as a target, and on non-Windows systems makes
 * the process ignore SIGXFSZ.
 */
#include "os/temporary_name.h"

#ifndef _WIN32
#include <csignal>
#endif

namespace vexlor {

std::string temporary_name_beside(std::string_view target, std::string_view lead, std::string_view random) {
    const size_t slash = target.rfind('/');
    const size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
    std::string_view name = target.substr(name_start);
    const size_t added = lead.size() + 1 + random.size() + 4;  // lead, ".", random, ".tmp"
    // With lead "~" and an 8-byte random, added is 14, so at most kMaxNameBytes - 14 bytes of the
    // name are kept; if added reaches the limit, the name is dropped.
    const size_t room = added < kMaxNameBytes ? kMaxNameBytes - added : 0;
    if (name.size() > room) {
        size_t end = room;
        // Back to the first byte of a character: continuation bytes are 10xxxxxx.
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
        name = name.substr(0, end);
    }
    std::string out(target.substr(0, name_start));
    out.append(lead).append(name).append(".").append(random).append(".tmp");
    return out;
}

void ignore_file_size_signal() {
#ifndef _WIN32
    // The static is initialised once, so later calls skip the signal call.
    static const bool ignored = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)ignored;
#endif
}

}  // namespace vexlor
