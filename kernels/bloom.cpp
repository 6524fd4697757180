#include "kernels/bloom.h"

namespace velgrane {

FilmBloomKernel::FilmBloomKernel(const void* command_queue, const State& state,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : ResampleKernel(command_queue, std::move(source), std::move(destination), VLGR_BoxAverage,
        wait_until_completed, std::move(library_path)),
      state_(state)
{
}

void FilmBloomKernel::set_state(const State& state) { state_ = state; }

void FilmBloomKernel::process() { pass_through(*this); }

} // namespace velgrane
