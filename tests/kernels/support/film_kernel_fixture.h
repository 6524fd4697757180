#pragma once

// The shared fixture of the film kernel suites: make a kernel from a State, run it on a small
// frame on the test device, and compare the result with a host reference of the formula,
// reporting the worst pixel.

#include "gpu/kernel.h"
#include "gpu/texture_desc.h"
#include "state/state.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velgrane::test {

inline constexpr std::uint64_t frame_width = 64;
inline constexpr std::uint64_t frame_height = 36;

using Rgba = std::array<float, 4>;

// RGBA float pixels, row by row.
struct Image {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::vector<float> rgba;

    Rgba at(std::uint64_t x, std::uint64_t y) const;
    void set(std::uint64_t x, std::uint64_t y, const Rgba& value);
};

// Deterministic pseudo-random colours in [0, 1], alpha included.
Image random_image(std::uint32_t seed, std::uint64_t width = frame_width,
    std::uint64_t height = frame_height);
// Every pixel the same colour.
Image uniform_image(const Rgba& color, std::uint64_t width = frame_width,
    std::uint64_t height = frame_height);

// The default state with a small grain canvas, as every test state has.
State test_state();

// A film kernel of the state-driven constructor form, with no textures yet, on the test queue,
// waiting for each launch and using the embedded library.
template <class K, class... Extra>
std::shared_ptr<K> make_film_kernel(const State& state, Extra&&... extra)
{
    return std::make_shared<K>(
        gpu_queue(), state, std::forward<Extra>(extra)..., nullptr, nullptr, true, std::string{});
}

// Uploads the source, runs the kernel into a new destination of the given size (the source's
// when zero) and reads the destination back.
Image run_film_kernel(Kernel& kernel, const Image& source, std::uint64_t width = 0,
    std::uint64_t height = 0, TextureDesc::PixelFormat format = TextureDesc::rgba32float);
// Runs the kernel with one texture as its source and its destination.
Image run_film_kernel_in_place(
    Kernel& kernel, const Image& source, TextureDesc::PixelFormat format = TextureDesc::rgba32float);

// The host reference: the formula applied to every pixel of the source.
Image host_reference(const Image& source,
    const std::function<Rgba(const Rgba& color, std::uint64_t x, std::uint64_t y)>& formula);

// Success when sizes agree and every channel is within tolerance; otherwise the worst pixel
// (x, y, channel, both values) and how many channels are off.
::testing::AssertionResult images_near(const Image& actual, const Image& expected, float tolerance);

// Success when no channel is NaN or infinite; otherwise the first such pixel.
::testing::AssertionResult all_finite(const Image& image);

} // namespace velgrane::test
