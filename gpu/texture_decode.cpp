// Decoding lives in its own file: the patch bundle checks every damage image through
// TextureInput::decode_image, and so links this without the GPU objects of a TextureInput.

#include "gpu/texture_decode.h"

#include "gpu/texture_input.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <climits>
#include <exception>

namespace velgrane::texture_decode {
namespace {

int target_depth(TextureDesc::PixelFormat format)
{
    switch (format) {
    case TextureDesc::rgba8uint: return CV_8U;
    case TextureDesc::rgba16uint: return CV_16U;
    default: return CV_32F;
    }
}

// Factor from the decoded depth to the target depth; 0 for a depth that is not supported.
double scale_factor(int decoded, int target)
{
    const int column = target == CV_8U ? 0 : (target == CV_16U ? 1 : 2);
    switch (decoded) {
    case CV_8U:
    case CV_8S: return std::array{1.0, 256.0, 1.0 / 256.0}[column];
    case CV_16U: return std::array{1.0 / 256.0, 1.0, 1.0 / 65536.0}[column];
    case CV_32S: return std::array{1.0 / 65536.0, 1.0 / 256.0, 1.0 / 16777216.0}[column];
    case CV_32F:
    case CV_64F:
    case CV_16F: return std::array{256.0, 65536.0, 1.0}[column];
    default: return 0.0;
    }
}

} // namespace

Error to_rgba(cv::Mat& image, TextureDesc::PixelFormat pixel_format)
{
    const int target = target_depth(pixel_format);
    const double scale = scale_factor(image.depth(), target);
    // Checked before any conversion, so an unsupported depth leaves the image untouched.
    if (scale == 0.0)
        return Error(300, error_string("Image pixel depth is not supported"));
    switch (image.channels()) {
    // The conversions that add an alpha channel fill it with the decoded depth's maximum, which is
    // then scaled like colour: an 8-bit 255 ends up as 0.996 in a float image.
    case 1: cv::cvtColor(image, image, cv::COLOR_GRAY2RGBA); break;
    case 3: cv::cvtColor(image, image, cv::COLOR_BGR2RGBA); break;
    case 4: cv::cvtColor(image, image, cv::COLOR_BGRA2RGBA); break;
    default: return Error(300, error_string("Image channels depth is not supported"));
    }
    // convertTo rounds and saturates, which catches the top of the range: a float 1.0 times 256
    // gives 256 and is stored as 255 in 8 bits.
    image.convertTo(image, CV_MAKETYPE(target, 4), scale);
    return {};
}

Error decode(const std::uint8_t* bytes, std::size_t length, TextureDesc::PixelFormat pixel_format, cv::Mat& image)
{
    // cv::Mat counts columns in int, so a longer input would be cut short by the cast below.
    if (length > static_cast<std::size_t>(INT_MAX))
        return Error(400, "Image data too large to decode");
    try {
        // Wraps the caller's bytes without copying them. The cast is needed because cv::Mat takes
        // no const pointer; imdecode only reads them.
        const cv::Mat encoded(1, static_cast<int>(length), CV_8U, const_cast<std::uint8_t*>(bytes));
        // Keeps the file's own depth and channels, for to_rgba to sort out. Bytes that are no
        // image give an empty Mat, on which cvtColor throws, and the handler below turns that into
        // the 400.
        image = cv::imdecode(encoded, cv::IMREAD_UNCHANGED);
        return to_rgba(image, pixel_format);
    } catch (const std::exception& e) {
        return Error(400, e.what());
    }
}

} // namespace velgrane::texture_decode

namespace velgrane {

Error TextureInput::decode_image(const std::vector<std::uint8_t>& bytes, TextureDesc::PixelFormat pixel_format,
                                 std::vector<std::uint8_t>& pixels, std::size_t& width, std::size_t& height,
                                 std::size_t& channels)
{
    cv::Mat image;
    if (Error error = texture_decode::decode(bytes.data(), bytes.size(), pixel_format, image))
        return error;
    const auto* begin = image.ptr<std::uint8_t>();
    // One block copy is enough because the converted image is freshly allocated and has no gaps
    // between rows. The outputs are written only after decoding succeeded.
    pixels.assign(begin, begin + image.total() * image.elemSize());
    width = static_cast<std::size_t>(image.cols);
    height = static_cast<std::size_t>(image.rows);
    channels = static_cast<std::size_t>(image.channels());
    return {};
}

} // namespace velgrane
