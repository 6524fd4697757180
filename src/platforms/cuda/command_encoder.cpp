/*
 * Collects the arguments of a kernel launch and works out its block and grid size. Each set() ends
 * in bind(), which stores an address, a byte count and an owner under the argument's index. Plain
 * values are first copied to the heap by keep(), whereas buffers and images are bound in place and
 * kept alive through their shared pointers. check_arguments() then compares the collected arrays
 * with what the kernel takes, so it has to run after the last set() and before the launch.
 */
#include "src/platforms/cuda/command_encoder.h"

#include "gpu/kernels/cuda/launch_bounds.h"
#include "gpu/kernels/cuda/texture.h"
#include "gpu/memory_holder.h"
#include "gpu/texture_holder.h"

#include <vector_functions.h>
#include <vector_types.h>

#include <cstring>
#include <stdexcept>

namespace velgrane::cuda {

namespace {

// The matrix must hold at most 16 float elements, or the copy would run past the array. A 2x2
// matrix fills the first 4 floats and leaves 12 at zero.
template <typename Matrix>
std::array<float, 16> encode_matrix(const Matrix& value)
{
    std::array<float, 16> out{};
    std::memcpy(out.data(), value.memptr(), sizeof(float) * value.n_elem);
    return out;
}

} // namespace

CommandEncoder::ComputeSize compute_size_cuda_rule(
    std::uint32_t block_edge, std::uint64_t width, std::uint64_t height, std::uint64_t depth)
{
    const std::uint64_t c = block_edge;
    if (c == 0) {
        throw std::runtime_error("The device reports no resident blocks per multiprocessor: no launch block");
    }
    // c is 64 bits wide, so squaring even the largest 32-bit edge cannot wrap before the
    // comparison.
    if (c * c > VLGR_CUDA_MAX_BLOCK_THREADS) {
        throw std::runtime_error("A launch block of " + std::to_string(c) + "x" + std::to_string(c)
            + " threads is above the kernels' bound of " + std::to_string(VLGR_CUDA_MAX_BLOCK_THREADS));
    }
    CommandEncoder::ComputeSize size;
    size.block = {c, c, 1};
    // Rounds up by testing the remainder, since adding c - 1 first could wrap for huge sizes. With
    // an edge of 8, 1921x1080 gives 241x135 blocks, and the last column reaches 7 threads past the
    // width. Depth is passed on unchanged because blocks are one thread deep.
    size.grid = {width / c + (width % c != 0), height / c + (height % c != 0), depth};
    // The product counts blocks over width and height only: 241x135 gives 32535.
    if (__builtin_mul_overflow(size.grid.width, size.grid.height, &size.threads_in_grid)) {
        throw std::runtime_error("Launch size " + std::to_string(width) + "x" + std::to_string(height)
            + " overflows in blocks of " + std::to_string(c));
    }
    return size;
}

std::array<float, 16> encode_float4x4(const math::float4x4& value) { return encode_matrix(value); }
std::array<float, 16> encode_float3x3(const math::float3x3& value) { return encode_matrix(value); }
std::array<float, 16> encode_float2x2(const math::float2x2& value) { return encode_matrix(value); }

CommandEncoder::CommandEncoder(driver::CUfunction function, Limits limits)
    : function_(function), limits_(limits)
{
}

CommandEncoder::ComputeSize CommandEncoder::get_compute_size(
    std::uint64_t width, std::uint64_t height, std::uint64_t depth) const
{
    return compute_size_cuda_rule(limits_.block_edge, width, height, depth);
}

// Indices may be bound in any order. Binding index 2 first makes both arrays 3 long, with null and
// 0 at indices 0 and 1, which check_arguments() reports if they stay unset. The arrays grow
// together, so an index valid for one is valid for the other.
void CommandEncoder::bind(void* pointer, std::size_t size, std::shared_ptr<const void> owner, int index)
{
    if (index < 0) {
        throw std::runtime_error("Kernel argument index " + std::to_string(index) + " is negative");
    }
    const auto at = static_cast<std::size_t>(index);
    if (args_.size() <= at) {
        args_.resize(at + 1, nullptr);
        sizes_.resize(at + 1, 0);
    }
    args_[at] = pointer;
    sizes_[at] = size;
    // Binding an index again replaces its pointer and size, but the earlier owner also stays here
    // until the encoder is destroyed.
    keep_alive.push_back(std::move(owner));
}

template <typename Value>
void CommandEncoder::keep(const Value& value, int index)
{
    auto holder = std::make_shared<Value>(value);
    // The address is read before the call because the holder is moved from within the same
    // argument list. The heap copy stays put when the vectors grow, so the stored pointer remains
    // valid.
    Value* pointer = holder.get();
    bind(pointer, sizeof(Value), std::move(holder), index);
}

// The flag vectors widen each component to a 4-byte 0 or 1, so the argument takes 16 bytes here,
// 12 for bool3 and 8 for bool2.
void CommandEncoder::set(const math::bool4& value, int index)
{
    keep(make_uint4(value[0] != 0, value[1] != 0, value[2] != 0, value[3] != 0), index);
}
void CommandEncoder::set(const math::bool3& value, int index)
{
    keep(make_uint3(value[0] != 0, value[1] != 0, value[2] != 0), index);
}
void CommandEncoder::set(const math::bool2& value, int index)
{
    keep(make_uint2(value[0] != 0, value[1] != 0), index);
}
void CommandEncoder::set(const math::int4& value, int index)
{
    keep(make_int4(value[0], value[1], value[2], value[3]), index);
}
void CommandEncoder::set(const math::int3& value, int index) { keep(make_int3(value[0], value[1], value[2]), index); }
void CommandEncoder::set(const math::int2& value, int index) { keep(make_int2(value[0], value[1]), index); }
void CommandEncoder::set(const math::uint4& value, int index)
{
    keep(make_uint4(value[0], value[1], value[2], value[3]), index);
}
void CommandEncoder::set(const math::uint3& value, int index) { keep(make_uint3(value[0], value[1], value[2]), index); }
void CommandEncoder::set(const math::uint2& value, int index) { keep(make_uint2(value[0], value[1]), index); }
// All three matrix sizes are bound as 64 bytes, so a kernel declares the same 16-float parameter
// for each.
void CommandEncoder::set(const math::float4x4& value, int index) { keep(encode_float4x4(value), index); }
void CommandEncoder::set(const math::float3x3& value, int index) { keep(encode_float3x3(value), index); }
void CommandEncoder::set(const math::float2x2& value, int index) { keep(encode_float2x2(value), index); }
void CommandEncoder::set(const math::float4& value, int index)
{
    keep(make_float4(value.x, value.y, value.z, value.w), index);
}
void CommandEncoder::set(const math::float3& value, int index) { keep(make_float3(value.x, value.y, value.z), index); }
void CommandEncoder::set(const math::float2& value, int index) { keep(make_float2(value.x, value.y), index); }
void CommandEncoder::set(float value, int index) { keep(value, index); }
void CommandEncoder::set(std::int32_t value, int index) { keep(value, index); }
void CommandEncoder::set(bool value, int index) { keep(static_cast<std::uint32_t>(value ? 1 : 0), index); }

void CommandEncoder::set(const void* bytes, std::size_t length, int index)
{
    // At least one byte is allocated, so an empty block still has an address and does not count as
    // unbound. Its recorded size stays 0, and bytes is not read in that case.
    auto block = std::make_shared<unsigned char[]>(length == 0 ? 1 : length);
    if (length != 0) {
        std::memcpy(block.get(), bytes, length);
    }
    unsigned char* pointer = block.get();
    bind(pointer, length, std::move(block), index);
}

void CommandEncoder::set(const std::shared_ptr<MemoryHolder>& memory, int index)
{
    if (!memory || !memory->get_pointer()) {
        return;
    }
    // The size is that of a pointer, not of the buffer's contents: the launch reads the argument's
    // value from the place get_pointer() names. That place belongs to the holder, which is why the
    // holder is kept as the owner.
    bind(memory->get_pointer(), sizeof(void*), memory, index);
}

void CommandEncoder::set(const std::shared_ptr<TextureHolder>& texture, int index)
{
    if (!texture || !texture->get_memory()) {
        return;
    }
    auto* image = static_cast<nvcc::texture*>(texture->get_memory());
    // Binds the image's own record, not a copy, with the texture holder as owner. The cast drops
    // const only because the argument array holds plain void pointers.
    bind(const_cast<VLGR_TextureRecord*>(&image->record()), sizeof(VLGR_TextureRecord), texture, index);
}

void check_arguments(const std::vector<void*>& arguments, const std::vector<std::size_t>& sizes,
    const std::optional<std::vector<std::size_t>>& parameters, const std::string& kernel_name)
{
    // Without parameter sizes the count falls back to what was bound, so gaps are still found but
    // a missing last argument is not. If a kernel takes 3 parameters and only 0 and 1 are bound,
    // the sizes are what lets index 2 be reported.
    const std::size_t count = parameters ? parameters->size() : arguments.size();
    if (arguments.size() > count) {
        throw std::runtime_error("Unable to launch kernel: " + kernel_name + " takes " + std::to_string(count)
            + " arguments, bound at index: " + std::to_string(arguments.size() - 1));
    }
    for (std::size_t i = 0; i < count; ++i) {
        // The length test must come first, as arguments can be shorter than the kernel's parameter
        // list.
        if (i >= arguments.size() || !arguments[i]) {
            throw std::runtime_error("Unable to launch kernel: " + kernel_name + " argument at index: "
                + std::to_string(i) + " is not set");
        }
        if (parameters && sizes[i] != (*parameters)[i]) {
            throw std::runtime_error("Unable to launch kernel: " + kernel_name + " argument at index: "
                + std::to_string(i) + " has " + std::to_string(sizes[i]) + " bytes, the kernel takes "
                + std::to_string((*parameters)[i]));
        }
    }
}

} // namespace velgrane::cuda
