#pragma once

#include "gpu/texture_desc.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace velgrane {

class TextureHolder;

// Textures that a pass makes and drops every frame, kept for the next frame's pass on the same
// command queue instead of being allocated again. One pool serves every pass; each queue has
// its own shelf of idle textures, bounded in bytes: a texture handed back to a full shelf
// releases the oldest idle ones first, and one larger than the bound is released at once.
// A queue runs its launches in order, so a texture handed back while launches that use it are
// still queued is safe to lend again on the same queue. A lent texture holds whatever its last
// user left in it.
class TexturePool {
public:
    struct Usage {
        // Idle textures on the shelves and textures lent out, in bytes of host layout.
        std::size_t idle_bytes = 0;
        std::size_t lent_bytes = 0;
        std::size_t idle_textures = 0;
        std::size_t lent_textures = 0;
        // Acquisitions served from a shelf and those that made a new texture.
        std::uint64_t reused = 0;
        std::uint64_t made = 0;
    };

    // Bound of one queue's shelf when none is set.
    static constexpr std::size_t default_capacity = std::size_t{256} << 20;

    // The process-wide pool.
    static TexturePool& instance();

    TexturePool();
    ~TexturePool();
    TexturePool(const TexturePool&) = delete;
    TexturePool& operator=(const TexturePool&) = delete;

    // A texture of the descriptor (the label aside) on the queue: an idle one from the queue's
    // shelf, else a new one from TextureHolder::Make, whose failures pass to the caller. It
    // returns to the shelf when its last holder drops it.
    std::shared_ptr<TextureHolder> acquire(const void* command_queue, const TextureDesc& desc);

    // Bound of each queue's shelf in bytes; shelves above a lowered bound are trimmed at once.
    void set_capacity(std::size_t bytes);
    std::size_t get_capacity() const;

    // What the pool holds on one queue, and on every queue together.
    Usage usage(const void* command_queue) const;
    Usage usage() const;

    // Releases the idle textures of one queue, or of every queue (before the device goes away).
    // Lent textures are released by their holders.
    void clear(const void* command_queue);
    void clear();

private:
    struct Shelf;
    struct Lease;
    struct State;

    std::shared_ptr<State> state_;
};

} // namespace velgrane
