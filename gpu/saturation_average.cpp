#include "gpu/saturation_average.h"

#include "gpu/morph_kernel.h"
#include "gpu/texture_holder.h"

namespace velgrane {

SaturationAverage::SaturationAverage(const void* command_queue, std::shared_ptr<TextureHolder> source,
    std::shared_ptr<TextureHolder> destination, std::uint64_t size, std::uint64_t iterations,
    bool wait_until_completed, std::string library_path)
    : Kernel(command_queue, "kernel_saturation_average", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      size_(size),
      iterations_(iterations)
{
}

std::uint64_t SaturationAverage::run_length(std::uint64_t size)
{
    constexpr std::uint64_t lanes = 16;
    constexpr std::uint64_t span = 64;
    return 2 * size + lanes <= span ? (span - 2 * size) / lanes * lanes : lanes;
}

void SaturationAverage::process()
{
    const auto input = get_source();
    const auto destination = get_destination();
    if (!input || !destination || iterations_ == 0) {
        return;
    }
    const std::uint64_t run = run_length(size_);
    run_line_pairs(get_command_queue(), input, destination, iterations_,
        [&](const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& to, bool vertical) {
            // Blocks along the lines: an extent rounded up across the runs would launch mostly
            // items with no run.
            CommandEncoder::Size runs = size_of(to);
            std::uint64_t& along = vertical ? runs.height : runs.width;
            along = (along + run - 1) / run;
            execute(runs, vertical ? CommandEncoder::Size{32, 1, 1} : CommandEncoder::Size{1, 32, 1},
                [&](CommandEncoder& encoder) {
                    encoder.set_from(0, from, to, static_cast<std::int32_t>(size_),
                        std::int32_t{vertical ? 1 : 0}, static_cast<std::int32_t>(run));
                });
        });
}

} // namespace velgrane
