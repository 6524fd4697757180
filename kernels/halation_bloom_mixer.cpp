#include "kernels/halation_bloom_mixer.h"

namespace velgrane {

HalationBloomMixer::HalationBloomMixer(const void* command_queue, const State& state,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : Kernel(command_queue, "kernel_velgrane_pass", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      state_(state)
{
}

void HalationBloomMixer::update(const State& state) { state_ = state; }

void HalationBloomMixer::set_overscan_mask(const std::shared_ptr<TextureHolder>& mask) { overscan_mask_ = mask; }

void HalationBloomMixer::process() { pass_through(*this); }

} // namespace velgrane
