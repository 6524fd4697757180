#include "gpu/texture_pool.h"

#include "gpu/memory_holder.h"
#include "gpu/texture_holder.h"

#include <algorithm>
#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velgrane {

namespace {

std::size_t byte_length(const TextureDesc& desc) { return texture_byte_length(desc).value_or(0); }

// Textures and buffers taken off a shelf under the lock; declared before the lock, so they are
// released after it is unlocked, since a release calls into the backend.
using Released = std::vector<std::shared_ptr<void>>;

} // namespace

struct TexturePool::Shelf {
    // A texture (of its descriptor) or a buffer (of its byte length).
    struct Idle {
        TextureDesc desc;
        std::shared_ptr<TextureHolder> texture;
        std::shared_ptr<MemoryHolder> buffer;
        std::size_t bytes = 0;
        // The shelf's acquisition count when the texture came back.
        std::uint64_t returned_at = 0;
    };
    // In the order they came back, oldest first.
    std::list<Idle> idle;
    std::uint64_t acquisitions = 0;
    Usage usage;

    static void give_up(Idle& item, Released& released)
    {
        if (item.texture) {
            released.push_back(std::move(item.texture));
        } else {
            released.push_back(std::move(item.buffer));
        }
    }

    // Takes an idle item off the shelf for a new holder.
    Idle take(std::list<Idle>::iterator item)
    {
        Idle taken = std::move(*item);
        idle.erase(item);
        usage.idle_bytes -= taken.bytes;
        --(taken.texture ? usage.idle_textures : usage.idle_buffers);
        ++usage.reused;
        return taken;
    }

    void release_oldest(Released& released)
    {
        Idle& oldest = idle.front();
        usage.idle_bytes -= oldest.bytes;
        --(oldest.texture ? usage.idle_textures : usage.idle_buffers);
        ++usage.dropped;
        give_up(oldest, released);
        idle.pop_front();
    }

    std::size_t release_all(Released& released)
    {
        const std::size_t count = idle.size();
        for (auto& item : idle) {
            give_up(item, released);
        }
        idle.clear();
        usage.idle_bytes = 0;
        usage.idle_textures = 0;
        usage.idle_buffers = 0;
        return count;
    }
};

struct TexturePool::State {
    mutable std::mutex mutex;
    std::size_t capacity = default_capacity;
    std::uint64_t idle_limit = default_idle_limit;
    std::unordered_map<const void*, Shelf> shelves;

    void trim(Shelf& shelf, Released& released) const
    {
        while (shelf.usage.idle_bytes > capacity && !shelf.idle.empty()) {
            shelf.release_oldest(released);
        }
    }

    // The oldest idle textures that sat through idle_limit acquisitions without being lent.
    void age(Shelf& shelf, Released& released) const
    {
        while (!shelf.idle.empty() && shelf.acquisitions - shelf.idle.front().returned_at >= idle_limit) {
            shelf.release_oldest(released);
        }
    }

    // An acquisition on the queue's shelf: the most recently returned idle item that matches
    // (the likeliest to be warm in caches), taken off the shelf, or an empty item; then the
    // shelf ages.
    template <typename Matches>
    Shelf::Idle lend_idle(const void* command_queue, Matches matches)
    {
        Shelf::Idle taken;
        Released released;
        std::lock_guard lock(mutex);
        Shelf& shelf = shelves[command_queue];
        ++shelf.acquisitions;
        const auto match = std::find_if(shelf.idle.rbegin(), shelf.idle.rend(), matches);
        if (match != shelf.idle.rend()) {
            taken = shelf.take(std::next(match).base());
        }
        age(shelf, released);
        return taken;
    }

    void count_made(const void* command_queue)
    {
        std::lock_guard lock(mutex);
        ++shelves[command_queue].usage.made;
    }
};

// Owns a lent texture or buffer; the holders the pool hands out share it, and the last one to
// go gives it back to its queue's shelf (or releases it when the pool is gone).
struct TexturePool::Lease {
    std::weak_ptr<State> state;
    const void* command_queue = nullptr;
    Shelf::Idle item;

    Lease(const std::shared_ptr<State>& pool, const void* queue, Shelf::Idle lent)
        : state(pool), command_queue(queue), item(std::move(lent))
    {
        std::lock_guard lock(pool->mutex);
        Shelf& shelf = pool->shelves[command_queue];
        shelf.usage.lent_bytes += item.bytes;
        ++(item.texture ? shelf.usage.lent_textures : shelf.usage.lent_buffers);
    }

    ~Lease()
    {
        const std::shared_ptr<State> pool = state.lock();
        if (!pool) {
            return;
        }
        Released released;
        std::lock_guard lock(pool->mutex);
        Shelf& shelf = pool->shelves[command_queue];
        const bool texture = item.texture != nullptr;
        shelf.usage.lent_bytes -= item.bytes;
        --(texture ? shelf.usage.lent_textures : shelf.usage.lent_buffers);
        if (shelf.usage.idle_bytes > pool->capacity || item.bytes > pool->capacity - shelf.usage.idle_bytes) {
            ++shelf.usage.dropped;
            Shelf::give_up(item, released);
            return;
        }
        item.returned_at = shelf.acquisitions;
        shelf.usage.idle_bytes += item.bytes;
        ++(texture ? shelf.usage.idle_textures : shelf.usage.idle_buffers);
        shelf.idle.push_back(std::move(item));
    }

    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
};

// Never destroyed, like the shared programs: the ordered shutdown empties it while the device
// cache lives, and at exit the runtime's own teardown may already have run.
TexturePool& TexturePool::instance()
{
    static auto* pool = new TexturePool;
    return *pool;
}

TexturePool::TexturePool() : state_(std::make_shared<State>()) {}

TexturePool::~TexturePool() { clear(); }

std::shared_ptr<TextureHolder> TexturePool::acquire(const void* command_queue, const TextureDesc& desc)
{
    std::shared_ptr<TextureHolder> texture =
        state_->lend_idle(command_queue, [&](const Shelf::Idle& idle) { return idle.texture && idle.desc == desc; })
            .texture;
    if (!texture) {
        try {
            texture = TextureHolder::Make(command_queue, desc);
        } catch (const texture::memory_exception&) {
            // Idle textures may be what the device lacks; without them the frame needs no more
            // memory than it would without a pool.
            Released released;
            {
                std::lock_guard lock(state_->mutex);
                std::size_t count = 0;
                for (auto& [queue, shelf] : state_->shelves) {
                    count += shelf.release_all(released);
                }
                if (count == 0) {
                    throw;
                }
            }
            released.clear();
            texture = TextureHolder::Make(command_queue, desc);
        }
        state_->count_made(command_queue);
    }
    // Only a texture in hand is lent: a failed acquisition leaves nothing to give back.
    TextureHolder* lent = texture.get();
    auto lease = std::make_shared<Lease>(
        state_, command_queue, Shelf::Idle{desc, std::move(texture), nullptr, byte_length(desc), 0});
    return std::shared_ptr<TextureHolder>(std::move(lease), lent);
}

std::shared_ptr<MemoryHolder> TexturePool::acquire_buffer(const void* command_queue, std::size_t length)
{
    std::shared_ptr<MemoryHolder> buffer =
        state_->lend_idle(command_queue, [&](const Shelf::Idle& idle) { return idle.buffer && idle.bytes == length; })
            .buffer;
    if (!buffer) {
        buffer = MemoryHolder::Make(command_queue, nullptr, length, 8);
        state_->count_made(command_queue);
    }
    MemoryHolder* lent = buffer.get();
    auto lease =
        std::make_shared<Lease>(state_, command_queue, Shelf::Idle{{}, nullptr, std::move(buffer), length, 0});
    return std::shared_ptr<MemoryHolder>(std::move(lease), lent);
}

void TexturePool::set_capacity(std::size_t bytes)
{
    Released released;
    std::lock_guard lock(state_->mutex);
    state_->capacity = bytes;
    for (auto& [queue, shelf] : state_->shelves) {
        state_->trim(shelf, released);
    }
}

std::size_t TexturePool::get_capacity() const
{
    std::lock_guard lock(state_->mutex);
    return state_->capacity;
}

void TexturePool::set_idle_limit(std::uint64_t acquisitions)
{
    std::lock_guard lock(state_->mutex);
    state_->idle_limit = acquisitions;
}

std::uint64_t TexturePool::get_idle_limit() const
{
    std::lock_guard lock(state_->mutex);
    return state_->idle_limit;
}

TexturePool::Usage TexturePool::usage(const void* command_queue) const
{
    std::lock_guard lock(state_->mutex);
    const auto shelf = state_->shelves.find(command_queue);
    return shelf == state_->shelves.end() ? Usage{} : shelf->second.usage;
}

TexturePool::Usage TexturePool::usage() const
{
    std::lock_guard lock(state_->mutex);
    Usage total;
    for (const auto& [queue, shelf] : state_->shelves) {
        total.idle_bytes += shelf.usage.idle_bytes;
        total.lent_bytes += shelf.usage.lent_bytes;
        total.idle_textures += shelf.usage.idle_textures;
        total.lent_textures += shelf.usage.lent_textures;
        total.idle_buffers += shelf.usage.idle_buffers;
        total.lent_buffers += shelf.usage.lent_buffers;
        total.reused += shelf.usage.reused;
        total.made += shelf.usage.made;
        total.dropped += shelf.usage.dropped;
    }
    return total;
}

void TexturePool::clear(const void* command_queue)
{
    Released released;
    std::lock_guard lock(state_->mutex);
    const auto shelf = state_->shelves.find(command_queue);
    if (shelf != state_->shelves.end()) {
        shelf->second.release_all(released);
    }
}

void TexturePool::clear()
{
    Released released;
    std::lock_guard lock(state_->mutex);
    for (auto& [queue, shelf] : state_->shelves) {
        shelf.release_all(released);
    }
}

} // namespace velgrane
