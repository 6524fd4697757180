/* Film grain: the generator fills the grain canvas with noise, the resampler lays the canvas
   over the frame with a strength per tonal zone. */
#include "framework/shaders/shared/GrainUtils.h"
#include "gpu/kernels/texel.h"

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
    for (int i = 0; i < GRAIN_TEXEL_LANES; ++i) {
        lane_luma[i] = i < lanes ? grain_luma(to_float3(sampled_color(inTexture, size, make_int2(x0 + i, y)))) : 0.0f;
    }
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

/* The 3 x 3 mean of the grain canvas at the pixel's cell, masked by the overscan mask when one
   larger than 1 x 1 is bound. */
__kernel void kernel_film_grain_resampler(__read_only image2d_t inTexture,
    __write_only image2d_t outTexture, __read_only image2d_t grainTexture, float scale,
    float amount, float shadows, float midtones, float highlights,
    __read_only image2d_t overscan_mask)
{
    Texel2d tex = get_texel2d(outTexture);
    if (!get_texel_boundary(tex)) {
        return;
    }
    float4 in = sampled_color(inTexture, tex.size, tex.gid);
    int2 grain_size = image_size(grainTexture);
    float2 uv = get_texel_coords(tex);
    int cx = (int)(uv.x * ((float)grain_size.x / scale));
    int cy = (int)(uv.y * ((float)grain_size.y / scale));
    float3 sum = make_float3(0.0f, 0.0f, 0.0f);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            sum += to_float3(read_image(grainTexture, make_int2(cx + dx, cy + dy)));
        }
    }
    float3 grain = sum / 9.0f;
    float highlight_mask = 1.0f;
    int2 mask_size = image_size(overscan_mask);
    if (mask_size.x > 1 && mask_size.y > 1) {
        float4 m = sampled_color(overscan_mask, tex.size, tex.gid);
        grain = grain * to_float3(m);
        highlight_mask = grain_luma(to_float3(m));
    }
    write_image(outTexture, tex.gid, grain_blend(in, grain, amount, shadows, midtones, highlights, highlight_mask));
}
