/* The grain generator as the formulas read, one value per call: scalar arithmetic, the exact
   sine, all eight corners of every noise and a rotation per channel. The grain tests hold the
   library's generator against it; the grain benchmark times it as the state before the
   optimisation. */
#include "framework/shaders/shared/GrainUtils.h"
#include "gpu/kernels/texel.h"

__kernel void kernel_film_grain_generator_reference(__read_only image2d_t inTexture,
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
    float3 offset = make_float3(1.425f, 3.892f, 5.835f) * rotation * scale;
    if (is_clustered) {
        float4 o = snoise(timer, make_float4(pos.x, timer, pos.y, timer));
        offset = make_float3(o.x, o.y, o.z) * rotation;
    }
    float2 m = make_float2(width / cluster_size / scale, height / cluster_size / scale);
    float2 p = coord_rot(pos, offset.x, width, height) * m;
    float unit = 1.0f / 256.0f / cluster_size;
    float g = mix(pnoise3D(make_float3(p.x, p.y, 0.0f), timer, unit),
        pnoise3D(make_float3(p.x, p.y, 1.0f), timer / 2.0f, unit), luma);
    float3 grain = make_float3(g, g, g);
    if (colored) {
        float2 pg = coord_rot(pos, offset.y, width, height) * m;
        float2 pb = coord_rot(pos, offset.z, width, height) * m;
        grain.y = mix(g, pnoise3D(make_float3(pg.x, pg.y, 1.0f), timer, unit), color);
        grain.z = mix(g, pnoise3D(make_float3(pb.x, pb.y, 2.0f), timer, unit), color);
    }
    write_image(outTexture, tex.gid, make_float4(grain.x + 0.5f, grain.y + 0.5f, grain.z + 0.5f, 1.0f));
}
