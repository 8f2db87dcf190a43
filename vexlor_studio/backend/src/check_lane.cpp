#include "check_lane.h"

#include <utility>

#include "check_stop.h"

namespace vexlor::studio {

CheckLane::CheckLane(Check check, std::shared_ptr<ActivityCount> activity)
    : check_(std::move(check)), activity_(std::move(activity)) {}

CheckLane::~CheckLane() {
    Waiters unanswered;
    {
        std::lock_guard lock(mutex_);
        if (waiting_) unanswered = std::move(waiting_->waiters);
        waiting_.reset();
        if (running_) {
            running_->stop = true;
            for (auto& waiter : running_->waiters) unanswered.push_back(std::move(waiter));
            running_->waiters.clear();
        }
    }
    answer_superseded(std::move(unanswered));
    // The thread, destroyed first of the members, waits for the drain, which finds nothing more to do.
}

void CheckLane::answer_superseded(Waiters waiters) {
    for (std::unique_ptr<Responder>& waiter : waiters) waiter->answer(Json::array());
}

void CheckLane::submit(std::string source, Lang lang, std::unique_ptr<Responder> responder) {
    Waiters superseded;
    bool start = false;
    {
        std::lock_guard lock(mutex_);
        auto same = [&](const std::shared_ptr<Job>& job) {
            return job && !job->stop && job->lang == lang && job->source == source;
        };
        if (same(waiting_)) return waiting_->waiters.push_back(std::move(responder));
        if (same(running_)) return running_->waiters.push_back(std::move(responder));
        if (waiting_) superseded = std::move(waiting_->waiters);
        if (running_ && !running_->stop) {
            running_->stop = true;
            for (auto& waiter : running_->waiters) superseded.push_back(std::move(waiter));
            running_->waiters.clear();
        }
        waiting_ = std::make_shared<Job>(std::move(source), lang, activity_->begin());
        waiting_->waiters.push_back(std::move(responder));
        start = !draining_;
        draining_ = true;
    }
    // Answered outside the lock: a responder may do anything.
    answer_superseded(std::move(superseded));
    if (!start) return;
    try {
        thread_.post([this] { drain(); });
    } catch (...) {
        // No thread to be had: the check is answered as one whose checker failed, with no diagnostics.
        Waiters unanswered;
        {
            std::lock_guard lock(mutex_);
            draining_ = false;
            if (waiting_) unanswered = std::move(waiting_->waiters);
            waiting_.reset();
        }
        answer_superseded(std::move(unanswered));
    }
}

void CheckLane::drain() {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::lock_guard lock(mutex_);
            job = std::move(waiting_);
            running_ = job;
            if (!job) {
                draining_ = false;
                return;
            }
        }
        Json answer = Json::array();
        try {
            ScopedCheckStop stop(job->stop);
            answer = check_(job->source, job->lang);
        } catch (...) {
            answer = Json::array();  // a fault of the checker looks like a program without problems
        }
        Waiters waiters;
        {
            std::lock_guard lock(mutex_);
            running_.reset();
            // A stopped job was answered when it was superseded; its waiters are gone.
            waiters = std::move(job->waiters);
            job->waiters.clear();
        }
        for (std::unique_ptr<Responder>& waiter : waiters) waiter->answer(answer);
    }
}

}  // namespace vexlor::studio
