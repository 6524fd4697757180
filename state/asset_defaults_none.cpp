/*
 * Answers both queries with nothing: an empty list and an empty optional.
 */
#include "state/asset_defaults.h"

namespace velgrane::states::asset_defaults {

std::vector<PatchState> damage_types() { return {}; }

std::optional<std::string> gate_format_id() { return std::nullopt; }

} // namespace velgrane::states::asset_defaults
