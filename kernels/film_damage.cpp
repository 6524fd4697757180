/*
 * Draws the damage over a frame as a chain of passes, one PatchKernel per usable damage type.
 * process() settles the mask, then walks the types in the order get_damage_types() gives them: the
 * first pass reads the source, and each later one reads the destination that the pass before it
 * wrote. A type is skipped when it is disabled or the repository has no bundle for its key. When
 * no pass ran, the source is passed through so that the destination still gets a frame.
 */
#include "kernels/film_damage.h"

#include "assets/patch_repo.h"
#include "gpu/texture_holder.h"
#include "kernels/film_damage_patch.h"
#include "state/value_types.h"

#include <array>
#include <stdexcept>

namespace velgrane {

const std::string& patch_batch_kernel_name(std::uint64_t n)
{
    static const std::array<std::string, 6> names = {"kernel_velgrane_patch01_overlay",
        "kernel_velgrane_patch02_overlay", "kernel_velgrane_patch03_overlay",
        "kernel_velgrane_patch04_overlay", "kernel_velgrane_patch05_overlay",
        "kernel_velgrane_patch06_overlay"};
    // n counts from 1, so 1 picks names[0] and 6 picks names[5]; 0 is refused before n - 1 could
    // wrap round.
    if (n < 1 || n > names.size()) {
        throw std::out_of_range("a patch batch holds 1 to 6 patches, not " + std::to_string(n));
    }
    return names[n - 1];
}

namespace impl {

states::PatchState damage_layer(states::PatchState type, const states::FilmDamage& damage)
{
    // type is a by-value copy, so the stored state keeps its values and repeated runs do not
    // compound the scaling. An amount of 20 under a mapped total of 0.5 becomes 10.
    type.opacity.value *= map_value(damage.opacity);
    type.chromaticity.value *= map_value(damage.chromaticity);
    type.amount.value *= map_value(damage.total_amount);
    return type;
}

} // namespace impl

FilmDamageKernel::FilmDamageKernel(const void* command_queue, const State& state,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    bool wait_until_completed, std::string library_path)
    : PassKernel(command_queue, std::move(source), std::move(destination), wait_until_completed,
        std::move(library_path)),
      state_(state)
{
}

void FilmDamageKernel::set_state(const State& state) { state_ = state; }

void FilmDamageKernel::set_overscan_mask(const std::shared_ptr<TextureHolder>& mask) { damage_mask_ = mask; }

void FilmDamageKernel::process()
{
    const states::FilmDamage& damage = state_.film_damage;
    const std::vector<states::PatchState> types = damage.get_damage_types();
    if (!damage.enabled || types.empty() || !get_source()) {
        pass_through(*this);
        return;
    }
    std::shared_ptr<TextureHolder> source = get_source();
    // Without the overscan's mask a 1 x 1 texture stands in for this run; the device ignores it.
    std::shared_ptr<TextureHolder> mask = damage_mask_;
    if (!mask) {
        // Copying the source's description keeps its pixel format. damage_mask_ itself stays
        // empty, so a mask set later is still picked up.
        TextureDesc desc = source->get_desc();
        desc.width = 1;
        desc.height = 1;
        desc.depth = 1;
        mask = TextureHolder::Make(get_command_queue(), desc);
    }
    const PatchKernelOptions options{damage.amount_jitter, damage.freeze, mask};
    bool drawn = false;
    for (const states::PatchState& type : types) {
        if (!type.enabled) {
            continue;
        }
        const auto& bundle = patch_repo::instance().get(type.get_key());
        if (!bundle) {
            continue;
        }
        PatchKernel patches(get_command_queue(), impl::damage_layer(type, damage), bundle, options, source,
            get_destination(), get_wait_completed(), get_library_path());
        patches.set_mask(get_mask());
        patches.process();
        source = get_destination();
        drawn = true;
    }
    if (!drawn) {
        pass_through(*this);
    }
}

} // namespace velgrane
