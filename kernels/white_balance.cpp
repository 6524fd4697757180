/*
 * Feeds the "kernel_white_balance" GPU function with the temperature and tint of the kernel's own
 * copy of the state, each passed through map_value, so a later change to the caller's state has no
 * effect until set_state.
 */
#include "kernels/white_balance.h"

namespace velgrane {

WBKernel::WBKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
    std::shared_ptr<TextureHolder> destination, bool wait_until_completed, std::string library_path)
    : Kernel(command_queue, "kernel_white_balance", std::move(source), std::move(destination),
        wait_until_completed, std::move(library_path)),
      state_(state)
{
}

void WBKernel::set_state(const State& state) { state_ = state; }

void WBKernel::setup(CommandEncoder& encoder)
{
    encoder.set_from(film_kernel_first_argument, map_value(state_.input.wb.temperature), map_value(state_.input.wb.tint));
}

} // namespace velgrane
