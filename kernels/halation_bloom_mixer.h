#pragma once

#include "gpu/function.h"
#include "gpu/kernel.h"
#include "kernels/film_kernel.h"
#include "kernels/texel_lanes.h"
#include "state/state.h"

#include <memory>
#include <string>

namespace velgrane {

// Halation and bloom side by side on one input, each into a texture of its own, combined by one
// device kernel that honours each effect's enabled flag and mask view. With both enabled the
// halation's layer pass, the bloom's glow blender and the mix are one launch, and neither
// result is stored; the bloom then runs on a queue beside the halation's (QueueBranch) where
// the device cache has one free.
class HalationBloomMixer : public TexelLanesKernel {
public:
    HalationBloomMixer(const void* command_queue, const State& state,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});
    ~HalationBloomMixer() override;

    // Keeps the caller's mask views; the inner passes run with the bloom's view on (its glow
    // alone) and the halation's off (the whole frame).
    void update(const State& state);
    void set_overscan_mask(const std::shared_ptr<TextureHolder>& mask);

    using TexelLanesKernel::process;
    // Without a source throws a get_encoder_size error (the first enabled inner pass's).
    void process() override;
    void setup(CommandEncoder& encoder) override;

private:
    void process_fused();

    State state_;
    bool bloom_mask_mode_ = false;
    bool halation_mask_mode_ = false;
    std::shared_ptr<TextureHolder> bloom_result_;
    std::shared_ptr<TextureHolder> halation_result_;
    std::shared_ptr<TextureHolder> overscan_mask_;
    std::shared_ptr<Function> fused_;
};

} // namespace velgrane
