#pragma once

#include "gpu/texture_desc.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace velgrane {

class MemoryHolder;
class TextureHolder;

// Textures that a pass makes and drops every frame, kept for the next frame's pass on the same
// command queue instead of being allocated again; likewise device buffers that the host neither
// fills nor reads (a pass's scratch), which would otherwise be memory the device touches afresh
// every frame. One pool serves every pass; each queue has its own shelf of idle textures and
// buffers, bounded two ways:
// - in bytes: a texture handed back to a shelf it would overfill is released, and the shelf
//   keeps what it holds. Frames ask for the same textures in the same order, so when a frame's
//   textures do not all fit, the ones kept are lent again every frame, while releasing the
//   oldest would release each texture just before the frame asks for it again;
// - in age: an idle texture left on its shelf while the queue serves idle_limit acquisitions is
//   released, so shapes the frames no longer ask for (another resolution) do not stay.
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
        std::size_t idle_buffers = 0;
        std::size_t lent_buffers = 0;
        // Acquisitions served from a shelf and those that made a new texture or buffer.
        std::uint64_t reused = 0;
        std::uint64_t made = 0;
        // Textures and buffers released by the bound or by their age instead of being kept.
        std::uint64_t dropped = 0;
    };

    // Bound of one queue's shelf when none is set: what a default 3840 x 2160 frame leaves on
    // the shelf (about 670 MB; 380 MB at 1920 x 1080) with room for the other size's textures
    // while they age out. A bound below a frame's textures would make some of them every frame.
    static constexpr std::size_t default_capacity = std::size_t{1} << 30;
    // A default frame makes about 37 acquisitions, so a texture is released after about seven
    // frames that did not ask for it.
    static constexpr std::uint64_t default_idle_limit = 256;

    // The process-wide pool.
    static TexturePool& instance();

    TexturePool();
    ~TexturePool();
    TexturePool(const TexturePool&) = delete;
    TexturePool& operator=(const TexturePool&) = delete;

    // A texture of the descriptor (the label aside) on the queue: an idle one from the queue's
    // shelf, else a new one from TextureHolder::Make. When the device has no memory left for
    // it, every shelf is emptied and the texture made once more; a second failure passes to
    // the caller. It returns to the shelf when its last holder drops it.
    std::shared_ptr<TextureHolder> acquire(const void* command_queue, const TextureDesc& desc);

    // A device buffer of the length on the queue that the host neither fills nor reads: an idle
    // one of that length from the queue's shelf, else a new one from MemoryHolder::Make (whose
    // failure passes to the caller). It returns to the shelf when its last holder drops it, and
    // holds whatever its last user left in it.
    std::shared_ptr<MemoryHolder> acquire_buffer(const void* command_queue, std::size_t length);

    // Bound of each queue's shelf in bytes; shelves above a lowered bound release their oldest
    // idle textures at once.
    void set_capacity(std::size_t bytes);
    std::size_t get_capacity() const;

    // Acquisitions on a queue that an idle texture may sit through before it is released.
    void set_idle_limit(std::uint64_t acquisitions);
    std::uint64_t get_idle_limit() const;

    // What the pool holds on one queue, and on every queue together.
    Usage usage(const void* command_queue) const;
    Usage usage() const;

    // Releases the idle textures and buffers of one queue, or of every queue (before the device
    // goes away). Lent ones are released by their holders.
    void clear(const void* command_queue);
    void clear();

private:
    struct Shelf;
    struct Lease;
    struct State;

    std::shared_ptr<State> state_;
};

} // namespace velgrane
