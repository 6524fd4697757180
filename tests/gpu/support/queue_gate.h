#pragma once

// Holding an OpenCL queue back and watching another's progress, to see on the device which
// commands wait for which.

#include "src/platforms/opencl/cl_api.h"

#include <chrono>
#include <functional>
#include <vector>

namespace velgrane::test {

// Holds the queue's later commands back until release() or the end of the scope, so a failing
// check never leaves the queue stalled.
class QueueGate {
public:
    explicit QueueGate(const void* queue);
    ~QueueGate();
    QueueGate(const QueueGate&) = delete;
    QueueGate& operator=(const QueueGate&) = delete;

    void release();

private:
    cl_event event_ = nullptr;
    bool released_ = false;
};

// A marker at the queue's end: complete once every command enqueued before it is.
class QueueMarker {
public:
    explicit QueueMarker(const void* queue);
    ~QueueMarker();
    QueueMarker(const QueueMarker&) = delete;
    QueueMarker& operator=(const QueueMarker&) = delete;

    bool completes_within(std::chrono::milliseconds limit) const;

private:
    cl_event event_ = nullptr;
};

// Long enough for a free queue's short commands to complete on a loaded machine, and the
// limit for a released one.
inline constexpr std::chrono::milliseconds queue_settle{150};
inline constexpr std::chrono::milliseconds queue_done{20000};

// Lends out every free queue beside `queue` for its lifetime, so a branch forked from `queue`
// meanwhile finds none and runs in line: the one-queue form a branch must equal.
class QueuesTakenBeside {
public:
    explicit QueuesTakenBeside(const void* queue);
    ~QueuesTakenBeside();
    QueuesTakenBeside(const QueuesTakenBeside&) = delete;
    QueuesTakenBeside& operator=(const QueuesTakenBeside&) = delete;

private:
    std::vector<const void*> taken_;
};

// Enqueues `work` while `queue` and the queue a branch forked from it is lent (the first free one
// beside it) are both held back, then lets the branch's or the main queue go first, so only the
// fork and join can order what runs; true once the branch queue has finished in time.
bool ran_with_queues_held(const void* queue, bool branch_first, const std::function<void()>& work);

} // namespace velgrane::test
