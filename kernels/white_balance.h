#pragma once

#include "gpu/kernel.h"
#include "kernels/film_kernel.h"
#include "state/state.h"

#include <memory>
#include <string>

namespace velgrane {

// White balance by temperature and tint, a von Kries adaptation in LMS cone space.
class WBKernel : public Kernel {
public:
    WBKernel(const void* command_queue, const State& state,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    void set_state(const State& state);
    void setup(CommandEncoder& encoder) override;

private:
    State state_;
};

} // namespace velgrane
