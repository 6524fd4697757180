/*
 * Stalls OpenCL queues and watches their progress, so a test can see which commands wait for
 * which. QueueGate blocks a queue with a barrier on a user event, and QueueMarker polls an event
 * at a queue's end. ran_with_queues_held uses both on a main and a branch queue, while
 * QueuesTakenBeside empties the cache of free queues.
 */
#include "tests/gpu/support/queue_gate.h"

#include "gpu/device_cache.h"

#include <gtest/gtest.h>

#include <thread>

namespace velgrane::test {

namespace {

cl_command_queue cl_queue(const void* queue) { return static_cast<cl_command_queue>(const_cast<void*>(queue)); }

} // namespace

QueueGate::QueueGate(const void* queue)
{
    cl_context context = nullptr;
    // A user event must belong to the same context as the queue that waits on it.
    clGetCommandQueueInfo(cl_queue(queue), CL_QUEUE_CONTEXT, sizeof(context), &context, nullptr);
    cl_int code = CL_SUCCESS;
    event_ = clCreateUserEvent(context, &code);
    EXPECT_EQ(code, CL_SUCCESS);
    EXPECT_EQ(clEnqueueBarrierWithWaitList(cl_queue(queue), 1, &event_, nullptr), CL_SUCCESS);
    clFlush(cl_queue(queue));
}

QueueGate::~QueueGate()
{
    // Must come first: a barrier whose event is never completed would block the queue for good.
    release();
    clReleaseEvent(event_);
}

void QueueGate::release()
{
    // OpenCL lets a user event's status be set only once, and the destructor calls this again
    // after an explicit release.
    if (!released_) {
        clSetUserEventStatus(event_, CL_COMPLETE);
        released_ = true;
    }
}

QueueMarker::QueueMarker(const void* queue)
{
    EXPECT_EQ(clEnqueueMarkerWithWaitList(cl_queue(queue), 0, nullptr, &event_), CL_SUCCESS);
    // Polling the event does not submit the marker, so without the flush it might never complete.
    clFlush(cl_queue(queue));
}

QueueMarker::~QueueMarker() { clReleaseEvent(event_); }

bool QueueMarker::completes_within(std::chrono::milliseconds limit) const
{
    const auto until = std::chrono::steady_clock::now() + limit;
    // Checks at least once, even with a zero limit. A command that failed has a negative status,
    // never CL_COMPLETE, and so ends in false.
    do {
        cl_int status = CL_QUEUED;
        clGetEventInfo(event_, CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof(status), &status, nullptr);
        if (status == CL_COMPLETE) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

QueuesTakenBeside::QueuesTakenBeside(const void* queue)
{
    while (const void* free_queue = gpu_device_cache::instance().get_command_queue_beside(queue)) {
        taken_.push_back(free_queue);
    }
}

QueuesTakenBeside::~QueuesTakenBeside()
{
    for (const void* lent : taken_) {
        gpu_device_cache::instance().return_command_queue(lent);
    }
}

bool ran_with_queues_held(const void* queue, bool branch_first, const std::function<void()>& work)
{
    auto& cache = gpu_device_cache::instance();
    const void* branch = cache.get_command_queue_beside(queue);
    EXPECT_NE(branch, nullptr);
    if (!branch) {
        return false;
    }
    // Given back before work runs, so that a fork inside work can be lent this same queue.
    cache.return_command_queue(branch);
    {
        QueueGate main_held(queue);
        QueueGate branch_held(branch);
        work();
        (branch_first ? branch_held : main_held).release();
        std::this_thread::sleep_for(queue_settle);
    }
    // Both gates are gone by now; a marker behind a closed gate would wait out the whole limit.
    return QueueMarker(branch).completes_within(queue_done);
}

} // namespace velgrane::test
