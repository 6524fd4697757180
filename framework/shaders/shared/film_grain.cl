/* Film grain: the generator fills the grain canvas with noise, the resampler lays the canvas
   over the frame with a strength per tonal zone. */
#include "framework/shaders/shared/GrainUtils.h"
#include "gpu/kernels/texel.h"

/* Four noises per texel: the luma-weighted pair of the first channel and one noise for each of
   the other two. The three rotation offsets come from one grad4 of a splatted value, so they
   are equal and the three channels share one rotated position. */
__kernel void kernel_film_grain_generator(__read_only image2d_t inTexture,
    __write_only image2d_t outTexture, uint is_clustered, float cluster_size, float scale,
    uint colored, float color, float rotation, float timer)
{
    Texel2d tex = get_texel2d(outTexture);
    if (!get_texel_boundary(tex)) {
        return;
    }
    float luma = grain_luma(to_float3(sampled_color(inTexture, tex.size, tex.gid)));
    float width = (float)tex.size.x * scale;
    float height = (float)tex.size.y * scale;
    float2 pos = make_float2((float)tex.gid.x / width, (float)tex.gid.y / height);

    float angle = 1.425f * rotation * scale;
    float angle_g = 3.892f * rotation * scale;
    float angle_b = 5.835f * rotation * scale;
    if (is_clustered) {
        float4 offset = snoise_xz(timer, pos.x, pos.y);
        angle = offset.x * rotation;
        angle_g = offset.y * rotation;
        angle_b = offset.z * rotation;
    }
    float2 m = make_float2(width / cluster_size / scale, height / cluster_size / scale);
    float2 p = coord_rot_fast(pos, angle, width, height) * m;
    float unit = 1.0f / 256.0f / cluster_size;
    float4 planes = make_float4(0.0f, 1.0f, 1.0f, 2.0f);
    float4 noise;
    if (colored && (angle_g != angle || angle_b != angle)) {
        float2 pg = coord_rot_fast(pos, angle_g, width, height) * m;
        float2 pb = coord_rot_fast(pos, angle_b, width, height) * m;
        noise = pnoise3D_lanes(make_float4(p.x, p.x, pg.x, pb.x), make_float4(p.y, p.y, pg.y, pb.y), planes,
            make_float4(timer, timer / 2.0f, timer, timer), unit);
    } else {
        noise = pnoise3D_lanes_at(p.x, p.y, planes, timer, timer / 2.0f, unit);
    }
    float g = mix(noise.x, noise.y, luma);
    float3 grain = make_float3(g, g, g);
    if (colored) {
        grain.y = mix(g, noise.z, color);
        grain.z = mix(g, noise.w, color);
    }
    write_image(outTexture, tex.gid, make_float4(grain.x + 0.5f, grain.y + 0.5f, grain.z + 0.5f, 1.0f));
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
