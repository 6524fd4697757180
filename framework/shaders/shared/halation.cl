/* Halation: the soft mask of a frame's bright areas, the contrast curve that isolates them in
   the working copy, and the layer pass that adds the spread glow to the frame, weighted
   towards red. */
#include "framework/shaders/shared/halation_layer.h"
#include "framework/shaders/shared/kernel_utils.h"
#include "gpu/kernels/color_basics.h"
#include "gpu/kernels/morph_line.h"
#include "gpu/kernels/texel.h"

/* The library's ramp on each component; equal edges give a step. */
VLGR_FUNC float4 halation_smoothstep(float e0, float e1, float4 x)
{
    return make_float4(vlgr_smoothstep(e0, e1, x.x), vlgr_smoothstep(e0, e1, x.y),
        vlgr_smoothstep(e0, e1, x.z), vlgr_smoothstep(e0, e1, x.w));
}

/* The mask of a colour: dark where it is bright, its alpha kept. */
VLGR_FUNC float4 halation_mask_of(float4 c, float low, float high)
{
    float4 r = 1.0f - halation_smoothstep(clamp(low, 0.0f, 1.0f), clamp(high, 0.0f, 1.0f), c);
    return make_float4(r.x, r.y, r.z, c.w);
}

__kernel void kernel_halation_mask(__read_only image2d_t source, __write_only image2d_t destination,
    float low, float high)
{
    Texel2d tex = get_texel2d(destination);
    if (!get_texel_boundary(tex)) {
        return;
    }
    write_image(destination, tex.gid, halation_mask_of(sampled_color(source, tex.size, tex.gid), low, high));
}

/* The mask's texel at `at` of a mask of `size` texels, clamped to its edge as an image read
   clamps; args hold (low, high). Not rounded to the half float the mask texture would store:
   the dilation's rows go to a half-float intermediate, and rounding commutes with the maximum. */
VLGR_FUNC float4 halation_mask_fetch(__read_only image2d_t source, int2 at, int2 size, float4 args)
{
    int2 p = make_int2(clamp(at.x, 0, size.x - 1), clamp(at.y, 0, size.y - 1));
    return halation_mask_of(sampled_color(source, size, p), args.x, args.y);
}

#define VLGR_MORPH_RUNS_NAME halation_mask_dilate_runs
#define VLGR_MORPH_FETCH halation_mask_fetch
#include "gpu/kernels/morph_line_runs.h"

/* The mask made as it is dilated: the dilation's row pass (kernel_dilate_runs along rows) over
   the mask of the source at the destination's size, each tap the mask's texel, so the mask is
   never stored before its dilation. */
__kernel void kernel_halation_mask_dilate_rows(__read_only image2d_t source, __write_only image2d_t destination,
    int size, float low, float high)
{
    VLGR_SHARED float4 lines[VLGR_LINE_TILE_TEXELS];
    morph_run_write(destination, halation_mask_dilate_runs(lines, source, image_size(destination), destination, size,
        false, true, make_float4(low, high, 0.0f, 0.0f)));
}

/* `high` is part of the signature the host binds; the curve does not use it. */
__kernel void kernel_halation_contrast(__read_only image2d_t source,
    __write_only image2d_t destination, float low, float high)
{
    Texel2d tex = get_texel2d(destination);
    if (!get_texel_boundary(tex)) {
        return;
    }
    (void)high;
    float4 c = sampled_color(source, tex.size, tex.gid);
    float4 r = halation_smoothstep(low, 1.0f, c);
    write_image(destination, tex.gid, make_float4(r.x, r.y, r.z, c.w));
}

/* `threshold`, `low`, `high` and `power` are bound by the host and not read here. A run of
   texels per work item (texel_lanes.h). */
__kernel void kernel_halation_layer(__read_only image2d_t source, __write_only image2d_t destination,
    __read_only image2d_t resampled, __read_only image2d_t halation,
    __read_only image2d_t halation_mask, uint mask_mode, float impact, float threshold, float low,
    float high, float scattering, float scattering_amp, float defringe, float power,
    __read_only image2d_t overscan_mask)
{
    TexelRun run = get_texel_run(destination);
    if (!texel_run_inside(run)) {
        return;
    }
    (void)threshold;
    (void)low;
    (void)high;
    (void)power;
    TexelLanes in = read_sampled_lanes(source, run);
    write_texel_lanes(destination, run,
        halation_layer_lanes(in, read_sampled_lanes(resampled, run), read_sampled_lanes(halation, run),
            read_sampled_lanes(halation_mask, run), overscan_mask, run, mask_mode, impact, scattering, scattering_amp,
            defringe));
}
