#include "kernels/ca_reduction.h"

namespace velgrane {

CAReductionKernel::CAReductionKernel(const void* command_queue, const State& state,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : ResampleKernel(command_queue, std::move(source), std::move(destination), VLGR_Bilinear,
        wait_until_completed, std::move(library_path)),
      state_(state)
{
}

void CAReductionKernel::set_state(const State& state) { state_ = state; }

void CAReductionKernel::process() { pass_through(*this); }

} // namespace velgrane
