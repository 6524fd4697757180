/*
 * Keeps process-wide tallies of device work in relaxed atomics, so any thread may count without a
 * lock. Making an object adds to the totals and to the live bytes, which may push up the peak; the
 * size returned then goes back through count_release. Switching counting on or off resets nothing.
 */
#include "gpu/device_counters.h"

#include <atomic>

namespace velgrane::device_counters {

namespace {

std::atomic<bool> on{false};
std::atomic<std::uint64_t> launches{0};
std::atomic<std::uint64_t> textures{0};
std::atomic<std::uint64_t> buffers{0};
std::atomic<std::uint64_t> bytes_made{0};
std::atomic<std::uint64_t> live_bytes{0};
std::atomic<std::uint64_t> peak_live_bytes{0};

void raise_peak(std::uint64_t live)
{
    std::uint64_t peak = peak_live_bytes.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once this value is stored or another thread
    // has stored one at least as high.
    while (live > peak && !peak_live_bytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}

std::size_t count_allocation(std::atomic<std::uint64_t>& objects, std::size_t bytes)
{
    if (!on.load(std::memory_order_relaxed)) {
        return 0;
    }
    objects.fetch_add(1, std::memory_order_relaxed);
    bytes_made.fetch_add(bytes, std::memory_order_relaxed);
    // fetch_add returns the old value: 100 live plus 50 new raises the peak to at least 150.
    raise_peak(live_bytes.fetch_add(bytes, std::memory_order_relaxed) + bytes);
    return bytes;
}

} // namespace

void set_enabled(bool enabled) { on.store(enabled, std::memory_order_relaxed); }

bool enabled() { return on.load(std::memory_order_relaxed); }

Snapshot snapshot()
{
    return {launches.load(std::memory_order_relaxed), textures.load(std::memory_order_relaxed),
        buffers.load(std::memory_order_relaxed), bytes_made.load(std::memory_order_relaxed),
        live_bytes.load(std::memory_order_relaxed), peak_live_bytes.load(std::memory_order_relaxed)};
}

void reset_peak() { peak_live_bytes.store(live_bytes.load(std::memory_order_relaxed), std::memory_order_relaxed); }

void count_launch()
{
    if (on.load(std::memory_order_relaxed)) {
        launches.fetch_add(1, std::memory_order_relaxed);
    }
}

std::size_t count_texture(std::size_t bytes) { return count_allocation(textures, bytes); }

std::size_t count_buffer(std::size_t bytes) { return count_allocation(buffers, bytes); }

void count_release(std::size_t bytes)
{
    // The switch is not consulted here: an object counted earlier must still be subtracted after
    // counting is turned off, or live_bytes would stay too high.
    if (bytes != 0) {
        live_bytes.fetch_sub(bytes, std::memory_order_relaxed);
    }
}

} // namespace velgrane::device_counters
