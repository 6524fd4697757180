/*
 * Converts a LUT from one layout and size to another on the GPU. The transform picks a kernel from
 * the source and target layouts, builds an identity LUT of the target size, and has the kernel
 * overwrite that identity with the source's colours, so the identity's texture is also the result.
 * A HALD source is first copied through host memory into a 3D texture, because the kernels take
 * only 1D, 2D and 3D layouts. When no kernel fits, the object exists without a texture.
 */
#include "gpu/clut_transform.h"

#include "gpu/clut_identity.h"
#include "gpu/texture_holder.h"

#include <optional>
#include <stdexcept>
#include <vector>

namespace velgrane {

CLutTransformFunction::CLutTransformFunction(const void* command_queue, const std::string& kernel_name,
    const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<TextureHolder>& destination,
    bool wait_until_completed, const std::string& library_path)
    : Function(command_queue, kernel_name, wait_until_completed, library_path)
{
    execute([&](CommandEncoder& encoder) {
        // The same image is bound as both 0 and 1: the colour in a texel is the lookup position,
        // and the result replaces it there. The launch covers the destination's extent, so the
        // source may have another size.
        encoder.set(destination, 0);
        encoder.set(destination, 1);
        encoder.set(source, 2);
        return size_of(destination);
    });
}

CLutHaldTo3DTransform::CLutHaldTo3DTransform(const void* command_queue, const CLut& source)
    : lut_size_(source.get_lut_size())
{
    const auto& hald = source.get_texture();
    const std::size_t points = lut_size_ * lut_size_ * lut_size_;
    // The contents are handed on unchanged as the cube's floats, so both format and texel count
    // must match exactly. Size 64 needs 262144 texels, for example 512 x 512.
    if (!hald || hald->get_pixel_format() != TextureDesc::rgba32float
        || hald->get_width() * hald->get_height() * hald->get_depth() != points) {
        throw std::runtime_error(
            plain_error_string("HALD LUT of size %zu needs %zu float texels", lut_size_, points));
    }
    std::vector<float> cube;
    if (const Error error = hald->get_contents(cube)) {
        throw std::runtime_error(error.message());
    }
    TextureDesc desc;
    desc.width = lut_size_;
    desc.height = lut_size_;
    desc.depth = lut_size_;
    desc.pixel_format = TextureDesc::rgba32float;
    desc.type = TextureDesc::type_3d;
    // No reordering is needed. In a 512 wide image of size 64, texel (10, 3) is number 1546 = 24 *
    // 64 + 10, which is red 10, green 24, blue 0.
    texture_ = TextureHolder::Make(command_queue, desc, cube.data());
}

namespace {

struct Conversion {
    const char* kernel = nullptr;
    CLut::Type identity = CLut::lut_3d;
};

// The kernel for a source layout (HALD read as a cube) and a target layout; a HALD target keeps
// the source's layout. Nothing for a HALD to HALD conversion or an unknown source.
std::optional<Conversion> conversion_for(CLut::Type source, CLut::Type target)
{
    // Rows are sources and columns are targets, indexed by the enumerators themselves, so lut_1d,
    // lut_2d and lut_3d must stay 0, 1 and 2. The diagonal keeps the layout and changes only the
    // size.
    static const char* const kernels[3][3] = {
        {"kernel_resample1DLut_to_1DLut", "kernel_convert1DLut_to_2DLut", "kernel_convert1DLut_to_3DLut"},
        {"kernel_convert2DLut_to_1DLut", "kernel_resample2DLut_to_2DLut", "kernel_convert2DLut_to_3DLut"},
        {"kernel_convert3DLut_to_1DLut", "kernel_convert3DLut_to_2DLut", "kernel_resample3DLut_to_3DLut"},
    };
    const bool known_target = target == CLut::lut_1d || target == CLut::lut_2d || target == CLut::lut_3d;
    if (source == CLut::lut_hald) {
        if (!known_target) {
            return std::nullopt;
        }
        source = CLut::lut_3d;
    } else if (source != CLut::lut_1d && source != CLut::lut_2d && source != CLut::lut_3d) {
        return std::nullopt;
    }
    // A 2D source with a HALD target ends at kernels[1][1], the 2D resampling kernel, over a 2D
    // identity.
    if (!known_target) {
        target = source;
    }
    return Conversion{kernels[source][target], target};
}

} // namespace

CLutTransform::CLutTransform(const void* command_queue, const CLut& source, Type target_type,
    std::size_t target_size, const StreamSpace& space, std::int32_t mode, bool, const std::string& library_path)
    : space_(space),
      mode_(mode),
      lut_size_(target_size != 0 ? target_size : source.get_lut_size()),
      target_type_(target_type)
{
    // Returning early leaves identity_ null, which get_texture checks for.
    const auto conversion = conversion_for(source.get_lut_type(), target_type);
    if (!conversion) {
        return;
    }
    const bool wait = default_wait_until_completed;
    switch (conversion->identity) {
    case lut_1d: identity_ = std::make_shared<CLut1DIdentity>(command_queue, lut_size_, wait); break;
    case lut_2d: identity_ = std::make_shared<CLut2DIdentity>(command_queue, lut_size_, wait); break;
    default: identity_ = std::make_shared<CLut3DIdentity>(command_queue, lut_size_, wait); break;
    }
    // Kept in a local so that the cube outlives the launch below, which waits for the kernel
    // before this constructor releases it.
    std::shared_ptr<CLut> hald_cube;
    if (source.get_lut_type() == lut_hald) {
        hald_cube = std::make_shared<CLutHaldTo3DTransform>(command_queue, source);
    }
    if (identity_->get_texture()) {
        CLutTransformFunction(command_queue, conversion->kernel,
            hald_cube ? hald_cube->get_texture() : source.get_texture(), identity_->get_texture(), true,
            library_path);
    }
}

const std::shared_ptr<TextureHolder>& CLutTransform::get_texture()
{
    // The result is a reference, so the empty case needs an object that outlives the call.
    static const std::shared_ptr<TextureHolder> none;
    return identity_ ? identity_->get_texture() : none;
}

const std::shared_ptr<TextureHolder>& CLutTransform::get_texture() const
{
    static const std::shared_ptr<TextureHolder> none;
    return identity_ ? identity_->get_texture() : none;
}

} // namespace velgrane
