/*
 * Supplies the workers on which observers run and ends their threads. A scheduler wraps a factory,
 * and each create_worker call runs it: event_loop hands out threads of a shared pool, new_thread
 * starts a thread for that worker alone. Both enter their threads in one registry, whose mutex
 * guards the two lists and the counter. shutdown empties that registry under the lock, then closes
 * and joins the threads outside it.
 */
#include "rx/scheduler.h"

#include "rx/detail/serial_thread.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace rx {

namespace detail {

namespace {

// Every thread the layer started, so that shutdown can join them. Never destroyed: threads
// that are still running at process exit must not meet a destroyed registry.
struct registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<serial_thread>> pool;
    std::size_t next = 0;
    // Keeps a thread listed after its worker has closed it, until a later new_thread call or
    // shutdown joins it.
    std::vector<std::shared_ptr<serial_thread>> dedicated;
};

registry& the_registry()
{
    static registry* instance = new registry;
    return *instance;
}

// Has no destructor of its own, unlike dedicated_worker: other subscriptions may share the pool
// thread, so it must go on running when one of them lets go.
class pool_worker final : public executor {
public:
    explicit pool_worker(std::shared_ptr<serial_thread> thread) : thread_(std::move(thread)) {}
    void post(std::function<void()> task) override { thread_->post(std::move(task)); }

private:
    std::shared_ptr<serial_thread> thread_;
};

// Owns its thread: when the subscription that holds it goes away the thread winds down.
class dedicated_worker final : public executor {
public:
    explicit dedicated_worker(std::shared_ptr<serial_thread> thread) : thread_(std::move(thread)) {}
    // Closes without joining. The registry holds another share of the thread, so the object
    // outlives this worker and can be joined later.
    ~dedicated_worker() override { thread_->close(); }
    void post(std::function<void()> task) override { thread_->post(std::move(task)); }

private:
    std::shared_ptr<serial_thread> thread_;
};

std::size_t pool_size()
{
    // hardware_concurrency may return 0 when the count is unknown. 0 or 2 gives 4 threads, 16
    // gives 16.
    return std::max<std::size_t>(std::thread::hardware_concurrency(), 4);
}

} // namespace

void close_gui_work();

} // namespace detail

scheduler::scheduler(factory make) : make_(std::move(make)) {}

std::shared_ptr<detail::executor> scheduler::create_worker() const
{
    return make_();
}

scheduler event_loop()
{
    return scheduler([] {
        auto& reg = detail::the_registry();
        std::lock_guard lock(reg.mutex);
        // True on first use and again after shutdown has emptied the registry, which is how a
        // fresh pool comes about.
        if (reg.pool.empty()) {
            for (std::size_t i = 0; i < detail::pool_size(); ++i) {
                reg.pool.push_back(std::make_shared<detail::serial_thread>());
            }
            reg.next = 0;
        }
        // With four threads, successive workers get threads 0, 1, 2, 3, 0 and so on. The counter
        // needs no atomic because the registry lock is held.
        auto thread = reg.pool[reg.next++ % reg.pool.size()];
        return std::shared_ptr<detail::executor>(std::make_shared<detail::pool_worker>(thread));
    });
}

scheduler new_thread()
{
    return scheduler([] {
        auto thread = std::make_shared<detail::serial_thread>();
        auto& reg = detail::the_registry();
        std::vector<std::shared_ptr<detail::serial_thread>> finished;
        {
            std::lock_guard lock(reg.mutex);
            // Running threads move to the front in their old order and finished ones behind done:
            // running, finished, running becomes running, running, then finished.
            auto done = std::stable_partition(reg.dedicated.begin(), reg.dedicated.end(),
                [](const auto& t) { return !t->has_finished(); });
            finished.assign(done, reg.dedicated.end());
            reg.dedicated.erase(done, reg.dedicated.end());
            reg.dedicated.push_back(thread);
        }
        // Joined after the lock is released, so other callers of the registry don't wait for these
        // joins.
        for (auto& t : finished) {
            t->join();
        }
        return std::shared_ptr<detail::executor>(std::make_shared<detail::dedicated_worker>(thread));
    });
}

void shutdown()
{
    auto& reg = detail::the_registry();
    std::vector<std::shared_ptr<detail::serial_thread>> threads;
    {
        std::lock_guard lock(reg.mutex);
        threads = std::move(reg.pool);
        threads.insert(threads.end(), reg.dedicated.begin(), reg.dedicated.end());
        // A moved-from vector has no guaranteed content; clearing makes sure that event_loop sees
        // an empty pool.
        reg.pool.clear();
        reg.dedicated.clear();
    }
    detail::close_gui_work();
    // All threads are closed before the first join, so they can wind down side by side instead of
    // one after another.
    for (auto& t : threads) {
        t->close();
    }
    for (auto& t : threads) {
        t->join();
    }
}

} // namespace rx
