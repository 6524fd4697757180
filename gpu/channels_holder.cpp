/*
 * Sizes four channel planes from one image size and allocates a float buffer for each flagged,
 * non-empty one. The constructor does all the work; the getters then read the stored sizes and
 * pointers, and desc_ keeps the unscaled request.
 */
#include "gpu/channels_holder.h"

#include "gpu/memory_holder.h"

#include <cmath>

namespace velgrane {

ChannelsHolder::~ChannelsHolder() = default;

namespace impl {

ChannelsHolder::ChannelsHolder(
    const void* command_queue, const ChannelsDesc& desc, const ChannelFlags& flags)
    : velgrane::Command(command_queue), desc_(desc)
{
    item_.flags = flags;
    for (std::size_t i = 0; i < channel_descs_.size(); ++i) {
        ChannelsDesc& channel = channel_descs_[i];
        channel = desc;
        // Rounds down: a width of 5 at scale 0.5 gives 2, and a width of 1 gives 0, which gets no
        // buffer below.
        channel.width = static_cast<std::uint64_t>(
            std::floor(static_cast<float>(desc.width) * desc.scale[i].x));
        channel.height = static_cast<std::uint64_t>(
            std::floor(static_cast<float>(desc.height) * desc.scale[i].y));
    }
    for (std::size_t i = 0; i < channel_descs_.size(); ++i) {
        const std::uint64_t bytes = channel_descs_[i].width * channel_descs_[i].height * sizeof(float);
        // An unflagged channel keeps its computed size, so callers test the pointer from at(), not
        // the width.
        if (bytes > 0 && flags[i]) {
            item_.buffers[i] = MemoryHolder::Make(command_queue, nullptr, bytes, 8);
        }
    }
}

std::uint64_t ChannelsHolder::get_width(std::size_t index) const { return channel_descs_.at(index).width; }

std::uint64_t ChannelsHolder::get_height(std::size_t index) const
{
    return channel_descs_.at(index).height;
}

ChannelScale ChannelsHolder::get_scale(std::size_t index) const { return desc_.scale.at(index); }

const ChannelsDesc& ChannelsHolder::get_desc() const { return desc_; }

const std::shared_ptr<MemoryHolder>& ChannelsHolder::at(std::size_t index) const
{
    return item_.buffers.at(index);
}

// Replacing a buffer through this reference leaves get_width() and get_height() as they were.
std::shared_ptr<MemoryHolder>& ChannelsHolder::at(std::size_t index) { return item_.buffers.at(index); }

std::size_t ChannelsHolder::size() const { return item_.buffers.size(); }

} // namespace impl

} // namespace velgrane
