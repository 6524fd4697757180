/*
 * Hands out overlay images as GPU textures, decoding each on its first request and keeping it per
 * command queue, resolution class and stream space type. The shorter getters fill in defaults and
 * end in get_by_resolution, where the gradient and scale caches pick the matching entry of their
 * own image list and pass its bytes to get_texture. One lock guards the map of textures.
 */
#include "assets/overlay_image_cache.h"

#include "gpu/texture_holder.h"

#include <stdexcept>

namespace velgrane::overlay {

std::atomic<std::int32_t> mirror_mode{0};

image_cache::image_cache(std::uint64_t cache_id) : cache_id_(cache_id) {}

std::shared_ptr<TextureHolder> image_cache::get(const void* command_queue)
{
    return get_with_stream(command_queue, 0);
}

std::shared_ptr<TextureHolder> image_cache::get_with_stream(const void* command_queue, int resolution)
{
    return get_by_resolution(command_queue, resolution, StreamSpace{});
}

// The limits belong to the lower class: 1024 gives 0, 1025 and 4096 give 1, and 4097 gives 2.
int image_cache::get_resolution_class(std::uint64_t width)
{
    if (width > 4096) {
        return 2;
    }
    return width > 1024 ? 1 : 0;
}

int image_cache::get_resolution_class(const std::shared_ptr<TextureHolder>& texture)
{
    // A null texture counts as width 0 and so falls into class 0.
    return get_resolution_class(texture ? static_cast<std::uint64_t>(texture->get_width()) : 0);
}

std::size_t image_cache::size() const
{
    std::lock_guard guard(lock_);
    return textures_.size();
}

std::shared_ptr<TextureHolder> image_cache::get_texture(const void* command_queue, int resolution,
    const std::uint8_t* data, std::uint64_t size, const StreamSpace& space)
{
    if (data == nullptr || size == 0) {
        return {};
    }
    // Held through decoding and upload, so threads asking for the same key at once build it a
    // single time while the others wait.
    std::lock_guard guard(lock_);
    // The bytes are not part of the key: one cache must pass the same image for a given class, or
    // a later one would get the first one's texture. The space counts only through its type and
    // does not alter the pixels here.
    const Key key{command_queue, resolution, static_cast<std::int32_t>(space.type)};
    if (const auto found = textures_.find(key); found != textures_.end()) {
        return found->second->get_texture();
    }
    // Bytes that do not decode are an image problem and give no overlay; a texture the device
    // cannot make is a GPU failure and reaches the frame.
    std::vector<std::uint8_t> pixels;
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t channels = 0;
    // A true result means decoding failed.
    if (TextureInput::decode_image(std::vector<std::uint8_t>(data, data + size), TextureDesc::rgba32float,
            pixels, width, height, channels)) {
        return {};
    }
    auto input = std::make_shared<TextureInput>(command_queue, TextureDesc::rgba32float);
    if (const Error error = input->load_from_data(reinterpret_cast<const float*>(pixels.data()), width, height)) {
        throw std::runtime_error(error.message());
    }
    // Reached only after decoding and upload succeed, so a failed image is not cached and the next
    // request tries again.
    textures_.emplace(key, input);
    return input->get_texture();
}

std::shared_ptr<TextureHolder> image_cache::texture_of_class(
    const void* command_queue, int resolution, const StreamSpace& space)
{
    for (const image_entry& entry : get_images()) {
        // Only an exact class matches; a class without an entry gives an empty pointer, not the
        // nearest size.
        if (entry.resolution == resolution) {
            return get_texture(command_queue, resolution, entry.data, entry.size, space);
        }
    }
    return {};
}

false_color_gradient_image& false_color_gradient_image::instance()
{
    static false_color_gradient_image cache;
    return cache;
}

const std::vector<image_entry>& false_color_gradient_image::get_images() const
{
    return false_color_gradient_images();
}

std::shared_ptr<TextureHolder> false_color_gradient_image::get_with_stream(
    const void* command_queue, int resolution)
{
    // The qualified name selects the base version; an unqualified call would recurse into this
    // method.
    return image_cache::get_with_stream(command_queue, resolution);
}

std::shared_ptr<TextureHolder> false_color_gradient_image::get_by_resolution(
    const void* command_queue, int resolution, const StreamSpace& space)
{
    return texture_of_class(command_queue, resolution, space);
}

false_color_scale_image& false_color_scale_image::instance()
{
    static false_color_scale_image cache;
    return cache;
}

const std::vector<image_entry>& false_color_scale_image::get_images() const
{
    return false_color_scale_images();
}

std::shared_ptr<TextureHolder> false_color_scale_image::get_with_stream(
    const void* command_queue, int resolution)
{
    return image_cache::get_with_stream(command_queue, resolution);
}

std::shared_ptr<TextureHolder> false_color_scale_image::get_by_resolution(
    const void* command_queue, int resolution, const StreamSpace& space)
{
    // The list searched is the one this class returns from get_images, so scale and gradient
    // textures stay in separate caches.
    return texture_of_class(command_queue, resolution, space);
}

} // namespace velgrane::overlay
