#include "src/film/profile_lut.h"

#include "gpu/clut_input.h"
#include "gpu/texture_input.h"
#include "platform/storage/container_path.h"

#include <cstring>
#include <stdexcept>

namespace velgrane {

Expected<std::shared_ptr<CLutTransform>> make_profile_lut(const void* command_queue,
                                                         const std::vector<std::uint8_t>& image,
                                                         CLut::Type target_type, const StreamSpace& space,
                                                         std::int32_t profile_mode)
{
    // Decoded apart from the upload, so that a payload that is no image (an Error for the caller
    // to weigh) is told from a device that cannot take the texture (thrown).
    std::vector<std::uint8_t> pixels;
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t channels = 0;
    if (Error error = TextureInput::decode_image(image, TextureDesc::rgba32float, pixels, width, height, channels)) {
        return std::unexpected(std::move(error));
    }
    std::vector<float> texels(pixels.size() / sizeof(float));
    std::memcpy(texels.data(), pixels.data(), texels.size() * sizeof(float));
    CLutSquareInput input(command_queue);
    if (const Error error = input.load_from_data(texels, width, height)) {
        throw std::runtime_error(error.message());
    }
    return std::make_shared<CLutTransform>(command_queue, input, target_type, 0, space, profile_mode);
}

std::optional<std::string> profile_lut_path(const states::CLutFile& file)
{
    if (file.local_path.empty()) {
        return std::nullopt;
    }
    if (file.storage_dir_path.empty()) {
        return file.local_path;
    }
    return platform::join_container_path(file.storage_dir_path, file.local_path);
}

} // namespace velgrane
