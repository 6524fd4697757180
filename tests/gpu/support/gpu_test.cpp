/*
 * Gives GPU tests a shared queue, repeatable pixels and conversion between RGBA floats and the
 * texture formats. make_image encodes floats and uploads them; read_image fetches the raw elements
 * through read_as and decodes them, so tests can work in floats whatever the format. The two
 * switches must agree on element type and full-scale value for each format, or a round trip
 * changes the pixels.
 */
#include "tests/gpu/support/gpu_test.h"

#include "gpu/device_cache.h"

#include <gtest/gtest.h>

#include <cstring>

namespace velgrane::test {

const void* gpu_queue()
{
    // The first answer is kept, even a null one, so every call without a device fails the test
    // that made it.
    static const void* queue = gpu_device_cache::instance().get_default_command_queue();
    EXPECT_NE(queue, nullptr) << "no OpenCL device on this machine";
    return queue;
}

float half_to_float(std::uint16_t half)
{
    _Float16 value;
    // Copies the bits; a cast would convert the integer's value instead. The bits 0x3C00 give 1.0.
    std::memcpy(&value, &half, sizeof(half));
    return static_cast<float>(value);
}

std::uint16_t float_to_half(float value)
{
    const _Float16 half = static_cast<_Float16>(value);
    std::uint16_t bits;
    std::memcpy(&bits, &half, sizeof(bits));
    return bits;
}

std::vector<float> random_pixels(std::size_t pixel_count, std::uint32_t seed)
{
    std::vector<float> values(pixel_count * 4);
    std::uint32_t state = seed * 2654435761u + 1u;
    for (float& v : values) {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly, so the largest result is (2^24 - 1) / 2^24, just
        // under 1.0.
        v = static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
    }
    return values;
}

namespace {

template <typename T>
std::vector<T> scaled(const std::vector<float>& values, double full)
{
    std::vector<T> out(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Adding 0.5 before the cast rounds to nearest: 0.5 * 255 + 0.5 gives 128. Values must lie
        // in [0, 1], as the cast is undefined outside T's range. The product is a double because a
        // float cannot hold 4294967295.
        out[i] = static_cast<T>(values[i] * full + 0.5);
    }
    return out;
}

template <typename T>
std::vector<float> unscaled(const std::vector<T>& values, double full)
{
    std::vector<float> out(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        out[i] = static_cast<float>(values[i] / full);
    }
    return out;
}

template <typename T>
std::vector<T> read_as(const TextureHolder& texture)
{
    // get_length counts bytes, so T must be the texture's element type.
    std::vector<T> raw(texture.get_length() / sizeof(T));
    if (auto error = texture.get_contents(raw.data(), texture.get_length())) {
        ADD_FAILURE() << error.message();
        return {};
    }
    return raw;
}

} // namespace

std::shared_ptr<TextureHolder> make_image(const void* queue, std::uint64_t width,
    std::uint64_t height, const std::vector<float>& rgba, TextureDesc::PixelFormat format)
{
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.pixel_format = format;
    switch (format) {
    case TextureDesc::rgba16float: {
        std::vector<std::uint16_t> halves(rgba.size());
        for (std::size_t i = 0; i < rgba.size(); ++i) {
            halves[i] = float_to_half(rgba[i]);
        }
        return TextureHolder::Make(queue, desc, halves.data());
    }
    case TextureDesc::rgba32float: return TextureHolder::Make(queue, desc, rgba.data());
    // The scaled temporary lives until the end of this statement, so its pointer is good for the
    // Make call only.
    case TextureDesc::rgba8uint: return TextureHolder::Make(queue, desc, scaled<std::uint8_t>(rgba, 255.0).data());
    case TextureDesc::rgba16uint:
        return TextureHolder::Make(queue, desc, scaled<std::uint16_t>(rgba, 65535.0).data());
    case TextureDesc::rgba32uint:
        return TextureHolder::Make(queue, desc, scaled<std::uint32_t>(rgba, 4294967295.0).data());
    }
    return nullptr;
}

std::vector<float> read_image(const TextureHolder& texture)
{
    switch (texture.get_pixel_format()) {
    case TextureDesc::rgba16float: {
        std::vector<float> out;
        for (std::uint16_t half : read_as<std::uint16_t>(texture)) {
            out.push_back(half_to_float(half));
        }
        return out;
    }
    case TextureDesc::rgba32float: return read_as<float>(texture);
    case TextureDesc::rgba8uint: return unscaled(read_as<std::uint8_t>(texture), 255.0);
    case TextureDesc::rgba16uint: return unscaled(read_as<std::uint16_t>(texture), 65535.0);
    case TextureDesc::rgba32uint: return unscaled(read_as<std::uint32_t>(texture), 4294967295.0);
    }
    return {};
}

} // namespace velgrane::test
