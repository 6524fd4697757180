#pragma once

// The floor of each pass of the default chain as the frame profile names it (its class name),
// from the shared per-pass counts of bench/floors/pass_costs.h.

#include "bench/floors/pass_costs.h"

#include <string>

namespace velgrane::bench {

// The pass's cost in a first frame (cold caches) or a later one; null when the table has none.
const PassCost* frame_pass_cost(const std::string& pass, bool first_frame = false);

} // namespace velgrane::bench
