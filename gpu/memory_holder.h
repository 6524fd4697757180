#pragma once

#include "gpu/core/error.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velgrane {

// A device buffer of a fixed byte length on one command queue, implemented by the backend.
class MemoryHolder : public std::enable_shared_from_this<MemoryHolder> {
public:
    virtual ~MemoryHolder();

    virtual std::size_t get_length() const = 0;
    virtual void* get_memory() = 0;
    virtual const void* get_memory() const = 0;
    // Address of the held device-memory handle (null without memory): what a kernel argument
    // carries.
    virtual void* get_pointer() = 0;
    virtual const void* get_pointer() const = 0;

    // Copies the whole buffer; 603 when it does not fit.
    virtual Error get_contents(void* buffer, std::size_t length) const = 0;
    // Resizes the vector to the buffer's length first.
    virtual Error get_contents(std::vector<std::uint8_t>& buffer) const;

    // buffer: host data of length bytes to copy in, or null. mem_flags: 1 for ordinary buffers,
    // 8 for buffers the host neither fills nor reads. Backend failures are std::runtime_error.
    static std::shared_ptr<MemoryHolder> Make(const void* command_queue, const void* buffer,
        std::size_t length, int mem_flags);

private:
    // Bytes the device counters hold for this buffer (0 when it was made uncounted).
    std::size_t counted_bytes_ = 0;
};

} // namespace velgrane
