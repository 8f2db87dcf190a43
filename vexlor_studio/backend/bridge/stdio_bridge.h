// The back end carried over standard input and output as JSON lines, for the page's browser tests and
// this folder's tests. In: one object per line, {"id": N, "cmd": NAME, "args": {...}} ("args" may be
// left out), or {"taken": B} (with "room": N, the bytes of output the reader would take in its next
// batch: event_pacer.h). Out: one object per line, {"id": N, "ok": VALUE} or {"id": N, "error":
// TEXT} for each invocation in the order they finish, and {"event": NAME, "payload": {...}, "batch": B}
// for each run event in the order emitted. A line that is not such an object gets {"id": N, "error":
// TEXT} under its own id when one can be read from it (also from a line that breaks off), else under
// a null id. Text that is not good UTF-8 and lone surrogates written as escapes ("\ud800") become
// U+FFFD, as wherever text enters; the line is then read as it stands. A {"taken": B} whose B is no
// whole number from 0 gets {"id": null, "error": TEXT} naming "taken", and one whose N is none "room".
//
// Events come in numbered batches, paced as the window paces them for its page (event_pacer.h): after
// a batch with output, more output comes only once the reader has said {"taken": B} for that batch (or
// a later one). Other events never wait. A reader that does not say so gets at most one batch of
// output, and the program that prints waits once it holds its bound of output. One output event
// carries at most kOutputEventMostBytes (32 KiB; a longer print comes in several). A batch of output
// alone carries output events up to kBatchOutputBytes (32 KiB, or the room the reader asked for, at
// most kBatchOutputMostBytes, 256 KiB) and the one that crosses that mark, at most 32 KiB more; a batch with another event carries all the output queued before that event too, at
// most the run's held-output bound (kHeldOutputLimitBytes, 1 MiB).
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

class LineEventSink;

class StdioBridge {
public:
    // `arguments`: the bridge's own command-line arguments, for startup_file.
    StdioBridge(std::shared_ptr<LineWriter> writer, std::vector<std::string> arguments, BuildWorker build_worker = {});

    void handle_line(std::string_view line);
    // End of input: stops every run and returns once the last finished event and every answer are out.
    void finish();

private:
    std::shared_ptr<LineWriter> writer_;
    std::shared_ptr<LineEventSink> events_;
    Studio studio_;
};

}  // namespace vexlor::studio
