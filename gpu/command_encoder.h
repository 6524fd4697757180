#pragma once

#include "gpu/core/math.h"
#include "gpu/extent.h"
#include "gpu/kernels/launch_size.h"
#include "gpu/vector_types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace velgrane {

class MemoryHolder;
class TextureHolder;
struct StreamSpace;

// Binds the arguments of one kernel launch by index and computes its launch geometry. Every
// value setter funnels into the bytes setter with the value's bytes; backends override the
// setters whose device layout differs.
class CommandEncoder {
public:
    using Size = Extent;
    struct ComputeSize {
        // Backend's meaning: total threads per direction (OpenCL global size) or blocks.
        Size grid;
        Size block;
        // Blocks in the x-y plane.
        std::uint64_t threads_in_grid = 0;

        friend bool operator==(const ComputeSize&, const ComputeSize&) = default;
    };

    virtual ~CommandEncoder();

    virtual std::uint64_t get_block_max_size() const = 0;
    virtual ComputeSize get_compute_size(const std::shared_ptr<TextureHolder>& texture) const;
    virtual ComputeSize get_compute_size(const Size& size) const;
    virtual ComputeSize get_compute_size(
        std::uint64_t width, std::uint64_t height, std::uint64_t depth) const;

    // The packed 236-byte record of the space (stream_space_record), through the bytes setter.
    virtual void set(const StreamSpace& space, int index);
    virtual void set(const math::bool4& value, int index);
    virtual void set(const math::bool3& value, int index);
    virtual void set(const math::bool2& value, int index);
    virtual void set(const math::int4& value, int index);
    virtual void set(const math::int3& value, int index);
    virtual void set(const math::int2& value, int index);
    virtual void set(const math::uint4& value, int index);
    virtual void set(const math::uint3& value, int index);
    virtual void set(const math::uint2& value, int index);
    virtual void set(const math::float4x4& value, int index);
    virtual void set(const math::float3x3& value, int index);
    virtual void set(const math::float2x2& value, int index);
    virtual void set(const math::float4& value, int index);
    virtual void set(const math::float3& value, int index);
    virtual void set(const math::float2& value, int index);
    virtual void set(float value, int index);
    virtual void set(std::uint32_t value, int index);
    virtual void set(std::uint16_t value, int index);
    virtual void set(std::uint8_t value, int index);
    virtual void set(std::int32_t value, int index);
    virtual void set(std::int16_t value, int index);
    virtual void set(std::int8_t value, int index);
    virtual void set(char value, int index);
    virtual void set(bool value, int index);
    virtual void set(const void* bytes, std::size_t length, int index) = 0;
    virtual void set(const std::shared_ptr<MemoryHolder>& memory, int index) = 0;
    virtual void set(const std::shared_ptr<TextureHolder>& texture, int index) = 0;

    // Binds the values at consecutive indices from first_index on, so a kernel's binding reads
    // like its device signature. Returns the next free index.
    template <class... Values>
    int set_from(int first_index, const Values&... values)
    {
        int index = first_index;
        (set(values, index++), ...);
        return index;
    }
};

// A stream space as the kernel struct VLGR_StreamSpace lies in memory, little-endian: type (4
// bytes) at 0, expandable (1) at 4, the function's is_identity (1) at 5, the forward and inverse
// matrices (64 each, storage order) at 6 and 70, the gamma and log parameters (28 and 44) at
// 134, 2 bytes of filler left zero, the LUT's is_identity (4) at 208, then the forward and
// inverse LUTs' enabled, size and channels (4 each) at 212 and 224. Data pointers, id and name
// are not part of it.
inline constexpr std::size_t stream_space_record_size = 236;
std::array<std::uint8_t, stream_space_record_size> stream_space_record(const StreamSpace& space);

// The kernel-side records; a value beyond 32 bits is a std::runtime_error.
VLGR_Size kernel_size(const CommandEncoder::Size& size);
VLGR_ComputeSize kernel_compute_size(const CommandEncoder::ComputeSize& size);

static_assert(sizeof(VLGR_Size) == 12);
static_assert(sizeof(VLGR_ComputeSize) == 28);

// Width, height and depth of a texture; zeros for an empty pointer.
CommandEncoder::Size size_of(const std::shared_ptr<TextureHolder>& texture);

// The launch rule of the OpenCL program: blocks of block_max threads shaped by its size, the
// extent rounded up to whole blocks. A block maximum below 16 (no whole row of 16) or an
// extent whose rounding overflows is a std::runtime_error.
CommandEncoder::ComputeSize compute_size_base_rule(
    std::uint64_t block_max, std::uint64_t width, std::uint64_t height, std::uint64_t depth);

// A launch over the extent in blocks of the given shape, the extent rounded up to whole blocks;
// the grid counts threads (OpenCL) or blocks (CUDA). An empty block, or a rounding or a block
// that overflows, is a std::runtime_error.
CommandEncoder::ComputeSize compute_size_in_blocks(
    const CommandEncoder::Size& extent, const CommandEncoder::Size& block, bool grid_in_blocks);

} // namespace velgrane
