#pragma once

#include "gpu/backend.h"
#include "gpu/extent.h"
#include "gpu/texture_desc.h"
#include "src/platforms/cuda/driver_api.h"

#include <driver_types.h>

#include <array>
#include <cstdint>

namespace velgrane::cuda {

// What every user of a queue needs to know of its device, made once per queue.
struct DeviceRef {
    driver::CUcontext context = nullptr;
    int device_id = 0;
    // The device stores half-float images natively.
    bool half = false;
    std::uint64_t max_threads_per_block = 16;
    std::array<std::int32_t, 3> max_threads_dim{1, 1, 1};
    std::array<std::int32_t, 3> max_1d{1, 1, 1};
    std::array<std::int32_t, 3> max_2d{1, 1, 1};
    std::array<std::int32_t, 3> max_3d{1, 1, 1};
    // Resident blocks per multiprocessor: the edge of the launch rule's square blocks.
    std::uint32_t block_edge = 0;
};

// The record of a device of these properties, reached through the context.
DeviceRef make_device_ref(const cudaDeviceProp& properties, driver::CUcontext context, int device_id);

// Width, height and depth of the largest image of a type; (1, 1, 1) outside 0..2.
Extent max_texture_size(const DeviceRef& ref, TextureDesc::Type type);

// The CUDA context and device of a command queue (a stream). Every image, buffer and command
// carries one; the records are kept per queue for the life of the process.
class Context {
public:
    // std::runtime_error (the CUDA check's text) when the queue's context cannot be read.
    explicit Context(const void* command_queue);

    cudaStream_t get_cu_command_queue() const { return queue_; }
    driver::CUcontext get_command_context() const { return device_ref_.context; }
    const DeviceRef& device_ref() const { return device_ref_; }
    bool is_half() const { return device_ref_.half; }
    std::uint64_t get_max_threads_per_block() const { return device_ref_.max_threads_per_block; }
    Extent get_max_texture_size(TextureDesc::Type type) const { return max_texture_size(device_ref_, type); }

    // Make the queue's context current on the calling thread, and no longer current; each
    // throws the CUDA check's text on failure.
    void push() const;
    void pop() const;

protected:
    cudaStream_t queue_;
    DeviceRef device_ref_;
};

// Holds a context current for a scope: pushed on construction, popped by pop() (which
// reports a failure) or, when the scope is left by an exception, by the destructor.
class ContextScope {
public:
    explicit ContextScope(const Context& context);
    ~ContextScope();
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

    void pop();

private:
    const Context& context_;
    bool pushed_ = true;
};

// The backend part of every Command.
using Command = impl::BackendCommand<Context>;

} // namespace velgrane::cuda
