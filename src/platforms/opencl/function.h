#pragma once

#include "gpu/backend.h"
#include "gpu/command_encoder.h"
#include "src/platforms/opencl/context.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velgrane::opencl {

class Function;

// Sets the arguments of one cl_kernel. It remembers which indices the current launch bound, so
// a launch never runs with an argument a previous launch of the shared kernel left behind.
class CommandEncoder final : public velgrane::CommandEncoder {
public:
    CommandEncoder(cl_kernel kernel, const Function& function);

    std::uint64_t get_block_max_size() const override;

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
    void set(bool value, int index) override;
    void set(const void* bytes, std::size_t length, int index) override;
    void set(const std::shared_ptr<MemoryHolder>& memory, int index) override;
    void set(const std::shared_ptr<TextureHolder>& texture, int index) override;

    // Forgets the indices bound so far; called at the start of every launch.
    void begin_launch();
    // std::runtime_error naming the kernel and the first index the launch left unbound.
    void check_bound() const;

private:
    void mark_bound(int index);
    void set_handle(cl_mem handle, int index, const char* what);

    cl_kernel kernel_;
    const Function& function_;
    std::vector<bool> bound_;
};

// The backend part of every Function: a kernel of the queue's program, found through
// process-wide caches keyed by queue (programs by source hash, kernels by name).
class Function final : public impl::Function {
public:
    Function(const std::shared_ptr<Command>& command, std::string kernel_name, std::string library_path);
    ~Function() override;

    void execute(const ExtentCallback& callback) override;
    void execute(const CommandEncoder::ComputeSize& size, const ArgumentCallback& callback) override;
    std::uint64_t get_block_max_size() const override;
    CommandEncoder::ComputeSize get_compute_size(
        std::uint64_t width, std::uint64_t height, std::uint64_t depth) const override;
    CommandEncoder::ComputeSize get_compute_size(
        const CommandEncoder::Size& extent, const CommandEncoder::Size& block) const override;

    const std::string& get_kernel_name() const { return kernel_name_; }
    cl_device_id get_device() const;
    cl_kernel get_kernel() const { return kernel_; }

private:
    void enqueue(const CommandEncoder::ComputeSize& size);
    void retain_kernel();

    std::shared_ptr<Command> command_;
    std::string kernel_name_;
    std::string library_path_;
    cl_kernel kernel_ = nullptr;
    std::shared_ptr<CommandEncoder> encoder_;
};

// Serialises the construction of every function and every launch of the process. Recursive, so
// an argument callback may itself make kernels or textures.
std::recursive_mutex& function_mutex();

// Gives back every kernel and program of the caches; functions made later build them again.
void release_function_caches();

} // namespace velgrane::opencl
