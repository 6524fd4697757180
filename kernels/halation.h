#pragma once

#include "gpu/overscan_mask.h"
#include "gpu/resample_kernel.h"
#include "kernels/film_kernel.h"
#include "state/state.h"

#include <cstdint>
#include <memory>
#include <string>

namespace velgrane {

// The mask of `source` (kernel_halation_mask with edges low and high) at the size of `mask`,
// dilated by `size` in one iteration into `mask`: what that kernel into `mask` and a DilateKernel
// over it give, without storing the mask before its dilation.
void make_dilated_halation_mask(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
    const std::shared_ptr<TextureHolder>& mask, std::uint64_t size, float low, float high,
    bool wait_until_completed = default_wait_until_completed, const std::string& library_path = {});

// The glow that bright areas of the frame spread into their surroundings, reddened: built on a
// reduced working copy and added to the frame by a final full-size pass. The base launch is the
// bilinear resample into the working copy; the frame destination is kept apart from it.
class HalationKernel : public ResampleKernel, public OverscanMask {
public:
    HalationKernel(const void* command_queue, const State& state,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});
    ~HalationKernel() override;
    HalationKernel(const HalationKernel&) = delete;
    HalationKernel& operator=(const HalationKernel&) = delete;

    void set_state(const State& state);
    // Read by the layer pass; the mix-in's own record is not used.
    void set_overscan_mask(const std::shared_ptr<TextureHolder>& mask) override;
    // The kernel's own member (empty until set, or the 1 x 1 placeholder of a run without one).
    const std::shared_ptr<TextureHolder>& get_overscan_mask() const override;

    std::shared_ptr<TextureHolder>& get_destination() override;
    void set_destination(const std::shared_ptr<TextureHolder>& destination) override;

    using Kernel::process;
    // Without a source throws the resample's get_encoder_size error.
    void process() override;

    // For a launch that does the layer pass's work itself (the mixer's): the steps before the
    // layer pass, which need a source and leave the work textures filled; then the layer's
    // inputs after the frame source and destination, from index on (returns the next index):
    // resampled, halation, halation mask, mask view, impact, scattering, its amplitude, defringe
    // and the overscan mask; then the release of the work textures.
    void process_until_layer();
    int set_layer_inputs(CommandEncoder& encoder, int index);
    void release_work_textures();

private:
    void make_overscan_placeholder();

    State state_;
    std::shared_ptr<TextureHolder> frame_destination_;
    std::shared_ptr<TextureHolder> resampled_;
    std::shared_ptr<TextureHolder> halation_;
    std::shared_ptr<TextureHolder> halation_mask_;
    std::shared_ptr<TextureHolder> overscan_mask_;
    std::shared_ptr<Kernel> layer_;
    std::shared_ptr<Kernel> contrast_;
};

} // namespace velgrane
