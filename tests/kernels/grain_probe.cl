/* The grain library's functions one by one, and the generator with the generator as the
   formulas read, for the grain suites. The fast sine is the exact one here, so the lane forms
   can be held against the plain functions value for value. */
#define native_sin sin
#define native_cos cos

#include "framework/shaders/shared/GrainUtils.h"
#include "framework/shaders/shared/film_grain.cl"
#include "gpu/kernels/texel.h"
#include "tests/kernels/film_grain_reference.cl"

/* Per item i, with a = in[i]:
   out[16 i + 0] hash(as_uint(a.x)) as float bits, 1 random(a), 2..5 grad4(0.5, a),
   6..9 snoise(a.w, (a.x, a.w, a.y, a.w)), 10 fade(a.x), 11 get_grain_opacity(a.x, a.y). */
__kernel void kernel_probe_grain_scalars(__global const float4* in, __global float* out, uint count)
{
    uint i = (uint)get_global_id(0);
    if (i >= count) {
        return;
    }
    float4 a = in[i];
    __global float* o = out + 12u * i;
    o[0] = as_float(hash(as_uint(a.x)));
    o[1] = random(a);
    float4 g = grad4(0.5f, a);
    o[2] = g.x;
    o[3] = g.y;
    o[4] = g.z;
    o[5] = g.w;
    float4 s = snoise(a.w, make_float4(a.x, a.w, a.y, a.w));
    o[6] = s.x;
    o[7] = s.y;
    o[8] = s.z;
    o[9] = s.w;
    o[10] = fade(a.x);
    o[11] = get_grain_opacity(a.x, a.y);
}

/* Per item i: rnm((a.x, a.y), a.z) in out[6 i + 0..3], coord_rot((a.x, a.y), a.z, 1.6, 0.9)
   in 4..5. */
__kernel void kernel_probe_grain_rnm(__global const float4* in, __global float* out, uint count)
{
    uint i = (uint)get_global_id(0);
    if (i >= count) {
        return;
    }
    float4 a = in[i];
    __global float* o = out + 6u * i;
    float4 r = rnm(make_float2(a.x, a.y), a.z);
    o[0] = r.x;
    o[1] = r.y;
    o[2] = r.z;
    o[3] = r.w;
    float2 c = coord_rot(make_float2(a.x, a.y), a.z, 1.6f, 0.9f);
    o[4] = c.x;
    o[5] = c.y;
}

/* Per item i, four noises at (px[i].k, py[i].k, z.k) with timer t[i].k: pnoise3D in
   out[8 i + k], pnoise3D_lanes in out[8 i + 4 + k]. */
__kernel void kernel_probe_grain_noise(__global const float4* px, __global const float4* py,
    __global const float4* t, float4 z, float unit, __global float* out, uint count)
{
    uint i = (uint)get_global_id(0);
    if (i >= count) {
        return;
    }
    float4 x = px[i];
    float4 y = py[i];
    float4 tt = t[i];
    __global float* o = out + 8u * i;
    o[0] = pnoise3D(make_float3(x.x, y.x, z.x), tt.x, unit);
    o[1] = pnoise3D(make_float3(x.y, y.y, z.y), tt.y, unit);
    o[2] = pnoise3D(make_float3(x.z, y.z, z.z), tt.z, unit);
    o[3] = pnoise3D(make_float3(x.w, y.w, z.w), tt.w, unit);
    float4 lanes = pnoise3D_lanes(x, y, z, tt, unit);
    o[4] = lanes.x;
    o[5] = lanes.y;
    o[6] = lanes.z;
    o[7] = lanes.w;
}

/* The texel lanes against the plain functions, sixteen items per work item with the timers of
   the group's first item (t.x, and t.y for the second noise). Per item j at (x, y) = (px[j].x,
   py[j].x): pnoise3D at (x, y, z.k) with timer t.x, t.y, t.x, t.x for k = 0..3 in out[12 j + k],
   pnoise3D_texels in out[12 j + 4 + k]; snoise(t.x, (x, t.x, y, t.x)).x and snoise_xz_texels in
   8 and 9; coord_rot((x, y) / 4096, t.x, 1.6, 0.9) in 10 and 11, coord_rot_texels, x then y,
   in 12 and 13 (14 per item). */
__kernel void kernel_probe_grain_texels(__global const float4* px, __global const float4* py,
    __global const float4* t, float4 z, float unit, __global float* out, uint count)
{
    uint first = (uint)get_global_id(0) * GRAIN_TEXEL_LANES;
    if (first + GRAIN_TEXEL_LANES > count) {
        return;
    }
    float timer = t[first].x;
    float half_timer = t[first].y;
    float lane_x[GRAIN_TEXEL_LANES];
    float lane_y[GRAIN_TEXEL_LANES];
    for (int i = 0; i < GRAIN_TEXEL_LANES; ++i) {
        float x = px[first + i].x;
        float y = py[first + i].x;
        lane_x[i] = x;
        lane_y[i] = y;
        __global float* o = out + 14u * (first + i);
        o[0] = pnoise3D(make_float3(x, y, z.x), timer, unit);
        o[1] = pnoise3D(make_float3(x, y, z.y), half_timer, unit);
        o[2] = pnoise3D(make_float3(x, y, z.z), timer, unit);
        o[3] = pnoise3D(make_float3(x, y, z.w), timer, unit);
        o[8] = snoise(timer, make_float4(x, timer, y, timer)).x;
        float2 r = coord_rot(make_float2(x, y) / 4096.0f, timer, 1.6f, 0.9f);
        o[10] = r.x;
        o[11] = r.y;
    }
    GrainPoints p;
    p.x = vlgr_load_float16(lane_x);
    p.y = vlgr_load_float16(lane_y);
    GrainCells cells = grain_cells(p, unit);
    GrainPerms perms = grain_perms(cells, timer);
    float16 n0 = pnoise3D_texels(cells, perms, z.x, timer, unit);
    float16 n1 = pnoise3D_texels(cells, grain_perms(cells, half_timer), z.y, half_timer, unit);
    float16 n2 = pnoise3D_texels(cells, perms, z.z, timer, unit);
    float16 n3 = pnoise3D_texels(cells, perms, z.w, timer, unit);
    float16 seed = snoise_xz_texels(timer, p.x, p.y);
    GrainPoints rot = coord_rot_texels(p.x / 4096.0f, p.y / 4096.0f, vlgr_splat_float16(timer), 1.6f, 0.9f);
    float lanes[6][GRAIN_TEXEL_LANES];
    vlgr_store_float16(n0, lanes[0]);
    vlgr_store_float16(n1, lanes[1]);
    vlgr_store_float16(n2, lanes[2]);
    vlgr_store_float16(n3, lanes[3]);
    vlgr_store_float16(seed, lanes[4]);
    vlgr_store_float16(rot.x, lanes[5]);
    float lane_ry[GRAIN_TEXEL_LANES];
    vlgr_store_float16(rot.y, lane_ry);
    for (int i = 0; i < GRAIN_TEXEL_LANES; ++i) {
        __global float* o = out + 14u * (first + i);
        for (int k = 0; k < 4; ++k) {
            o[4 + k] = lanes[k][i];
        }
        o[9] = lanes[4][i];
        o[12] = lanes[5][i];
        o[13] = lane_ry[i];
    }
}

/* blendOverlay(a.x, a.y) per item. */
__kernel void kernel_probe_grain_overlay(__global const float4* in, __global float* out, uint count)
{
    uint i = (uint)get_global_id(0);
    if (i < count) {
        out[i] = blendOverlay(in[i].x, in[i].y);
    }
}

/* grain_run_luma over a canvas of canvas_size laid on the source: per canvas texel (x, y),
   out[2 (y w + x)] the run's shared reads, out[2 (y w + x) + 1] the luma of sampled_color. */
__kernel void kernel_probe_grain_run_luma(__read_only image2d_t source, int2 canvas_size, __global float* out)
{
    int x0 = (int)get_global_id(0) * GRAIN_TEXEL_LANES;
    int y = (int)get_global_id(1);
    if (x0 >= canvas_size.x || y >= canvas_size.y) {
        return;
    }
    int lanes = min(GRAIN_TEXEL_LANES, canvas_size.x - x0);
    float shared_luma[GRAIN_TEXEL_LANES];
    grain_run_luma(source, canvas_size, x0, y, lanes, shared_luma);
    for (int i = 0; i < lanes; ++i) {
        __global float* o = out + 2 * (y * canvas_size.x + x0 + i);
        o[0] = shared_luma[i];
        o[1] = grain_luma(to_float3(sampled_color(source, canvas_size, make_int2(x0 + i, y))));
    }
}

/* Per item i, with a = in[i], sixteen items a work item: out[2 i] grain_pow_texels(a.x, 0.8),
   out[2 i + 1] grain_opacity_texels(a.x, a.y) (a.y the same over the work item's items). */
__kernel void kernel_probe_grain_blend_texels(__global const float4* in, __global float* out, uint count)
{
    uint first = (uint)get_global_id(0) * GRAIN_TEXEL_LANES;
    if (first + GRAIN_TEXEL_LANES > count) {
        return;
    }
    float lane_x[GRAIN_TEXEL_LANES];
    for (int i = 0; i < GRAIN_TEXEL_LANES; ++i) {
        lane_x[i] = in[first + i].x;
    }
    float16 x = vlgr_load_float16(lane_x);
    float lanes[2][GRAIN_TEXEL_LANES];
    vlgr_store_float16(grain_pow_texels(x, 0.8f), lanes[0]);
    vlgr_store_float16(grain_opacity_texels(x, in[first].y), lanes[1]);
    for (int i = 0; i < GRAIN_TEXEL_LANES; ++i) {
        out[2u * (first + i)] = lanes[0][i];
        out[2u * (first + i) + 1u] = lanes[1][i];
    }
}
