#pragma once

#include "gpu/kernel.h"
#include "gpu/memory_holder.h"

#include <cstdint>
#include <memory>
#include <string>

namespace velgrane {

// Each texel's L*a*b* lightness and alpha with the mean a* and b* of its line of 2 size + 1
// texels: per iteration a pass along x into a temporary and one along y into the destination,
// which feeds the next iteration. Source and destination may be one texture; without either,
// or with no iterations, nothing runs. A work item takes a run of run_length(size) texels along
// its line and converts each texel its windows cover once. At one size for source and
// destination and sizes up to tile_size, each iteration is one launch whose blocks keep the pass along x in a shared tile
// (kernel_saturation_average_tile), without the half-float temporary between the passes.
class SaturationAverage : public Kernel {
public:
    // Whole groups of 16 texels whose windows fit the 64 texels an item converts at most, so
    // that fewer texels are converted twice by neighbouring runs; 16 where none fits.
    static std::uint64_t run_length(std::uint64_t size);
    // The largest size the one-launch iterations take (their tile's rows).
    static constexpr std::uint64_t tile_size = 4;

    SaturationAverage(const void* command_queue, std::shared_ptr<TextureHolder> source,
        std::shared_ptr<TextureHolder> destination, std::uint64_t size, std::uint64_t iterations,
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    // Where only some texels of the destination are wanted: those within reach_x columns and
    // reach_y rows of a run of a row whose entry in `peaks` (a float for each run, `runs` a row;
    // the runs in strips `stride` columns wide of `items` runs of up to 16) is `least` or more.
    // The one-launch iteration then works out only the blocks of its tile that hold such a texel
    // and leaves the others as they were; other forms of the pass ignore it.
    struct Near {
        std::shared_ptr<MemoryHolder> peaks;
        std::uint64_t runs = 0;
        std::int32_t reach_x = 0;
        std::int32_t reach_y = 0;
        float least = 0.0f;
        std::uint64_t stride = 16;
        std::uint64_t items = 1;
    };
    void set_near(Near near) { near_ = std::move(near); }

    using Kernel::process;
    void process() override;

private:
    void process_tiles(const std::shared_ptr<TextureHolder>& input, const std::shared_ptr<TextureHolder>& destination);

    std::shared_ptr<Function> tile_;
    std::shared_ptr<Function> tile_near_;
    Near near_;
    std::uint64_t size_;
    std::uint64_t iterations_;
};

} // namespace velgrane
