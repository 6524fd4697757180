/*
 * Ties the common memory holder interface to one OpenCL buffer, which the object creates, owns and
 * releases.
 */
#pragma once

#include "gpu/memory_holder.h"
#include "src/platforms/opencl/context.h"

namespace velgrane::opencl {

// An OpenCL buffer.
class MemoryHolder final : public velgrane::MemoryHolder, public Context {
public:
    // mem_flags bit 8 without host data: the host never touches the buffer.
    MemoryHolder(const void* command_queue, const void* buffer, std::size_t length, int mem_flags);
    ~MemoryHolder() override;

    std::size_t get_length() const override { return length_; }
    void* get_memory() override { return buffer_; }
    const void* get_memory() const override { return buffer_; }
    // The address of the handle, not of the data; it stays valid only as long as this object
    // lives.
    void* get_pointer() override { return buffer_ ? &buffer_ : nullptr; }
    const void* get_pointer() const override { return buffer_ ? &buffer_ : nullptr; }
    using velgrane::MemoryHolder::get_contents;
    Error get_contents(void* buffer, std::size_t length) const override;

private:
    cl_mem buffer_ = nullptr;
    std::uint64_t length_;
    // Set once creation has succeeded; the destructor releases the buffer only then.
    bool owns_buffer_ = false;
};

} // namespace velgrane::opencl
