#pragma once

#include "gpu/clut.h"
#include "gpu/function.h"
#include "state/stream_space.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace velgrane {

// Runs one conversion kernel once, from its constructor, and waits for it when asked: the
// destination (an identity LUT) is read texel by texel and overwritten with the source LUT
// looked up at each texel's colour.
class CLutTransformFunction : public Function {
public:
    CLutTransformFunction(const void* command_queue, const std::string& kernel_name,
        const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<TextureHolder>& destination,
        bool wait_until_completed, const std::string& library_path = {});
};

// A HALD LUT re-read as a cube: its texels row after row are the cube's points. The source's
// texture must be rgba32float and hold lut_size^3 texels, else std::runtime_error.
class CLutHaldTo3DTransform : public CLut {
public:
    CLutHaldTo3DTransform(const void* command_queue, const CLut& source);

    const std::shared_ptr<TextureHolder>& get_texture() override { return texture_; }
    const std::shared_ptr<TextureHolder>& get_texture() const override { return texture_; }
    std::size_t get_lut_size() const override { return lut_size_; }
    Type get_lut_type() const override { return lut_3d; }

private:
    std::shared_ptr<TextureHolder> texture_;
    std::size_t lut_size_ = 0;
};

// A LUT of the target layout and size (0: the source's size) made from any source LUT; complete
// when the constructor returns. A HALD source is read as a cube; a HALD target takes the
// source's own layout, and a HALD source with a HALD target (or a type outside the four) makes
// no texture. The stream space and the mode are kept with the LUT.
class CLutTransform : public CLut {
public:
    CLutTransform(const void* command_queue, const CLut& source, Type target_type, std::size_t target_size,
        const StreamSpace& space, std::int32_t mode, bool wait_until_completed = default_wait_until_completed,
        const std::string& library_path = {});

    const std::shared_ptr<TextureHolder>& get_texture() override;
    const std::shared_ptr<TextureHolder>& get_texture() const override;
    std::size_t get_lut_size() const override { return lut_size_; }
    Type get_lut_type() const override { return target_type_; }

    const StreamSpace& get_space() const { return space_; }
    std::int32_t get_mode() const { return mode_; }

private:
    StreamSpace space_;
    std::int32_t mode_;
    std::shared_ptr<CLut> identity_;
    std::size_t lut_size_;
    Type target_type_;
};

} // namespace velgrane
