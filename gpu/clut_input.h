#pragma once

#include "gpu/clut.h"
#include "gpu/texture_input.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velgrane {

// A tiled square LUT image (lut_2d) loaded as rgba32float. After a successful load the size is
// L x L with L the rounded cube root of the image's width (512 wide: 64 points); a failed load
// keeps the size and image held before.
class CLutSquareInput : public CLut, public TextureInput {
public:
    explicit CLutSquareInput(const void* command_queue);

    const std::shared_ptr<TextureHolder>& get_texture() override;
    const std::shared_ptr<TextureHolder>& get_texture() const override;
    std::size_t get_lut_size() const override { return lut_size_; }
    Type get_lut_type() const override { return lut_2d; }

    Error load_from_image(const std::uint8_t* bytes, std::size_t length) override;
    Error load_from_image(const std::vector<std::uint8_t>& bytes) override;
    Error load_from_data(const float* data, std::size_t width, std::size_t height, std::size_t depth) override;
    Error load_from_data(const std::vector<float>& data, std::size_t width, std::size_t height) override;
    Error load_from_data(
        const std::vector<float>& data, std::size_t width, std::size_t height, std::size_t depth) override;
    using TextureInput::load_from_data;

private:
    Error sized(Error error);

    std::size_t lut_size_ = 0;
};

// A cube (lut_3d) from raw RGBA floats, red fastest, then green, then blue. Every cube is a 3D
// image, one of a single point too; a cube load without data holds the identity of its level.
// Its texture is the last cube it loaded.
class CLutCubeInput : public CLut, public TextureInput {
public:
    explicit CLutCubeInput(const void* command_queue);

    const std::shared_ptr<TextureHolder>& get_texture() override { return cube_; }
    const std::shared_ptr<TextureHolder>& get_texture() const override { return cube_; }
    std::size_t get_lut_size() const override { return lut_size_; }
    Type get_lut_type() const override { return lut_3d; }

    // The size becomes the level even when the load fails.
    Error load_cube(const float* data, std::size_t level) override;
    // 603 when the vector is shorter than the cube.
    Error load_cube(const std::vector<float>& data, std::size_t level) override;

private:
    const void* command_queue_;
    std::shared_ptr<TextureHolder> cube_;
    std::size_t lut_size_ = 0;
};

} // namespace velgrane
