#pragma once

// The seam between the backend-neutral GPU objects and one backend. A backend library (OpenCL
// in src/platforms/opencl, CUDA in src/platforms/cuda) derives the three impl classes and
// defines every function of velgrane::backend; a program links exactly one such library.

#include "gpu/command_encoder.h"
#include "gpu/extent.h"
#include "gpu/texture_desc.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velgrane {

class MemoryHolder;
class TextureHolder;

namespace impl {

// Backend part of a Command: the queue's device state and the wait flag.
class Command {
public:
    virtual ~Command();
    virtual void set_wait_completed(bool wait) = 0;
    virtual bool get_wait_completed() const = 0;
    // Largest width, height and depth of an image of a type 0..2 on the queue's device.
    virtual Extent get_max_texture_size(TextureDesc::Type type) const = 0;
};

// The Command of a backend: the backend's Context of the queue, with the wait flag.
template <typename Context>
class BackendCommand final : public Command, public Context {
public:
    BackendCommand(const void* command_queue, bool wait_until_completed)
        : Context(command_queue), wait_(wait_until_completed)
    {
    }

    void set_wait_completed(bool wait) override { wait_ = wait; }
    bool get_wait_completed() const override { return wait_; }
    Extent get_max_texture_size(TextureDesc::Type type) const override
    {
        return Context::get_max_texture_size(type);
    }

private:
    bool wait_;
};

// Backend part of a Function: one named kernel of the kernel library on the command's queue.
class Function {
public:
    using ExtentCallback = std::function<CommandEncoder::Size(CommandEncoder&)>;
    using ArgumentCallback = std::function<void(CommandEncoder&)>;

    virtual ~Function();
    // Binds the arguments, turns the returned extent into the launch geometry and launches,
    // waiting for completion when the command's wait flag is set.
    virtual void execute(const ExtentCallback& callback) = 0;
    // Launches with a geometry fixed by the caller.
    virtual void execute(
        const CommandEncoder::ComputeSize& size, const ArgumentCallback& callback) = 0;
    virtual std::uint64_t get_block_max_size() const = 0;
    virtual CommandEncoder::ComputeSize get_compute_size(
        std::uint64_t width, std::uint64_t height, std::uint64_t depth) const = 0;
    // The geometry of a launch over the extent in blocks of a shape the caller fixes.
    virtual CommandEncoder::ComputeSize get_compute_size(
        const CommandEncoder::Size& extent, const CommandEncoder::Size& block) const = 0;
};

// Backend part of gpu_device_cache: devices as opaque handles, queues lent from per-device
// pools.
class gpu_device_cache {
public:
    virtual ~gpu_device_cache();
    virtual std::vector<const void*> get_device_list(int kind_mask) const = 0;
    virtual const void* get_device(std::int64_t id) const = 0;
    virtual const void* get_default_device() const = 0;
    virtual const void* get_command_queue(std::int64_t device_id) = 0;
    virtual bool return_command_queue(const void* command_queue) = 0;
    // A free queue of the context that holds command_queue, now lent; null when that context
    // has none free or does not belong to the cache.
    virtual const void* get_command_queue_beside(const void* command_queue) = 0;
};

} // namespace impl

namespace backend {

// Every function throws std::runtime_error (texture holders may also throw
// texture::memory_exception) on failure.
std::shared_ptr<impl::Command> make_command(const void* command_queue, bool wait_until_completed);
std::shared_ptr<impl::Function> make_function(const std::shared_ptr<impl::Command>& command,
    const std::string& kernel_name, const std::string& library_path);
std::shared_ptr<TextureHolder> make_texture_holder(const void* command_queue,
    const TextureDesc& desc, const void* from_memory, bool is_device_buffer);
std::shared_ptr<MemoryHolder> make_memory_holder(
    const void* command_queue, const void* buffer, std::size_t length, int mem_flags);
std::shared_ptr<impl::gpu_device_cache> make_device_cache();
// Commands enqueued on waiting_queue after this call start only once every command enqueued on
// signalling_queue before it has completed; the host does not wait. Both queues are of one
// context.
void order_queue_after(const void* waiting_queue, const void* signalling_queue);
// Releases the kernels and programs that functions share; see release_shared_programs().
void release_programs();
// A device handle's id (-1 for null) and display name ("unknown" for null); never throw.
std::int64_t device_id(const void* device) noexcept;
std::string device_name(const void* device);
// Bytes of one flag field in the parameter records kernels read from device buffers: 4 where
// the device declares flags `uint` (OpenCL), 1 where it declares them one byte (CUDA).
std::size_t record_flag_size() noexcept;

} // namespace backend

} // namespace velgrane
