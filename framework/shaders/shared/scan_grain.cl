/* Scan grain: noise computed at the frame's own resolution, its timer seeded by the colour. */
#include "framework/shaders/shared/GrainUtils.h"
#include "gpu/kernels/texel.h"

__kernel void kernel_scan_grain(__read_only image2d_t inTexture, __write_only image2d_t outTexture,
    float scale, float amount, float shadows, float midtones, float highlights, float cluster_size,
    uint colored, float color, float rotation, float _timer)
{
    Texel2d tex = get_texel2d(outTexture);
    if (!get_texel_boundary(tex)) {
        return;
    }
    (void)rotation;
    float4 in = sampled_color(inTexture, tex.size, tex.gid);
    float4 sn = snoise(_timer, in);
    float timer = 0.01f * _timer + 0.99f * dot(make_float4(0.25f, 0.25f, 0.25f, 0.25f), sn);
    float2 tc = get_texel_coords(tex);
    float width = (float)tex.size.x;
    float height = (float)tex.size.y;
    float unit = 1.0f / 256.0f * cluster_size;
    float2 s = make_float2(width / scale, height / scale);
    float2 r = coord_rot(tc, timer + 1.425f, width, height) * s;
    float2 g = r;
    float2 b = r;
    if (colored) {
        g = coord_rot(tc, timer + 3.892f, width, height) * s;
        b = coord_rot(tc, timer + 5.835f, width, height) * s;
    }
    float4 noise = pnoise3D_lanes(make_float4(r.x, g.x, b.x, b.x), make_float4(r.y, g.y, b.y, b.y),
        make_float4(0.0f, 1.0f, 2.0f, 2.0f), make_float4(timer, timer, timer, timer), unit);
    float3 grain = make_float3(noise.x, noise.x, noise.x);
    if (colored) {
        grain.y = mix(noise.x, noise.y, color);
        grain.z = mix(noise.x, noise.z, color);
    }
    grain = grain + make_float3(0.5f, 0.5f, 0.5f);
    float4 result = grain_blend(in, grain, amount, shadows, midtones, highlights, 1.0f);
    result.w = 1.0f;
    write_image(outTexture, tex.gid, result);
}
