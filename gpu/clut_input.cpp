/*
 * Turns image bytes or float arrays into LUT textures and records how many points each LUT has.
 * The square input leaves loading to its base class and sends each result through one helper,
 * which derives the size from the texture now held. The cube input loads for itself: it describes
 * a 3D texture, generates an identity when no data is given, and replaces its current cube only
 * once the new one exists. Failures are returned as Error values.
 */
#include "gpu/clut_input.h"

#include "gpu/texture_holder.h"

#include <cmath>

namespace velgrane {

CLutSquareInput::CLutSquareInput(const void* command_queue)
    : TextureInput(command_queue, TextureDesc::rgba32float)
{
}

const std::shared_ptr<TextureHolder>& CLutSquareInput::get_texture() { return TextureInput::get_texture(); }

const std::shared_ptr<TextureHolder>& CLutSquareInput::get_texture() const
{
    return TextureInput::get_texture();
}

Error CLutSquareInput::sized(Error error)
{
    // The load ran while this call's argument was evaluated, so the texture seen here is already
    // the new one.
    const auto& texture = get_texture();
    if (!error && texture) {
        // A float power can land just off a whole number, so it is rounded: a width of 4096 gives
        // 16 and a size of 256, where cutting 15.99 down would give 225.
        const auto level = static_cast<std::size_t>(
            std::round(std::pow(static_cast<float>(texture->get_width()), 0.33333334f)));
        lut_size_ = level * level;
    }
    return error;
}

Error CLutSquareInput::load_from_image(const std::uint8_t* bytes, std::size_t length)
{
    return sized(TextureInput::load_from_image(bytes, length));
}

Error CLutSquareInput::load_from_image(const std::vector<std::uint8_t>& bytes)
{
    return sized(TextureInput::load_from_image(bytes));
}

Error CLutSquareInput::load_from_data(const float* data, std::size_t width, std::size_t height, std::size_t depth)
{
    return sized(TextureInput::load_from_data(data, width, height, depth));
}

Error CLutSquareInput::load_from_data(const std::vector<float>& data, std::size_t width, std::size_t height)
{
    return sized(TextureInput::load_from_data(data, width, height));
}

Error CLutSquareInput::load_from_data(
    const std::vector<float>& data, std::size_t width, std::size_t height, std::size_t depth)
{
    return sized(TextureInput::load_from_data(data, width, height, depth));
}

CLutCubeInput::CLutCubeInput(const void* command_queue)
    : TextureInput(command_queue, TextureDesc::rgba32float), command_queue_(command_queue)
{
}

Error CLutCubeInput::load_cube(const float* data, std::size_t level)
{
    lut_size_ = level;
    TextureDesc desc;
    desc.width = level;
    desc.height = level;
    desc.depth = level;
    desc.pixel_format = TextureDesc::rgba32float;
    desc.type = TextureDesc::type_3d;
    // Stops a level without a usable byte count before a buffer is sized from it.
    const auto length = texture_byte_length(desc);
    if (!length || *length == 0) {
        return Error(400, error_string("A cube of level %zu cannot be made", level));
    }
    // Lives outside the branch because data may point into it until Make returns.
    std::vector<float> identity;
    if (!data) {
        identity.resize(*length / sizeof(float));
        // A single point has no spacing, and the test avoids dividing by zero. Level 3 steps by
        // 0.5, so red runs 0, 0.5, 1 before green moves.
        const float step = level > 1 ? 1.0f / static_cast<float>(level - 1) : 0.0f;
        std::size_t at = 0;
        for (std::size_t b = 0; b < level; ++b) {
            for (std::size_t g = 0; g < level; ++g) {
                for (std::size_t r = 0; r < level; ++r) {
                    identity[at++] = static_cast<float>(r) * step;
                    identity[at++] = static_cast<float>(g) * step;
                    identity[at++] = static_cast<float>(b) * step;
                    identity[at++] = 1.0f;
                }
            }
        }
        data = identity.data();
    }
    // cube_ is assigned only after Make returns, so an exception leaves the earlier cube in place.
    try {
        cube_ = TextureHolder::Make(command_queue_, desc, data);
    } catch (const std::exception& e) {
        return Error(400, e.what());
    }
    return Error();
}

Error CLutCubeInput::load_cube(const std::vector<float>& data, std::size_t level)
{
    // Four floats per point: level 2 needs 32. An empty vector is too short for that; only a null
    // pointer asks for the identity.
    const std::size_t needed = level * level * level * 4;
    if (data.size() < needed) {
        lut_size_ = level;
        return Error(603, error_string("Cube data of %zu floats is shorter than a cube of level %zu", data.size(),
            level));
    }
    return load_cube(data.data(), level);
}

} // namespace velgrane
