#pragma once

#include "gpu/command_encoder.h"
#include "src/platforms/cuda/driver_api.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velgrane::cuda {

// The launch rule of the CUDA program: square blocks with an edge of the device's resident
// blocks per multiprocessor, grid counted in blocks. An edge of 0 (unknown device properties),
// a block above the kernels' launch bounds or a grid that overflows is a std::runtime_error.
CommandEncoder::ComputeSize compute_size_cuda_rule(
    std::uint32_t block_edge, std::uint64_t width, std::uint64_t height, std::uint64_t depth);

// A matrix as the 16 floats of a device float16: the elements in storage order, the rest 0.
std::array<float, 16> encode_float4x4(const math::float4x4& value);
std::array<float, 16> encode_float3x3(const math::float3x3& value);
std::array<float, 16> encode_float2x2(const math::float2x2& value);

// Binds the arguments of one launch: every value is copied into a holder that lives as long as
// the encoder, and the argument array points at the holders. Images and buffers are kept alive
// with it, so the records their arguments point into outlive the launch.
class CommandEncoder final : public velgrane::CommandEncoder {
public:
    struct Limits {
        std::uint64_t max_threads_per_block = 0;
        std::uint32_t block_edge = 0;
    };

    CommandEncoder(driver::CUfunction function, Limits limits);

    std::uint64_t get_block_max_size() const override { return limits_.max_threads_per_block; }
    ComputeSize get_compute_size(std::uint64_t width, std::uint64_t height, std::uint64_t depth) const override;
    using velgrane::CommandEncoder::get_compute_size;

    using velgrane::CommandEncoder::set;
    void set(const math::bool4& value, int index) override;
    void set(const math::bool3& value, int index) override;
    void set(const math::bool2& value, int index) override;
    void set(const math::int4& value, int index) override;
    void set(const math::int3& value, int index) override;
    void set(const math::int2& value, int index) override;
    void set(const math::uint4& value, int index) override;
    void set(const math::uint3& value, int index) override;
    void set(const math::uint2& value, int index) override;
    void set(const math::float4x4& value, int index) override;
    void set(const math::float3x3& value, int index) override;
    void set(const math::float2x2& value, int index) override;
    void set(const math::float4& value, int index) override;
    void set(const math::float3& value, int index) override;
    void set(const math::float2& value, int index) override;
    void set(float value, int index) override;
    void set(std::int32_t value, int index) override;
    // Flags reach the device as a 4-byte 0 or 1: kernels declare them uint.
    void set(bool value, int index) override;
    void set(const void* bytes, std::size_t length, int index) override;
    // An empty pointer binds nothing (the launch then reports the index unbound).
    void set(const std::shared_ptr<MemoryHolder>& memory, int index) override;
    void set(const std::shared_ptr<TextureHolder>& texture, int index) override;

    driver::CUfunction get_function() const { return function_; }
    // One entry per index up to the highest bound; null where nothing is bound.
    std::vector<void*>& arguments() { return args_; }
    const std::vector<void*>& arguments() const { return args_; }
    // Bytes behind each argument; 0 where nothing is bound.
    const std::vector<std::size_t>& argument_sizes() const { return sizes_; }

private:
    template <typename Value>
    void keep(const Value& value, int index);
    void bind(void* pointer, std::size_t size, std::shared_ptr<const void> owner, int index);

    driver::CUfunction function_;
    Limits limits_;
    std::vector<void*> args_;
    std::vector<std::size_t> sizes_;
    std::vector<std::shared_ptr<const void>> keep_alive;
};

// Throws std::runtime_error naming the kernel unless every parameter of the kernel is bound
// with as many bytes as it takes. Without the kernel's parameter sizes (drivers that cannot
// tell them) every index up to the highest bound one must be bound.
void check_arguments(const std::vector<void*>& arguments, const std::vector<std::size_t>& sizes,
    const std::optional<std::vector<std::size_t>>& parameters, const std::string& kernel_name);

} // namespace velgrane::cuda
