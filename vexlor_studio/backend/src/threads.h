// Threads of the back end: detached threads with a name and a stack size of their own (the run
// thread), a count of the work still going on (so that a carrier can wait for it before it exits),
// and the small pool on which check_code, build_exe and show_in_folder run off the caller's thread.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vexlor::studio {

// Linux keeps at most 15 bytes of a thread's name (16 with the terminating zero).
inline constexpr size_t kThreadNameBytes = 15;

// The name cut to the bytes Linux keeps.
std::string thread_name(std::string name);

// Starts `body` on a new detached thread with the name (none when empty) and the stack size (the
// system's default when 0). False when the system cannot make the thread; `body` is then not run.
bool start_detached_thread(const std::string& name, size_t stack_bytes, std::function<void()> body);

// How much work is still going on: a run's threads and the pool's tasks each hold one token.
class ActivityCount : public std::enable_shared_from_this<ActivityCount> {
public:
    // Counts as busy until the token is destroyed.
    class Token {
    public:
        Token() = default;
        explicit Token(std::shared_ptr<ActivityCount> count);
        Token(Token&&) noexcept = default;
        Token& operator=(Token&&) noexcept = delete;
        ~Token();

    private:
        std::shared_ptr<ActivityCount> count_;
    };

    Token begin() { return Token(shared_from_this()); }
    // Returns once no token is held.
    void wait_idle();

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    size_t busy_ = 0;  // guarded by mutex_
};

// A fixed number of threads, each with the given stack (the system's default when 0), taking tasks in
// the order they were posted. The threads start with the first task. Destroying the pool runs what is
// still queued, then joins the threads.
class WorkerPool {
public:
    WorkerPool(size_t threads, size_t stack_bytes) : size_(threads == 0 ? 1 : threads), stack_bytes_(stack_bytes) {}
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();

    // Queues the task; a task that throws ends only itself.
    void post(std::function<void()> task);

private:
    void work();

    const size_t size_;
    const size_t stack_bytes_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;  // guarded by mutex_
    bool closing_ = false;                     // guarded by mutex_
    std::vector<pthread_t> threads_;           // guarded by mutex_
};

}  // namespace vexlor::studio
