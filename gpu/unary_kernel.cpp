#include "gpu/unary_kernel.h"

#include "gpu/channels_holder.h"
#include "gpu/channels_input.h"
#include "gpu/channels_output.h"
#include "gpu/memory_holder.h"
#include "gpu/texture_holder.h"

#include <array>

namespace velgrane {

namespace impl {

struct UnaryKernelImpl {
    UnaryKernel::Options options;
    ChannelTransform transform;
    std::array<std::shared_ptr<MemoryHolder>, 4> row_weights;
    std::array<int, 4> row_length{};
    std::array<std::shared_ptr<MemoryHolder>, 4> column_weights;
    std::array<int, 4> column_length{};
    ChannelScales scales{};
    ChannelFlags flags{};
    std::unique_ptr<velgrane::Function> horizontal;
    std::unique_ptr<velgrane::Function> vertical;
};

} // namespace impl

namespace {

// Uploads the weights times amplify; an empty set releases the buffer.
std::shared_ptr<MemoryHolder> upload(const void* queue, std::vector<float>& weights, float amplify)
{
    if (weights.empty()) {
        return nullptr;
    }
    for (float& w : weights) {
        w *= amplify;
    }
    return MemoryHolder::Make(queue, weights.data(), weights.size() * sizeof(float), 1);
}

} // namespace

UnaryKernel::UnaryKernel(const void* command_queue, std::shared_ptr<TextureHolder> source,
    std::shared_ptr<TextureHolder> destination, Options options, const ChannelTransform& transform,
    bool wait_until_completed, std::string library_path)
    : PassKernel(command_queue, std::move(source), std::move(destination), wait_until_completed,
        std::move(library_path)),
      impl_(std::make_shared<impl::UnaryKernelImpl>())
{
    impl_->options = std::move(options);
    impl_->transform = transform;
    impl_->horizontal = std::make_unique<Function>(
        command_queue, "kernel_convolve_horizontal", wait_until_completed, get_library_path());
    impl_->vertical = std::make_unique<Function>(
        command_queue, "kernel_convolve_vertical", wait_until_completed, get_library_path());
    update_weights();
}

UnaryKernel::~UnaryKernel() = default;

void UnaryKernel::update_weights()
{
    auto& d = *impl_;
    if (!d.options.user_data.has_value()) {
        return;
    }
    for (int c = 0; c < 4; ++c) {
        const auto i = static_cast<std::size_t>(c);
        std::vector<float> weights;
        const float x_scale = d.options.row(c, weights, d.options.user_data);
        d.row_length[i] = static_cast<int>(weights.size());
        d.row_weights[i] = upload(get_command_queue(), weights, d.options.amplify);
        d.scales[i].x = d.row_weights[i] ? x_scale : 1.0f;
        d.flags[i] = d.row_weights[i] != nullptr;

        weights.clear();
        const float y_scale = d.options.column(c, weights, d.options.user_data);
        d.column_length[i] = static_cast<int>(weights.size());
        d.column_weights[i] = upload(get_command_queue(), weights, d.options.amplify);
        d.scales[i].y = d.column_weights[i] ? y_scale : 1.0f;
    }
}

void UnaryKernel::process()
{
    const auto source = get_source();
    const auto destination = get_destination();
    if (!source || !destination) {
        return;
    }
    auto& d = *impl_;
    const bool wait = get_wait_completed();
    ChannelsInput splitter(get_command_queue(), source, d.transform, d.scales, d.flags, wait,
        get_library_path());
    ChannelsOutput merger(get_command_queue(), destination, {}, inverted(d.transform), wait,
        get_library_path());
    splitter.process();
    const auto split = splitter.get_channel_set();
    {
        impl::ChannelsHolder intermediate(get_command_queue(), split->get_desc(), d.flags);
        update_weights();
        const auto convolve = [&](Function& pass, const std::shared_ptr<MemoryHolder>& from,
                                  const std::shared_ptr<MemoryHolder>& to, std::size_t channel,
                                  const std::shared_ptr<MemoryHolder>& weights, int length) {
            const auto width = static_cast<std::int32_t>(split->get_width(channel));
            const auto height = static_cast<std::int32_t>(split->get_height(channel));
            pass.execute([&](CommandEncoder& encoder) {
                encoder.set(from, 0);
                encoder.set(to, 1);
                encoder.set(width, 2);
                encoder.set(height, 3);
                encoder.set(weights, 4);
                encoder.set(static_cast<std::int32_t>(length), 5);
                encoder.set(static_cast<std::int32_t>(d.options.edge_mode), 6);
                encoder.set(static_cast<std::int32_t>(channel), 7);
                return CommandEncoder::Size{static_cast<std::uint64_t>(width),
                    static_cast<std::uint64_t>(height), 1};
            });
        };
        for (std::size_t i = 0; i < split->size(); ++i) {
            const auto& channel = split->at(i);
            const auto& between = intermediate.at(i);
            if (!channel || !between) {
                continue;
            }
            if (d.row_weights[i]) {
                convolve(*d.horizontal, channel, between, i, d.row_weights[i], d.row_length[i]);
            }
            if (d.column_weights[i]) {
                convolve(*d.vertical, between, channel, i, d.column_weights[i], d.column_length[i]);
            }
        }
    }
    // The merger writes only the convolved channels; a fresh destination would otherwise keep
    // undefined contents in the others.
    bool every_channel = true;
    for (std::size_t i = 0; i < split->size(); ++i) {
        every_channel = every_channel && split->at(i) != nullptr;
    }
    if (source != destination && !every_channel) {
        PassKernel(get_command_queue(), source, destination, wait, get_library_path()).process();
    }
    merger.set_channel_set(split);
    merger.process();
}

void UnaryKernel::set_options(const Options& options)
{
    impl_->options = options;
    update_weights();
}

const UnaryKernel::Options& UnaryKernel::get_options() const { return impl_->options; }

UnaryKernel::Options& UnaryKernel::get_options() { return impl_->options; }

void UnaryKernel::set_user_data(const std::any& user_data)
{
    impl_->options.user_data = user_data;
    update_weights();
}

void UnaryKernel::set_transform(const ChannelTransform& transform) { impl_->transform = transform; }

} // namespace velgrane
