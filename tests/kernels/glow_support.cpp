/*
 * Moves float images to device textures and back, launches kernels on them by name, and computes
 * on the host the values those kernels should read. A test uploads its inputs, runs a kernel into
 * a destination texture, downloads that, and measures it against a host image built with the
 * sampled read. The helpers keep no state of their own between calls.
 */
#include "tests/kernels/glow_support.h"

#include "gpu/kernel.h"
#include "kernels/texel_lanes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velgrane::test {

namespace {

// Coordinates are signed because a tap may lie at -1, which must clamp to 0 before the unsigned
// conversion.
Rgba clamped_at(const Image& image, long x, long y)
{
    const long w = static_cast<long>(image.width);
    const long h = static_cast<long>(image.height);
    return image.at(static_cast<std::uint64_t>(std::clamp(x, 0L, w - 1)),
        static_cast<std::uint64_t>(std::clamp(y, 0L, h - 1)));
}

Rgba mix(const Rgba& a, const Rgba& b, float t)
{
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t, a[3] + (b[3] - a[3]) * t};
}

// Maps the first index to 0 and the last to 1; a size of 1 gives 0 instead of dividing by zero.
float edge_ratio(std::uint64_t index, std::uint64_t size)
{
    return size > 1 ? static_cast<float>(index) / static_cast<float>(size - 1) : 0.0f;
}

} // namespace

Texture upload(const Image& image, TextureDesc::PixelFormat format)
{
    return make_image(gpu_queue(), image.width, image.height, image.rgba, format);
}

Image download(const TextureHolder& texture)
{
    return Image{texture.get_width(), texture.get_height(), read_image(texture)};
}

Rgba sampled(const Image& image, std::uint64_t width, std::uint64_t height, std::uint64_t x, std::uint64_t y)
{
    if (image.width == width && image.height == height) {
        return image.at(x, y);
    }
    // From width 4 to 8, x = 7 gives 2.9: taps 2 and 3, fraction 0.9. x = 0 gives -0.1: taps -1
    // and 0, both clamped to texel 0.
    const float px = edge_ratio(x, width) * static_cast<float>(image.width - 1) - 0.1f;
    const float py = edge_ratio(y, height) * static_cast<float>(image.height - 1) - 0.1f;
    const long i = static_cast<long>(std::floor(px));
    const long j = static_cast<long>(std::floor(py));
    const float fx = px - std::floor(px);
    const float fy = py - std::floor(py);
    return mix(mix(clamped_at(image, i, j), clamped_at(image, i + 1, j), fx),
        mix(clamped_at(image, i, j + 1), clamped_at(image, i + 1, j + 1), fx), fy);
}

void run_kernel(const std::string& name, const Texture& source, const Texture& destination,
    const std::function<void(CommandEncoder&)>& bind)
{
    Kernel kernel(gpu_queue(), name, source, destination, true);
    // The lambda captures by reference, so process() has to run before this function returns.
    kernel.set_setup_callback([&](CommandEncoder& encoder) {
        bind(encoder);
        return size_of(destination);
    });
    kernel.process();
}

void run_lanes_kernel(const std::string& name, const Texture& source, const Texture& destination,
    const std::function<void(CommandEncoder&)>& bind)
{
    TexelLanesKernel kernel(gpu_queue(), name, source, destination, true, "");
    kernel.set_setup_callback([&](CommandEncoder& encoder) {
        bind(encoder);
        // The size is given in texels, not in runs of sixteen.
        return size_of(destination);
    });
    kernel.process();
}

float largest_difference(const Image& a, const Image& b)
{
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size()) {
        return std::numeric_limits<float>::infinity();
    }
    float largest = 0.0f;
    for (std::size_t i = 0; i < a.rgba.size(); ++i) {
        const float d = std::fabs(a.rgba[i] - b.rgba[i]);
        // Negated so that a NaN, which fails every comparison, enters the branch and becomes
        // infinity.
        if (!(d <= largest)) {
            largest = std::isnan(d) ? std::numeric_limits<float>::infinity() : d;
        }
    }
    return largest;
}

} // namespace velgrane::test
