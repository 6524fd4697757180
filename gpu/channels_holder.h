#pragma once

#include "gpu/channel_transform.h"
#include "gpu/command.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace velgrane {

class MemoryHolder;

// Four single-channel float buffers (red, green, blue, alpha), each with its own size; a
// channel without a buffer holds an empty pointer. Indexes of 4 or more are std::out_of_range.
class ChannelsHolder {
public:
    virtual ~ChannelsHolder();

    virtual std::uint64_t get_width(std::size_t index) const = 0;
    virtual std::uint64_t get_height(std::size_t index) const = 0;
    virtual ChannelScale get_scale(std::size_t index) const = 0;
    // The image size and scales the set was made from.
    virtual const ChannelsDesc& get_desc() const = 0;
    virtual const std::shared_ptr<MemoryHolder>& at(std::size_t index) const = 0;
    virtual std::shared_ptr<MemoryHolder>& at(std::size_t index) = 0;
    virtual std::size_t size() const = 0;
};

namespace impl {

struct ChannelItem {
    ChannelFlags flags{};
    std::array<std::shared_ptr<MemoryHolder>, 4> buffers;
};

// Channel i is floor(width x scale[i].x) by floor(height x scale[i].y) floats; it gets a buffer
// (without contents) only when its flag is set and it is not empty.
class ChannelsHolder : public velgrane::ChannelsHolder, public velgrane::Command {
public:
    ChannelsHolder(const void* command_queue, const ChannelsDesc& desc, const ChannelFlags& flags);

    std::uint64_t get_width(std::size_t index) const override;
    std::uint64_t get_height(std::size_t index) const override;
    ChannelScale get_scale(std::size_t index) const override;
    const ChannelsDesc& get_desc() const override;
    const std::shared_ptr<MemoryHolder>& at(std::size_t index) const override;
    std::shared_ptr<MemoryHolder>& at(std::size_t index) override;
    std::size_t size() const override;

private:
    ChannelsDesc desc_;
    std::array<ChannelsDesc, 4> channel_descs_;
    ChannelItem item_;
};

} // namespace impl

} // namespace velgrane
