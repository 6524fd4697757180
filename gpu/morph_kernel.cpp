/*
 * Runs separable dilations and erosions as pairs of line passes, rows into a pooled intermediate
 * and then columns into the destination. run_line_pairs drives the sequence and calls back for
 * each pass; MorphKernel::process and erode_and_blend supply that callback, which picks the
 * kernel, the step direction and the launch size. The dilate and erode subclasses install a runs
 * kernel in line_runs_, and process then uses it in place of the launch with one item per texel.
 */
#include "gpu/morph_kernel.h"

#include "gpu/intermediate_format.h"
#include "gpu/kernels/line_tile.h"
#include "gpu/texture_holder.h"
#include "gpu/texture_pool.h"
#include "gpu/vector_types.h"

namespace velgrane {

MorphKernel::MorphKernel(const void* command_queue, std::string kernel_name,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination, std::uint64_t size,
    std::uint64_t iterations, bool wait_until_completed, std::string library_path)
    : Kernel(command_queue, std::move(kernel_name), std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      size_(size),
      iterations_(iterations)
{
}

void run_line_pairs(const void* command_queue, std::shared_ptr<TextureHolder> input,
    const std::shared_ptr<TextureHolder>& destination, std::uint64_t iterations, const LinePass& line)
{
    TextureDesc desc = destination->get_desc();
    // Apart from format and memory flags the description is the destination's, so the intermediate
    // has its size.
    desc.pixel_format = intermediate_pixel_format;
    desc.mem_flags = 8;
    // One intermediate serves every iteration: the queue runs in order, so each column pass has
    // read it before the next row pass overwrites it.
    const auto between = TexturePool::instance().acquire(command_queue, desc);
    for (std::uint64_t i = 0; i < iterations; ++i) {
        // Writing the rows to the intermediate is what lets input and destination be one texture;
        // no pass reads the texture it writes.
        line(input, between, false);
        line(between, destination, true);
        // The parameter is a copy, so the caller's pointer is untouched. With 3 iterations the row
        // passes read the source, then the destination twice, and a size of 2 reaches 6 texels to
        // each side.
        input = destination;
    }
}

namespace {

// Blocks of 128 texels along the pass's axis and four lines, one item per run.
constexpr std::uint64_t run_items = 128 / VLGR_CONVOLVE2_RUN;

} // namespace

CommandEncoder::Size line_runs_block(bool vertical)
{
    return vertical ? CommandEncoder::Size{4, run_items, 1} : CommandEncoder::Size{run_items, 4, 1};
}

// Counts runs along the pass's axis and single lines across it. The division rounds up so that a
// partial last run still gets an item: with runs of 8, a width of 1001 would give 126 items, not
// 125.
CommandEncoder::Size line_runs_extent(const std::shared_ptr<TextureHolder>& to, bool vertical)
{
    CommandEncoder::Size size = size_of(to);
    std::uint64_t& along = vertical ? size.height : size.width;
    along = (along + VLGR_CONVOLVE2_RUN - 1) / VLGR_CONVOLVE2_RUN;
    return size;
}

void erode_and_blend(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
    const std::shared_ptr<TextureHolder>& base, const std::shared_ptr<TextureHolder>& destination,
    std::uint64_t size, float opacity, int blend_mode, int interpolation_mode, bool wait_until_completed,
    const std::string& library_path)
{
    if (!source || !base || !destination) {
        return;
    }
    Function rows(command_queue, "kernel_erode_runs", wait_until_completed, library_path);
    Function columns(command_queue, "kernel_erode_blend_runs", wait_until_completed, library_path);
    // A single pair, so the column pass is the last one and can blend its result straight into the
    // destination.
    run_line_pairs(command_queue, source, destination, 1,
        [&](const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& to, bool vertical) {
            const math::int2 step = vertical ? math::int2{0, 1} : math::int2{1, 0};
            (vertical ? columns : rows).execute(line_runs_extent(to, vertical), line_runs_block(vertical), [&](CommandEncoder& encoder) {
                // These four take arguments 0 to 3, the same order process() binds, so the blend
                // arguments of the column kernel start at 4.
                encoder.set_from(0, from, to, static_cast<std::int32_t>(size), step);
                if (vertical) {
                    encoder.set_from(4, base, opacity, static_cast<std::int32_t>(blend_mode),
                        static_cast<std::int32_t>(interpolation_mode));
                }
            });
        });
}

void MorphKernel::process()
{
    const auto input = get_source();
    const auto destination = get_destination();
    // With no iterations the destination keeps its old contents; the source is not copied into it.
    if (!input || !destination || iterations_ == 0) {
        return;
    }
    run_line_pairs(get_command_queue(), input, destination, iterations_,
        [&](const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& to, bool vertical) {
            const math::int2 step = vertical ? math::int2{0, 1} : math::int2{1, 0};
            // Shared by both launches below, so a runs kernel and its plain counterpart must take
            // the same arguments in the same order.
            const auto bind = [&](CommandEncoder& encoder) {
                encoder.set(from, 0);
                encoder.set(to, 1);
                encoder.set(static_cast<std::int32_t>(size_), 2);
                encoder.set(step, 3);
            };
            if (line_runs_) {
                line_runs_->execute(line_runs_extent(to, vertical), line_runs_block(vertical), bind);
                return;
            }
            // Without a runs kernel the base kernel is launched with one item per destination
            // texel.
            execute([&](CommandEncoder& encoder) {
                bind(encoder);
                return size_of(to);
            });
        });
}

DilateKernel::DilateKernel(const void* command_queue, std::shared_ptr<TextureHolder> source,
    std::shared_ptr<TextureHolder> destination, std::uint64_t size, std::uint64_t iterations,
    bool wait_until_completed, std::string library_path)
    : MorphKernel(command_queue, "kernel_dilate", std::move(source), std::move(destination), size, iterations,
        wait_until_completed, std::move(library_path))
{
    // The path is read back from the base because the library_path parameter has already been
    // moved from.
    line_runs_ = std::make_shared<Function>(command_queue, "kernel_dilate_runs", wait_until_completed, get_library_path());
}

ErodeKernel::ErodeKernel(const void* command_queue, std::shared_ptr<TextureHolder> source,
    std::shared_ptr<TextureHolder> destination, std::uint64_t size, std::uint64_t iterations,
    bool wait_until_completed, std::string library_path)
    : MorphKernel(command_queue, "kernel_erode", std::move(source), std::move(destination), size, iterations,
        wait_until_completed, std::move(library_path))
{
    line_runs_ = std::make_shared<Function>(command_queue, "kernel_erode_runs", wait_until_completed, get_library_path());
}

} // namespace velgrane
