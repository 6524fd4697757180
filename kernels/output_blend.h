#pragma once

#include "gpu/kernel.h"
#include "kernels/film_kernel.h"
#include "state/state.h"

#include <memory>
#include <string>

namespace velgrane {

// Blends the processed frame with the unprocessed one by the output opacity.
class OutputBlendKernel : public Kernel {
public:
    OutputBlendKernel(const void* command_queue, const State& state,
        std::shared_ptr<TextureHolder> unprocessed, std::shared_ptr<TextureHolder> source = {},
        std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    void set_state(const State& state);
    void set_unprocessed_source(const std::shared_ptr<TextureHolder>& texture);
    using Kernel::process;
    // Throws std::logic_error when the unprocessed frame is the destination: the blend would
    // read the frame it is overwriting.
    void process() override;
    void setup(CommandEncoder& encoder) override;

private:
    State state_;
    std::shared_ptr<TextureHolder> unprocessed_;
};

} // namespace velgrane
