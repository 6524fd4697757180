#include "kernels/ca_reduction.h"

#include "framework/shaders/shared/ca_reduction_walk.h"
#include "gpu/edges_detector.h"
#include "gpu/fast_blur.h"
#include "gpu/gaussian_blur.h"
#include "gpu/queue_branch.h"
#include "gpu/function.h"
#include "gpu/memory_holder.h"
#include "gpu/saturation_average.h"
#include "gpu/texture_holder.h"
#include "kernels/texel_lanes.h"
#include "gpu/texture_pool.h"

#include <algorithm>
#include <cmath>

namespace velgrane {

namespace {

bool has_size(const std::shared_ptr<TextureHolder>& texture, const CAReductionKernel::WorkingSize& size)
{
    return texture && texture->get_width() == size.width && texture->get_height() == size.height;
}

} // namespace

std::uint64_t CAReductionKernel::walk_items(float blur_reach, std::uint64_t width)
{
    const auto reach = static_cast<std::uint64_t>(std::ceil(blur_reach));
    constexpr std::uint64_t items = 6;
    constexpr std::uint64_t strip = items * TexelLanesKernel::texel_lanes;
    // The post-blurred columns the strip's mask reads take, the blur's line and the line above
    // it, its row pass and its ring, then two post-blurred rows of three planes and three mask
    // rows of four.
    const std::uint64_t fw = std::min(strip + 1, std::max<std::uint64_t>(width, 1));
    const std::uint64_t span = fw + 1 + 2 * reach + 4;
    const std::uint64_t floats = 6 * fw + 12 * strip + VLGR_CA_WALK_MASK_PAD;
    const std::uint64_t texels = 2 * span + fw + 1 + (2 * reach + 5) * fw + (floats + 3) / 4;
    return texels <= VLGR_CA_WALK_TEXELS ? items : 0;
}

CAReductionKernel::WalkLaunch CAReductionKernel::walk_launch(
    std::uint64_t items, std::uint64_t width, std::uint64_t height, std::uint64_t max_chunk_rows)
{
    const std::uint64_t stride = items * TexelLanesKernel::texel_lanes - 2;
    const std::uint64_t strips = (width + stride - 1) / stride;
    const std::uint64_t chunks = (height + max_chunk_rows - 1) / max_chunk_rows;
    return {{strips * items, chunks, 1}, {items, 1, 1}, (height + chunks - 1) / chunks};
}

CAReductionKernel::PeakLayout CAReductionKernel::peak_layout(std::uint64_t walk_items, std::uint64_t width)
{
    constexpr std::uint64_t lanes = TexelLanesKernel::texel_lanes;
    if (walk_items == 0) {
        return {(width + lanes - 1) / lanes, lanes, 1};
    }
    // One entry for each item of the walk's launch.
    return {walk_launch(walk_items, width, 1).extent.width, walk_items * lanes - 2, walk_items};
}

ChannelTransform CAReductionKernel::highlight_blur_transform()
{
    ChannelTransform transform;
    transform.type = VLGR_log_linear;
    transform.slope = math::float4{12.75f, 12.75f, 12.75f, 0.0f};
    transform.offset = math::float4{1.0f, 1.0f, 1.0f, 1.0f};
    transform.enabled = math::uint4{1u, 1u, 1u, 0u};
    transform.direction = VLGR_Forward;
    return transform;
}

std::uint64_t CAReductionKernel::average_size(float radius)
{
    return static_cast<std::uint64_t>(std::ceil(radius * 0.5f) + 1.0f);
}

CommandEncoder::Size CAReductionKernel::reduce_extent(const TextureHolder& destination, std::uint64_t rows)
{
    constexpr std::uint64_t lanes = TexelLanesKernel::texel_lanes;
    return {(destination.get_width() + lanes - 1) / lanes, (destination.get_height() + rows - 1) / rows, 1};
}

std::int32_t CAReductionKernel::average_reach(std::uint64_t working_width, std::uint64_t frame_width)
{
    constexpr std::uint64_t lanes = TexelLanesKernel::texel_lanes;
    const double ratio = frame_width > 0 ? static_cast<double>(working_width) / static_cast<double>(frame_width) : 1.0;
    // Each tap rounds down once and the last texel reads one column further.
    return static_cast<std::int32_t>(std::ceil(static_cast<double>(lanes) * ratio)) + 2;
}

CAReductionKernel::WorkingSize CAReductionKernel::working_size(
    float basic_size, std::uint64_t width, std::uint64_t height)
{
    const float quotient = basic_size / static_cast<float>(height);
    const float scale = std::fmin(quotient, 1.0f);
    return {static_cast<std::uint64_t>(static_cast<float>(width) * scale),
        static_cast<std::uint64_t>(scale * static_cast<float>(height))};
}

CAReductionKernel::CAReductionKernel(const void* command_queue, const State& state,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : ResampleKernel(command_queue, std::move(source), destination, VLGR_Bilinear,
        wait_until_completed, std::move(library_path)),
      state_(state),
      frame_destination_(std::move(destination))
{
    if (ResampleKernel::get_source()) {
        make_work_textures();
    }
    // The fringe mask and the reduce pass take a run of texels a work item.
    overlay_ = std::make_shared<Function>(
        get_command_queue(), "kernel_ca_reduction_overlay", get_wait_completed(), get_library_path());
    walk_ = std::make_shared<Function>(
        get_command_queue(), "kernel_ca_reduction_walk", get_wait_completed(), get_library_path());
    reduce_ = std::make_shared<Function>(
        get_command_queue(), "kernel_ca_reduction", get_wait_completed(), get_library_path());
    peaks_fn_ = std::make_shared<Function>(
        get_command_queue(), "kernel_ca_reduction_peaks", get_wait_completed(), get_library_path());
}

CAReductionKernel::~CAReductionKernel() = default;

void CAReductionKernel::set_state(const State& state) { state_ = state; }

std::shared_ptr<TextureHolder>& CAReductionKernel::get_destination()
{
    return scaling_ ? ResampleKernel::get_destination() : frame_destination_;
}

void CAReductionKernel::set_destination(const std::shared_ptr<TextureHolder>& destination)
{
    frame_destination_ = destination;
}

void CAReductionKernel::make_work_textures()
{
    const auto& source = ResampleKernel::get_source();
    const WorkingSize size =
        working_size(state_.input.ca_reduction.basic_size, source->get_width(), source->get_height());
    TextureDesc desc = source->get_desc();
    desc.width = size.width;
    desc.height = size.height;
    for (auto* texture : {&resampled_, &blurred_, &ca_path_, &average_}) {
        if (!has_size(*texture, size)) {
            *texture = TexturePool::instance().acquire(get_command_queue(), desc);
        }
    }
}

void CAReductionKernel::process()
{
    const std::shared_ptr<TextureHolder> source = ResampleKernel::get_source();
    if (!source) {
        return;
    }
    make_work_textures();
    ResampleKernel::set_destination(resampled_);

    {
        // The base launch binds its destination through get_destination().
        struct Scaling {
            bool& flag;
            explicit Scaling(bool& f) : flag(f) { flag = true; }
            ~Scaling() { flag = false; }
        } scaling(scaling_);
        ResampleKernel::process();
    }

    const auto& ca = state_.input.ca_reduction;
    const float radius = map_value(ca.details);
    const bool wait = get_wait_completed();
    const std::string& library = get_library_path();
    const void* queue = get_command_queue();

    // The highlight blur and the edge map both only read the working copy, so the blur runs on
    // a queue of its own beside the edge map and the saturation average. Its source and
    // destination come from this queue's shelf and its kept rows buffer from the branch's: all
    // are held until the reduce pass is enqueued, and the branch ends only after.
    QueueBranch branch(queue);
    // At radius 0 the blur writes nothing, and the highlights are the working copy itself.
    highlights_ = resampled_;
    if (radius > 0.0f) {
        const std::array<float, 4> radii{radius, radius, radius, 0.0f};
        // Kept from run to run with its rows buffer, whose allocation would cost every frame;
        // made again only when the branch is lent another queue.
        if (!highlight_blur_ || highlight_blur_->get_command_queue() != branch.queue()) {
            highlight_blur_.reset();
            highlight_blur_ = std::make_unique<GaussianBlur>(branch.queue(), nullptr, nullptr, radii,
                highlight_blur_transform(), VLGR_ADDRESS_CLAMP, 0.001f, wait, library);
            // Alpha, left alone, goes through the rows rather than being read again.
            UnaryKernel::Options options = highlight_blur_->get_options();
            options.unblurred_through_rows = true;
            highlight_blur_->set_options(options);
        }
        highlight_blur_->set_radius(radii);
        highlight_blur_->process(resampled_, blurred_);
        highlights_ = blurred_;
    }
    // The edge map's last step, its resample into the working copy's size, is taken in by the
    // fringe mask's reads of it.
    EdgesDetector detector(queue, EdgesDetector::Options{1.0f, 2.0f, 3.0f, 4.0f}, resampled_, nullptr, wait, library);
    edges_ = detector.process_before_post_blur();
    const std::unique_ptr<FastBlur> post_blur = detector.post_blur();
    const FastBlur::UnfoldedTaps& taps = post_blur->get_unfolded_taps();
    const FastBlur::Options& blur_options = post_blur->get_options();
    const std::uint64_t items = post_blur->radius_is_zero() || blur_options.scale != 1.0f
            || !has_size(edges_, WorkingSize{resampled_->get_width(), resampled_->get_height()})
        ? 0
        : walk_items(taps.reach, ca_path_->get_width());
    if (items == 0) {
        // Into a texture of its own: a blur in place takes two launches and an image between them.
        const auto blurred_edges = TexturePool::instance().acquire(queue, edges_->get_desc());
        post_blur->process(edges_, blurred_edges);
        edges_ = blurred_edges;
    }
    branch.join();
    const float amount = map_value(ca.amount);
    const float details = map_value(ca.details) * 0.25f;
    // The largest weight argument of each run of the mask's rows: fringes cover little of a
    // frame, and the reduce pass weighs, and reads the chroma average, only near the runs that
    // reach the weight's threshold.
    const PeakLayout layout = peak_layout(items, ca_path_->get_width());
    const auto peaks =
        TexturePool::instance().acquire_buffer(queue, layout.runs * ca_path_->get_height() * sizeof(float));
    if (items > 0) {
        // The map's post-blur never leaves the launch.
        const WalkLaunch launch = walk_launch(items, ca_path_->get_width(), ca_path_->get_height());
        walk_->execute(launch.extent, launch.block, [&](CommandEncoder& encoder) {
            encoder.set_from(0, resampled_, ca_path_, edges_, highlights_, amount, details, blur_options.weights,
                blur_options.offsets, static_cast<std::int32_t>(blur_options.samples), taps.weights,
                static_cast<std::int32_t>(taps.first), static_cast<std::int32_t>(taps.count), taps.reach,
                static_cast<std::int32_t>(launch.chunk_rows), peaks, static_cast<std::int32_t>(layout.runs));
        });
    } else {
        // The fringe mask dilated by one texel, in blocks of 4 x 16 runs of 16 texels that share
        // tiles of the mask and of the edge map around them.
        CommandEncoder::Size runs = size_of(ca_path_);
        runs.width = (runs.width + TexelLanesKernel::texel_lanes - 1) / TexelLanesKernel::texel_lanes;
        overlay_->execute(runs, {4, 16, 1}, [&](CommandEncoder& encoder) {
            encoder.set_from(0, resampled_, ca_path_, edges_, highlights_, amount, details);
        });
        if (frame_destination_) {
            peaks_fn_->execute({layout.runs, ca_path_->get_height(), 1}, {16, 16, 1}, [&](CommandEncoder& encoder) {
                encoder.set_from(0, ca_path_, peaks, static_cast<std::int32_t>(layout.runs));
            });
        }
    }
    if (frame_destination_) {
        // Into a texture of its own, so that both of its passes run as one launch.
        SaturationAverage average(queue, resampled_, average_, average_size(radius), 1, wait, library);
        average.set_near({.peaks = peaks,
            .runs = layout.runs,
            .reach_x = average_reach(average_->get_width(), frame_destination_->get_width()),
            .reach_y = 1,
            .least = fringe_least,
            .stride = layout.stride,
            .items = layout.items});
        average.process();
        const math::int4 peak_layout_arg{static_cast<std::int32_t>(layout.runs),
            static_cast<std::int32_t>(layout.stride), static_cast<std::int32_t>(layout.items), 0};
        reduce_->execute(reduce_extent(*frame_destination_, reduce_rows), reduce_block, [&](CommandEncoder& encoder) {
            encoder.set_from(0, source, frame_destination_, ca_path_, average_, static_cast<std::int32_t>(reduce_rows),
                peaks, peak_layout_arg, fringe_least);
        });
    }

    resampled_.reset();
    blurred_.reset();
    edges_.reset();
    ca_path_.reset();
    average_.reset();
    highlights_.reset();
    ResampleKernel::set_destination(nullptr);
    branch.end();
}

} // namespace velgrane
