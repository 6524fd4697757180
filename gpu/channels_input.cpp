/*
 * Splits an image into separate float buffers, with one kernel launch per channel that has a
 * buffer. The channel set is made lazily by process() and dropped by set_source() when the image
 * size changes, so the set has to be fetched after a run. Scales and flags stay as constructed,
 * while source and transform may change between runs.
 */
#include "gpu/channels_input.h"

#include "gpu/texture_holder.h"

namespace velgrane {

namespace impl {

struct ChannelsInputImpl {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    ChannelScales scales{};
    ChannelFlags flags{};
    std::shared_ptr<impl::ChannelsHolder> channels;
    ChannelTransform transform;
};

} // namespace impl

ChannelsInput::ChannelsInput(const void* command_queue, std::shared_ptr<TextureHolder> source,
    const ChannelTransform& transform, const ChannelScales& scales, const ChannelFlags& flags,
    bool wait_until_completed, std::string library_path)
    : Kernel(command_queue, "image_to_one_channel", source, {}, wait_until_completed,
        std::move(library_path)),
      impl_(std::make_shared<impl::ChannelsInputImpl>())
{
    // source was copied into the base, not moved, because its size is read here; an empty one
    // gives size 0 and hence a set without buffers.
    impl_->width = source ? source->get_width() : 0;
    impl_->height = source ? source->get_height() : 0;
    impl_->scales = scales;
    impl_->flags = flags;
    impl_->transform = transform;
}

ChannelsInput::~ChannelsInput() = default;

void ChannelsInput::process()
{
    if (!impl_->channels) {
        impl_->channels = std::make_shared<impl::ChannelsHolder>(get_command_queue(),
            ChannelsDesc{impl_->width, impl_->height, impl_->scales}, impl_->flags);
    }
    const auto& source = get_source();
    const ChannelTransform& transform = impl_->transform;
    for (std::size_t i = 0; i < impl_->channels->size(); ++i) {
        const auto& buffer = impl_->channels->at(i);
        if (!buffer) {
            continue;
        }
        const auto width = static_cast<std::int32_t>(impl_->channels->get_width(i));
        const auto height = static_cast<std::int32_t>(impl_->channels->get_height(i));
        // split_enabled is the master switch: when it is off, the per-channel enabled flags are
        // ignored.
        const std::uint32_t on = transform.split_enabled ? transform.enabled[i] : 0u;
        execute([&](CommandEncoder& encoder) {
            encoder.set(source, 0);
            encoder.set(buffer, 1);
            encoder.set(width, 2);
            encoder.set(height, 3);
            encoder.set(static_cast<std::int32_t>(i), 4);
            encoder.set(static_cast<float>(transform.slope[i]), 5);
            encoder.set(static_cast<float>(transform.offset[i]), 6);
            encoder.set(on, 7);
            encoder.set(static_cast<std::int32_t>(transform.direction), 8);
            encoder.set(static_cast<std::int32_t>(transform.type), 9);
            // The launch covers the channel's own size, not the source's: a 1920 x 1080 image at
            // scale 0.5 runs over 960 x 540.
            return CommandEncoder::Size{static_cast<std::uint64_t>(width),
                static_cast<std::uint64_t>(height), 1};
        });
    }
}

void ChannelsInput::set_source(const std::shared_ptr<TextureHolder>& source)
{
    Kernel::set_source(source);
    if (source) {
        impl_->width = source->get_width();
        impl_->height = source->get_height();
        // A source of equal size keeps the set, so holders of it see the next run's values in the
        // same buffers.
        if (impl_->channels && impl_->channels->get_desc().width == impl_->width
            && impl_->channels->get_desc().height == impl_->height) {
            return;
        }
    }
    impl_->channels.reset();
}

void ChannelsInput::set_destination(const std::shared_ptr<TextureHolder>&) { Kernel::set_destination({}); }

// Takes effect on the next process(); buffer sizes do not depend on the transform, so the set
// stays.
void ChannelsInput::set_transform(const ChannelTransform& transform) { impl_->transform = transform; }

const ChannelTransform& ChannelsInput::get_transform() const { return impl_->transform; }

std::shared_ptr<ChannelsHolder> ChannelsInput::get_channel_set() const { return impl_->channels; }

} // namespace velgrane
