#include "gpu/fast_blur.h"

#include "gpu/blur_weights.h"
#include "gpu/intermediate_format.h"
#include "gpu/kernels/line_tile.h"
#include "gpu/memory_holder.h"
#include "gpu/resample_kernel.h"
#include "gpu/texture_holder.h"
#include "gpu/texture_pool.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velgrane {

namespace {

// The unfolded kernel of the Gaussian mode for radius x; x = 0 is the identity.
std::vector<float> gaussian_line(float x)
{
    if (x == 0.0f) {
        return {0.0f, 1.0f, 0.0f};
    }
    return gaussian_weights(static_cast<int>(std::ceil(x)) * 4 - 1, 2.0f * x / 3.0f);
}

std::vector<float> bspline_line(float x)
{
    if (x == 0.0f) {
        return {0.0f, 1.0f, 0.0f};
    }
    const int m = static_cast<int>(std::ceil(x)) * 4 - 1;
    // Short splines are too coarse to fold; a wider Gaussian stands in for them.
    return m > 8 ? bspline_weights(static_cast<float>(m)) : gaussian_line(3.0f * x);
}

// Items of a block across the pass's axis; its tile keeps one line more.
constexpr std::uint64_t block_across = 4;

// Texels of the tile of a block along items long with this reach.
std::uint64_t tile_texels(std::uint64_t along, float reach)
{
    return (block_across + 1) * (along + 2 * static_cast<std::uint64_t>(std::ceil(reach)) + 4);
}

// Texels a block keeps along the axis: 128 items, fewer when a long reach would overflow the
// tile of its lines.
std::uint64_t block_length(float reach)
{
    std::uint64_t along = 128;
    while (along > 16 && tile_texels(along, reach) > VLGR_LINE_TILE_TEXELS) {
        along /= 2;
    }
    return along;
}

// Float4 texels of kernel_convolve2_tile's shared array for blocks of this many items and rows
// a step: the step's lines and the line above them, the row pass's texels of the strip and the
// one before it, the ring of rows the column pass reaches.
std::uint64_t blur_tile_texels(std::uint64_t items, std::uint64_t step_rows, float reach)
{
    const std::uint64_t width = items * VLGR_CONVOLVE2_RUN;
    const auto r = static_cast<std::uint64_t>(std::ceil(reach));
    const std::uint64_t span = width + 1 + 2 * r + 4;
    return (step_rows + 1) * span + step_rows * (width + 1) + (step_rows + 2 * r + 4) * width;
}

} // namespace

FastBlur::FastBlur(const void* command_queue, std::shared_ptr<TextureHolder> source,
    std::shared_ptr<TextureHolder> destination, float radius, bool wait_until_completed,
    std::string library_path)
    : FastBlur(command_queue, std::move(source), std::move(destination), radius, gaussian,
        wait_until_completed, std::move(library_path))
{
}

FastBlur::FastBlur(const void* command_queue, std::shared_ptr<TextureHolder> source,
    std::shared_ptr<TextureHolder> destination, float radius, int weight_mode,
    bool wait_until_completed, std::string library_path)
    : Kernel(command_queue, "kernel_convolve2_line", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      weight_mode_(weight_mode),
      axis_(std::make_shared<Function>(
          command_queue, "kernel_convolve2_axis_runs", wait_until_completed, get_library_path())),
      tile_fn_(std::make_shared<Function>(
          command_queue, "kernel_convolve2_tile", wait_until_completed, get_library_path()))
{
    set_radius(radius);
}

void FastBlur::set_radius(float radius)
{
    radius_.fill(radius);
    float x = radius / std::sqrt(2.0f);
    options_.scale = 1.0f;
    while (x > static_cast<float>(radius_limit_)) {
        options_.scale *= 2.0f;
        x /= 2.0f;
    }
    const std::vector<float> line = weight_mode_ == bspline ? bspline_line(x) : gaussian_line(x);

    // One side of the symmetric kernel, centre first and halved since both sides sample it;
    // neighbouring taps then merge into one bilinear read between them.
    const std::size_t half = line.size() / 2;
    std::vector<float> side;
    side.push_back(line[half] / 2.0f);
    for (std::size_t k = half; k-- > 0;) {
        side.push_back(line[k]);
    }
    const std::size_t samples = side.size() / 2;
    std::vector<float> weights(samples);
    std::vector<float> offsets(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        weights[i] = side[2 * i] + side[2 * i + 1];
        offsets[i] = static_cast<float>(2 * i) + side[2 * i + 1] / weights[i];
    }
    options_.weights =
        MemoryHolder::Make(get_command_queue(), weights.data(), weights.size() * sizeof(float), 1);
    options_.offsets =
        MemoryHolder::Make(get_command_queue(), offsets.data(), offsets.size() * sizeof(float), 1);
    options_.samples = static_cast<int>(samples);
    const float reach = offsets.empty() ? 0.0f : *std::max_element(offsets.begin(), offsets.end());
    block_length_ = block_length(reach);
    // The widest strip whose tile fits, four rows a step where they fit (measured faster here
    // than two or eight).
    tile_ = {};
    for (const std::uint64_t items : {16u, 8u, 4u}) {
        for (const std::uint64_t rows : {4u, 2u}) {
            if (tile_.items == 0 && blur_tile_texels(items, rows, reach) <= VLGR_BLUR_TILE_TEXELS) {
                tile_ = {items, rows};
            }
        }
    }

    // The pairs unfolded into one weight per texel of the line, as each pair's bilinear read at
    // +-offset (the filter's -0.1 shift included) spreads its weight over the two texels around it.
    taps_ = {};
    taps_.first = static_cast<int>(std::floor(-reach - 0.1f));
    taps_.count = static_cast<int>(std::floor(reach - 0.1f)) + 2 - taps_.first;
    taps_.reach = reach;
    // Summed tap by tap in the order the device summed them before the host took this over.
    const auto spread = [](float p, int k, float weight) {
        const float fi = std::floor(p);
        const int i = static_cast<int>(fi);
        const float f = p - fi;
        return i == k ? weight * (1.0f - f) : (i + 1 == k ? weight * f : 0.0f);
    };
    std::vector<float> unfolded(static_cast<std::size_t>(taps_.count), 0.0f);
    for (int k = 0; k < taps_.count; ++k) {
        float w = 0.0f;
        for (std::size_t i = 0; i < samples; ++i) {
            w += spread(offsets[i] - 0.1f, taps_.first + k, weights[i])
                + spread(-offsets[i] - 0.1f, taps_.first + k, weights[i]);
        }
        unfolded[static_cast<std::size_t>(k)] = w;
    }
    taps_.weights = MemoryHolder::Make(get_command_queue(), unfolded.data(), unfolded.size() * sizeof(float), 1);
}

void FastBlur::process()
{
    const auto source = get_source();
    const auto destination = get_destination();
    if (!source || !destination) {
        return;
    }
    if (radius_is_zero()) {
        PassKernel(get_command_queue(), source, destination, get_wait_completed(), get_library_path()).process();
        return;
    }
    const auto blurred = blur_working_copy(shrink(source, *destination), destination);
    if (blurred != destination) {
        ResampleKernel(get_command_queue(), blurred, destination, VLGR_Bilinear, get_wait_completed(),
            get_library_path())
            .process();
    }
}

bool FastBlur::radius_is_zero() const
{
    return std::all_of(radius_.begin(), radius_.end(), [](float r) { return r == 0.0f; });
}

TextureDesc FastBlur::working_desc(const TextureHolder& destination) const
{
    TextureDesc desc = destination.get_desc();
    // A shrink beyond the image's size keeps one texel rather than asking for an empty image.
    desc.width = std::max<std::uint64_t>(
        static_cast<std::uint64_t>(std::floor(static_cast<float>(desc.width) / options_.scale)), 1);
    desc.height = std::max<std::uint64_t>(
        static_cast<std::uint64_t>(std::floor(static_cast<float>(desc.height) / options_.scale)), 1);
    desc.pixel_format = intermediate_pixel_format;
    desc.mem_flags = 8;
    return desc;
}

std::shared_ptr<TextureHolder> FastBlur::shrink(const std::shared_ptr<TextureHolder>& source,
    const TextureHolder& destination)
{
    if (options_.scale == 1.0f || radius_is_zero()) {
        return source;
    }
    const auto shrunk = TexturePool::instance().acquire(get_command_queue(), working_desc(destination));
    const bool wait = get_wait_completed();
    if (options_.scale == 2.0f) {
        PassKernel(get_command_queue(), source, shrunk, wait, get_library_path()).process();
    } else {
        ResampleKernel(get_command_queue(), source, shrunk, VLGR_Bilinear, wait, get_library_path()).process();
    }
    return shrunk;
}

std::shared_ptr<TextureHolder> FastBlur::blur_working_copy(const std::shared_ptr<TextureHolder>& input,
    const std::shared_ptr<TextureHolder>& destination)
{
    if (!input || !destination) {
        return {};
    }
    if (radius_is_zero()) {
        PassKernel(get_command_queue(), input, destination, get_wait_completed(), get_library_path()).process();
        return destination;
    }
    const TextureDesc desc = working_desc(*destination);
    if (tile_.items > 0 && input != destination) {
        const auto output = options_.scale > 1.0f ? TexturePool::instance().acquire(get_command_queue(), desc)
                                                  : destination;
        tile_pass(input, output);
        return output;
    }
    const auto between = TexturePool::instance().acquire(get_command_queue(), desc);
    // The shrunk input is blurred in place; at full size the columns write the destination.
    const auto output = options_.scale > 1.0f ? input : destination;
    axis_pass(input, between, false);
    axis_pass(between, output, true);
    return output;
}

void FastBlur::tile_pass(const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& to)
{
    const Options& options = options_;
    const std::uint64_t width = tile_.items * VLGR_CONVOLVE2_RUN;
    const std::uint64_t strips = (to->get_width() + width - 1) / width;
    const std::uint64_t chunks = (to->get_height() + tile_chunk_rows - 1) / tile_chunk_rows;
    const std::uint64_t chunk_rows = (to->get_height() + chunks - 1) / chunks;
    tile_fn_->execute({strips * tile_.items, chunks, 1}, {tile_.items, 1, 1}, [&](CommandEncoder& encoder) {
        encoder.set_from(0, from, to, options.weights, options.offsets, static_cast<std::int32_t>(options.samples),
            taps_.weights, static_cast<std::int32_t>(taps_.first), static_cast<std::int32_t>(taps_.count),
            taps_.reach, static_cast<std::int32_t>(tile_.step_rows), static_cast<std::int32_t>(chunk_rows));
    });
}

void FastBlur::axis_pass(const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& to,
    bool columns)
{
    const Options& options = options_;
    const math::float2 direction = columns ? math::float2{0.0f, 1.0f} : math::float2{1.0f, 0.0f};
    // Blocks long along the pass's axis and four items across share one tile of the input.
    const CommandEncoder::Size block = !columns ? CommandEncoder::Size{block_length_, block_across, 1}
                                                : CommandEncoder::Size{block_across, block_length_, 1};
    // A reach too long for the tile leaves the pass to kernel_convolve2_line, which reads each
    // tap from the image then.
    if (tile_texels(block_length_, taps_.reach) > VLGR_LINE_TILE_TEXELS) {
        execute(size_of(to), block, [&](CommandEncoder& encoder) {
            encoder.set(from, 0);
            encoder.set(to, 1);
            encoder.set(options.weights, 2);
            encoder.set(options.offsets, 3);
            encoder.set(static_cast<std::int32_t>(options.samples), 4);
            encoder.set(direction, 5);
        });
        return;
    }
    // One item per run of VLGR_CONVOLVE2_RUN texels along the axis.
    CommandEncoder::Size runs = size_of(to);
    CommandEncoder::Size run_block = block;
    std::uint64_t& along = !columns ? runs.width : runs.height;
    std::uint64_t& along_block = !columns ? run_block.width : run_block.height;
    along = (along + VLGR_CONVOLVE2_RUN - 1) / VLGR_CONVOLVE2_RUN;
    along_block /= VLGR_CONVOLVE2_RUN;
    axis_->execute(runs, run_block, [&](CommandEncoder& encoder) {
        encoder.set(from, 0);
        encoder.set(to, 1);
        encoder.set(options.weights, 2);
        encoder.set(options.offsets, 3);
        encoder.set(static_cast<std::int32_t>(options.samples), 4);
        encoder.set(taps_.weights, 5);
        encoder.set(static_cast<std::int32_t>(taps_.first), 6);
        encoder.set(static_cast<std::int32_t>(taps_.count), 7);
        encoder.set(taps_.reach, 8);
        encoder.set(static_cast<std::int32_t>(columns ? 1 : 0), 9);
    });
}

} // namespace velgrane
