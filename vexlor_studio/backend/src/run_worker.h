// One run of a program in the studio: run_code registers it and starts its two threads, the run
// worker (check, compile, run, then exactly one finished event) and the output flusher (sends the
// held-back output every 30 ms until the program is over).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host.h"
#include "lang.h"
#include "run.h"
#include "run_events.h"
#include "runs.h"
#include "shell_ports.h"
#include "stack.h"
#include "threads.h"

namespace vexlor::studio {

// The run thread's stack: the machine and the checker walk deep programs recursively.
inline constexpr size_t kRunStackBytes = kProgramStackBytes;
// How often held-back output reaches the window: one output event per turn at most.
inline constexpr std::chrono::milliseconds kFlushInterval{30};
// The folder joined to the Documents folder for runs of programs that have no file yet.
inline constexpr std::string_view kDocumentsSubfolder = "Vexlor";

// Runs a source text to its end on the calling thread (vexlor::run_source; tests put in their own).
using SourceRunner =
    std::function<SourceRunOutcome(std::string_view source, Host& host, StopFlag stop_flag,
                                   std::optional<std::string> base_folder, Lang lang)>;
// The user's Documents folder, none when it cannot be determined.
using DocumentsFolder = std::function<std::optional<std::filesystem::path>()>;

// What every run shares with the studio.
struct RunServices {
    std::shared_ptr<EventSink> events;
    std::shared_ptr<Runs> runs;
    std::shared_ptr<ActivityCount> activity;
    SourceRunner runner;
    DocumentsFolder documents;
};

// The folder a run resolves relative file names against: the parent of `path` when it is present,
// not empty and not only a root (a bare file name gives the empty folder, which leaves names as they
// are); otherwise Documents joined with "Vexlor", made with its missing parents; none when Documents
// is unknown or the folder cannot be made.
std::optional<std::string> base_folder_for(const std::optional<std::string>& path, const DocumentsFolder& documents);

// The finished event for how the run ended and the stop flag as read after it: an error of a run whose
// stop flag is set counts as a stop (ok, stopped, no error); an internal failure keeps its E0000 report.
FinishedEvent finished_event(uint32_t run_id, const SourceRunOutcome& outcome, bool stop_set);

// Registers a new run (stopping every earlier one), starts its flusher and its worker thread
// "vexlor-run-<id>" and answers its id. When a thread cannot be made, the run is taken back out of the
// registry and std::runtime_error is thrown with the system's text ("failed to spawn thread" for the
// flusher, "実行用のスレッドを作れませんでした" for the run thread); no event is sent for it.
uint32_t start_run(const RunServices& services, std::string source, const std::optional<std::string>& path,
                   Lang lang);

}  // namespace vexlor::studio
