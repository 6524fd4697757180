/* The launch block of the bicubic resize and the shared tile of source texels it keeps. A block
   of 32 x 16 texels halving a frame reads 67 x 35 source texels; the tile stays far below the
   48 KiB that a CUDA block may declare. The host includes this header as C++ to shape the
   blocks (gpu/resample_kernel.cpp). */
#ifndef VLGR_RESAMPLE_TILE_H
#define VLGR_RESAMPLE_TILE_H

#define VLGR_RESAMPLE_BLOCK_WIDTH 32
#define VLGR_RESAMPLE_BLOCK_HEIGHT 16
#define VLGR_RESAMPLE_TILE_TEXELS 2400

#endif
