/*
 * Allocates a device buffer, optionally fills it from host memory, reads it back and frees it,
 * with the copies going through the holder's queue. A failure throws from the constructor, comes
 * back as an Error from get_contents() and is swallowed by the destructor.
 */
#include "src/platforms/cuda/memory_holder.h"

#include "src/platforms/cuda/check.h"

#include <cuda_runtime_api.h>

#include <stdexcept>
#include <string>

namespace velgrane::cuda {

MemoryHolder::MemoryHolder(const void* command_queue, const void* buffer, std::size_t length)
    : Context(command_queue), length_(length)
{
    ContextScope scope(*this);
    if (length == 0) {
        throw std::runtime_error("Device memory could not be allocated with size: 0");
    }
    allocated_ = true;
    VLGR_CHECK_CUDA(cudaMalloc(&memobj_, length_), "cudaMalloc((void**)&memobj_, length_)", "");
    if (buffer) {
        const cudaError_t copied = cudaMemcpyAsync(memobj_, buffer, length, cudaMemcpyHostToDevice, queue_);
        if (copied != cudaSuccess) {
            // The holder is not made, so its destructor will not free the memory.
            cudaFree(memobj_);
            memobj_ = nullptr;
            // Throws on the saved copy error, so the result of cudaFree cannot take its place.
            VLGR_CHECK_CUDA(copied,
                "cudaMemcpyAsync((void*)memobj_, p, length, cudaMemcpyHostToDevice, get_cu_command_queue())", "");
        }
    }
    scope.pop();
}

MemoryHolder::~MemoryHolder()
{
    if (!allocated_ || !memobj_) {
        return;
    }
    try {
        ContextScope scope(*this);
        cudaFree(memobj_);
    } catch (const std::exception&) {
        // Without the context the memory goes with the context itself.
    }
}

Error MemoryHolder::get_contents(void* buffer, std::size_t length) const
{
    if (!memobj_) {
        return Error(603, "Memory object is null");
    }
    // The whole object is copied whatever length says: 1024 bytes with room for 512 gives 603 and
    // copies nothing, while a larger buffer has only its first 1024 bytes written.
    if (length < length_) {
        return Error(603, "Buffer length not enough to copy memory object");
    }
    try {
        ContextScope scope(*this);
        // Runs behind earlier work on the same queue, so it reads what that work wrote.
        VLGR_CHECK_CUDA(cudaMemcpyAsync(buffer, memobj_, length_, cudaMemcpyDeviceToHost, queue_),
            "cudaMemcpyAsync(buffer, (const void *)memobj_, get_length(), cudaMemcpyDeviceToHost, "
            "get_cu_command_queue())",
            "");
        scope.pop();
    } catch (const std::runtime_error& e) {
        return Error(400, e.what());
    }
    return Error();
}

} // namespace velgrane::cuda
