#pragma once

#include "state/patch_state.h"

namespace velgrane::states {

// The three damage kinds with their default sliders, each made on first use and kept until
// exit. Scratches keep their vertical orientation: no random warp or rotation, and a scale that
// maps to at most 1.
const PatchState& DustPatch();
const PatchState& HairsPatch();
const PatchState& ScratchesPatch();

} // namespace velgrane::states
