#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace velgrane {

// The queue pool of both backends. A context of a device holds `queues`, shared entries with a
// lent flag and a queue handle, and the `mutex` that guards the flags; the two members name the
// flag and the handle, which each backend spells its own way. The caller holds the lock of the
// context list.
template <auto lent, auto handle>
class QueuePool {
public:
    // The first free queue of the context, now lent; null when all of them are.
    template <typename Context>
    static const void* lend_from(Context& context)
    {
        std::lock_guard lock(context.mutex);
        for (const auto& queue : context.queues) {
            if (!((*queue).*lent)) {
                (*queue).*lent = true;
                return (*queue).*handle;
            }
        }
        return nullptr;
    }

    // A free queue of the first context that is of the device and has one. When the device's
    // queues are all lent, further() makes another context for it (null for a device it does
    // not know), which joins the list and lends its first queue.
    template <typename Context, typename OfDevice, typename Further>
    static const void* lend(
        std::vector<std::shared_ptr<Context>>& contexts, OfDevice of_device, Further further)
    {
        for (const auto& context : contexts) {
            if (of_device(*context)) {
                if (const void* queue = lend_from(*context)) {
                    return queue;
                }
            }
        }
        std::shared_ptr<Context> added = further();
        if (!added) {
            return nullptr;
        }
        contexts.push_back(added);
        return lend_from(*added);
    }

    // A free queue of the context that holds the queue, now lent; null when that context has
    // none free or no context holds the queue.
    template <typename Context>
    static const void* lend_beside(
        const std::vector<std::shared_ptr<Context>>& contexts, const void* queue)
    {
        for (const auto& context : contexts) {
            bool holds = false;
            {
                std::lock_guard lock(context->mutex);
                for (const auto& entry : context->queues) {
                    holds = holds || (*entry).*handle == queue;
                }
            }
            if (holds) {
                return lend_from(*context);
            }
        }
        return nullptr;
    }

    // Frees the queue in whichever context holds it; false when none does.
    template <typename Context>
    static bool give_back(const std::vector<std::shared_ptr<Context>>& contexts, const void* queue)
    {
        for (const auto& context : contexts) {
            std::lock_guard lock(context->mutex);
            for (const auto& entry : context->queues) {
                if ((*entry).*handle == queue) {
                    (*entry).*lent = false;
                    return true;
                }
            }
        }
        return false;
    }
};

} // namespace velgrane
