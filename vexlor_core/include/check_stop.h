// A check running on one thread may be asked, from another, to give up: the studio asks so when the
// text it checks has changed again. The long stages of a check look at the request as they go (a line,
// a statement at a time), and a check that was asked gives no diagnostics at all.
#pragma once

#include <atomic>

namespace vexlor {

// While it lives, a check on this thread gives up once `flag` is set.
class ScopedCheckStop {
public:
    explicit ScopedCheckStop(const std::atomic<bool>& flag);
    ~ScopedCheckStop();
    ScopedCheckStop(const ScopedCheckStop&) = delete;
    ScopedCheckStop& operator=(const ScopedCheckStop&) = delete;

private:
    const std::atomic<bool>* previous_;
};

// Whether the check on this thread has been asked to give up (never, without a ScopedCheckStop).
bool check_stop_requested();

}  // namespace vexlor
