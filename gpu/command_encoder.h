#pragma once

#include "gpu/core/math.h"
#include "gpu/extent.h"
#include "gpu/vector_types.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace velgrane {

class MemoryHolder;
class TextureHolder;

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

// Width, height and depth of a texture; zeros for an empty pointer.
CommandEncoder::Size size_of(const std::shared_ptr<TextureHolder>& texture);

// The launch rule of the OpenCL program: blocks of block_max threads shaped by its size, the
// extent rounded up to whole blocks. A block maximum below 16 (no whole row of 16) or an
// extent whose rounding overflows is a std::runtime_error.
CommandEncoder::ComputeSize compute_size_base_rule(
    std::uint64_t block_max, std::uint64_t width, std::uint64_t height, std::uint64_t depth);

} // namespace velgrane
