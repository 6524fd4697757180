#pragma once

#include "gpu/kernel.h"
#include "kernels/film_kernel.h"
#include "state/state.h"

#include <cstdint>
#include <memory>
#include <string>

namespace velgrane {

// Dust, hairs and scratches over the frame: one PatchKernel (kernels/film_damage_patch.h) per
// enabled damage type, each drawing over the frame the types before it left.
class FilmDamageKernel : public PassKernel {
public:
    FilmDamageKernel(const void* command_queue, const State& state,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});

    void set_state(const State& state);
    // The overscan kernel's mask of the perforation holes, which the patches leave alone.
    void set_overscan_mask(const std::shared_ptr<TextureHolder>& mask);
    using PassKernel::process;
    void process() override;

private:
    State state_;
    std::shared_ptr<TextureHolder> damage_mask_;
};

// The device kernel that draws a batch of n patches, n = 1..6.
const std::string& patch_batch_kernel_name(std::uint64_t n);

namespace impl {
// A damage type as its PatchKernel draws it: opacity, chromaticity and amount scaled by the
// section's sliders that act on every type.
states::PatchState damage_layer(states::PatchState type, const states::FilmDamage& damage);
} // namespace impl

} // namespace velgrane
