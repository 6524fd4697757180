/* Shared array of kernel_ca_reduction_walk (framework/shaders/shared/ca_reduction.cl), which the
   host includes as C++ to shape its blocks (kernels/ca_reduction.cpp): float4 texels carved into
   the edge map's blur (its line, the line above, the row pass and its ring of rows), two
   post-blurred rows of the map's r, g, b and three rows of the fringe mask. Within the 48 KiB of
   a CUDA block. */
#ifndef VLGR_CA_REDUCTION_WALK_H
#define VLGR_CA_REDUCTION_WALK_H

#define VLGR_CA_WALK_TEXELS 3000

/* Floats past the mask's last row: the dilation of the strip's last run reads two lanes beyond
   the strip, into lanes it does not write. */
#define VLGR_CA_WALK_MASK_PAD 4

#endif
