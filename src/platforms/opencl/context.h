#pragma once

#include "gpu/backend.h"
#include "gpu/extent.h"
#include "gpu/texture_desc.h"
#include "src/platforms/opencl/cl_api.h"
#include "src/platforms/opencl/host_memory.h"

namespace velgrane::opencl {

// The device and context of a command queue.
class Context {
public:
    explicit Context(const void* command_queue);

    cl_command_queue get_queue() const { return queue_; }
    cl_device_id get_device() const { return device_; }
    cl_context get_context() const { return context_; }
    // 3D: the device's 3D limits; any other type: the 2D width and height with depth 1.
    Extent get_max_texture_size(TextureDesc::Type type) const;

protected:
    cl_command_queue queue_;
    cl_device_id device_ = nullptr;
    cl_context context_ = nullptr;
    // Result of the last OpenCL call made through this object.
    mutable cl_int last_error_ = CL_SUCCESS;
};

// The backend part of every Command.
using Command = impl::BackendCommand<Context>;

} // namespace velgrane::opencl
