/* Threads per block that every CUDA kernel is compiled for (its launch bounds), shared with
   the host's launch rule: blocks are squares of at most this many threads, so no kernel is
   launched with more threads than its register budget was made for. */
#ifndef VLGR_CUDA_LAUNCH_BOUNDS_H
#define VLGR_CUDA_LAUNCH_BOUNDS_H

#define VLGR_CUDA_MAX_BLOCK_THREADS 1024

#endif
