/* Film grain: the generator fills the grain canvas with noise, the resampler lays the canvas
   over the frame with a strength per tonal zone. */
#include "framework/shaders/shared/GrainUtils.h"
#include "framework/shaders/shared/texel_lanes.h"
#include "gpu/kernels/texel.h"

/* Frame columns a run of lanes may read at most through its shared rows: sixteen canvas texels
   span fewer than sixteen frame columns wherever the canvas is larger than the frame. */
#define GRAIN_SHARED_COLUMNS 18

/* The luma of sampled_color(source, size, (x0 + i, y)) for each of the run's lanes. A canvas
   larger than the frame puts the bilinear corners of neighbouring lanes on the same texels,
   so the two rows the run needs are read once, each texel at the coordinates tex2D_bilinear
   reads it at, and mixed per lane as tex2D_bilinear mixes them. */
VLGR_FUNC void grain_run_luma(__read_only image2d_t source, int2 size, int x0, int y, int lanes, float* luma)
{
    int2 source_size = image_size(source);
    int first = 0;
    int last = 0;
    /* Each step its own statement, as in sampled_color and tex2D_bilinear, so none is fused
       into a multiply-add that would round otherwise. */
    float sy = vlgr_edge_ratio(y, size.y) * (float)(source_size.y - 1);
    float py = sy - 0.1f;
    float fj = floor(py);
    float fy = py - fj;
    int j = (int)fj;
    bool shared = source_size.x != size.x || source_size.y != size.y;
    if (shared) {
        float left = vlgr_edge_ratio(x0, size.x) * (float)(source_size.x - 1);
        float right = vlgr_edge_ratio(x0 + lanes - 1, size.x) * (float)(source_size.x - 1);
        first = (int)floor(left - 0.1f);
        last = (int)floor(right - 0.1f) + 1;
        shared = last - first < GRAIN_SHARED_COLUMNS;
    }
    if (!shared) {
        for (int i = 0; i < GRAIN_TEXEL_LANES; ++i) {
            luma[i] = i < lanes ? grain_luma(to_float3(sampled_color(source, size, make_int2(x0 + i, y)))) : 0.0f;
        }
        return;
    }
    float4 top[GRAIN_SHARED_COLUMNS];
    float4 bottom[GRAIN_SHARED_COLUMNS];
    for (int c = 0; c <= last - first; ++c) {
        top[c] = read_image(source, make_int2(first + c, j));
        bottom[c] = read_image(source, make_int2(first + c, j + 1));
    }
    for (int i = 0; i < GRAIN_TEXEL_LANES; ++i) {
        float sx = vlgr_edge_ratio(x0 + i, size.x) * (float)(source_size.x - 1);
        float px = sx - 0.1f;
        float fi = floor(px);
        float fx = px - fi;
        int k = clamp((int)fi - first, 0, last - first - 1);
        float4 upper = mix(top[k], top[k + 1], fx);
        float4 lower = mix(bottom[k], bottom[k + 1], fx);
        float4 color = mix(upper, lower, fy);
        luma[i] = i < lanes ? grain_luma(to_float3(color)) : 0.0f;
    }
}

/* Four noises per texel: the luma-weighted pair of the first channel and one noise for each of
   the other two. Each work item fills GRAIN_TEXEL_LANES neighbouring texels of a row, one per
   lane. Clustered, the three rotation offsets come from one grad4 of a splatted value, so they
   are equal: the three channels share one rotated position and the permutation values of its
   cell at the one timer they share. */
__kernel void kernel_film_grain_generator(__read_only image2d_t inTexture,
    __write_only image2d_t outTexture, uint is_clustered, float cluster_size, float scale,
    uint colored, float color, float rotation, float timer)
{
    int2 size = image_size(outTexture);
    int x0 = (int)get_global_id(0) * GRAIN_TEXEL_LANES;
    int y = (int)get_global_id(1);
    if (x0 >= size.x || y >= size.y) {
        return;
    }
    int lanes = min(GRAIN_TEXEL_LANES, size.x - x0);
    float width = (float)size.x * scale;
    float height = (float)size.y * scale;
    float lane_luma[GRAIN_TEXEL_LANES];
    grain_run_luma(inTexture, size, x0, y, lanes, lane_luma);
    float16 luma = vlgr_load_float16(lane_luma);
    float16 gx = (float)x0 + make_float16_quarters(make_float4(0.0f, 1.0f, 2.0f, 3.0f), make_float4(4.0f, 5.0f, 6.0f, 7.0f),
        make_float4(8.0f, 9.0f, 10.0f, 11.0f), make_float4(12.0f, 13.0f, 14.0f, 15.0f));
    float16 posx = grain_divide_texels(gx, width);
    float16 posy = vlgr_splat_float16((float)y / height);

    float16 angle = vlgr_splat_float16(1.425f * rotation * scale);
    if (is_clustered) {
        angle = snoise_xz_texels(timer, posx, posy) * rotation;
    }
    float mx = width / cluster_size / scale;
    float my = height / cluster_size / scale;
    float unit = 1.0f / 256.0f / cluster_size;
    GrainPoints p = coord_rot_texels(posx, posy, angle, width, height);
    p.x = p.x * mx;
    p.y = p.y * my;
    GrainCells cells = grain_cells(p, unit);
    GrainPerms perms = grain_perms(cells, timer);
    float half_timer = timer / 2.0f;
    float16 g = mix(pnoise3D_texels(cells, perms, 0.0f, timer, unit),
        pnoise3D_texels(cells, grain_perms(cells, half_timer), 1.0f, half_timer, unit), luma);
    float16 green = g;
    float16 blue = g;
    if (colored) {
        float16 noise_g;
        float16 noise_b;
        if (is_clustered) {
            noise_g = pnoise3D_texels(cells, perms, 1.0f, timer, unit);
            noise_b = pnoise3D_texels(cells, perms, 2.0f, timer, unit);
        } else {
            GrainPoints pg = coord_rot_texels(posx, posy, vlgr_splat_float16(3.892f * rotation * scale), width, height);
            GrainPoints pb = coord_rot_texels(posx, posy, vlgr_splat_float16(5.835f * rotation * scale), width, height);
            pg.x = pg.x * mx;
            pg.y = pg.y * my;
            pb.x = pb.x * mx;
            pb.y = pb.y * my;
            GrainCells cg = grain_cells(pg, unit);
            GrainCells cb = grain_cells(pb, unit);
            noise_g = pnoise3D_texels(cg, grain_perms(cg, timer), 1.0f, timer, unit);
            noise_b = pnoise3D_texels(cb, grain_perms(cb, timer), 2.0f, timer, unit);
        }
        float16 c = vlgr_splat_float16(color);
        green = mix(g, noise_g, c);
        blue = mix(g, noise_b, c);
    }
    float lane_r[GRAIN_TEXEL_LANES];
    float lane_g[GRAIN_TEXEL_LANES];
    float lane_b[GRAIN_TEXEL_LANES];
    vlgr_store_float16(g + 0.5f, lane_r);
    vlgr_store_float16(green + 0.5f, lane_g);
    vlgr_store_float16(blue + 0.5f, lane_b);
    for (int i = 0; i < lanes; ++i) {
        write_image(outTexture, make_int2(x0 + i, y), make_float4(lane_r[i], lane_g[i], lane_b[i], 1.0f));
    }
}

/* vlgr_edge_ratio rounded as one division rounds it, in a loop the device may divide by an
   estimate of the reciprocal; the cell of the last texel (ratio 1) depends on it. The exact
   remainder corrects the estimate. */
VLGR_FUNC float grain_edge_ratio(int index, int size)
{
    if (size <= 1) {
        return 0.0f;
    }
    float x = (float)index;
    float d = (float)(size - 1);
    float q = x / d;
    return fma(fma(-q, d, x), 1.0f / d, q);
}

/* The 3 x 3 mean of the grain canvas at the pixel's cell, masked by the overscan mask when one
   larger than 1 x 1 is bound. Each work item blends a run of texel lanes; the reads stay per
   texel. */
__kernel void kernel_film_grain_resampler(__read_only image2d_t inTexture,
    __write_only image2d_t outTexture, __read_only image2d_t grainTexture, float scale,
    float amount, float shadows, float midtones, float highlights,
    __read_only image2d_t overscan_mask)
{
    TexelRun run = get_texel_run(outTexture);
    if (!texel_run_inside(run)) {
        return;
    }
    TexelLanes in = read_texel_lanes(inTexture, run);
    int2 grain_size = image_size(grainTexture);
    int2 mask_size = image_size(overscan_mask);
    bool masked = mask_size.x > 1 && mask_size.y > 1;
    float v = grain_edge_ratio(run.y, run.size.y);
    int cy = (int)(v * ((float)grain_size.y / scale));
    float lane_r[VLGR_TEXEL_LANES];
    float lane_g[VLGR_TEXEL_LANES];
    float lane_b[VLGR_TEXEL_LANES];
    float lane_mask[VLGR_TEXEL_LANES];
    for (int i = 0; i < VLGR_TEXEL_LANES; ++i) {
        int2 gid = make_int2(run.x0 + min(i, run.count - 1), run.y);
        float u = grain_edge_ratio(gid.x, run.size.x);
        int cx = (int)(u * ((float)grain_size.x / scale));
        float3 sum = make_float3(0.0f, 0.0f, 0.0f);
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                sum += to_float3(read_image(grainTexture, make_int2(cx + dx, cy + dy)));
            }
        }
        float3 grain = sum / 9.0f;
        float highlight_mask = 1.0f;
        if (masked) {
            float4 m = sampled_color(overscan_mask, run.size, gid);
            grain = grain * to_float3(m);
            highlight_mask = grain_luma(to_float3(m));
        }
        lane_r[i] = grain.x;
        lane_g[i] = grain.y;
        lane_b[i] = grain.z;
        lane_mask[i] = highlight_mask;
    }
    grain_blend_texels(&in.r, &in.g, &in.b, &in.a, vlgr_load_float16(lane_r), vlgr_load_float16(lane_g),
        vlgr_load_float16(lane_b), amount, shadows, midtones, highlights, vlgr_load_float16(lane_mask));
    write_texel_lanes(outTexture, run, in);
}
