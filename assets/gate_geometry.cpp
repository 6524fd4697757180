/*
 * Computes how large a gate image must be drawn so that its picture window covers a frame. The fit
 * scale comes from the window's size and centre; the scale and zoom sliders each interpolate
 * between 1 and a value derived from it, and the texture size follows from the scale or from the
 * frame's height alone.
 */
#include "assets/gate_geometry.h"

#include <cmath>
#include <cstdint>

namespace velgrane {
namespace {

float width_of(const TextureDesc& d) { return static_cast<float>(d.width); }
float height_of(const TextureDesc& d) { return static_cast<float>(d.height); }

std::uint64_t floor_to_size(float value) { return static_cast<std::uint64_t>(std::floor(value)); }

} // namespace

math::float2 GateGeometry::get_center() const
{
    const float x0 = top_left.x, y0 = top_left.y, x1 = top_right.x, y1 = bottom_left.y;
    return {(x0 + x1) / 2.0f / size.x, (y0 + y1) / 2.0f / size.y};
}

math::float2 GateGeometry::get_window_size() const
{
    return {top_right.x - top_left.x, bottom_left.y - top_left.y};
}

float GateGeometry::get_fit_scale(const TextureDesc& frame, const TextureDesc& image) const
{
    // r brings the image to the frame's width. For a 1920x1080 frame and the 4096x2254 Super 8mm
    // image it is 0.46875, so the window measures about 1341 by 1010; sx is 1.432, sy is 1.070,
    // and the larger one covers both directions.
    const float r = width_of(frame) / width_of(image);
    const math::float2 window = get_window_size();
    const float sx = width_of(frame) / (window.x * r);
    const float sy = height_of(frame) / (window.y * r);
    const float s = sy > sx ? sy : sx;
    const math::float2 centre = get_center();
    // An off-centre window needs extra size to keep covering the frame. In the same example the
    // centre is at x 0.5396 and y 0.5, so k is 1.199 and the result about 1.717.
    const float a = 1.0f + std::sqrt(std::fabs(centre.x - 0.5f));
    const float b = 1.0f + std::sqrt(std::fabs(centre.y - 0.5f));
    const float k = b > a ? b : a;
    return s * k;
}

float GateGeometry::get_scale(const states::Overscan& options, const TextureDesc& frame, const TextureDesc& image) const
{
    const float fit = get_fit_scale(frame, image);
    const states::MappedRange& slider = options.scale;
    // The slider's max must differ from its min, as their difference is the divisor.
    return 1.0f + (fit - 1.0f) * (slider.value - slider.min) / (slider.max - slider.min);
}

float GateGeometry::get_zoom(const states::Overscan& options, const TextureDesc& frame, const TextureDesc& image) const
{
    const float fit = get_fit_scale(frame, image);
    float z = 1.0f;
    if (fit > 0.0f) {
        z = 1.0f / fit;
        if (z > 1.0f)
            z = 1.0f / z;
    }
    const states::MappedRange& slider = options.lens_zoom;
    return 1.0f + (z - 1.0f) * (slider.max - slider.value) / (slider.max - slider.min);
}

TextureDesc GateGeometry::get_texture_desc(const states::Overscan& options, const TextureDesc& frame,
                                           const TextureDesc& image, bool fit_height) const
{
    TextureDesc desc = image;
    if (fit_height) {
        // A 4096x2254 strip for a frame 1080 high becomes 1962 wide, rounded down from 1962.6.
        desc.width = floor_to_size(width_of(image) * (height_of(frame) / height_of(image)));
        desc.height = frame.height;
    } else {
        const float s = get_scale(options, frame, image);
        desc.height = floor_to_size((width_of(frame) / width_of(image)) * height_of(image) * s);
        desc.width = floor_to_size(s * width_of(frame));
    }
    return desc;
}

} // namespace velgrane
