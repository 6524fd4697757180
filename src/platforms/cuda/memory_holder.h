#pragma once

#include "gpu/memory_holder.h"
#include "src/platforms/cuda/context.h"

namespace velgrane::cuda {

// A device buffer; the memory flags make no difference on CUDA.
class MemoryHolder final : public velgrane::MemoryHolder, public Context {
public:
    // buffer: length bytes of host memory to copy in (queued on the holder's queue), or null.
    MemoryHolder(const void* command_queue, const void* buffer, std::size_t length);
    ~MemoryHolder() override;

    std::size_t get_length() const override { return length_; }
    void* get_memory() override { return memobj_; }
    const void* get_memory() const override { return memobj_; }
    void* get_pointer() override { return memobj_ ? &memobj_ : nullptr; }
    const void* get_pointer() const override { return memobj_ ? &memobj_ : nullptr; }
    using velgrane::MemoryHolder::get_contents;
    Error get_contents(void* buffer, std::size_t length) const override;

private:
    void* memobj_ = nullptr;
    std::uint64_t length_;
    bool allocated_ = false;
};

} // namespace velgrane::cuda
