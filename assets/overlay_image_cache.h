#pragma once

#include "assets/false_color_images.h"
#include "gpu/texture_input.h"
#include "state/stream_space.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

namespace velgrane {

class TextureHolder;

namespace overlay {

// Mirroring of the false-colour overlays: 999 mirrors them left to right, 1000 top to bottom,
// anything else not at all. Nothing in the program changes it from 0.
extern std::atomic<std::int32_t> mirror_mode;

// The built-in overlay images as GPU textures, decoded on first demand once per command queue,
// resolution class and stream type, and kept until exit. A texture is only ever handed to the
// queue it was made on.
class image_cache {
public:
    explicit image_cache(std::uint64_t cache_id);
    virtual ~image_cache() = default;
    image_cache(const image_cache&) = delete;
    image_cache& operator=(const image_cache&) = delete;

    virtual const std::vector<image_entry>& get_images() const = 0;
    // The texture of resolution class 0.
    virtual std::shared_ptr<TextureHolder> get(const void* command_queue);
    virtual std::shared_ptr<TextureHolder> get_with_stream(const void* command_queue, int resolution);
    virtual std::shared_ptr<TextureHolder> get_by_resolution(
        const void* command_queue, int resolution, const StreamSpace& space) = 0;

    // 2 for a texture wider than 4096, 1 for one wider than 1024, else 0 (also for none).
    static int get_resolution_class(const std::shared_ptr<TextureHolder>& texture);
    static int get_resolution_class(std::uint64_t width);

    // The image's texture for the queue, decoded on the first request. Empty for a null or
    // empty image and for bytes that do not decode (nothing is kept, so the next request tries
    // again); a texture the device cannot make or fill is a std::runtime_error.
    std::shared_ptr<TextureHolder> get_texture(const void* command_queue, int resolution,
        const std::uint8_t* data, std::uint64_t size, const StreamSpace& space);

    std::uint64_t get_cache_id() const { return cache_id_; }
    // Textures held.
    std::size_t size() const;

protected:
    // The first table entry of the class, through get_texture; empty when the table has none.
    std::shared_ptr<TextureHolder> texture_of_class(
        const void* command_queue, int resolution, const StreamSpace& space);

private:
    using Key = std::tuple<const void*, int, std::int32_t>; // queue, class, stream type

    mutable std::mutex lock_;
    std::map<Key, std::shared_ptr<TextureInput>> textures_;
    std::uint64_t cache_id_;
};

// The grey ramp that the false-colour pass turns into its legend (cache id 3).
class false_color_gradient_image : public image_cache {
public:
    static false_color_gradient_image& instance();
    false_color_gradient_image() : image_cache(3) {}

    const std::vector<image_entry>& get_images() const override;
    std::shared_ptr<TextureHolder> get_with_stream(const void* command_queue, int resolution) override;
    std::shared_ptr<TextureHolder> get_by_resolution(
        const void* command_queue, int resolution, const StreamSpace& space) override;
};

// The legend's labels (cache id 2).
class false_color_scale_image : public image_cache {
public:
    static false_color_scale_image& instance();
    false_color_scale_image() : image_cache(2) {}

    const std::vector<image_entry>& get_images() const override;
    std::shared_ptr<TextureHolder> get_with_stream(const void* command_queue, int resolution) override;
    std::shared_ptr<TextureHolder> get_by_resolution(
        const void* command_queue, int resolution, const StreamSpace& space) override;
};

} // namespace overlay
} // namespace velgrane
