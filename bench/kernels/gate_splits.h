// Whether a bench's warm-up has drawn every gate image it will meet.
#pragma once

#include "state/state.h"

namespace velgrane::bench {

// Whether the gate cache holds a split of every gate and perforation image of the state's format,
// so that no first-time split lands in a timed frame.
bool every_gate_split_cached(const State& state);

} // namespace velgrane::bench
