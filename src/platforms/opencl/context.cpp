/*
 * Derives the OpenCL device and context from a command queue and answers size limits for that
 * device. The constructor must succeed before the limits can be asked, since they use the device
 * it read. No reference is retained here, so the queue has to stay alive while its handles are in
 * use.
 */
#include "src/platforms/opencl/context.h"

#include <stdexcept>

namespace velgrane::opencl {

std::atomic<bool> use_host_memory{false};

Context::Context(const void* command_queue)
    : queue_(static_cast<cl_command_queue>(const_cast<void*>(command_queue)))
{
    last_error_ = clGetCommandQueueInfo(queue_, CL_QUEUE_DEVICE, sizeof(device_), &device_, nullptr);
    if (last_error_ != CL_SUCCESS) {
        throw std::runtime_error("Unable to get OpenCL the device");
    }
    last_error_ =
        clGetCommandQueueInfo(queue_, CL_QUEUE_CONTEXT, sizeof(context_), &context_, nullptr);
    if (last_error_ != CL_SUCCESS) {
        throw std::runtime_error("Unable to get OpenCL context");
    }
}

Extent Context::get_max_texture_size(TextureDesc::Type type) const
{
    // Limits are read as size_t, the type OpenCL defines for them, then widened to 64 bits; a
    // failure leaves its code in last_error_ before throwing.
    auto query = [this](cl_device_info what) {
        std::size_t value = 0;
        last_error_ = clGetDeviceInfo(device_, what, sizeof(value), &value, nullptr);
        if (last_error_ != CL_SUCCESS) {
            throw std::runtime_error("Unable to get OpenCL context");
        }
        return static_cast<std::uint64_t>(value);
    };
    if (type == TextureDesc::type_3d) {
        return {query(CL_DEVICE_IMAGE3D_MAX_WIDTH), query(CL_DEVICE_IMAGE3D_MAX_HEIGHT),
            query(CL_DEVICE_IMAGE3D_MAX_DEPTH)};
    }
    // Types other than 3D, 1D included, get the 2D limits with a depth of 1.
    return {query(CL_DEVICE_IMAGE2D_MAX_WIDTH), query(CL_DEVICE_IMAGE2D_MAX_HEIGHT), 1};
}

} // namespace velgrane::opencl
