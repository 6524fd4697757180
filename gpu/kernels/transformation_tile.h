/* The launch block of the transformation and the shared tile of source texels it keeps: a
   block of 2 x 16 runs of 16 texels (32 x 16 texels) shrunk to 0.7 reads about 48 x 25 source
   texels, turned by 45 degrees about 50 x 50. The tile stays below the 48 KiB that a CUDA block
   may declare. The host includes this header as C++ to shape the blocks
   (gpu/transform_kernel.cpp). */
#ifndef VLGR_TRANSFORMATION_TILE_H
#define VLGR_TRANSFORMATION_TILE_H

#define VLGR_TRANSFORMATION_BLOCK_RUNS 2
#define VLGR_TRANSFORMATION_BLOCK_ROWS 16
#define VLGR_TRANSFORMATION_TILE_TEXELS 2800
/* The unturned form: runs down a column per work item, its block's rows of items, and the most
   source columns a run's taps may span (a run of sixteen shrunk to 0.5 spans 32). */
#define VLGR_TRANSFORMATION_RUN_ROWS 16
#define VLGR_TRANSFORMATION_RUN_BLOCK_ROWS 4
#define VLGR_TRANSFORMATION_RUN_SPAN 32

#endif
