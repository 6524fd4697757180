#pragma once

#include "gpu/texture_desc.h"

#include <cstdint>
#include <memory>

namespace velgrane {

class TextureHolder;

struct WorkingSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

// The size of the reduced copy a pass works on: the source scaled by
// fmin(basic_size / source height, 1), a quotient that is not a number counting as 1, each side
// truncated.
WorkingSize working_size(const TextureHolder& source, float basic_size);

// A texture the host never reads: the source's descriptor with another size and pixel format.
std::shared_ptr<TextureHolder> make_work_texture(const TextureHolder& source, WorkingSize size,
    TextureDesc::PixelFormat pixel_format);

// True when the texture is missing or has another size.
bool needs_work_texture(const std::shared_ptr<TextureHolder>& texture, WorkingSize size);

} // namespace velgrane
