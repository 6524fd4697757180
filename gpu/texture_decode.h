#pragma once

// The conversion step of image decoding, apart from the decoder so that images of every depth
// and channel count can be converted (the decoders of PNG and JPEG never give some of them).
// Internal to the GPU layer and its tests.

#include "gpu/core/error.h"
#include "gpu/texture_desc.h"

#include <opencv2/core.hpp>

namespace velgrane::texture_decode {

// Brings a decoded image, in OpenCV's channel order, to RGBA of the pixel format's channel
// depth, in place. 300 for a 16-bit signed image or a channel count other than 1, 3 or 4.
Error to_rgba(cv::Mat& image, TextureDesc::PixelFormat pixel_format);

// Decodes PNG or JPEG bytes (or whatever OpenCV reads) and converts them with to_rgba. 400 with
// the decoder's text when the bytes are no image.
Error decode(const std::uint8_t* bytes, std::size_t length, TextureDesc::PixelFormat pixel_format, cv::Mat& image);

} // namespace velgrane::texture_decode
