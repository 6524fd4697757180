#include "gpu/texture_pool.h"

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

} // namespace

struct TexturePool::Shelf {
    struct Idle {
        TextureDesc desc;
        std::shared_ptr<TextureHolder> texture;
        std::size_t bytes = 0;
    };
    // Oldest first.
    std::list<Idle> idle;
    Usage usage;
};

struct TexturePool::State {
    mutable std::mutex mutex;
    std::size_t capacity = default_capacity;
    std::unordered_map<const void*, Shelf> shelves;

    // Moves the oldest idle textures out until the shelf fits the bound; the caller releases
    // them after unlocking, since a release calls into the backend.
    void trim(Shelf& shelf, std::vector<std::shared_ptr<TextureHolder>>& released)
    {
        while (shelf.usage.idle_bytes > capacity && !shelf.idle.empty()) {
            shelf.usage.idle_bytes -= shelf.idle.front().bytes;
            --shelf.usage.idle_textures;
            released.push_back(std::move(shelf.idle.front().texture));
            shelf.idle.pop_front();
        }
    }
};

// Owns a lent texture; the holders the pool hands out share it, and the last one to go gives
// the texture back to its queue's shelf (or releases it when the pool is gone).
struct TexturePool::Lease {
    std::weak_ptr<State> state;
    const void* command_queue = nullptr;
    TextureDesc desc;
    std::size_t bytes = 0;
    std::shared_ptr<TextureHolder> texture;

    ~Lease()
    {
        const std::shared_ptr<State> pool = state.lock();
        if (!pool) {
            return;
        }
        std::vector<std::shared_ptr<TextureHolder>> released;
        std::lock_guard lock(pool->mutex);
        Shelf& shelf = pool->shelves[command_queue];
        shelf.usage.lent_bytes -= bytes;
        --shelf.usage.lent_textures;
        if (bytes > pool->capacity) {
            released.push_back(std::move(texture));
            return;
        }
        shelf.idle.push_back(Shelf::Idle{std::move(desc), std::move(texture), bytes});
        shelf.usage.idle_bytes += bytes;
        ++shelf.usage.idle_textures;
        pool->trim(shelf, released);
    }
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
    auto lease = std::make_shared<Lease>();
    lease->state = state_;
    lease->command_queue = command_queue;
    lease->desc = desc;
    lease->bytes = byte_length(desc);
    {
        std::lock_guard lock(state_->mutex);
        Shelf& shelf = state_->shelves[command_queue];
        // The most recently returned match: the likeliest to be warm in caches.
        const auto match = std::find_if(shelf.idle.rbegin(), shelf.idle.rend(),
            [&](const Shelf::Idle& idle) { return idle.desc == desc; });
        if (match != shelf.idle.rend()) {
            lease->texture = std::move(match->texture);
            shelf.usage.idle_bytes -= match->bytes;
            --shelf.usage.idle_textures;
            shelf.idle.erase(std::next(match).base());
            ++shelf.usage.reused;
        }
    }
    if (!lease->texture) {
        lease->texture = TextureHolder::Make(command_queue, desc);
        std::lock_guard lock(state_->mutex);
        ++state_->shelves[command_queue].usage.made;
    }
    {
        std::lock_guard lock(state_->mutex);
        Shelf& shelf = state_->shelves[command_queue];
        shelf.usage.lent_bytes += lease->bytes;
        ++shelf.usage.lent_textures;
    }
    TextureHolder* texture = lease->texture.get();
    return std::shared_ptr<TextureHolder>(std::move(lease), texture);
}

void TexturePool::set_capacity(std::size_t bytes)
{
    std::vector<std::shared_ptr<TextureHolder>> released;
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
        total.reused += shelf.usage.reused;
        total.made += shelf.usage.made;
    }
    return total;
}

void TexturePool::clear(const void* command_queue)
{
    std::vector<std::shared_ptr<TextureHolder>> released;
    std::lock_guard lock(state_->mutex);
    const auto shelf = state_->shelves.find(command_queue);
    if (shelf == state_->shelves.end()) {
        return;
    }
    for (auto& idle : shelf->second.idle) {
        released.push_back(std::move(idle.texture));
    }
    shelf->second.idle.clear();
    shelf->second.usage.idle_bytes = 0;
    shelf->second.usage.idle_textures = 0;
}

void TexturePool::clear()
{
    std::vector<std::shared_ptr<TextureHolder>> released;
    std::lock_guard lock(state_->mutex);
    for (auto& [queue, shelf] : state_->shelves) {
        for (auto& idle : shelf.idle) {
            released.push_back(std::move(idle.texture));
        }
        shelf.idle.clear();
        shelf.usage.idle_bytes = 0;
        shelf.usage.idle_textures = 0;
    }
}

} // namespace velgrane
