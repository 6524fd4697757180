/* Shared arrays of kernel_preblurred_edges (gpu/kernels/edges_kernels.cl), which the host
   includes as C++ to shape its blocks (gpu/edges_detector.cpp): one array of float4 texels
   carved into the pre-blur's line, its row pass and its ring of rows, the luma row and the ring of
   the derivative's row mixes, plus the column taps of a strip. Together within the 48 KiB of a
   CUDA block. */
#ifndef VLGR_EDGES_STREAM_H
#define VLGR_EDGES_STREAM_H

#define VLGR_EDGES_STREAM_TEXELS 2600

/* Widest strip of a block, in texels (its column taps' array). */
#define VLGR_EDGES_STREAM_COLUMNS 128

#endif
