/* The shared tile of kernel_convolve2_line's axis passes, in float4 texels per array: a block
   keeps its input lines (one more across the axis than it has items) and their blend across
   the axis, both `along + 2 reach + 4` texels long, plus the taps of the unfolded kernel. Two
   arrays and the taps stay below the 48 KiB that a CUDA block may declare. The host includes
   this header as C++ to shape the blocks (gpu/fast_blur.cpp). */
#ifndef VLGR_CONVOLVE2_TILE_H
#define VLGR_CONVOLVE2_TILE_H

#define VLGR_CONVOLVE2_TILE_TEXELS 1400
#define VLGR_CONVOLVE2_TAPS 256

#endif
