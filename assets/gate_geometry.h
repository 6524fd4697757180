#pragma once

#include "gpu/core/math.h"
#include "gpu/texture_desc.h"
#include "state/overscan.h"

namespace velgrane {

// Where the picture window lies in a format's gate images, in pixels from the top-left corner,
// and how a gate image is fitted to a frame. The window spans top_left.x .. top_right.x and
// top_left.y .. bottom_left.y. All arithmetic is single precision; sizes must be positive.
struct GateGeometry {
    math::float2 size;
    math::float2 top_left;
    math::float2 bottom_left;
    math::float2 bottom_right;
    math::float2 top_right;

    // Window centre in gate-image coordinates normalised to [0, 1].
    math::float2 get_center() const;
    // Window width and height in gate-image pixels.
    math::float2 get_window_size() const;
    // The scale at which the window of `image`, laid across the width of `frame`, covers the
    // whole frame, enlarged for windows off the image's centre. Only widths and heights are read.
    float get_fit_scale(const TextureDesc& frame, const TextureDesc& image) const;
    // The overscan scale slider mapped onto [1, fit scale].
    float get_scale(const states::Overscan& options, const TextureDesc& frame, const TextureDesc& image) const;
    // The lens-zoom slider mapped from 1 at its maximum to min(fit, 1 / fit) at its minimum.
    float get_zoom(const states::Overscan& options, const TextureDesc& frame, const TextureDesc& image) const;
    // `image` with the size to which it is resampled: perforation strips (fit_height) to the
    // frame's height, gate frames to the frame's width times the overscan scale.
    TextureDesc get_texture_desc(const states::Overscan& options, const TextureDesc& frame, const TextureDesc& image,
                                 bool fit_height) const;
};

} // namespace velgrane
