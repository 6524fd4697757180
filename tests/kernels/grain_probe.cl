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
   6..9 snoise(a.w, (a.x, a.w, a.y, a.w)), 10..13 snoise_xz(a.w, a.x, a.y),
   14 fade(a.x), 15 get_grain_opacity(a.x, a.y). */
__kernel void kernel_probe_grain_scalars(__global const float4* in, __global float* out, uint count)
{
    uint i = (uint)get_global_id(0);
    if (i >= count) {
        return;
    }
    float4 a = in[i];
    __global float* o = out + 16u * i;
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
    float4 sx = snoise_xz(a.w, a.x, a.y);
    o[10] = sx.x;
    o[11] = sx.y;
    o[12] = sx.z;
    o[13] = sx.w;
    o[14] = fade(a.x);
    o[15] = get_grain_opacity(a.x, a.y);
}

/* Per item i: rnm((a.x, a.y), a.z) in out[8 i + 0..3], coord_rot((a.x, a.y), a.z, 1.6, 0.9)
   in 4..5, coord_rot_fast in 6..7. */
__kernel void kernel_probe_grain_rnm(__global const float4* in, __global float* out, uint count)
{
    uint i = (uint)get_global_id(0);
    if (i >= count) {
        return;
    }
    float4 a = in[i];
    __global float* o = out + 8u * i;
    float4 r = rnm(make_float2(a.x, a.y), a.z);
    o[0] = r.x;
    o[1] = r.y;
    o[2] = r.z;
    o[3] = r.w;
    float2 c = coord_rot(make_float2(a.x, a.y), a.z, 1.6f, 0.9f);
    o[4] = c.x;
    o[5] = c.y;
    float2 f = coord_rot_fast(make_float2(a.x, a.y), a.z, 1.6f, 0.9f);
    o[6] = f.x;
    o[7] = f.y;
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

/* The generator's form: pnoise3D at (px[i].x, py[i].x, z.k) with timer t[i].x, t[i].y, t[i].x,
   t[i].x for k = 0..3 in out[8 i + k], pnoise3D_lanes_at in out[8 i + 4 + k]. */
__kernel void kernel_probe_grain_noise_at(__global const float4* px, __global const float4* py,
    __global const float4* t, float4 z, float unit, __global float* out, uint count)
{
    uint i = (uint)get_global_id(0);
    if (i >= count) {
        return;
    }
    float x = px[i].x;
    float y = py[i].x;
    float4 tt = t[i];
    __global float* o = out + 8u * i;
    o[0] = pnoise3D(make_float3(x, y, z.x), tt.x, unit);
    o[1] = pnoise3D(make_float3(x, y, z.y), tt.y, unit);
    o[2] = pnoise3D(make_float3(x, y, z.z), tt.x, unit);
    o[3] = pnoise3D(make_float3(x, y, z.w), tt.x, unit);
    float4 lanes = pnoise3D_lanes_at(x, y, z, tt.x, tt.y, unit);
    o[4] = lanes.x;
    o[5] = lanes.y;
    o[6] = lanes.z;
    o[7] = lanes.w;
}

/* blendOverlay(a.x, a.y) per item. */
__kernel void kernel_probe_grain_overlay(__global const float4* in, __global float* out, uint count)
{
    uint i = (uint)get_global_id(0);
    if (i < count) {
        out[i] = blendOverlay(in[i].x, in[i].y);
    }
}
