#pragma once

#include "state/patch_state.h"

#include <optional>
#include <string>
#include <vector>

// Defaults that two sections take from the asset repositories when they are default-constructed.
//
// The asset library defines both functions (from its patch and gate repositories) and sets the
// target property VELGRANE_PROVIDES_STATE_DEFAULTS on velgrane_assets. Until it does, the state
// library compiles asset_defaults_none.cpp instead, so a State still constructs, with no damage
// kinds and the literal gate format id. Exactly one definition is ever linked.
namespace velgrane::states::asset_defaults {

// A copy of every damage kind of the patch repository, in its key order, skipping keys
// without a bundle.
std::vector<PatchState> damage_types();

// The id of the gate repository's default format, or nothing when the repository has none.
std::optional<std::string> gate_format_id();

} // namespace velgrane::states::asset_defaults
