// The back end carried over standard input and output as JSON lines, for the page's browser tests and
// this folder's tests. In: one object per line, {"id": N, "cmd": NAME, "args": {...}} ("args" may be
// left out). Out: one object per line, {"id": N, "ok": VALUE} or {"id": N, "error": TEXT} for each
// invocation in the order they finish, and {"event": NAME, "payload": {...}} for each run event in the
// order emitted. A line that is not such an object gets {"id": null, "error": TEXT}.
#pragma once

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "shell_ports.h"
#include "studio.h"

namespace vexlor::studio {

// Writes whole lines from any thread, one at a time, each flushed at once.
class LineWriter {
public:
    explicit LineWriter(std::ostream& out) : out_(out) {}
    void write(const Json& value);

private:
    std::mutex mutex_;
    std::ostream& out_;
};

class StdioBridge {
public:
    // `arguments`: the bridge's own command-line arguments, for startup_file.
    StdioBridge(std::shared_ptr<LineWriter> writer, std::vector<std::string> arguments, BuildWorker build_worker = {});

    void handle_line(std::string_view line);
    // End of input: stops every run and returns once the last finished event and every answer are out.
    void finish();

private:
    std::shared_ptr<LineWriter> writer_;
    Studio studio_;
};

}  // namespace vexlor::studio
