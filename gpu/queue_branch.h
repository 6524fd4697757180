#pragma once

namespace velgrane {

// A second queue beside a main queue, for work that needs nothing the main queue does
// meanwhile. The device cache lends it from the main queue's context, so a texture or buffer
// made on either queue is valid on both; fork and join order the two queues on the device, and
// neither blocks the host.
//
//     QueueBranch branch(queue);       // fork: the branch's commands start after main's so far
//     SomePass side(branch.queue());   // the branch's work
//     ...                              // main's own work on queue, beside it
//     branch.join();                   // main's later commands start after the branch's
//     ...                              // main reads what the branch wrote
//     drop the branch's textures, then branch.end() (or let the destructor end it)
//
// The texture pool keeps one shelf per queue and lends a texture again as soon as its holders
// drop it, trusting that a queue runs its commands in order. Across two queues that holds only
// where the orders above make it hold:
// - a texture acquired on main and used on the branch goes back to main's shelf when dropped;
//   main may lend it at once to a command that runs beside the branch, so hold it until after
//   join();
// - a texture acquired on the branch and read on main after join() goes back to the branch's
//   shelf, and the branch queue's next user (this branch, or whoever the cache lends the queue
//   to next) may write it at once. end() therefore orders the branch queue after everything
//   main has enqueued so far before it gives the queue back: drop such textures only after
//   main's last read of them is enqueued, and end the branch only after that. Reads of them on
//   main enqueued after end() are not covered.
//
// When the context has no free queue, queue() is the main queue and fork, join and end order
// nothing: the branch's work then runs in line, in the order it was enqueued.
class QueueBranch {
public:
    // Forks. std::runtime_error when the ordering fails (the queue is given back first).
    explicit QueueBranch(const void* main_queue);
    // Ends the branch if end() was not called; a failure then keeps the queue lent for good,
    // which is safe, instead of giving back a queue whose order is unknown.
    ~QueueBranch();
    QueueBranch(const QueueBranch&) = delete;
    QueueBranch& operator=(const QueueBranch&) = delete;

    const void* queue() const { return branch_; }
    const void* main_queue() const { return main_; }
    // True when the branch has a queue of its own.
    bool is_parallel() const { return branch_ != main_; }

    // Main's commands enqueued from now on start after the branch's enqueued so far; may be
    // called more than once. std::runtime_error on failure.
    void join();
    // Joins, orders the branch queue after main's commands enqueued so far, and gives it back
    // to the device cache; queue() is then the main queue. std::runtime_error on failure, with
    // the queue kept lent.
    void end();

private:
    const void* main_;
    const void* branch_;
};

} // namespace velgrane
