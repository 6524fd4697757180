/*
 * Convolves the channels of a texture along rows and then along columns, with weights that
 * callbacks in the options supply. update_weights turns the callbacks' output into weights, scales
 * and flags per channel, which both routes of process read. fused_process is tried first: two
 * launches over all four channels with one buffer between them. When it declines, process splits
 * the source into channel buffers, convolves these one by one and merges them into the
 * destination. The splitting step is given the channel transform and the merging step its inverse.
 */
#include "gpu/unary_kernel.h"

#include "gpu/channels_holder.h"
#include "gpu/channels_input.h"
#include "gpu/channels_output.h"
#include "gpu/kernels/line_tile.h"
#include "gpu/memory_holder.h"
#include "gpu/texture_holder.h"
#include "gpu/texture_pool.h"

#include <algorithm>
#include <array>

namespace velgrane {

namespace impl {

// The weights, scales and flags are derived from the options and overwritten by update_weights;
// the transform is stored apart and read afresh by each run.
struct UnaryKernelImpl {
    UnaryKernel::Options options;
    ChannelTransform transform;
    // Per channel, amplified; empty where the channel gets no convolution on that axis.
    std::array<std::vector<float>, 4> row_weights;
    std::array<std::vector<float>, 4> column_weights;
    ChannelScales scales{};
    // Set from the row weights alone: a channel with column weights but no row weights stays
    // unflagged.
    ChannelFlags flags{};
    std::unique_ptr<velgrane::Function> horizontal;
    std::unique_ptr<velgrane::Function> vertical;
    // The fused pair: split_rows fills the rows buffer and columns_merge reads it, so they must be
    // launched in that order.
    std::unique_ptr<velgrane::Function> split_rows;
    std::unique_ptr<velgrane::Function> columns_merge;
    // The rows of the two-launch blur, kept for the kernel's next run of the same size: a frame's
    // buffer is tens of megabytes, and making and freeing it each run costs the host its pages.
    std::shared_ptr<MemoryHolder> rows;
};

} // namespace impl

namespace {

// Null for empty weights, which process takes as the sign to skip that pass.
std::shared_ptr<MemoryHolder> upload(const void* queue, const std::vector<float>& weights)
{
    if (weights.empty()) {
        return nullptr;
    }
    return MemoryHolder::Make(queue, weights.data(), weights.size() * sizeof(float), 1);
}

// The channels' weights on one line of taps: tap k of every channel at offset k - low, each
// channel's own weights centred on offset 0 and zero beyond them.
struct SharedTaps {
    std::shared_ptr<MemoryHolder> buffer;
    int taps = 0;
    int low = 0;
};

// Lines up weights of different lengths on one centre, so that a single launch can serve all four
// channels. With 5 taps in one channel and 3 in another, low and high are both 2 and the line has
// 5 taps; the shorter channel's first weight lands at tap 0 - 1 + 2 = 1, and its taps 0 and 4 stay
// zero.
SharedTaps upload_shared(const void* queue, const std::array<std::vector<float>, 4>& weights,
    const ChannelFlags& flags)
{
    int low = 0;
    int high = 0;
    for (std::size_t c = 0; c < 4; ++c) {
        if (flags[c]) {
            const int n = static_cast<int>(weights[c].size());
            // The centre is tap n / 2, so an even count reaches one further before it than after
            // it: 4 taps give 2 before and 1 after.
            low = std::max(low, n / 2);
            high = std::max(high, n - 1 - n / 2);
        }
    }
    SharedTaps result;
    result.low = low;
    result.taps = low + high + 1;
    // Four floats per tap, one for each channel; the zero fill pads the shorter channels and
    // covers the unflagged ones.
    std::vector<float> line(static_cast<std::size_t>(result.taps) * 4, 0.0f);
    for (std::size_t c = 0; c < 4; ++c) {
        if (!flags[c]) {
            continue;
        }
        const int n = static_cast<int>(weights[c].size());
        for (int k = 0; k < n; ++k) {
            line[static_cast<std::size_t>(k - n / 2 + low) * 4 + c] = weights[c][static_cast<std::size_t>(k)];
        }
    }
    result.buffer = MemoryHolder::Make(queue, line.data(), line.size() * sizeof(float), 1);
    return result;
}

// With enabled false the result is all zeros, whatever the transform says for single channels.
math::uint4 transform_flags(const ChannelTransform& transform, bool enabled)
{
    math::uint4 flags{0u, 0u, 0u, 0u};
    for (std::size_t c = 0; c < 4; ++c) {
        flags[c] = enabled ? transform.enabled[c] : 0u;
    }
    return flags;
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
    // library_path has been moved into the base class by now, so its value is read back through
    // get_library_path.
    impl_->horizontal = std::make_unique<Function>(
        command_queue, "kernel_convolve_horizontal", wait_until_completed, get_library_path());
    impl_->vertical = std::make_unique<Function>(
        command_queue, "kernel_convolve_vertical", wait_until_completed, get_library_path());
    impl_->split_rows = std::make_unique<Function>(
        command_queue, "kernel_convolve_split_rows_runs", wait_until_completed, get_library_path());
    impl_->columns_merge = std::make_unique<Function>(
        command_queue, "kernel_convolve_columns_merge_runs", wait_until_completed, get_library_path());
    update_weights();
}

UnaryKernel::~UnaryKernel() = default;

// Without user data this returns early and the previous weights, scales and flags stay in force;
// in a new kernel those are empty, so no channel is flagged.
void UnaryKernel::update_weights()
{
    auto& d = *impl_;
    if (!d.options.user_data.has_value()) {
        return;
    }
    const auto amplified = [&](std::vector<float>& weights) {
        for (float& w : weights) {
            // The gain goes into each axis separately, so a channel convolved on both gets it
            // twice: an amplify of 2 gives 4 overall.
            w *= d.options.amplify;
        }
    };
    for (int c = 0; c < 4; ++c) {
        const auto i = static_cast<std::size_t>(c);
        std::vector<float>& row = d.row_weights[i];
        // Cleared before the callback, so one that adds nothing leaves the channel without weights
        // on this axis. The vector keeps its capacity, which spares allocations when the weights
        // are rebuilt for each run.
        row.clear();
        const float x_scale = d.options.row(c, row, d.options.user_data);
        amplified(row);
        d.scales[i].x = row.empty() ? 1.0f : x_scale;
        d.flags[i] = !row.empty();

        std::vector<float>& column = d.column_weights[i];
        column.clear();
        const float y_scale = d.options.column(c, column, d.options.user_data);
        amplified(column);
        d.scales[i].y = column.empty() ? 1.0f : y_scale;
    }
}

// Returns false when the sizes or weights do not suit the two launches. Each such return comes
// before any upload or launch, so process can still take the other route with the destination
// untouched.
bool UnaryKernel::fused_process(const std::shared_ptr<TextureHolder>& source,
    const std::shared_ptr<TextureHolder>& destination)
{
    auto& d = *impl_;
    if (source->get_width() != destination->get_width() || source->get_height() != destination->get_height()) {
        return false;
    }
    std::size_t reach = 0;
    bool any = false;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!d.flags[i]) {
            continue;
        }
        // Channels at another resolution, or convolved along rows only, take the pass per channel.
        if (d.scales[i].x != 1.0f || d.scales[i].y != 1.0f || d.column_weights[i].empty()) {
            return false;
        }
        any = true;
        // Half the taps, rounded up: 5 taps give 5 - 2 = 3 and 4 taps give 4 - 2 = 2, so reach
        // covers the line of row weights on either side of its centre.
        reach = std::max(reach, d.row_weights[i].size() - d.row_weights[i].size() / 2);
    }
    const std::uint64_t width = source->get_width();
    const std::uint64_t height = source->get_height();
    if (!any || width == 0 || height == 0) {
        return false;
    }
    // A block of rows keeps its span of the row in a shared tile; beyond it the pass per channel.
    CommandEncoder::Size block{128, 4, 1};
    // Each row of the block needs its 128 texels plus reach on both sides. With a reach of 20 that
    // is 168 texels a row: 672 for four rows, 336 for two, 168 for one. Halving stops at the first
    // height that fits, or at one row.
    while (block.height > 1 && block.height * (block.width + 2 * reach) > VLGR_LINE_TILE_TEXELS) {
        block.height /= 2;
    }
    if (block.height * (block.width + 2 * reach) > VLGR_LINE_TILE_TEXELS) {
        return false;
    }
    const SharedTaps row = upload_shared(get_command_queue(), d.row_weights, d.flags);
    const SharedTaps column = upload_shared(get_command_queue(), d.column_weights, d.flags);
    // Sixteen bytes per texel: 1920 x 1080 takes 33,177,600 bytes.
    const std::size_t rows_length = width * height * 4 * sizeof(float);
    // From the pool: a blur made every frame would otherwise touch a fresh rows buffer every frame.
    if (!d.rows || d.rows->get_length() != rows_length) {
        // Lets go of the old buffer before asking for the new one, so the kernel does not hold two
        // at once.
        d.rows.reset();
        d.rows = TexturePool::instance().acquire_buffer(get_command_queue(), rows_length);
    }
    const auto& rows = d.rows;
    const ChannelTransform split = d.transform;
    const ChannelTransform merge = inverted(d.transform);
    const auto w = static_cast<std::int32_t>(width);
    const auto h = static_cast<std::int32_t>(height);
    const auto address = static_cast<std::int32_t>(d.options.edge_mode);
    math::uint4 convolved{0u, 0u, 0u, 0u};
    for (std::size_t i = 0; i < 4; ++i) {
        convolved[i] = d.flags[i] ? 1u : 0u;
    }
    const math::uint4 split_flags = transform_flags(split, split.split_enabled);
    math::uint4 kept{0u, 0u, 0u, 0u};
    for (std::size_t i = 0; i < 4; ++i) {
        // Marks a channel only if the option asks for it and the channel is neither convolved nor
        // changed by the split transform.
        kept[i] = d.options.unblurred_through_rows && !d.flags[i] && split_flags[i] == 0u ? 1u : 0u;
    }

    // Both launches have one item per run of VLGR_CONVOLVE2_RUN texels of a row.
    const std::uint64_t runs = (width + VLGR_CONVOLVE2_RUN - 1) / VLGR_CONVOLVE2_RUN;
    // The block was sized in texels but the launch counts runs, so only its width is divided; an
    // item still covers a single row.
    const CommandEncoder::Size run_block{block.width / VLGR_CONVOLVE2_RUN, block.height, 1};
    d.split_rows->execute(CommandEncoder::Size{runs, height, 1}, run_block, [&](CommandEncoder& encoder) {
        encoder.set(source, 0);
        encoder.set(rows, 1);
        encoder.set(w, 2);
        encoder.set(h, 3);
        encoder.set(row.buffer, 4);
        encoder.set(static_cast<std::int32_t>(row.taps), 5);
        encoder.set(static_cast<std::int32_t>(row.low), 6);
        encoder.set(static_cast<std::int32_t>(reach), 7);
        encoder.set(address, 8);
        encoder.set(split.slope, 9);
        encoder.set(split.offset, 10);
        encoder.set(split_flags, 11);
        encoder.set(static_cast<std::int32_t>(split.direction), 12);
        encoder.set(static_cast<std::int32_t>(split.type), 13);
        encoder.set(kept, 14);
    });
    // The channels left alone keep the source's values; in place they are the destination's.
    d.columns_merge->execute([&](CommandEncoder& encoder) {
        encoder.set(source, 0);
        encoder.set(destination, 1);
        encoder.set(rows, 2);
        encoder.set(w, 3);
        encoder.set(h, 4);
        encoder.set(column.buffer, 5);
        encoder.set(static_cast<std::int32_t>(column.taps), 6);
        encoder.set(static_cast<std::int32_t>(column.low), 7);
        encoder.set(address, 8);
        encoder.set(convolved, 9);
        encoder.set(merge.slope, 10);
        encoder.set(merge.offset, 11);
        encoder.set(transform_flags(merge, merge.merge_enabled), 12);
        encoder.set(static_cast<std::int32_t>(merge.direction), 13);
        encoder.set(static_cast<std::int32_t>(merge.type), 14);
        encoder.set(kept, 15);
        return CommandEncoder::Size{runs, height, 1};
    });
    return true;
}

void UnaryKernel::process()
{
    const auto source = get_source();
    const auto destination = get_destination();
    if (!source || !destination) {
        return;
    }
    auto& d = *impl_;
    // The non-const get_options lets callers change the options without a setter, so the weights
    // are rebuilt at each run.
    update_weights();
    if (fused_process(source, destination)) {
        return;
    }
    const bool wait = get_wait_completed();
    ChannelsInput splitter(get_command_queue(), source, d.transform, d.scales, d.flags, wait,
        get_library_path());
    ChannelsOutput merger(get_command_queue(), destination, {}, inverted(d.transform), wait,
        get_library_path());
    splitter.process();
    const auto split = splitter.get_channel_set();
    {
        // A convolution needs its neighbours' unconvolved values, so the row pass writes to a
        // second set of channel buffers instead of over its input. These and the weight buffers
        // are local to this block and are let go of before the merge.
        impl::ChannelsHolder intermediate(get_command_queue(), split->get_desc(), d.flags);
        std::array<std::shared_ptr<MemoryHolder>, 4> row_weights;
        std::array<std::shared_ptr<MemoryHolder>, 4> column_weights;
        for (std::size_t i = 0; i < 4; ++i) {
            row_weights[i] = upload(get_command_queue(), d.row_weights[i]);
            column_weights[i] = upload(get_command_queue(), d.column_weights[i]);
        }
        const auto convolve = [&](Function& pass, const std::shared_ptr<MemoryHolder>& from,
                                  const std::shared_ptr<MemoryHolder>& to, std::size_t channel,
                                  const std::shared_ptr<MemoryHolder>& weights, int length) {
            // Sizes are asked for per channel, since the scales can differ between channels.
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
            if (row_weights[i]) {
                convolve(*d.horizontal, channel, between, i, row_weights[i],
                    static_cast<int>(d.row_weights[i].size()));
            }
            if (column_weights[i]) {
                // Reads what the row pass left in between and writes into the split channel's own
                // buffer, the one handed to the merger. The row pass must therefore be launched
                // first.
                convolve(*d.vertical, between, channel, i, column_weights[i],
                    static_cast<int>(d.column_weights[i].size()));
            }
        }
    }
    // The merger writes only the convolved channels; a fresh destination would otherwise keep
    // undefined contents in the others.
    bool every_channel = true;
    for (std::size_t i = 0; i < split->size(); ++i) {
        every_channel = every_channel && split->at(i) != nullptr;
    }
    // The copy has to come before the merge, or it would overwrite the merged channels. In place
    // the destination already holds the source's values.
    if (source != destination && !every_channel) {
        PassKernel(get_command_queue(), source, destination, wait, get_library_path()).process();
    }
    merger.set_channel_set(split);
    merger.process();
}

// Replaces the user data along with the rest; if the new options carry none, the old weights stay
// in use.
void UnaryKernel::set_options(const Options& options)
{
    impl_->options = options;
    update_weights();
}

const UnaryKernel::Options& UnaryKernel::get_options() const { return impl_->options; }

// Changes made through this reference reach the weights at the next process.
UnaryKernel::Options& UnaryKernel::get_options() { return impl_->options; }

void UnaryKernel::set_user_data(const std::any& user_data)
{
    impl_->options.user_data = user_data;
    update_weights();
}

// The weights do not depend on the transform, so nothing is rebuilt here.
void UnaryKernel::set_transform(const ChannelTransform& transform) { impl_->transform = transform; }

} // namespace velgrane
