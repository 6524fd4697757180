/* The lane-by-lane reads and writes now are read_texel_lanes and write_texel_lanes themselves
   (framework/shaders/shared/texel_lanes.h); these names stay until their callers move. */
#ifndef VLGR_TEXEL_LANES_UNROLLED_H
#define VLGR_TEXEL_LANES_UNROLLED_H

#include "framework/shaders/shared/texel_lanes.h"

#define read_texel_lanes_unrolled read_texel_lanes
#define write_texel_lanes_unrolled write_texel_lanes

#endif
