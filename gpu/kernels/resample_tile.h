/* The launch block of the tiled resizes and the shared tile of source texels it keeps. A block
   of 32 x 16 texels halving a frame reads 67 x 35 source texels; the tile stays far below the
   48 KiB that a CUDA block may declare. The host includes this header as C++ to shape the
   blocks (gpu/resample_kernel.cpp). */
#ifndef VLGR_RESAMPLE_TILE_H
#define VLGR_RESAMPLE_TILE_H

#define VLGR_RESAMPLE_BLOCK_WIDTH 32
#define VLGR_RESAMPLE_BLOCK_HEIGHT 16
#define VLGR_RESAMPLE_TILE_TEXELS 2400

/* The runs of the bicubic reduction by about two (gpu/kernels/resample_runs.h): outputs of a
   row and rows per work item, and the most source columns a run's taps may span. Each item reads
   the two or three source rows and the three columns it shares with its neighbours once more,
   so larger runs read less; these keep a 4K frame's reduction at about two thousand items. */
#define VLGR_RESAMPLE_RUN_ROWS 32
#define VLGR_RESAMPLE_RUN_WIDTH 32
#define VLGR_RESAMPLE_RUN_SPAN 76

/* The runs of the bilinear resize (gpu/kernels/bilinear_runs.h): outputs of a row and rows per
   work item. Each item reads one source column and one or two rows that its neighbours read
   too; runs of 64 x 16 measured a little faster than 32 x 32 or 128 x 16 and clearly faster than
   16 x 16, launched one item a block (blocks of eight cost about a tenth more). */
#define VLGR_BILINEAR_RUN_WIDTH 64
#define VLGR_BILINEAR_RUN_ROWS 16

#endif
