#pragma once

#include "gpu/channel_transform.h"
#include "gpu/channels_holder.h"
#include "gpu/kernel.h"

#include <memory>
#include <string>

namespace velgrane {

namespace impl {
struct ChannelsOutputImpl;
}

// Writes the channels of a channel set into its destination: each resampled to the
// destination's size and, when the transform is on for it, moved back out of the transform's
// domain. Channels without a buffer keep the destination's values. It has no source.
class ChannelsOutput : public Kernel {
public:
    ChannelsOutput(const void* command_queue, std::shared_ptr<TextureHolder> destination,
        std::shared_ptr<ChannelsHolder> channel_set, const ChannelTransform& transform,
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});
    ~ChannelsOutput() override;

    using Kernel::process;
    void process() override;
    // Always stores an empty source.
    void set_source(const std::shared_ptr<TextureHolder>& source) override;
    virtual void set_transform(const ChannelTransform& transform);
    virtual void set_channel_set(const std::shared_ptr<ChannelsHolder>& channel_set);
    virtual const ChannelTransform& get_transform() const;

private:
    std::shared_ptr<impl::ChannelsOutputImpl> impl_;
};

} // namespace velgrane
