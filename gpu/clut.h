#pragma once

#include "gpu/texture_desc.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace velgrane {

class TextureHolder;

// A colour look-up table held in a four-channel float texture.
class CLut {
public:
    enum Type : std::uint32_t {
        // One curve per channel over [0, 1], lut_size texels.
        lut_1d = 0,
        // A square of L x L tiles, L x L = lut_size points per axis: texel (x, y) holds red
        // x mod lut_size, green y mod lut_size and blue floor(x / lut_size) + L floor(y / lut_size).
        lut_2d = 1,
        // A cube of lut_size points per axis; x indexes red, y green, z blue.
        lut_3d = 2,
        // The cube's points row by row, red fastest, then green, then blue.
        lut_hald = 3,
    };

    struct Options {
        std::size_t lut_size = 0;
        TextureDesc::PixelFormat pixel_format = default_pixel_format_3d;
    };

    virtual ~CLut();

    virtual const std::shared_ptr<TextureHolder>& get_texture() = 0;
    virtual const std::shared_ptr<TextureHolder>& get_texture() const = 0;
    // Grid points per axis.
    virtual std::size_t get_lut_size() const = 0;
    virtual Type get_lut_type() const = 0;
    // The texture's channels; 0 without a texture.
    virtual std::size_t get_channels() const;
};

} // namespace velgrane
