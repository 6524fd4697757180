/*
 * Builds the picture on the CPU, four half floats per texel in row order, then creates the texture
 * from that array.
 */
#include "bench/kernels/bench_picture.h"

#include <cstring>
#include <vector>

namespace velgrane::bench {

std::shared_ptr<TextureHolder> bench_picture(const void* queue, std::uint64_t width, std::uint64_t height)
{
    std::vector<std::uint16_t> halves(width * height * 4);
    std::uint32_t seed = 12345u;
    for (std::uint64_t y = 0; y < height; ++y) {
        for (std::uint64_t x = 0; x < width; ++x) {
            // Unsigned wraparound and the fixed seed make the noise repeat exactly for equal
            // sizes.
            seed = seed * 1664525u + 1013904223u;
            // The upper 24 bits convert to float exactly, keeping noise in [0, 1).
            const float noise = static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
            const float grid = ((x / 16 + y / 16) % 2 == 0) ? 0.2f : 0.0f;
            // Red peaks near 0.6 + 0.2 + 0.2 = 1.0; blue spans 0.3 to 0.8.
            const float rgba[4] = {0.6f * float(x) / float(width) + grid + 0.2f * noise,
                0.6f * float(y) / float(height) + grid, 0.5f * noise + 0.3f, 1.0f};
            for (int c = 0; c < 4; ++c) {
                const _Float16 h = static_cast<_Float16>(rgba[c]);
                // Copies the half's bits; plain assignment would convert 0.5 to integer 0.
                std::memcpy(&halves[(y * width + x) * 4 + std::uint64_t(c)], &h, sizeof(h));
            }
        }
    }
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.pixel_format = TextureDesc::rgba16float;
    return TextureHolder::Make(queue, desc, halves.data());
}

} // namespace velgrane::bench
