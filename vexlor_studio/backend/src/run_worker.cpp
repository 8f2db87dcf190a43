/*
 * Starts one run of a source text on two detached threads and reports its end. start_run registers
 * the run with Runs, which stops earlier runs, works out the base folder and creates the shared
 * RunEvents. It then spawns the output flusher and the run thread, and a failed spawn removes the
 * registry entry and throws. The run thread calls the SourceRunner against a StudioHost and turns
 * any exception into an internal failure. It then marks the events done, flushes or drops leftover
 * output, removes the run from the registry and sends exactly one finished event. The flusher
 * loops until RunEvents::done, so set_done ends it both after a run and after a failed start.
 */
#include "run_worker.h"

#include <exception>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "messages/internal_error.h"
#include "os/memory.h"
#include "studio_host.h"

namespace vexlor::studio {

namespace {

constexpr const char* kFlusherThreadFailure = "failed to spawn thread";
constexpr const char* kRunThreadFailure = "実行用のスレッドを作れませんでした";

// What the run thread owns. The activity token comes first so that it is released last.
struct RunJob {
    ActivityCount::Token busy;
    std::shared_ptr<RunEvents> events;
    InputReceiver input;
    std::string source;
    std::optional<std::string> base_folder;
    StopFlag stop_flag;
    std::shared_ptr<Runs> runs;
    uint32_t run_id = 0;
    Lang lang = Lang::Ja;
    SourceRunner runner;
};

// Builds a Failed outcome at the Internal stage: the detail text goes into the diagnostic and is
// also kept in the outcome. It is empty when the thrown value was not a std::exception.
SourceRunOutcome internal_failure(Lang lang, std::string detail) {
    Diagnostic report = internal_error_diagnostic(lang, detail);
    return SourceRunOutcome{SourceRunOutcome::Kind::Failed, SourceRunOutcome::Stage::Internal, std::move(report),
                            std::move(detail)};
}

void run_worker(RunJob job) {
    SourceRunOutcome outcome;
    {
        // The host exists only inside this block, so it and the input receiver moved into it are
        // destroyed before any output handling or the finished event.
        StudioHost host(job.events, std::move(job.input), job.stop_flag);
        try {
            // The runner works on this thread. base_folder is moved into the call, so
            // job.base_folder must not be read afterwards.
            outcome = job.runner(job.source, host, job.stop_flag, std::move(job.base_folder), job.lang);
        } catch (const std::exception& e) {
            outcome = internal_failure(job.lang, e.what());
        } catch (...) {
            outcome = internal_failure(job.lang, std::string());
        }
    }
    // Output written since the flusher's last turn goes out before the finished event; the event
    // lock keeps any turn of the flusher that is under way ahead of both. A stopped run's is dropped.
    job.events->set_done();
    // The flag is read once, after the run, so the output handling and the finished event agree on
    // whether the run was stopped.
    const bool stopped = stop_requested(job.stop_flag);
    if (stopped)
        job.events->drop_output();
    else
        job.events->flush_output();
    const FinishedEvent event = finished_event(job.run_id, outcome, stopped);
    // The entry is removed before finish, so by the time the finished event is sent, send_input
    // and stop on this id do nothing.
    job.runs->remove(job.run_id);
    job.events->finish(event);
    // The studio lives on after the run: what the run freed goes back to the system.
    job.source.clear();
    // clear alone keeps the buffer's capacity; shrink_to_fit releases a large source's buffer
    // before return_freed_memory runs.
    job.source.shrink_to_fit();
    return_freed_memory();
}

// done is checked only between turns, and each turn first sleeps kFlushInterval (30 ms). The loop
// therefore ends within one turn after set_done, and its shared ownership keeps events alive until
// then.
void output_flusher(const std::shared_ptr<RunEvents>& events, const StopFlag& stop_flag) {
    while (!events->done()) {
        std::this_thread::sleep_for(kFlushInterval);
        if (stop_requested(stop_flag))
            events->drop_output();
        else
            events->flush_output();
    }
}

}  // namespace

std::optional<std::string> base_folder_for(const std::optional<std::string>& path, const DocumentsFolder& documents) {
    if (path && !path->empty()) {
        const std::filesystem::path file(*path);
        if (file.has_relative_path()) return file.parent_path().string();
    }
    // A missing documents callback is treated like one that found no folder.
    std::optional<std::filesystem::path> folder = documents ? documents() : std::nullopt;
    if (!folder) return std::nullopt;
    *folder /= kDocumentsSubfolder;
    std::error_code error;
    std::filesystem::create_directories(*folder, error);
    // error_code overloads report failures without throwing, and the result counts only when the
    // folder exists as a directory afterwards.
    if (error || !std::filesystem::is_directory(*folder, error)) return std::nullopt;
    return folder->string();
}

// Traced: any kind other than Failed gives ok with no error. A Failed outcome at Internal gives
// not ok with its error even when stop is set. At any other stage, a set stop gives ok and stopped
// with no error, and an unset stop gives not ok with the error.
FinishedEvent finished_event(uint32_t run_id, const SourceRunOutcome& outcome, bool stop_set) {
    FinishedEvent event{run_id, true, stop_set, std::nullopt};
    if (outcome.kind != SourceRunOutcome::Kind::Failed) return event;
    if (outcome.stage == SourceRunOutcome::Stage::Internal) {
        event.ok = false;
        event.error = outcome.error;
        return event;
    }
    if (stop_set) return event;
    event.ok = false;
    event.error = outcome.error;
    return event;
}

uint32_t start_run(const RunServices& services, std::string source, const std::optional<std::string>& path,
                   Lang lang) {
    const uint32_t run_id = services.runs->new_run_id();
    StopFlag stop_flag = make_stop_flag();
    InputChannel channel = make_input_channel();
    // The sender end goes to the registry so that send_input reaches this run, and the receiver
    // later goes to the run thread. Registering here also stops every earlier run.
    services.runs->register_run(run_id, RunEntry{std::move(channel.sender), stop_flag});
    std::optional<std::string> base_folder = base_folder_for(path, services.documents);
    auto events = std::make_shared<RunEvents>(services.events, run_id);

    // std::function wants copyable bodies: the move-only parts travel behind shared pointers.
    auto flusher_busy = std::make_shared<ActivityCount::Token>(services.activity->begin());
    const bool flusher_started =
        start_detached_thread("", 0, [flusher_busy, events, stop_flag] { output_flusher(events, stop_flag); });
    if (!flusher_started) {
        // No thread has started yet, so taking the entry back out is the only undo this path does.
        services.runs->remove(run_id);
        throw std::runtime_error(kFlusherThreadFailure);
    }
    RunJob job{services.activity->begin(), events,   std::move(channel.receiver), std::move(source),
               std::move(base_folder),      stop_flag, services.runs,               run_id,
               lang,                        services.runner};
    // run_worker moves the job out of the shared pointer, which leaves it with sole ownership, so
    // the body can do its work only once.
    auto body = [job = std::make_shared<RunJob>(std::move(job))]() mutable { run_worker(std::move(*job)); };
    if (!start_detached_thread("vexlor-run-" + std::to_string(run_id), kRunStackBytes, std::move(body))) {
        // The flusher is already running; set_done makes its loop exit after its current turn.
        events->set_done();  // ends the flusher
        services.runs->remove(run_id);
        throw std::runtime_error(kRunThreadFailure);
    }
    return run_id;
}

}  // namespace vexlor::studio
