/*
 * Swaps forward and inverse in a copy of a transform; any other direction and the remaining fields
 * carry over unchanged.
 */
#include "gpu/channel_transform.h"

namespace velgrane {

ChannelTransform inverted(const ChannelTransform& transform)
{
    ChannelTransform result = transform;
    if (transform.direction == VLGR_Forward) {
        result.direction = VLGR_Inverse;
    } else if (transform.direction == VLGR_Inverse) {
        result.direction = VLGR_Forward;
    }
    return result;
}

} // namespace velgrane
