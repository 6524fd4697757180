/*
 * Creates an OpenCL buffer in the context of a command queue, filled from host data if there is
 * any, reads it back into host memory on request and releases it at the end.
 */
#include "src/platforms/opencl/memory_holder.h"

#include <stdexcept>
#include <string>

namespace velgrane::opencl {

MemoryHolder::MemoryHolder(const void* command_queue, const void* buffer, std::size_t length,
    int mem_flags)
    : Context(command_queue), length_(length)
{
    if (length == 0) {
        throw std::runtime_error("Device memory could not be allocated with size: 0");
    }
    cl_mem_flags flags = CL_MEM_READ_WRITE;
    if (use_host_memory) {
        flags |= CL_MEM_ALLOC_HOST_PTR;
    }
    // Host data wins over bit 8, which is then ignored. The data is copied during creation, so the
    // caller's memory is not needed afterwards. A buffer made with CL_MEM_HOST_NO_ACCESS cannot be
    // read back: get_contents returns error 400.
    if (buffer) {
        flags |= CL_MEM_COPY_HOST_PTR;
    } else if (mem_flags & 8) {
        flags |= CL_MEM_HOST_NO_ACCESS;
    }
    buffer_ = clCreateBuffer(context_, flags, length, const_cast<void*>(buffer), &last_error_);
    if (last_error_ != CL_SUCCESS) {
        buffer_ = nullptr;
        throw std::runtime_error(
            "Device memory could not be allocated with size: " + std::to_string(length));
    }
    owns_buffer_ = true;
}

MemoryHolder::~MemoryHolder()
{
    if (buffer_ && owns_buffer_) {
        clReleaseMemObject(buffer_);
    }
}

Error MemoryHolder::get_contents(void* buffer, std::size_t length) const
{
    if (!buffer_) {
        return Error(603, "Memory object is null");
    }
    if (length < length_) {
        return Error(603, "Buffer length not enough to copy memory object");
    }
    // CL_TRUE waits until the bytes have arrived. Exactly length_ bytes are copied: a 4096-byte
    // destination gets 1000 from a 1000-byte buffer.
    last_error_ =
        clEnqueueReadBuffer(queue_, buffer_, CL_TRUE, 0, length_, buffer, 0, nullptr, nullptr);
    if (last_error_ != CL_SUCCESS) {
        return Error(400, "Memory could not be read");
    }
    return Error();
}

} // namespace velgrane::opencl
