/*
 * Pairs backend buffer creation with device counting: Make stores the figure count_buffer returns,
 * and the destructor releases that same figure.
 */
#include "gpu/memory_holder.h"

#include "gpu/backend.h"
#include "gpu/device_counters.h"

namespace velgrane {

MemoryHolder::~MemoryHolder() { device_counters::count_release(counted_bytes_); }

Error MemoryHolder::get_contents(std::vector<std::uint8_t>& buffer) const
{
    // Resizing can move the vector's storage, so data() must be taken afterwards.
    buffer.resize(get_length());
    return get_contents(buffer.data(), buffer.size());
}

std::shared_ptr<MemoryHolder> MemoryHolder::Make(const void* command_queue, const void* buffer,
    std::size_t length, int mem_flags)
{
    auto memory = backend::make_memory_holder(command_queue, buffer, length, mem_flags);
    memory->counted_bytes_ = device_counters::count_buffer(memory->get_length());
    return memory;
}

} // namespace velgrane
