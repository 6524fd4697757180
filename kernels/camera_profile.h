#pragma once

#include "gpu/kernel.h"
#include "kernels/film_kernel.h"
#include "state/state.h"

#include <memory>
#include <string>

namespace velgrane {

class CameraProfile;

namespace test {
struct ProfileKernelSeam;
}

// The camera-native input converted through the camera profile's cube, taken from the
// process-wide camera profile cache; without a loadable profile the frame passes through.
class CameraProfileKernel : public Kernel {
public:
    CameraProfileKernel(const void* command_queue, const State& state,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    // Replaces the state and asks the cache for the profile it names.
    void update(const State& state);
    using Kernel::process;
    void process() override;
    void setup(CommandEncoder& encoder) override;

private:
    friend struct test::ProfileKernelSeam;

    State state_;
    std::shared_ptr<CameraProfile> profile_;
    // The profile's cube; empty when there is none to apply.
    std::shared_ptr<TextureHolder> lut_;
};

} // namespace velgrane
