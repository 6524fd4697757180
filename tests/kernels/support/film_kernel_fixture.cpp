/*
 * Moves small float frames between host and device for the kernel tests and judges the results. A
 * host image is uploaded to a texture, the kernel runs into a second texture or back into the same
 * one, and the pixels are read into a new image. That image is then compared, channel by channel,
 * with one computed on the host. The comparisons return assertion results that locate the failing
 * pixel, so a test needs no loop of its own.
 */
#include "tests/kernels/support/film_kernel_fixture.h"

#include "gpu/texture_holder.h"

#include <cmath>
#include <sstream>

namespace velgrane::test {

Rgba Image::at(std::uint64_t x, std::uint64_t y) const
{
    // Four floats per pixel, row by row: in a frame 64 wide, x 3 and y 2 start at (2 * 64 + 3) * 4
    // = 524. Coordinates are not checked against the size.
    const std::size_t i = (y * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

void Image::set(std::uint64_t x, std::uint64_t y, const Rgba& value)
{
    const std::size_t i = (y * width + x) * 4;
    for (std::size_t c = 0; c < 4; ++c) {
        rgba[i + c] = value[c];
    }
}

Image random_image(std::uint32_t seed, std::uint64_t width, std::uint64_t height)
{
    return Image{width, height, random_pixels(width * height, seed)};
}

Image uniform_image(const Rgba& color, std::uint64_t width, std::uint64_t height)
{
    Image image{width, height, std::vector<float>(width * height * 4)};
    for (std::uint64_t y = 0; y < height; ++y) {
        for (std::uint64_t x = 0; x < width; ++x) {
            image.set(x, y, color);
        }
    }
    return image;
}

State test_state()
{
    State state;
    // Twice the default frame on each side, 128 by 72.
    state.grain_options.canvas_size.width = 2.0f * frame_width;
    state.grain_options.canvas_size.height = 2.0f * frame_height;
    return state;
}

Image run_film_kernel(Kernel& kernel, const Image& source, std::uint64_t width,
    std::uint64_t height, TextureDesc::PixelFormat format)
{
    width = width ? width : source.width;
    height = height ? height : source.height;
    auto input = make_image(gpu_queue(), source.width, source.height, source.rgba, format);
    // Filled with -1, a value outside [0, 1], so pixels the kernel fails to write stand out in the
    // comparison.
    auto output = make_image(
        gpu_queue(), width, height, std::vector<float>(width * height * 4, -1.0f), format);
    kernel.process(input, output);
    return Image{width, height, read_image(*output)};
}

Image run_film_kernel_in_place(Kernel& kernel, const Image& source, TextureDesc::PixelFormat format)
{
    auto frame = make_image(gpu_queue(), source.width, source.height, source.rgba, format);
    kernel.process(frame, frame);
    return Image{source.width, source.height, read_image(*frame)};
}

Image host_reference(const Image& source,
    const std::function<Rgba(const Rgba& color, std::uint64_t x, std::uint64_t y)>& formula)
{
    Image result = source;
    for (std::uint64_t y = 0; y < source.height; ++y) {
        for (std::uint64_t x = 0; x < source.width; ++x) {
            result.set(x, y, formula(source.at(x, y), x, y));
        }
    }
    return result;
}

::testing::AssertionResult images_near(const Image& actual, const Image& expected, float tolerance)
{
    // The last condition also rejects images that agree with each other but whose data does not
    // fill their stated size; the loop below indexes both by one count.
    if (actual.width != expected.width || actual.height != expected.height
        || actual.rgba.size() != expected.rgba.size()
        || actual.rgba.size() != actual.width * actual.height * 4) {
        return ::testing::AssertionFailure()
            << "sizes differ: " << actual.width << "x" << actual.height << " (" << actual.rgba.size()
            << " values) against " << expected.width << "x" << expected.height << " ("
            << expected.rgba.size() << " values)";
    }
    std::size_t worst = 0;
    // Starts below any real error so that the first channel always sets the worst position.
    double worst_error = -1.0;
    std::size_t off = 0;
    for (std::size_t i = 0; i < actual.rgba.size(); ++i) {
        const float a = actual.rgba[i];
        const float e = expected.rgba[i];
        double error = 0.0;
        // Equal values skip the subtraction, so two infinities of the same sign match instead of
        // giving NaN.
        if (a != e) {
            // A NaN or infinity on one side counts as an infinite error; a NaN error would compare
            // false with the tolerance and pass unnoticed.
            error = std::isnan(a) || std::isnan(e) || std::isinf(a) || std::isinf(e)
                ? INFINITY
                : std::fabs(double(a) - double(e));
        }
        // NaN differs even from itself, so a NaN expected and received is turned back into a match
        // here.
        if (std::isnan(a) && std::isnan(e)) {
            error = 0.0;
        }
        if (error > tolerance) {
            ++off;
        }
        if (error > worst_error) {
            worst_error = error;
            worst = i;
        }
    }
    if (off == 0) {
        return ::testing::AssertionSuccess();
    }
    // Undoes the index: in a frame 64 wide, value 530 is pixel 132, so x 4, y 2, channel 2.
    const std::size_t pixel = worst / 4;
    return ::testing::AssertionFailure()
        << off << " channel(s) beyond " << tolerance << "; worst at x " << pixel % actual.width
        << ", y " << pixel / actual.width << ", channel " << worst % 4 << ": got "
        << actual.rgba[worst] << ", expected " << expected.rgba[worst];
}

::testing::AssertionResult all_finite(const Image& image)
{
    for (std::size_t i = 0; i < image.rgba.size(); ++i) {
        if (!std::isfinite(image.rgba[i])) {
            const std::size_t pixel = i / 4;
            return ::testing::AssertionFailure() << "x " << pixel % image.width << ", y "
                << pixel / image.width << ", channel " << i % 4 << " is " << image.rgba[i];
        }
    }
    // The loop finds nothing wrong in an empty image, so it is refused here rather than passing as
    // finite.
    if (image.rgba.empty()) {
        return ::testing::AssertionFailure() << "the image is empty";
    }
    return ::testing::AssertionSuccess();
}

} // namespace velgrane::test
