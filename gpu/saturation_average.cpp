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

void SaturationAverage::process()
{
    const auto input = get_source();
    const auto destination = get_destination();
    if (!input || !destination || iterations_ == 0) {
        return;
    }
    run_line_pairs(get_command_queue(), input, destination, iterations_,
        [&](const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& to, bool vertical) {
            execute([&](CommandEncoder& encoder) {
                encoder.set(from, 0);
                encoder.set(to, 1);
                encoder.set(static_cast<std::int32_t>(size_), 2);
                encoder.set(std::int32_t{vertical ? 1 : 0}, 3);
                CommandEncoder::Size runs = size_of(to);
                std::uint64_t& along = vertical ? runs.height : runs.width;
                along = (along + run_length - 1) / run_length;
                return runs;
            });
        });
}

} // namespace velgrane
