#pragma once

// Binds LUT textures made by a test in place of a profile's, so the profile kernels' device
// code can be checked with cubes of known content.

#include "kernels/camera_profile.h"
#include "kernels/film_profile.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>

namespace velgrane::test {

struct ProfileKernelSeam {
    // Under, normal and over; an empty entry is a missing cube.
    static void set_luts(FilmBaseProfileKernel& kernel, std::array<std::shared_ptr<TextureHolder>, 3> luts)
    {
        kernel.luts_ = std::move(luts);
    }
    static void set_lut(CameraProfileKernel& kernel, std::shared_ptr<TextureHolder> lut)
    {
        kernel.lut_ = std::move(lut);
    }
    // The cubes the kernels would bind.
    static const std::array<std::shared_ptr<TextureHolder>, 3>& luts(const FilmBaseProfileKernel& kernel)
    {
        return kernel.luts_;
    }
    static const std::shared_ptr<TextureHolder>& lut(const CameraProfileKernel& kernel) { return kernel.lut_; }
};

// A cube of points per axis whose grid point (i, j, k) holds texel(i, j, k) / (points - 1)
// mapped by the function, alpha 1.
std::shared_ptr<TextureHolder> make_cube(
    std::size_t points, const std::function<std::array<float, 3>(float r, float g, float b)>& texel);
// Every grid point the same grey.
std::shared_ptr<TextureHolder> constant_cube(float value, std::size_t points = 5);

} // namespace velgrane::test
