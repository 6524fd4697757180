/* The one list of device files of the kernel library, compiled by both backends: each backend's
   main file is its portability header followed by this list.

   To add kernels: write them in a file of gpu/kernels/ or framework/shaders/shared/ (OpenCL C
   spelling, see the portability headers for the rules), include the helper headers it uses at
   its top (they have include guards; a portability header is never included there), and add
   one #include line for the file below. Film kernels keep one file per effect, named after the
   effect (kernels/README.md). */
#ifndef VLGR_KERNEL_LIBRARY_H
#define VLGR_KERNEL_LIBRARY_H

#include "gpu/kernels/texel.h"
#include "gpu/kernels/color_basics.h"
#include "gpu/kernels/launch_size.h"

/* Generic kernels. */
#include "gpu/kernels/std_kernels.cl"
#include "gpu/kernels/resample_kernels.cl"
#include "gpu/kernels/resample_filters.cl"
#include "gpu/kernels/flip_kernels.cl"
#include "gpu/kernels/channel_utils.cl"
#include "gpu/kernels/unary_kernels.cl"
#include "gpu/kernels/convolve2_kernels.cl"
#include "gpu/kernels/blend_kernels.cl"
#include "gpu/kernels/morph_kernels.cl"
#include "gpu/kernels/saturation_average.cl"
#include "gpu/kernels/edges_kernels.cl"
#include "gpu/kernels/transformation_kernels.cl"
#include "gpu/kernels/clut_kernels.cl"
#include "gpu/kernels/stream_kernels.cl"

/* Film kernels, one file per effect, in the order of kernels/README.md. */
#include "framework/shaders/shared/source_boost.cl"
#include "framework/shaders/shared/camera_profile.cl"
#include "framework/shaders/shared/ca_reduction.cl"
#include "framework/shaders/shared/white_balance.cl"
#include "framework/shaders/shared/film_compression.cl"
#include "framework/shaders/shared/film_profile.cl"
#include "framework/shaders/shared/film_print.cl"
#include "framework/shaders/shared/film_expand.cl"
#include "framework/shaders/shared/color_head.cl"
#include "framework/shaders/shared/film_saturation.cl"
#include "framework/shaders/shared/halation.cl"
#include "framework/shaders/shared/FilmBloom145.cl"
#include "framework/shaders/shared/halation_bloom_mixer.cl"
#include "framework/shaders/shared/vignette.cl"
#include "framework/shaders/shared/film_grain.cl"
#include "framework/shaders/shared/scan_grain.cl"
#include "framework/shaders/shared/overscan.cl"
#include "framework/shaders/shared/film_damage.cl"
#include "framework/shaders/shared/gate_weave.cl"
#include "framework/shaders/shared/output_blend.cl"
#include "framework/shaders/shared/false_colors.cl"
#include "framework/shaders/shared/clipping_colors.cl"

/* Test access to the device colour library. */
#include "framework/shaders/shared/color_library_probe.cl"

#endif
