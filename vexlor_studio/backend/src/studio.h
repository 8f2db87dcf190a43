// The studio's back end as its carriers see it: one object, made with the carrier's event sink, that
// takes every command invocation of the page. Nothing here knows GTK or WebKit.
//
//   auto studio = std::make_shared<Studio>(events, StudioOptions{.arguments = {...}});
//   // for every invocation, on one thread, one at a time:
//   if (!studio->dispatch_command(name, args, responder)) responder->reject(unknown_command_text(name));
//
// The commands, compared with the name byte for byte in this order: check_code, run_code,
// send_input, stop_code, translate_code, format_code, builtins, keywords, build_exe, show_in_folder,
// startup_file, drafts_open, draft_save, draft_remove, recent_files. check_code answers later from a
// thread of its own (check_lane.h: a newer check supersedes an older one); build_exe, show_in_folder,
// translate_code, format_code, the drafts' commands and recent_files answer later from the studio's
// worker pool; the others answer before dispatch_command returns.
//
// The drafts (drafts.h): drafts_open {} answers {window, drafts: [{id, record, own}]}; draft_save
// {record: object, document?} replaces this window's record (answers true, or false for a record older
// than the last written), `document` ({id, text} or {id, base, changes: [[from, to, insert], ...]},
// see DraftDocument) being the window's document that a record's text {"document": id} stands for;
// draft_remove {id} removes a record this window holds (answers whether it held one).
// The recent files (recent.h), one list for every window: recent_files {add?, forget?, known?}, each
// a list of paths, makes that change on the list as kept now and answers the list after it. Runs
// send their events to the sink from their own threads.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "build_command.h"
#include "desktop.h"
#include "run_worker.h"
#include "shell_ports.h"

namespace vexlor::studio {

// Threads that answer build_exe, show_in_folder, translate_code and format_code: builds are rare and
// the rest short.
inline constexpr size_t kWorkerThreads = 4;

struct StudioOptions {
    // The program's command-line arguments without its own name; startup_file looks in them.
    std::vector<std::string> arguments;
    // The builder. Without one, build_exe is rejected with the internal-error text.
    BuildWorker build_worker;
    // Replaceable for tests; the defaults are the real ones.
    SourceRunner run_source;  // default: vexlor::run_source
    DocumentsFolder documents_folder;  // default: user_documents_folder
    std::function<DesktopStatus(const std::string& path)> show_in_folder;  // default: the file manager
    std::filesystem::path drafts_folder;  // default (empty): user_drafts_folder()
    std::filesystem::path recent_file;    // default (empty): user_recent_file()
};

class Studio {
public:
    Studio(std::shared_ptr<EventSink> events, StudioOptions options = {});
    // Stops every run (their threads end on their own), then waits for the worker pool's queued tasks.
    ~Studio();
    Studio(const Studio&) = delete;
    Studio& operator=(const Studio&) = delete;

    // Takes one invocation. For the name of a command it moves `responder` out, answers or rejects
    // it exactly once (now, or later from a worker thread) and returns true; an argument error is
    // rejected with its text before any of the command's body runs. For any other name it returns
    // false and leaves `responder` as it was: the carrier rejects with unknown_command_text(name).
    // A fault that escapes a command's body rejects the invocation with the fault's text.
    bool dispatch_command(std::string_view name, const Json& args, std::unique_ptr<Responder>& responder);

    // Sets the stop flag of every registered run.
    void stop_all_runs();
    // Returns once every run has sent its finished event and its threads have ended, and the worker
    // pool has answered everything it was given. Runs started meanwhile are waited for too.
    void wait_idle();

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace vexlor::studio
