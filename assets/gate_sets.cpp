/*
 * Expands the gate set list with the image-set defining macro.
 */
#include "assets/gate_sets.h"

#include "assets/embedded_symbols.h"

namespace velgrane::assets {

VELGRANE_GATE_SETS(VELGRANE_DEFINE_IMAGE_SET)

} // namespace velgrane::assets
