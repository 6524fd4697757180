/*
 * Prepares what a kernel launch needs: its arguments as raw bytes and its size in blocks of
 * threads. The typed setters reduce vectors, matrices, scalars and the stream space to a pointer,
 * a byte count and an index, and pass these to the encoder's raw setter. Launch sizes are computed
 * in 64 bits, rounded up to whole blocks, and narrowed to the kernel's 32-bit fields in a separate
 * step. Sizes that do not fit throw instead of wrapping.
 */
#include "gpu/command_encoder.h"

#include "gpu/texture_holder.h"
#include "state/stream_space.h"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace velgrane {

CommandEncoder::~CommandEncoder() = default;

CommandEncoder::Size size_of(const std::shared_ptr<TextureHolder>& texture)
{
    if (!texture) {
        return {};
    }
    return {texture->get_width(), texture->get_height(), texture->get_depth()};
}

namespace {

// Copies a value's bytes into the record at an offset (the host is little-endian, as the
// record).
template <typename Value>
void put(std::array<std::uint8_t, stream_space_record_size>& record, std::size_t offset, const Value& value)
{
    static_assert(std::is_trivially_copyable_v<Value>);
    // A byte copy, because the record is packed: offsets such as 70 and 134 are not multiples of
    // four, so writing through a typed pointer would be misaligned.
    std::memcpy(record.data() + offset, &value, sizeof(value));
}

void put_lut(std::array<std::uint8_t, stream_space_record_size>& record, std::size_t offset,
    const StreamSpace::LutParameters& lut)
{
    // The flag is widened to fill four bytes. The three fields start 4 bytes apart, so the forward
    // LUT at 212 ends where the inverse one begins, at 224.
    put(record, offset, std::uint32_t{lut.enabled});
    put(record, offset + 4, lut.size);
    put(record, offset + 8, lut.channels);
}

unsigned int narrow(std::uint64_t value, const char* what)
{
    // Without this check 4294967296 would become 0 and the launch would silently cover nothing.
    if (value > std::numeric_limits<unsigned int>::max()) {
        throw std::runtime_error(std::string("Launch ") + what + " " + std::to_string(value)
            + " does not fit the kernel's 32-bit field");
    }
    return static_cast<unsigned int>(value);
}

} // namespace

std::array<std::uint8_t, stream_space_record_size> stream_space_record(const StreamSpace& space)
{
    // The offsets below are fixed numbers that rely on these sizes: gamma at 134 plus 28 ends at
    // 162, where log begins. A field added to either struct must move everything after it.
    static_assert(sizeof(StreamSpace::GammaParameters) == 28 && sizeof(StreamSpace::LogParameters) == 44);
    // Zeroed first, so bytes that no field covers, such as 206 and 207 after the log parameters,
    // have a fixed value.
    std::array<std::uint8_t, stream_space_record_size> record{};
    const auto& function = space.transform_func;
    put(record, 0, static_cast<std::int32_t>(space.type));
    put(record, 4, std::uint8_t{space.expandable});
    put(record, 5, std::uint8_t{function.is_identity});
    // Each matrix is 16 floats, 64 bytes, copied in its own memory order: 6 to 69, then 70 to 133.
    std::memcpy(record.data() + 6, function.cs_forward_matrix.memptr(), 64);
    std::memcpy(record.data() + 70, function.cs_inverse_matrix.memptr(), 64);
    put(record, 134, function.cs_params.gamma);
    put(record, 162, function.cs_params.log);
    put(record, 208, std::uint32_t{space.transform_lut.is_identity});
    put_lut(record, 212, space.transform_lut.forward);
    put_lut(record, 224, space.transform_lut.inverse);
    return record;
}

VLGR_Size kernel_size(const CommandEncoder::Size& size)
{
    return {narrow(size.width, "width"), narrow(size.height, "height"), narrow(size.depth, "depth")};
}

VLGR_ComputeSize kernel_compute_size(const CommandEncoder::ComputeSize& size)
{
    // The product is checked by itself because it can be too large when each side fits: 70000 x
    // 70000 blocks make 4900000000.
    return {kernel_size(size.grid), kernel_size(size.block),
        narrow(size.threads_in_grid, "threads in grid")};
}

CommandEncoder::ComputeSize compute_size_base_rule(
    std::uint64_t block_max, std::uint64_t width, std::uint64_t height, std::uint64_t depth)
{
    std::uint64_t bx = 0;
    std::uint64_t by = 0;
    // Chooses a block of at most block_max threads: 128 gives 16 x 8, 256 gives 16 x 16, 512 gives
    // 32 x 16 and 2048 gives 64 x 32. The divisions round down, so the product never exceeds the
    // limit.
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
    // Happens for a limit below 16; a block height of 0 would divide by zero below.
    if (by == 0) {
        throw std::runtime_error("Work-group size " + std::to_string(block_max)
            + " is too small for a launch block of 16 threads across");
    }
    // Rounds up without adding to the width first, which could overflow. With 16 x 16 blocks, 1920
    // x 1080 gives 120 x 68 blocks, a grid of 1920 x 1088 threads and threads_in_grid of 8160,
    // which counts blocks.
    const std::uint64_t gx = width / bx + (width % bx != 0);
    const std::uint64_t gy = height / by + (height % by != 0);
    CommandEncoder::ComputeSize size;
    if (__builtin_mul_overflow(bx, gx, &size.grid.width)
        || __builtin_mul_overflow(by, gy, &size.grid.height)
        || __builtin_mul_overflow(gx, gy, &size.threads_in_grid)) {
        throw std::runtime_error("Launch size " + std::to_string(width) + "x"
            + std::to_string(height) + " overflows when rounded up to whole blocks");
    }
    // Blocks are one thread deep, so the depth needs no rounding.
    size.grid.depth = depth;
    size.block = {bx, by, 1};
    return size;
}

CommandEncoder::ComputeSize compute_size_in_blocks(
    const CommandEncoder::Size& extent, const CommandEncoder::Size& block, bool grid_in_blocks)
{
    // Checked before the divisions below.
    if (block.width == 0 || block.height == 0 || block.depth == 0) {
        throw std::runtime_error("A launch block needs at least one thread in each direction");
    }
    // An extent of 100 x 50 x 1 in blocks of 32 x 32 x 1 makes 4 x 2 x 1 blocks. The grid stays
    // that way when grid_in_blocks is set and otherwise becomes 128 x 64 x 1 threads;
    // threads_in_grid is 8 in both cases.
    const CommandEncoder::Size blocks = {extent.width / block.width + (extent.width % block.width != 0),
        extent.height / block.height + (extent.height % block.height != 0),
        extent.depth / block.depth + (extent.depth % block.depth != 0)};
    CommandEncoder::ComputeSize size;
    size.block = block;
    size.grid = blocks;
    // Used only to prove that the threads of one block can be counted in 64 bits; the value itself
    // is dropped.
    std::uint64_t threads = 0;
    if (__builtin_mul_overflow(blocks.width, blocks.height, &size.threads_in_grid)
        || __builtin_mul_overflow(block.width, block.height, &threads)
        || __builtin_mul_overflow(threads, block.depth, &threads)
        || (!grid_in_blocks
            && (__builtin_mul_overflow(blocks.width, block.width, &size.grid.width)
                || __builtin_mul_overflow(blocks.height, block.height, &size.grid.height)
                || __builtin_mul_overflow(blocks.depth, block.depth, &size.grid.depth)))) {
        throw std::runtime_error("Launch size " + std::to_string(extent.width) + "x"
            + std::to_string(extent.height) + " overflows in blocks of " + std::to_string(block.width) + "x"
            + std::to_string(block.height));
    }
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
    // The other two overloads end here, so the limit is asked of the encoder on each call, and one
    // below 16 throws.
    return compute_size_base_rule(get_block_max_size(), width, height, depth);
}

namespace {

template <typename Fixed>
void set_elements(CommandEncoder& encoder, const Fixed& value, int index)
{
    // The byte count comes from the element type and count, with no padding: three floats are sent
    // as 12 bytes, so the kernel's parameter must be packed the same way.
    encoder.set(static_cast<const void*>(value.memptr()),
        sizeof(typename Fixed::elem_type) * value.n_elem, index);
}

template <typename Scalar>
void set_scalar(CommandEncoder& encoder, Scalar value, int index)
{
    // Points at this function's own copy, so the raw setter has to take the bytes before it
    // returns.
    encoder.set(static_cast<const void*>(&value), sizeof(value), index);
}

} // namespace

void CommandEncoder::set(const StreamSpace& space, int index)
{
    // The record is a local too and is gone after this call.
    const auto record = stream_space_record(space);
    set(static_cast<const void*>(record.data()), record.size(), index);
}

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
// The argument's type decides how many bytes are sent, so the small types need overloads of their
// own: without them a bool or char would be promoted to int and sent as four bytes instead of one.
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
