#include "kernels/overscan.h"

namespace velgrane {

OverscanKernel::OverscanKernel(const void* command_queue, const State& state,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : PassKernel(command_queue, std::move(source), std::move(destination), wait_until_completed,
        std::move(library_path)),
      state_(state)
{
}

void OverscanKernel::update(const State& state) { state_ = state; }

void OverscanKernel::process() { pass_through(*this); }

} // namespace velgrane
