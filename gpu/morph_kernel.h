#pragma once

#include "gpu/function.h"
#include "gpu/kernel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velgrane {

// One line pass from `from` into `to`, along columns when `vertical`, else along rows.
using LinePass = std::function<void(const std::shared_ptr<TextureHolder>& from,
    const std::shared_ptr<TextureHolder>& to, bool vertical)>;

// Runs `iterations` pairs of line passes: along rows into an intermediate from the queue's pool,
// then along columns into the destination, which the next pair reads.
void run_line_pairs(const void* command_queue, std::shared_ptr<TextureHolder> input,
    const std::shared_ptr<TextureHolder>& destination, std::uint64_t iterations, const LinePass& line);

// The launch of a line pass that takes a run of VLGR_CONVOLVE2_RUN texels along its axis per item
// (the `_runs` kernels): blocks long along the axis, and the items covering the texture `to`.
CommandEncoder::Size line_runs_block(bool vertical);
CommandEncoder::Size line_runs_extent(const std::shared_ptr<TextureHolder>& to, bool vertical);

// A separable line operator over 2 size + 1 taps: per iteration a horizontal pass into a
// temporary and a vertical pass into the destination, which feeds the next iteration. Source
// and destination may be one texture; without either, or with no iterations, nothing runs.
class MorphKernel : public Kernel {
public:
    MorphKernel(const void* command_queue, std::string kernel_name, std::shared_ptr<TextureHolder> source,
        std::shared_ptr<TextureHolder> destination, std::uint64_t size, std::uint64_t iterations,
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    using Kernel::process;
    void process() override;

protected:
    // Set by kernels whose line passes share a tile per block and take a run of texels along the
    // pass's axis per item: they launch in blocks long along that axis.
    std::shared_ptr<Function> line_runs_;

private:
    std::uint64_t size_;
    std::uint64_t iterations_;
};

// Component-wise maximum, starting from 0.
class DilateKernel : public MorphKernel {
public:
    DilateKernel(const void* command_queue, std::shared_ptr<TextureHolder> source,
        std::shared_ptr<TextureHolder> destination, std::uint64_t size, std::uint64_t iterations,
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});
};

// Component-wise minimum, starting from 1.
class ErodeKernel : public MorphKernel {
public:
    ErodeKernel(const void* command_queue, std::shared_ptr<TextureHolder> source,
        std::shared_ptr<TextureHolder> destination, std::uint64_t size, std::uint64_t iterations,
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});
};

// One erosion of the source (its row pass, then its column pass) laid over base as a BlendKernel
// without a mask lays an overlay (blend mode, opacity, the interpolation of a base of another
// size), into the destination: what eroding into a texture and blending it over base gives,
// without storing the erosion. The destination may be the source or base.
void erode_and_blend(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
    const std::shared_ptr<TextureHolder>& base, const std::shared_ptr<TextureHolder>& destination,
    std::uint64_t size, float opacity, int blend_mode, int interpolation_mode,
    bool wait_until_completed = default_wait_until_completed, const std::string& library_path = {});

} // namespace velgrane
