#pragma once

// Helpers for suites that run GPU work on the device of this machine.

#include "gpu/texture_desc.h"
#include "gpu/texture_holder.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace velgrane::test {

// A command queue of the default device, lent once per process and kept. Fails the calling
// test (and returns null) when the machine has no device.
const void* gpu_queue();

// A 2D image of the format filled from RGBA float pixels (converted to the format: half,
// float, or integers scaled from [0, 1] for the unsigned formats).
std::shared_ptr<TextureHolder> make_image(const void* queue, std::uint64_t width,
    std::uint64_t height, const std::vector<float>& rgba,
    TextureDesc::PixelFormat format = TextureDesc::rgba32float);

// The image's pixels as RGBA floats (integer formats scaled to [0, 1]); empty when the
// read-back fails.
std::vector<float> read_image(const TextureHolder& texture);

// Deterministic pseudo-random RGBA values in [0, 1].
std::vector<float> random_pixels(std::size_t pixel_count, std::uint32_t seed);

float half_to_float(std::uint16_t half);
std::uint16_t float_to_half(float value);

} // namespace velgrane::test
