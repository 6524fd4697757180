#include "gpu/command_encoder.h"

#include "gpu/texture_holder.h"

#include <stdexcept>
#include <string>

namespace velgrane {

CommandEncoder::~CommandEncoder() = default;

CommandEncoder::Size size_of(const std::shared_ptr<TextureHolder>& texture)
{
    if (!texture) {
        return {};
    }
    return {texture->get_width(), texture->get_height(), texture->get_depth()};
}

CommandEncoder::ComputeSize compute_size_base_rule(
    std::uint64_t block_max, std::uint64_t width, std::uint64_t height, std::uint64_t depth)
{
    std::uint64_t bx = 0;
    std::uint64_t by = 0;
    if (block_max <= 256) {
        bx = 16;
        by = block_max / 16;
    } else if (block_max <= 1024) {
        bx = block_max / 16;
        by = 16;
    } else {
        bx = block_max / 32;
        by = 32;
    }
    if (by == 0) {
        throw std::runtime_error("Work-group size " + std::to_string(block_max)
            + " is too small for a launch block of 16 threads across");
    }
    const std::uint64_t gx = width / bx + (width % bx != 0);
    const std::uint64_t gy = height / by + (height % by != 0);
    CommandEncoder::ComputeSize size;
    if (__builtin_mul_overflow(bx, gx, &size.grid.width)
        || __builtin_mul_overflow(by, gy, &size.grid.height)
        || __builtin_mul_overflow(gx, gy, &size.threads_in_grid)) {
        throw std::runtime_error("Launch size " + std::to_string(width) + "x"
            + std::to_string(height) + " overflows when rounded up to whole blocks");
    }
    size.grid.depth = depth;
    size.block = {bx, by, 1};
    return size;
}

CommandEncoder::ComputeSize CommandEncoder::get_compute_size(
    const std::shared_ptr<TextureHolder>& texture) const
{
    return get_compute_size(size_of(texture));
}

CommandEncoder::ComputeSize CommandEncoder::get_compute_size(const Size& size) const
{
    return get_compute_size(size.width, size.height, size.depth);
}

CommandEncoder::ComputeSize CommandEncoder::get_compute_size(
    std::uint64_t width, std::uint64_t height, std::uint64_t depth) const
{
    return compute_size_base_rule(get_block_max_size(), width, height, depth);
}

namespace {

template <typename Fixed>
void set_elements(CommandEncoder& encoder, const Fixed& value, int index)
{
    encoder.set(static_cast<const void*>(value.memptr()),
        sizeof(typename Fixed::elem_type) * value.n_elem, index);
}

template <typename Scalar>
void set_scalar(CommandEncoder& encoder, Scalar value, int index)
{
    encoder.set(static_cast<const void*>(&value), sizeof(value), index);
}

} // namespace

void CommandEncoder::set(const math::bool4& value, int index) { set_elements(*this, value, index); }
void CommandEncoder::set(const math::bool3& value, int index) { set_elements(*this, value, index); }
void CommandEncoder::set(const math::bool2& value, int index) { set_elements(*this, value, index); }
void CommandEncoder::set(const math::int4& value, int index) { set_elements(*this, value, index); }
void CommandEncoder::set(const math::int3& value, int index) { set_elements(*this, value, index); }
void CommandEncoder::set(const math::int2& value, int index) { set_elements(*this, value, index); }
void CommandEncoder::set(const math::uint4& value, int index) { set_elements(*this, value, index); }
void CommandEncoder::set(const math::uint3& value, int index) { set_elements(*this, value, index); }
void CommandEncoder::set(const math::uint2& value, int index) { set_elements(*this, value, index); }
void CommandEncoder::set(const math::float4x4& value, int index) { set_elements(*this, value, index); }
void CommandEncoder::set(const math::float3x3& value, int index) { set_elements(*this, value, index); }
void CommandEncoder::set(const math::float2x2& value, int index) { set_elements(*this, value, index); }
void CommandEncoder::set(const math::float4& value, int index) { set_elements(*this, value, index); }
void CommandEncoder::set(const math::float3& value, int index) { set_elements(*this, value, index); }
void CommandEncoder::set(const math::float2& value, int index) { set_elements(*this, value, index); }
void CommandEncoder::set(float value, int index) { set_scalar(*this, value, index); }
void CommandEncoder::set(std::uint32_t value, int index) { set_scalar(*this, value, index); }
void CommandEncoder::set(std::uint16_t value, int index) { set_scalar(*this, value, index); }
void CommandEncoder::set(std::uint8_t value, int index) { set_scalar(*this, value, index); }
void CommandEncoder::set(std::int32_t value, int index) { set_scalar(*this, value, index); }
void CommandEncoder::set(std::int16_t value, int index) { set_scalar(*this, value, index); }
void CommandEncoder::set(std::int8_t value, int index) { set_scalar(*this, value, index); }
void CommandEncoder::set(char value, int index) { set_scalar(*this, value, index); }
void CommandEncoder::set(bool value, int index) { set_scalar(*this, value, index); }

} // namespace velgrane
