// The deterministic half-float picture every kernel bench renders from.
#pragma once

#include "gpu/texture_holder.h"

#include <cstdint>
#include <memory>

namespace velgrane::bench {

// Detail at every scale (a ramp, a 16-texel checker and noise), so no pass meets a flat input.
std::shared_ptr<TextureHolder> bench_picture(const void* queue, std::uint64_t width, std::uint64_t height);

} // namespace velgrane::bench
