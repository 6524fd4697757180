#pragma once

#include "gpu/texture_desc.h"

namespace velgrane {

// Pixel format of the temporary images of the blurs, the edge detector, the morphology passes
// and the film kernels: half-float RGBA keeps their memory traffic at half of float.
inline constexpr TextureDesc::PixelFormat intermediate_pixel_format = TextureDesc::rgba16float;

} // namespace velgrane
