/*
 * Merges a channel set into an image, one launch per channel that has a buffer. The launches share
 * one destination and each replaces a single channel, so they build on each other, and a channel
 * without a buffer shows what the image held before. The set is shared with whoever made it, not
 * copied.
 */
#include "gpu/channels_output.h"

#include "gpu/texture_holder.h"

namespace velgrane {

namespace impl {

struct ChannelsOutputImpl {
    std::shared_ptr<velgrane::ChannelsHolder> channels;
    ChannelTransform transform;
};

} // namespace impl

ChannelsOutput::ChannelsOutput(const void* command_queue, std::shared_ptr<TextureHolder> destination,
    std::shared_ptr<ChannelsHolder> channel_set, const ChannelTransform& transform,
    bool wait_until_completed, std::string library_path)
    : Kernel(command_queue, "one_channel_to_image", {}, std::move(destination), wait_until_completed,
        std::move(library_path)),
      impl_(std::make_shared<impl::ChannelsOutputImpl>(
          impl::ChannelsOutputImpl{std::move(channel_set), transform}))
{
}

ChannelsOutput::~ChannelsOutput() = default;

void ChannelsOutput::process()
{
    // Without a set the destination stays untouched.
    if (!impl_->channels) {
        return;
    }
    const auto& destination = get_destination();
    const ChannelTransform& transform = impl_->transform;
    for (std::size_t i = 0; i < impl_->channels->size(); ++i) {
        const auto& buffer = impl_->channels->at(i);
        if (!buffer) {
            continue;
        }
        const std::uint32_t on = transform.merge_enabled ? transform.enabled[i] : 0u;
        execute([&](CommandEncoder& encoder) {
            // The destination is read as well as written: the kernel keeps its other channels.
            encoder.set(destination, 0);
            encoder.set(destination, 1);
            encoder.set(buffer, 2);
            // The buffer's own size, which may differ from the launch extent returned below.
            encoder.set(static_cast<std::int32_t>(impl_->channels->get_width(i)), 3);
            encoder.set(static_cast<std::int32_t>(impl_->channels->get_height(i)), 4);
            encoder.set(static_cast<std::int32_t>(i), 5);
            encoder.set(static_cast<float>(transform.slope[i]), 6);
            encoder.set(static_cast<float>(transform.offset[i]), 7);
            encoder.set(on, 8);
            // Passed as stored: to undo a split made with VLGR_Forward, the transform has to come
            // through inverted() first.
            encoder.set(static_cast<std::int32_t>(transform.direction), 9);
            encoder.set(static_cast<std::int32_t>(transform.type), 10);
            return size_of(destination);
        });
    }
}

void ChannelsOutput::set_source(const std::shared_ptr<TextureHolder>&) { Kernel::set_source({}); }

void ChannelsOutput::set_transform(const ChannelTransform& transform) { impl_->transform = transform; }

// ChannelsInput makes a new set after its source changes size, so that set has to be handed over
// here again; until then this pointer keeps the old one alive.
void ChannelsOutput::set_channel_set(const std::shared_ptr<ChannelsHolder>& channel_set)
{
    impl_->channels = channel_set;
}

const ChannelTransform& ChannelsOutput::get_transform() const { return impl_->transform; }

} // namespace velgrane
