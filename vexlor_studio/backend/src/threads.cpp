#include "threads.h"

#include <pthread.h>

#include <stdexcept>
#include <utility>

namespace vexlor::studio {

std::string thread_name(std::string name) {
    if (name.size() > kThreadNameBytes) name.resize(kThreadNameBytes);
    return name;
}

namespace {

struct ThreadStart {
    std::string name;
    std::function<void()> body;
};

void* thread_main(void* raw) {
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(raw));
    if (!start->name.empty()) pthread_setname_np(pthread_self(), start->name.c_str());
    try {
        start->body();
    } catch (...) {
        // A body is its own boundary; anything escaping it must not end the process.
    }
    return nullptr;
}

// Starts `body` on a new thread; a joinable one's handle goes to `joinable`, otherwise it is detached.
bool start_thread(const std::string& name, size_t stack_bytes, std::function<void()> body, pthread_t* joinable) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    bool ok = pthread_attr_setdetachstate(&attr, joinable ? PTHREAD_CREATE_JOINABLE : PTHREAD_CREATE_DETACHED) == 0;
    if (ok && stack_bytes != 0) ok = pthread_attr_setstacksize(&attr, stack_bytes) == 0;
    auto start = std::make_unique<ThreadStart>(ThreadStart{thread_name(name), std::move(body)});
    pthread_t thread;
    if (ok) ok = pthread_create(&thread, &attr, thread_main, start.get()) == 0;
    pthread_attr_destroy(&attr);
    if (ok) {
        start.release();  // the thread owns it now
        if (joinable) *joinable = thread;
    }
    return ok;
}

}  // namespace

bool start_detached_thread(const std::string& name, size_t stack_bytes, std::function<void()> body) {
    return start_thread(name, stack_bytes, std::move(body), nullptr);
}

ActivityCount::Token::Token(std::shared_ptr<ActivityCount> count) : count_(std::move(count)) {
    std::lock_guard lock(count_->mutex_);
    ++count_->busy_;
}

ActivityCount::Token::~Token() {
    if (!count_) return;
    std::lock_guard lock(count_->mutex_);
    if (--count_->busy_ == 0) count_->idle_.notify_all();
}

void ActivityCount::wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return busy_ == 0; });
}

WorkerPool::~WorkerPool() {
    std::vector<pthread_t> threads;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        threads = std::move(threads_);
    }
    ready_.notify_all();
    for (pthread_t thread : threads) pthread_join(thread, nullptr);
}

void WorkerPool::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        // Threads are made on first use; a failure to make one throws to the caller before the task
        // is queued, unless an earlier thread can take it.
        while (threads_.size() < size_) {
            pthread_t thread;
            if (!start_thread("vexlor-worker", stack_bytes_, [this] { work(); }, &thread)) {
                if (threads_.empty()) throw std::runtime_error("failed to spawn thread");
                break;
            }
            threads_.push_back(thread);
        }
        tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
}

void WorkerPool::work() {
    while (true) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return closing_ || !tasks_.empty(); });
            if (tasks_.empty()) return;  // closing, nothing left
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        try {
            task();
        } catch (...) {
            // A task answers its own invocation; a fault that escapes it ends only that task.
        }
    }
}

}  // namespace vexlor::studio
