#pragma once

#include "gpu/device_cache.h"
#include "network/records/resolution.h"
#include "state/state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine_test {

// A processing state for tests: the given one with a grain canvas twice the largest tiny frame,
// as every test state has (the default canvas costs a full-size grain generator per frame).
inline velgrane::State with_test_canvas(velgrane::State state = {})
{
    state.grain_options.canvas_size = {128.0f, 72.0f};
    return state;
}

// The PoCL device, and frames small enough for tests.
inline const void* test_device()
{
    return velgrane::gpu_device_cache::instance().get_default_device();
}

inline std::vector<velgrane::benchmark::Resolution> tiny_resolutions(std::size_t count = 3)
{
    const std::vector<velgrane::benchmark::Resolution> all = {
        {"r1", "tiny", 64, 36},
        {"r2", "tinier", 32, 18},
        {"r3", "tiniest", 16, 8},
    };
    return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(count, all.size()))};
}

} // namespace engine_test
