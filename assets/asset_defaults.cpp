// The two defaults that a default-constructed state takes from the repositories.

#include "state/asset_defaults.h"

#include "assets/gate_repo.h"
#include "assets/patch_repo.h"

namespace velgrane::states::asset_defaults {

// Collects the states in the order the repository gives its keys; a key whose bundle is null is
// skipped.
std::vector<PatchState> damage_types()
{
    std::vector<PatchState> types;
    const patch_repo& repo = patch_repo::instance();
    for (const std::uint64_t key : repo.get_keys({}))
        if (const std::shared_ptr<PatchBundle>& bundle = repo.get(key))
            types.push_back(bundle->get_state());
    return types;
}

// Looks up the repository's default key. Without a format there the result is nullopt, so callers
// must handle it.
std::optional<std::string> gate_format_id()
{
    if (const auto format = gate_repo::instance().get(gate_repo::default_key()))
        return format->id;
    return std::nullopt;
}

} // namespace velgrane::states::asset_defaults
