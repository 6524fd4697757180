/* Shared tiles of the line passes (kernel_convolve2_axis, kernel_dilate, kernel_erode, the rows
   of the Gaussian blur, the edge derivative), in float4 texels per array: a block keeps the span
   of its lines along the pass's axis. The fast blur keeps two such arrays (its input lines, one
   more across the axis than the block has items, and their blend across the axis), together
   below the 48 KiB that a CUDA block may declare. The host includes this header as C++ to shape
   the blocks (gpu/fast_blur.cpp, gpu/unary_kernel.cpp). */
#ifndef VLGR_LINE_TILE_H
#define VLGR_LINE_TILE_H

#define VLGR_LINE_TILE_TEXELS 1400

/* The one shared array of kernel_convolve2_tile, in float4 texels: its lines, the row pass's
   texels and the ring of rows the column pass reads, within the 48 KiB of a CUDA block. */
#define VLGR_BLUR_TILE_TEXELS 3000

/* Texels along the axis that one item of kernel_convolve2_axis_runs sums. */
#define VLGR_CONVOLVE2_RUN 4

#endif
