/*
 * Borrows a second command queue and orders it against the main one at fork, join and end; when
 * none is free, branch_ equals main_ and every ordering step is skipped.
 */
#include "gpu/queue_branch.h"

#include "gpu/backend.h"
#include "gpu/device_cache.h"

namespace velgrane {

QueueBranch::QueueBranch(const void* main_queue)
    : main_(main_queue), branch_(gpu_device_cache::instance().get_command_queue_beside(main_queue))
{
    if (!branch_) {
        branch_ = main_;
        return;
    }
    try {
        backend::order_queue_after(branch_, main_);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the queue is returned
        // here.
        gpu_device_cache::instance().return_command_queue(branch_);
        throw;
    }
}

QueueBranch::~QueueBranch()
{
    if (!is_parallel()) {
        return;
    }
    try {
        end();
    } catch (...) {
        // The queue stays lent: its next user could overwrite textures main still reads.
    }
}

void QueueBranch::join()
{
    if (is_parallel()) {
        backend::order_queue_after(main_, branch_);
    }
}

void QueueBranch::end()
{
    if (!is_parallel()) {
        return;
    }
    join();
    backend::order_queue_after(branch_, main_);
    const void* returned = branch_;
    // Reset before the return, so a repeated end() or the destructor finds nothing left to do.
    branch_ = main_;
    gpu_device_cache::instance().return_command_queue(returned);
}

} // namespace velgrane
