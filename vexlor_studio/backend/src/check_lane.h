// The checks the page asks for (check_code), one at a time on a thread of their own, so that they never
// pile up: the editor asks again after every pause in typing, and each check of a long program takes
// a while.
//
// A check asked for while an older one of another text or language is still running or waiting
// supersedes it: the older is told to give up (the checker stops within a line or a statement) and is
// answered at once with no diagnostics, an answer the page no longer looks at, since its text has
// changed. A check of the same text and language as one running or waiting joins it and gets the same
// answer. So the check that Run asks for never waits behind an older check of the editor: it joins the
// editor's check of the same text or replaces it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lang.h"
#include "shell_ports.h"
#include "stack.h"
#include "threads.h"

namespace vexlor::studio {

class CheckLane {
public:
    // The check itself: the diagnostics of a source as the answer's JSON. It runs on the lane's thread
    // and gives up early, with any answer, once the check on its thread is asked to (check_stop.h).
    using Check = std::function<Json(const std::string& source, Lang lang)>;

    CheckLane(Check check, std::shared_ptr<ActivityCount> activity);
    // Tells the running check to give up and answers every check not yet answered with no diagnostics.
    ~CheckLane();
    CheckLane(const CheckLane&) = delete;
    CheckLane& operator=(const CheckLane&) = delete;

    // Takes one check_code invocation; its responder is answered exactly once, from the lane's thread or
    // (when superseded) from the caller's.
    void submit(std::string source, Lang lang, std::unique_ptr<Responder> responder);

private:
    using Waiters = std::vector<std::unique_ptr<Responder>>;

    struct Job {
        Job(std::string s, Lang l, ActivityCount::Token b) : source(std::move(s)), lang(l), busy(std::move(b)) {}
        const std::string source;
        const Lang lang;
        Waiters waiters;              // guarded by the lane's mutex_
        std::atomic<bool> stop{false};  // set under mutex_, read by the check
        ActivityCount::Token busy;
    };

    // Takes the waiting job, checks it and answers, until none waits.
    void drain();
    // Answers each with no diagnostics.
    static void answer_superseded(Waiters waiters);

    Check check_;
    std::shared_ptr<ActivityCount> activity_;
    std::mutex mutex_;
    std::shared_ptr<Job> running_;  // guarded by mutex_
    std::shared_ptr<Job> waiting_;  // guarded by mutex_
    bool draining_ = false;          // a drain is queued or going; guarded by mutex_
    // Last, so that it is destroyed first: its thread ends before the rest goes.
    WorkerPool thread_{1, kProgramStackBytes};
};

}  // namespace vexlor::studio
