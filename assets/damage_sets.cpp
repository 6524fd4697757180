/*
 * Expands the damage set list into one accessor definition per set.
 */
#include "assets/damage_sets.h"

#include "assets/embedded_symbols.h"

namespace velgrane::assets {

VELGRANE_DAMAGE_SETS(VELGRANE_DEFINE_IMAGE_SET)

} // namespace velgrane::assets
