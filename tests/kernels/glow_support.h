#pragma once

// Helpers of the halation, bloom and mixer suites on top of the film kernel fixture: device
// kernels launched by name with their own arguments, and the sampled read with which every film
// kernel reads an image of another size.

#include "gpu/command_encoder.h"
#include "gpu/texture_holder.h"
#include "tests/kernels/support/film_kernel_fixture.h"

#include <functional>
#include <memory>
#include <string>

namespace velgrane::test {

using Texture = std::shared_ptr<TextureHolder>;

Texture upload(const Image& image, TextureDesc::PixelFormat format = TextureDesc::rgba32float);
Image download(const TextureHolder& texture);

// The colour of an image for texel (x, y) of a destination of width x height: the texel itself
// at equal sizes, otherwise the bilinear read at (x, y) x (size - 1) / (destination size - 1)
// whose taps are the four texels around that point shifted by -0.1, clamped to the edge.
Rgba sampled(const Image& image, std::uint64_t width, std::uint64_t height, std::uint64_t x, std::uint64_t y);

// Launches a kernel of the library: source at 0, destination at 1, then bind's arguments.
// Textures bound in bind must outlive the call.
void run_kernel(const std::string& name, const Texture& source, const Texture& destination,
    const std::function<void(CommandEncoder&)>& bind);

// The same for a kernel that fills a run of sixteen texels of a row per work item.
void run_lanes_kernel(const std::string& name, const Texture& source, const Texture& destination,
    const std::function<void(CommandEncoder&)>& bind);

// The largest difference over every channel; infinity when the sizes differ or a value is NaN.
float largest_difference(const Image& a, const Image& b);

} // namespace velgrane::test
