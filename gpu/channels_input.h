#pragma once

#include "gpu/channel_transform.h"
#include "gpu/channels_holder.h"
#include "gpu/kernel.h"

#include <memory>
#include <string>

namespace velgrane {

namespace impl {
struct ChannelsInputImpl;
}

// Splits its source into a channel set: each flagged channel resampled to its scale and, when
// the transform is on for it, moved into the transform's domain. It has no destination.
class ChannelsInput : public Kernel {
public:
    ChannelsInput(const void* command_queue, std::shared_ptr<TextureHolder> source,
        const ChannelTransform& transform, const ChannelScales& scales, const ChannelFlags& flags,
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});
    ~ChannelsInput() override;

    using Kernel::process;
    // Makes the channel set on the first run and whenever the source changed size since.
    void process() override;
    void set_source(const std::shared_ptr<TextureHolder>& source) override;
    // Always stores an empty destination.
    void set_destination(const std::shared_ptr<TextureHolder>& destination) override;
    virtual void set_transform(const ChannelTransform& transform);
    virtual const ChannelTransform& get_transform() const;

    // Empty before the first run.
    std::shared_ptr<ChannelsHolder> get_channel_set() const;

private:
    std::shared_ptr<impl::ChannelsInputImpl> impl_;
};

} // namespace velgrane
