/*
 * Samples the given function at each grid point into RGBA floats and uploads them as a 3D texture;
 * the constant cube passes a function that ignores its coordinates.
 */
#include "tests/kernels/support/profile_kernel_seam.h"

#include "gpu/texture_holder.h"
#include "tests/gpu/support/gpu_test.h"

#include <vector>

namespace velgrane::test {

std::shared_ptr<TextureHolder> make_cube(
    std::size_t points, const std::function<std::array<float, 3>(float r, float g, float b)>& texel)
{
    std::vector<float> data;
    data.reserve(points * points * points * 4);
    // Five points step by 0.25 from 0 to 1; a single point would divide 0 by 0.
    const float last = float(points - 1);
    // Red runs fastest and blue slowest, along the texture's width and depth.
    for (std::size_t k = 0; k < points; ++k) {
        for (std::size_t j = 0; j < points; ++j) {
            for (std::size_t i = 0; i < points; ++i) {
                const auto rgb = texel(float(i) / last, float(j) / last, float(k) / last);
                data.insert(data.end(), {rgb[0], rgb[1], rgb[2], 1.0f});
            }
        }
    }
    TextureDesc desc;
    desc.width = desc.height = desc.depth = points;
    desc.type = TextureDesc::type_3d;
    desc.pixel_format = TextureDesc::rgba32float;
    return TextureHolder::Make(gpu_queue(), desc, data.data());
}

std::shared_ptr<TextureHolder> constant_cube(float value, std::size_t points)
{
    return make_cube(points, [value](float, float, float) { return std::array<float, 3>{value, value, value}; });
}

} // namespace velgrane::test
