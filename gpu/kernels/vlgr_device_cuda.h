/* Device portability layer, CUDA flavour: the twin of vlgr_device_opencl.h. Kernel files keep
   their OpenCL C spelling; this header gives that spelling a CUDA meaning. Images arrive as the
   plain record of gpu/kernels/cuda/texture_record.h, copied by value at launch.

   Reads follow the OpenCL samplers of the other flavour: integer coordinates take the nearest
   texel clamped to the edge; float coordinates are normalised and filter bilinearly (trilinearly
   in 3D) with mirrored repeat. The texture object filters float images in hardware; half and
   1D images are point-sampled by their texture object, so their filtering is done here in
   the OpenCL sampler's arithmetic. */
#ifndef VLGR_DEVICE_CUDA_H
#define VLGR_DEVICE_CUDA_H

#include <cuda_fp16.h>

#include "gpu/kernels/cuda/launch_bounds.h"
#include "gpu/kernels/cuda/sampler.h"
#include "gpu/kernels/cuda/texture_record.h"

#define VLGR_DEVICE_CUDA 1

/* Kernels keep unmangled names so the host finds them by the names OpenCL gives them. */
#define __kernel extern "C" __global__ __launch_bounds__(VLGR_CUDA_MAX_BLOCK_THREADS)
#define __global
#define __private
/* Unlike __global this word cannot vanish: a file-scope table needs a CUDA memory space to exist
   on the device. CUDA rejects the specifier on function parameters, so it suits tables, not
   pointers to them. */
#define __constant __constant__
#define __read_only
#define __write_only
#define __read_write

/* static gives each translation unit its own copy, so several kernel files can include the same
   helpers. Forced inlining also lets constant arguments, such as the dimension count of the
   surface functions, fold their branches away. */
#define VLGR_FUNC static __device__ __forceinline__

/* The short names of OpenCL C. System headers may define some of them as well; C++ accepts a
   repeated typedef as long as it names the same type. */
typedef unsigned char uchar;
typedef unsigned short ushort;
typedef unsigned int uint;

/* One type per dimension, so overloads on the image tell 2D from 3D as they do in OpenCL. */
typedef struct {
    /* The record holds handles and sizes, not texels: a copy of an image still reads and writes
       the same storage. */
    VLGR_TextureRecord record;
} image1d_t;
typedef struct {
    VLGR_TextureRecord record;
} image2d_t;
typedef struct {
    VLGR_TextureRecord record;
} image3d_t;

/* ---- Vector arithmetic of OpenCL C, componentwise. */

#define VLGR_V2(a, b, op) (a).x op (b).x, (a).y op (b).y
/* These lists become the arguments of a make function. They name both operands once per component,
   so pass plain variables, not expressions with side effects. */
#define VLGR_V3(a, b, op) (a).x op (b).x, (a).y op (b).y, (a).z op (b).z
#define VLGR_V4(a, b, op) (a).x op (b).x, (a).y op (b).y, (a).z op (b).z, (a).w op (b).w
/* Gives V the arithmetic operators: N picks the component list, MAKE rebuilds the vector, and the
   scalar forms widen S through vlgr_splat_V, which must be declared before the expansion. Unary
   minus is 0 - a, so a zero lane gives +0 and an unsigned lane wraps modulo 2^32. */
#define VLGR_DEFINE_VECTOR(V, S, N, MAKE)                                                          \
    VLGR_FUNC V operator+(V a, V b) { return MAKE(VLGR_V##N(a, b, +)); }                           \
    VLGR_FUNC V operator-(V a, V b) { return MAKE(VLGR_V##N(a, b, -)); }                           \
    VLGR_FUNC V operator*(V a, V b) { return MAKE(VLGR_V##N(a, b, *)); }                           \
    VLGR_FUNC V operator/(V a, V b) { return MAKE(VLGR_V##N(a, b, /)); }                           \
    VLGR_FUNC V operator+(V a, S s) { return a + vlgr_splat_##V(s); }                              \
    VLGR_FUNC V operator-(V a, S s) { return a - vlgr_splat_##V(s); }                              \
    VLGR_FUNC V operator*(V a, S s) { return a * vlgr_splat_##V(s); }                              \
    VLGR_FUNC V operator/(V a, S s) { return a / vlgr_splat_##V(s); }                              \
    VLGR_FUNC V operator+(S s, V a) { return vlgr_splat_##V(s) + a; }                              \
    VLGR_FUNC V operator-(S s, V a) { return vlgr_splat_##V(s) - a; }                              \
    VLGR_FUNC V operator*(S s, V a) { return vlgr_splat_##V(s) * a; }                              \
    VLGR_FUNC V operator/(S s, V a) { return vlgr_splat_##V(s) / a; }                              \
    VLGR_FUNC V operator-(V a) { return vlgr_splat_##V((S)0) - a; }                                \
    VLGR_FUNC V& operator+=(V& a, V b) { return a = a + b; }                                       \
    VLGR_FUNC V& operator-=(V& a, V b) { return a = a - b; }                                       \
    VLGR_FUNC V& operator*=(V& a, V b) { return a = a * b; }                                       \
    VLGR_FUNC V& operator/=(V& a, V b) { return a = a / b; }                                       \
    VLGR_FUNC V& operator+=(V& a, S s) { return a = a + s; }                                       \
    VLGR_FUNC V& operator-=(V& a, S s) { return a = a - s; }                                       \
    VLGR_FUNC V& operator*=(V& a, S s) { return a = a * s; }                                       \
    VLGR_FUNC V& operator/=(V& a, S s) { return a = a / s; }

/* The names follow the type exactly because VLGR_DEFINE_VECTOR pastes them together; a new vector
   type needs its splat here first. */
VLGR_FUNC float2 vlgr_splat_float2(float s) { return make_float2(s, s); }
VLGR_FUNC float3 vlgr_splat_float3(float s) { return make_float3(s, s, s); }
VLGR_FUNC float4 vlgr_splat_float4(float s) { return make_float4(s, s, s, s); }
VLGR_FUNC int2 vlgr_splat_int2(int s) { return make_int2(s, s); }
VLGR_FUNC int3 vlgr_splat_int3(int s) { return make_int3(s, s, s); }
VLGR_FUNC int4 vlgr_splat_int4(int s) { return make_int4(s, s, s, s); }
VLGR_FUNC uint2 vlgr_splat_uint2(uint s) { return make_uint2(s, s); }
VLGR_FUNC uint3 vlgr_splat_uint3(uint s) { return make_uint3(s, s, s); }
VLGR_FUNC uint4 vlgr_splat_uint4(uint s) { return make_uint4(s, s, s, s); }

/* A scalar operand is converted to the component type before the operation. For an int2 of (3, 4),
   multiplying by 0.5f turns the factor into 0 and gives (0, 0); convert the vector to float2 first
   to scale it by a fraction. */
VLGR_DEFINE_VECTOR(float2, float, 2, make_float2)
VLGR_DEFINE_VECTOR(float3, float, 3, make_float3)
VLGR_DEFINE_VECTOR(float4, float, 4, make_float4)
VLGR_DEFINE_VECTOR(int2, int, 2, make_int2)
VLGR_DEFINE_VECTOR(int3, int, 3, make_int3)
VLGR_DEFINE_VECTOR(int4, int, 4, make_int4)
VLGR_DEFINE_VECTOR(uint2, uint, 2, make_uint2)
VLGR_DEFINE_VECTOR(uint3, uint, 3, make_uint3)
VLGR_DEFINE_VECTOR(uint4, uint, 4, make_uint4)

/* ---- Built-in functions of OpenCL C that CUDA lacks. */

#define VLGR_MAP2(f, a) make_float2(f((a).x), f((a).y))
#define VLGR_MAP3(f, a) make_float3(f((a).x), f((a).y), f((a).z))
#define VLGR_MAP4(f, a) make_float4(f((a).x), f((a).y), f((a).z), f((a).w))
#define VLGR_ZIP2(f, a, b) make_float2(f((a).x, (b).x), f((a).y, (b).y))
#define VLGR_ZIP3(f, a, b) make_float3(f((a).x, (b).x), f((a).y, (b).y), f((a).z, (b).z))
#define VLGR_ZIP4(f, a, b) make_float4(f((a).x, (b).x), f((a).y, (b).y), f((a).z, (b).z), f((a).w, (b).w))

VLGR_FUNC int clamp(int x, int lo, int hi) { return min(max(x, lo), hi); }
/* Unsigned needs its own overload so that large values keep their order: 4000000000 would be
   negative as an int and clamp to lo. */
VLGR_FUNC uint clamp(uint x, uint lo, uint hi) { return min(max(x, lo), hi); }
/* fmaxf returns its other operand for a NaN, so a NaN comes out as lo. With lo above hi the result
   is hi, since the upper bound is applied last. */
VLGR_FUNC float clamp(float x, float lo, float hi) { return fminf(fmaxf(x, lo), hi); }
/* t is not limited to 0 .. 1: mix(2, 6, 0.25) is 3, while t = 2 extrapolates to 10. The bilinear
   and trilinear reads are nested calls of this form. */
VLGR_FUNC float mix(float a, float b, float t) { return a + (b - a) * t; }
/* x equal to edge counts as reached and gives 1, and so does a NaN, because the comparison is then
   false. */
VLGR_FUNC float step(float edge, float x) { return x < edge ? 0.0f : 1.0f; }
/* Both zeros and a NaN fail the two comparisons and give 0. */
VLGR_FUNC float sign(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

/* The functions that look the same for each float vector width. They call min, max and dot on V,
   and length reuses dot, so those overloads must come before the expansion. mix takes one weight
   for the whole vector or one per component. normalize multiplies by the reciprocal root of the
   squared length, so its input must not be the zero vector: (3, 4) has the squared length 25 and
   becomes (0.6, 0.8). */
#define VLGR_DEFINE_FLOAT_VECTOR_FUNCTIONS(V, N)                                                   \
    VLGR_FUNC V clamp(V x, float lo, float hi)                                                     \
    {                                                                                              \
        return min(max(x, vlgr_splat_##V(lo)), vlgr_splat_##V(hi));                                \
    }                                                                                              \
    VLGR_FUNC V clamp(V x, V lo, V hi) { return min(max(x, lo), hi); }                             \
    VLGR_FUNC V mix(V a, V b, float t) { return a + (b - a) * t; }                                 \
    VLGR_FUNC V mix(V a, V b, V t) { return a + (b - a) * t; }                                     \
    VLGR_FUNC float length(V a) { return sqrtf(dot(a, a)); }                                       \
    VLGR_FUNC float distance(V a, V b) { return length(a - b); }                                   \
    VLGR_FUNC V normalize(V a) { return a * rsqrtf(dot(a, a)); }

/* fminf and fmaxf work per component and prefer the number when one operand is a NaN, which the
   vector clamps inherit. */
VLGR_FUNC float2 min(float2 a, float2 b) { return VLGR_ZIP2(fminf, a, b); }
VLGR_FUNC float3 min(float3 a, float3 b) { return VLGR_ZIP3(fminf, a, b); }
VLGR_FUNC float4 min(float4 a, float4 b) { return VLGR_ZIP4(fminf, a, b); }
VLGR_FUNC float2 max(float2 a, float2 b) { return VLGR_ZIP2(fmaxf, a, b); }
VLGR_FUNC float3 max(float3 a, float3 b) { return VLGR_ZIP3(fmaxf, a, b); }
VLGR_FUNC float4 max(float4 a, float4 b) { return VLGR_ZIP4(fmaxf, a, b); }
/* As with powf, a negative base under a fractional exponent gives NaN in that component alone;
   callers limit the base first where negative colours can occur. */
VLGR_FUNC float2 pow(float2 a, float2 b) { return VLGR_ZIP2(powf, a, b); }
VLGR_FUNC float3 pow(float3 a, float3 b) { return VLGR_ZIP3(powf, a, b); }
VLGR_FUNC float4 pow(float4 a, float4 b) { return VLGR_ZIP4(powf, a, b); }
VLGR_FUNC float2 exp2(float2 a) { return VLGR_MAP2(exp2f, a); }
VLGR_FUNC float3 exp2(float3 a) { return VLGR_MAP3(exp2f, a); }
VLGR_FUNC float4 exp2(float4 a) { return VLGR_MAP4(exp2f, a); }
/* A zero component gives minus infinity and a negative one NaN, so a caller that needs finite logs
   raises its input to a small positive floor first. */
VLGR_FUNC float2 log2(float2 a) { return VLGR_MAP2(log2f, a); }
VLGR_FUNC float3 log2(float3 a) { return VLGR_MAP3(log2f, a); }
VLGR_FUNC float4 log2(float4 a) { return VLGR_MAP4(log2f, a); }
VLGR_FUNC float2 fabs(float2 a) { return VLGR_MAP2(fabsf, a); }
VLGR_FUNC float3 fabs(float3 a) { return VLGR_MAP3(fabsf, a); }
VLGR_FUNC float4 fabs(float4 a) { return VLGR_MAP4(fabsf, a); }
VLGR_FUNC float2 floor(float2 a) { return VLGR_MAP2(floorf, a); }
VLGR_FUNC float3 floor(float3 a) { return VLGR_MAP3(floorf, a); }
VLGR_FUNC float4 floor(float4 a) { return VLGR_MAP4(floorf, a); }
VLGR_FUNC float2 sqrt(float2 a) { return VLGR_MAP2(sqrtf, a); }
VLGR_FUNC float3 sqrt(float3 a) { return VLGR_MAP3(sqrtf, a); }
VLGR_FUNC float4 sqrt(float4 a) { return VLGR_MAP4(sqrtf, a); }
VLGR_FUNC float4 exp(float4 a) { return VLGR_MAP4(expf, a); }
VLGR_FUNC float4 cbrt(float4 a) { return VLGR_MAP4(cbrtf, a); }
/* Reinterprets the bits and converts nothing: 1.0f becomes 1065353216 (0x3F800000), not 1.
   as_float4 is the exact reverse. */
VLGR_FUNC uint4 as_uint4(float4 a)
{
    return make_uint4(__float_as_uint(a.x), __float_as_uint(a.y), __float_as_uint(a.z), __float_as_uint(a.w));
}
VLGR_FUNC float4 as_float4(uint4 a)
{
    return make_float4(__uint_as_float(a.x), __uint_as_float(a.y), __uint_as_float(a.z), __uint_as_float(a.w));
}
/* The native names of the exponential and the logarithm map to the same functions as exp2 and log2
   here, so choosing them changes no result on CUDA. */
VLGR_FUNC float4 native_exp2(float4 a) { return VLGR_MAP4(exp2f, a); }
VLGR_FUNC float4 native_log2(float4 a) { return VLGR_MAP4(log2f, a); }
/* The macro calls step on plain floats, so overload resolution picks the scalar form above and
   this function does not call itself. */
VLGR_FUNC float4 step(float4 edge, float4 x) { return VLGR_ZIP4(step, edge, x); }
VLGR_FUNC float4 log(float4 a) { return VLGR_MAP4(logf, a); }
/* These overloads stand ahead of the expansions below because length, distance and normalize
   resolve dot at the point where the macro is expanded. */
VLGR_FUNC float dot(float2 a, float2 b) { return a.x * b.x + a.y * b.y; }
VLGR_FUNC float dot(float3 a, float3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
VLGR_FUNC float dot(float4 a, float4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
/* Right-handed: x cross y is z, as (1, 0, 0) and (0, 1, 0) give (0, 0, 1). Swapping the operands
   flips the sign. */
VLGR_FUNC float3 cross(float3 a, float3 b)
{
    return make_float3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
/* Kept after the operators, min, max and dot. The expansions are ordinary functions, not
   templates, so whatever they call must already be declared. */
VLGR_DEFINE_FLOAT_VECTOR_FUNCTIONS(float2, 2)
VLGR_DEFINE_FLOAT_VECTOR_FUNCTIONS(float3, 3)
VLGR_DEFINE_FLOAT_VECTOR_FUNCTIONS(float4, 4)

/* ---- Sixteen float lanes as four quarters (the wide arithmetic of the noise kernels), bit
   casts, the fast transcendental forms and the integer lane operations OpenCL C has built in. */

typedef struct {
    /* Lanes 0 to 3 lie in q0, 4 to 7 in q1, 8 to 11 in q2 and 12 to 15 in q3; the loads and stores
       below keep that order. */
    float4 q0, q1, q2, q3;
} float16;

/* Also the MAKE argument of the operator macro: to that macro a float16 is a vector of four
   components that happen to be float4. */
VLGR_FUNC float16 make_float16_quarters(float4 a, float4 b, float4 c, float4 d)
{
    float16 v;
    v.q0 = a;
    v.q1 = b;
    v.q2 = c;
    v.q3 = d;
    return v;
}
VLGR_FUNC float16 vlgr_splat_float16(float s)
{
    float4 q = make_float4(s, s, s, s);
    return make_float16_quarters(q, q, q, q);
}
/* As macros these name the member itself, so on a variable a quarter can be assigned as well as
   read. */
#define vlgr_quarter0(v) ((v).q0)
#define vlgr_quarter1(v) ((v).q1)
#define vlgr_quarter2(v) ((v).q2)
#define vlgr_quarter3(v) ((v).q3)
/* op acts on whole quarters and resolves to the float4 or uint4 operator, so one list serves both
   sixteen-lane types. An operator missing on the quarter has to be added there first. */
#define VLGR_V16(a, b, op) (a).q0 op (b).q0, (a).q1 op (b).q1, (a).q2 op (b).q2, (a).q3 op (b).q3
VLGR_DEFINE_VECTOR(float16, float, 16, make_float16_quarters)
#define VLGR_MAP16(f, a) make_float16_quarters(f((a).q0), f((a).q1), f((a).q2), f((a).q3))

VLGR_FUNC float native_sin(float x) { return __sinf(x); }
/* The native sine, cosine and exponential use CUDA's fast approximations, which trade accuracy for
   speed. The error of the sine and cosine grows for arguments far from zero, so keep the argument
   small where precision counts. */
VLGR_FUNC float native_cos(float x) { return __cosf(x); }
VLGR_FUNC float native_exp(float x) { return __expf(x); }
VLGR_FUNC float2 native_sin(float2 a) { return VLGR_MAP2(__sinf, a); }
/* The accurate sine; native_sin below is the approximate one. The two differ in the low digits,
   which matters once a result is multiplied by a large factor, as sine-based hashes do. */
VLGR_FUNC float4 sin(float4 a) { return VLGR_MAP4(sinf, a); }
VLGR_FUNC float4 native_sin(float4 a) { return VLGR_MAP4(__sinf, a); }
/* The macro passes float4 quarters, so the name resolves to the float4 overload and not back to
   this one. The other sixteen-lane functions that reuse their own name rely on the same rule. */
VLGR_FUNC float16 sin(float16 a) { return VLGR_MAP16(sin, a); }
VLGR_FUNC float16 native_sin(float16 a) { return VLGR_MAP16(native_sin, a); }
VLGR_FUNC float16 floor(float16 a) { return VLGR_MAP16(floor, a); }

/* Bit casts of one lane, as as_uint4 and as_float4 do for four. */
VLGR_FUNC uint as_uint(float x) { return __float_as_uint(x); }
VLGR_FUNC float as_float(uint x) { return __uint_as_float(x); }
/* The bitwise operators stand apart from VLGR_DEFINE_VECTOR because that macro also serves float
   vectors, which have no such operations. */
VLGR_FUNC uint4 operator^(uint4 a, uint4 b) { return make_uint4(VLGR_V4(a, b, ^)); }
/* One distance shifts the four lanes alike and must lie in 0 .. 31; C++ leaves a shift by 32 or
   more undefined on 32-bit lanes. */
VLGR_FUNC uint4 operator<<(uint4 a, int s) { return make_uint4(a.x << s, a.y << s, a.z << s, a.w << s); }
/* The lanes are unsigned, so zeros enter from the left: 0x80000000 >> 31 is 1, where a signed lane
   would typically smear its sign bit. */
VLGR_FUNC uint4 operator>>(uint4 a, int s) { return make_uint4(a.x >> s, a.y >> s, a.z >> s, a.w >> s); }
VLGR_FUNC uint4& operator^=(uint4& a, uint4 b) { return a = a ^ b; }
/* The scalar masks apply the same bits to each lane, as a hash needs to isolate a mantissa or set
   an exponent. */
VLGR_FUNC uint4 operator&(uint4 a, uint s) { return make_uint4(a.x & s, a.y & s, a.z & s, a.w & s); }
VLGR_FUNC uint4 operator|(uint4 a, uint s) { return make_uint4(a.x | s, a.y | s, a.z | s, a.w | s); }

/* Sixteen integer lanes as four quarters, with the lane forms of the hashes, and the sixteen
   float lanes' mix, loads and stores. */
typedef struct {
    /* Sixteen lanes of 32 bits, not a 16-bit integer, whatever the name suggests to a C++ reader.
       The quarters hold the lanes in the same order as float16. */
    uint4 q0, q1, q2, q3;
} uint16;

VLGR_FUNC uint16 make_uint16_quarters(uint4 a, uint4 b, uint4 c, uint4 d)
{
    uint16 v;
    v.q0 = a;
    v.q1 = b;
    v.q2 = c;
    v.q3 = d;
    return v;
}
VLGR_FUNC uint16 vlgr_splat_uint16(uint s)
{
    uint4 q = make_uint4(s, s, s, s);
    return make_uint16_quarters(q, q, q, q);
}
/* Sums and products wrap modulo 2^32 in each lane, the defined behaviour of unsigned arithmetic
   that integer hashes depend on. Signed lanes would make the same overflow undefined. */
VLGR_DEFINE_VECTOR(uint16, uint, 16, make_uint16_quarters)
#define VLGR_UMAP16(f, a, s) make_uint16_quarters(f((a).q0, s), f((a).q1, s), f((a).q2, s), f((a).q3, s))
VLGR_FUNC uint4 vlgr_shl(uint4 a, int s) { return a << s; }
/* These named forms exist for VLGR_UMAP16, which calls f(quarter, s) and so wants a function name
   in place of an infix operator. */
VLGR_FUNC uint4 vlgr_shr(uint4 a, int s) { return a >> s; }
VLGR_FUNC uint4 vlgr_and(uint4 a, uint s) { return a & s; }
VLGR_FUNC uint4 vlgr_or(uint4 a, uint s) { return a | s; }
/* Both operands are vectors here, so it goes through VLGR_V16; the operators with a scalar right
   side go through VLGR_UMAP16. */
VLGR_FUNC uint16 operator^(uint16 a, uint16 b) { return make_uint16_quarters(VLGR_V16(a, b, ^)); }
VLGR_FUNC uint16 operator<<(uint16 a, int s) { return VLGR_UMAP16(vlgr_shl, a, s); }
VLGR_FUNC uint16 operator>>(uint16 a, int s) { return VLGR_UMAP16(vlgr_shr, a, s); }
VLGR_FUNC uint16 operator&(uint16 a, uint s) { return VLGR_UMAP16(vlgr_and, a, s); }
VLGR_FUNC uint16 operator|(uint16 a, uint s) { return VLGR_UMAP16(vlgr_or, a, s); }
VLGR_FUNC uint16& operator^=(uint16& a, uint16 b) { return a = a ^ b; }
/* Lane i of the result holds the bits of lane i of v. Casting there and back with as_float16
   restores the value, so integer steps can edit a float's fields in between. */
VLGR_FUNC uint16 as_uint16(float16 v)
{
    return make_uint16_quarters(as_uint4(v.q0), as_uint4(v.q1), as_uint4(v.q2), as_uint4(v.q3));
}
VLGR_FUNC float16 as_float16(uint16 v)
{
    return make_float16_quarters(as_float4(v.q0), as_float4(v.q1), as_float4(v.q2), as_float4(v.q3));
}
/* Takes one weight per lane; the overload further down takes a single weight for the sixteen
   lanes. */
VLGR_FUNC float16 mix(float16 a, float16 b, float16 t) { return a + (b - a) * t; }
/* fmaf rounds once, after the sum. Writing a * b + c instead leaves it to the compiler whether the
   product is rounded first, so the two spellings may differ in the last bit. */
VLGR_FUNC float4 fma(float4 a, float4 b, float4 c)
{
    return make_float4(fmaf(a.x, b.x, c.x), fmaf(a.y, b.y, c.y), fmaf(a.z, b.z, c.z), fmaf(a.w, b.w, c.w));
}
/* Splits into the float4 form above, so each lane keeps the single rounding. */
VLGR_FUNC float16 fma(float16 a, float16 b, float16 c)
{
    return make_float16_quarters(fma(a.q0, b.q0, c.q0), fma(a.q1, b.q1, c.q1), fma(a.q2, b.q2, c.q2), fma(a.q3, b.q3, c.q3));
}
/* The sixteen float lanes' step, sqrt, exp and fabs of the colour passes. */
VLGR_FUNC float16 step(float16 edge, float16 x)
{
    /* Inherits the scalar rule lane by lane: a lane equal to its edge gives 1. */
    return make_float16_quarters(step(edge.q0, x.q0), step(edge.q1, x.q1), step(edge.q2, x.q2), step(edge.q3, x.q3));
}
VLGR_FUNC float16 sqrt(float16 a) { return VLGR_MAP16(sqrt, a); }
VLGR_FUNC float16 exp(float16 a) { return VLGR_MAP16(exp, a); }
VLGR_FUNC float16 fabs(float16 a) { return VLGR_MAP16(fabs, a); }
/* Reads a[0] to a[15], so the array must hold sixteen floats. They are read one by one, hence a
   needs no more than float alignment. read_sampled_lanes fills such arrays in a loop and loads
   them here. */
VLGR_FUNC float16 vlgr_load_float16(const float* a)
{
    return make_float16_quarters(make_float4(a[0], a[1], a[2], a[3]), make_float4(a[4], a[5], a[6], a[7]),
        make_float4(a[8], a[9], a[10], a[11]), make_float4(a[12], a[13], a[14], a[15]));
}
/* The reverse of vlgr_load_float16: a must have room for sixteen floats. */
VLGR_FUNC void vlgr_store_float16(float16 v, float* a)
{
    /* The quarters are copied into an array because struct members cannot be indexed by the loop. */
    const float4 q[4] = {v.q0, v.q1, v.q2, v.q3};
    for (int i = 0; i < 4; ++i) {
        /* Quarter i fills a[4i] to a[4i + 3]; for i = 2 that is a[8] to a[11], the places the load
           takes q2 from. */
        a[4 * i] = q[i].x;
        a[4 * i + 1] = q[i].y;
        a[4 * i + 2] = q[i].z;
        a[4 * i + 3] = q[i].w;
    }
}

/* The per-texel formulas on sixteen lanes: the elementwise functions and the lane choice of the
   OpenCL flavour (if_true where a < b, or a <= b; a NaN compares false). */
VLGR_FUNC float16 log2(float16 a) { return VLGR_MAP16(log2, a); }
VLGR_FUNC float16 exp2(float16 a) { return VLGR_MAP16(exp2, a); }
/* Lanes follow fminf and fmaxf, so a NaN lane takes the other operand's value. */
VLGR_FUNC float16 min(float16 a, float16 b)
{
    return make_float16_quarters(min(a.q0, b.q0), min(a.q1, b.q1), min(a.q2, b.q2), min(a.q3, b.q3));
}
VLGR_FUNC float16 max(float16 a, float16 b)
{
    return make_float16_quarters(max(a.q0, b.q0), max(a.q1, b.q1), max(a.q2, b.q2), max(a.q3, b.q3));
}
/* The bounds are scalars shared by the sixteen lanes. A NaN lane ends up at lo, just as in the
   scalar clamp. */
VLGR_FUNC float16 clamp(float16 x, float lo, float hi)
{
    return min(max(x, vlgr_splat_float16(lo)), vlgr_splat_float16(hi));
}
VLGR_FUNC float16 mix(float16 a, float16 b, float t) { return a + (b - a) * t; }
/* Both candidates are computed before the call, for lanes that discard them too. A formula may
   thus run outside its domain in a lane, say a log of a negative value, as long as the comparison
   drops that lane's result. */
VLGR_FUNC float4 vlgr_where_less(float4 a, float4 b, float4 if_true, float4 otherwise)
{
    return make_float4(a.x < b.x ? if_true.x : otherwise.x, a.y < b.y ? if_true.y : otherwise.y,
        a.z < b.z ? if_true.z : otherwise.z, a.w < b.w ? if_true.w : otherwise.w);
}
/* Differs from vlgr_where_less at equality alone: a lane with a equal to b takes if_true here and
   otherwise there. Pick the form that matches the per-texel comparison, or lanes on a break change
   branch. */
VLGR_FUNC float4 vlgr_where_less_equal(float4 a, float4 b, float4 if_true, float4 otherwise)
{
    return make_float4(a.x <= b.x ? if_true.x : otherwise.x, a.y <= b.y ? if_true.y : otherwise.y,
        a.z <= b.z ? if_true.z : otherwise.z, a.w <= b.w ? if_true.w : otherwise.w);
}
/* Each quarter is compared and chosen on its own through the float4 overload. */
VLGR_FUNC float16 vlgr_where_less(float16 a, float16 b, float16 if_true, float16 otherwise)
{
    return make_float16_quarters(vlgr_where_less(a.q0, b.q0, if_true.q0, otherwise.q0),
        vlgr_where_less(a.q1, b.q1, if_true.q1, otherwise.q1), vlgr_where_less(a.q2, b.q2, if_true.q2, otherwise.q2),
        vlgr_where_less(a.q3, b.q3, if_true.q3, otherwise.q3));
}
VLGR_FUNC float16 vlgr_where_less_equal(float16 a, float16 b, float16 if_true, float16 otherwise)
{
    return make_float16_quarters(vlgr_where_less_equal(a.q0, b.q0, if_true.q0, otherwise.q0),
        vlgr_where_less_equal(a.q1, b.q1, if_true.q1, otherwise.q1),
        vlgr_where_less_equal(a.q2, b.q2, if_true.q2, otherwise.q2),
        vlgr_where_less_equal(a.q3, b.q3, if_true.q3, otherwise.q3));
}

/* ---- Work-item position. */

VLGR_FUNC size_t get_global_id(uint dimension)
{
    /* CUDA gives a block index and a thread index where OpenCL has one global index. Thread 5 of
       block 2 in blocks 32 wide is 2 * 32 + 5 = 69. The cast to size_t comes before the product,
       so it is not limited to 32 bits. */
    if (dimension == 0) {
        return (size_t)blockIdx.x * blockDim.x + threadIdx.x;
    }
    if (dimension == 1) {
        return (size_t)blockIdx.y * blockDim.y + threadIdx.y;
    }
    /* Dimension 2 and anything above it answer with z. */
    return (size_t)blockIdx.z * blockDim.z + threadIdx.z;
}
/* Signed, so kernels can subtract offsets from a position and compare the result with zero. The
   launch grid is whole blocks and may reach past the image; get_texel_boundary is the test for
   that. */
VLGR_FUNC int2 global_id2(void) { return make_int2((int)get_global_id(0), (int)get_global_id(1)); }
VLGR_FUNC int3 global_id3(void)
{
    return make_int3((int)get_global_id(0), (int)get_global_id(1), (int)get_global_id(2));
}

/* Work shared by the items of one block (see the OpenCL flavour). CUDA pointers carry no
   address space, so __local vanishes there. */
#define VLGR_SHARED __shared__
#define __local
/* The position inside the block, from 0 on. It ties in with the other ids: global_id2 equals
   group_id2 * local_size2 + local_id2 on both axes, which lets a block work out the region its
   shared tile covers. */
VLGR_FUNC int2 local_id2(void) { return make_int2((int)threadIdx.x, (int)threadIdx.y); }
/* The launched block shape. CUDA blocks at the image's edge are full ones too, so this does not
   shrink there. */
VLGR_FUNC int2 local_size2(void) { return make_int2((int)blockDim.x, (int)blockDim.y); }
VLGR_FUNC int2 group_id2(void) { return make_int2((int)blockIdx.x, (int)blockIdx.y); }
/* Shared memory written by one thread before the barrier is visible to the others of its block
   after it. A branch around the call must go the same way for the whole block, so an item outside
   the image may not skip it alone. */
VLGR_FUNC void block_barrier(void) { __syncthreads(); }

/* ---- Texels: conversion between the storage and float4. */

VLGR_FUNC float vlgr_half_bits_to_float(unsigned short bits) { return __half2float(__ushort_as_half(bits)); }
/* Rounds to the nearest half. The largest finite half is 65504; values that round beyond it become
   infinity rather than stopping there. */
VLGR_FUNC unsigned short vlgr_float_to_half_bits(float value)
{
    return __half_as_ushort(__float2half_rn(value));
}
/* Rounds before limiting, with ties to even: 2.5 gives 2, 254.6 gives 255, 300 gives top = 255 and
   -3 gives 0. A NaN becomes 0 through fmaxf. top must itself fit an unsigned int, or the cast is
   undefined. */
VLGR_FUNC unsigned int vlgr_saturate_uint(float value, float top)
{
    return (unsigned int)fminf(fmaxf(rintf(value), 0.0f), top);
}

/* Surface reads and writes of one texel at texel index (x, y, z); every caller has clamped the
   index, and writes outside the image are dropped. */
#define VLGR_SURFACE_TEXEL(ACCESS, r, ...)                                                         \
    switch ((r).storage) {                                                                         \
    case VLGR_STORAGE_HALF: {                                                                      \
        ushort4 v = ACCESS<ushort4>((r).surface, __VA_ARGS__);                                     \
        return make_float4(vlgr_half_bits_to_float(v.x), vlgr_half_bits_to_float(v.y),             \
            vlgr_half_bits_to_float(v.z), vlgr_half_bits_to_float(v.w));                           \
    }                                                                                              \
    case VLGR_STORAGE_UCHAR: {                                                                     \
        uchar4 v = ACCESS<uchar4>((r).surface, __VA_ARGS__);                                       \
        return make_float4((float)v.x, (float)v.y, (float)v.z, (float)v.w);                        \
    }                                                                                              \
    case VLGR_STORAGE_USHORT: {                                                                    \
        ushort4 v = ACCESS<ushort4>((r).surface, __VA_ARGS__);                                     \
        return make_float4((float)v.x, (float)v.y, (float)v.z, (float)v.w);                        \
    }                                                                                              \
    case VLGR_STORAGE_UINT: {                                                                      \
        uint4 v = ACCESS<uint4>((r).surface, __VA_ARGS__);                                         \
        return make_float4((float)v.x, (float)v.y, (float)v.z, (float)v.w);                        \
    }                                                                                              \
    default: return ACCESS<float4>((r).surface, __VA_ARGS__);                                      \
    }

/* Integer storages come back as their raw values, so a stored 255 reads as 255.0 and not 1.0; uint
   values above 2^24 may lose low bits in the float. The macro returns from each of its cases,
   which is why its uses below take no semicolon and nothing follows them. */
VLGR_FUNC float4 vlgr_surface_read(const VLGR_TextureRecord& r, int x, int y, int z, int dimensions)
{
    /* Surface functions address x in bytes but y and z in texels. A half texel of four channels
       takes 8 bytes, so x = 3 starts at byte 24. */
    const int bx = x * (int)r.element_size;
    if (dimensions == 1) {
        VLGR_SURFACE_TEXEL(surf1Dread, r, bx, cudaBoundaryModeClamp)
    }
    if (dimensions == 2) {
        VLGR_SURFACE_TEXEL(surf2Dread, r, bx, y, cudaBoundaryModeClamp)
    }
    VLGR_SURFACE_TEXEL(surf3Dread, r, bx, y, z, cudaBoundaryModeClamp)
}

/* Each case converts c to the storage and returns, so the macro has to end its branch. The limit
   of the uint case is 2^32 - 256, the largest float below 2^32: 4294967295.0f would round up to
   2^32, which an unsigned int cannot hold. c appears several times and should be a plain variable. */
#define VLGR_SURFACE_STORE(STORE, r, c, ...)                                                       \
    switch ((r).storage) {                                                                         \
    case VLGR_STORAGE_HALF:                                                                        \
        STORE(make_ushort4(vlgr_float_to_half_bits((c).x), vlgr_float_to_half_bits((c).y),        \
                  vlgr_float_to_half_bits((c).z), vlgr_float_to_half_bits((c).w)),                 \
            (r).surface, __VA_ARGS__, cudaBoundaryModeZero);                                       \
        return;                                                                                    \
    case VLGR_STORAGE_UCHAR:                                                                       \
        STORE(make_uchar4((uchar)vlgr_saturate_uint((c).x, 255.0f),                                \
                  (uchar)vlgr_saturate_uint((c).y, 255.0f), (uchar)vlgr_saturate_uint((c).z, 255.0f), \
                  (uchar)vlgr_saturate_uint((c).w, 255.0f)),                                       \
            (r).surface, __VA_ARGS__, cudaBoundaryModeZero);                                       \
        return;                                                                                    \
    case VLGR_STORAGE_USHORT:                                                                      \
        STORE(make_ushort4((ushort)vlgr_saturate_uint((c).x, 65535.0f),                            \
                  (ushort)vlgr_saturate_uint((c).y, 65535.0f),                                     \
                  (ushort)vlgr_saturate_uint((c).z, 65535.0f),                                     \
                  (ushort)vlgr_saturate_uint((c).w, 65535.0f)),                                    \
            (r).surface, __VA_ARGS__, cudaBoundaryModeZero);                                       \
        return;                                                                                    \
    case VLGR_STORAGE_UINT:                                                                        \
        STORE(make_uint4(vlgr_saturate_uint((c).x, 4294967040.0f),                                 \
                  vlgr_saturate_uint((c).y, 4294967040.0f), vlgr_saturate_uint((c).z, 4294967040.0f), \
                  vlgr_saturate_uint((c).w, 4294967040.0f)),                                       \
            (r).surface, __VA_ARGS__, cudaBoundaryModeZero);                                       \
        return;                                                                                    \
    default: STORE((c), (r).surface, __VA_ARGS__, cudaBoundaryModeZero); return;                   \
    }

/* The counterpart of vlgr_surface_read with the same byte addressing. It does not clamp: the zero
   boundary mode drops a write outside the image, whereas clamping would overwrite the edge texels. */
VLGR_FUNC void vlgr_surface_write(const VLGR_TextureRecord& r, int x, int y, int z, int dimensions, float4 c)
{
    /* Kept signed so that an x of -1 stays a negative offset, which lies outside and is dropped. */
    const int bx = x * (int)r.element_size;
    if (dimensions == 1) {
        VLGR_SURFACE_STORE(surf1Dwrite, r, c, bx)
    }
    if (dimensions == 2) {
        VLGR_SURFACE_STORE(surf2Dwrite, r, c, bx, y)
    }
    VLGR_SURFACE_STORE(surf3Dwrite, r, c, bx, y, z)
}

/* ---- Sampling in the OpenCL sampler's arithmetic, for images the texture unit cannot filter. */

VLGR_FUNC float vlgr_normalised(const VLGR_TextureRecord& r, float c, unsigned long long size)
{
    /* Brings a coordinate to the 0 .. 1 scale that vlgr_linear_taps is given. Without the flag it
       counts in texels, so 50 in an image 200 wide becomes 0.25. */
    return (r.flags & VLGR_TEXTURE_NORMALIZED) ? c : c / (float)size;
}

/* Finds two taps and a weight per axis, then mixes along x, then y, then z. That takes 2, 4 or 8
   surface reads for 1, 2 or 3 dimensions. The taps must lie inside the image, as vlgr_surface_read
   leaves clamping to its callers. */
VLGR_FUNC float4 vlgr_sample_linear(const VLGR_TextureRecord& r, float x, float y, float z, int dimensions)
{
    /* Unused axes keep tap 0 and weight 0, so the shared expressions below also hold for 2D
       images. */
    int x0, x1, y0 = 0, y1 = 0, z0 = 0, z1 = 0;
    float wx, wy = 0.0f, wz = 0.0f;
    vlgr_linear_taps(vlgr_normalised(r, x, r.width), (int)r.width, &x0, &x1, &wx);
    if (dimensions == 1) {
        return mix(vlgr_surface_read(r, x0, 0, 0, 1), vlgr_surface_read(r, x1, 0, 0, 1), wx);
    }
    vlgr_linear_taps(vlgr_normalised(r, y, r.height), (int)r.height, &y0, &y1, &wy);
    if (dimensions == 3) {
        vlgr_linear_taps(vlgr_normalised(r, z, r.depth), (int)r.depth, &z0, &z1, &wz);
    }
    /* The slice at z0, or the whole result in 2D. With 0 and 4 in row y0, 8 and 12 in row y1, wx =
       0.25 and wy = 0.5, the rows give 1 and 9 and the slice 5. */
    float4 near = mix(mix(vlgr_surface_read(r, x0, y0, z0, dimensions), vlgr_surface_read(r, x1, y0, z0, dimensions), wx),
        mix(vlgr_surface_read(r, x0, y1, z0, dimensions), vlgr_surface_read(r, x1, y1, z0, dimensions), wx), wy);
    if (dimensions == 2) {
        return near;
    }
    /* The slice at z1, read for 3D images alone. */
    float4 far = mix(mix(vlgr_surface_read(r, x0, y0, z1, 3), vlgr_surface_read(r, x1, y0, z1, 3), wx),
        mix(vlgr_surface_read(r, x0, y1, z1, 3), vlgr_surface_read(r, x1, y1, z1, 3), wx), wy);
    return mix(near, far, wz);
}

/* ---- The image functions of the kernel files. */

VLGR_FUNC float4 read_image(image1d_t image, int x)
{
    /* An x of -1 reads texel 0 and an x of width reads the last texel, so filters can place taps
       past the ends without testing. */
    return vlgr_surface_read(image.record, clamp(x, 0, (int)image.record.width - 1), 0, 0, 1);
}
/* The coordinate's type selects the kind of read: 3 fetches texel 3, while 3.0f samples at a
   filtered position. Watch for literals and implicit conversions when editing calls. */
VLGR_FUNC float4 read_image(image1d_t image, float x)
{
    /* With the flag set the texture unit filters, using weights of 8 fractional bits; otherwise
       the taps are mixed here in full float precision. Expect small differences between the two
       paths. */
    if (image.record.flags & VLGR_TEXTURE_LINEAR) {
        return tex1D<float4>(image.record.texture, x);
    }
    return vlgr_sample_linear(image.record, x, 0.0f, 0.0f, 1);
}
VLGR_FUNC float4 read_image(image2d_t image, int2 coords)
{
    /* The axes clamp independently, so a read past a corner returns the corner texel. The bicubic
       filters rely on this for their taps at -1 and +2. */
    return vlgr_surface_read(image.record, clamp(coords.x, 0, (int)image.record.width - 1),
        clamp(coords.y, 0, (int)image.record.height - 1), 0, 2);
}
VLGR_FUNC float4 read_image(image2d_t image, float2 coords)
{
    if (image.record.flags & VLGR_TEXTURE_LINEAR) {
        return tex2D<float4>(image.record.texture, coords.x, coords.y);
    }
    return vlgr_sample_linear(image.record, coords.x, coords.y, 0.0f, 2);
}
/* An integer read of a texel that lies inside the image (the OpenCL twin reads it without a
   sampler). */
VLGR_FUNC float4 read_image_inside(image2d_t image, int2 coords)
{
    /* Skips the clamps: the caller guarantees 0 <= x < width and 0 <= y < height. */
    return vlgr_surface_read(image.record, coords.x, coords.y, 0, 2);
}
VLGR_FUNC float4 read_image(image3d_t image, int3 coords)
{
    /* Depth is clamped like the other axes, so a z past the last slice reads the last slice. */
    return vlgr_surface_read(image.record, clamp(coords.x, 0, (int)image.record.width - 1),
        clamp(coords.y, 0, (int)image.record.height - 1),
        clamp(coords.z, 0, (int)image.record.depth - 1), 3);
}
VLGR_FUNC float4 read_image(image3d_t image, float3 coords)
{
    /* The same choice as in 1D and 2D; the path without the flag costs eight surface reads per
       sample. */
    if (image.record.flags & VLGR_TEXTURE_LINEAR) {
        return tex3D<float4>(image.record.texture, coords.x, coords.y, coords.z);
    }
    return vlgr_sample_linear(image.record, coords.x, coords.y, coords.z, 3);
}

VLGR_FUNC void write_image(image1d_t image, int x, float4 color)
{
    vlgr_surface_write(image.record, x, 0, 0, 1, color);
}
/* Integer storages round and saturate without scaling: 0.7 written to a uchar image stores 1.
   Colours in 0 .. 1 must be multiplied up by the caller first. Coordinates outside the image write
   nothing. */
VLGR_FUNC void write_image(image2d_t image, int2 coords, float4 color)
{
    vlgr_surface_write(image.record, coords.x, coords.y, 0, 2, color);
}
VLGR_FUNC void write_image(image3d_t image, int3 coords, float4 color)
{
    vlgr_surface_write(image.record, coords.x, coords.y, coords.z, 3, color);
}

/* Sizes are returned as signed ints, so size - 1 and comparisons with negative coordinates work
   without unsigned wrap-around. */
VLGR_FUNC int get_image_width(image1d_t image) { return (int)image.record.width; }
VLGR_FUNC int get_image_width(image2d_t image) { return (int)image.record.width; }
VLGR_FUNC int get_image_width(image3d_t image) { return (int)image.record.width; }
VLGR_FUNC int get_image_height(image2d_t image) { return (int)image.record.height; }
VLGR_FUNC int get_image_height(image3d_t image) { return (int)image.record.height; }
VLGR_FUNC int get_image_depth(image3d_t image) { return (int)image.record.depth; }

/* The image's type picks the overload: int2 for a 2D image, int3 for a 3D one. */
VLGR_FUNC int2 image_size(image2d_t image)
{
    return make_int2(get_image_width(image), get_image_height(image));
}
VLGR_FUNC int3 image_size(image3d_t image)
{
    return make_int3(get_image_width(image), get_image_height(image), get_image_depth(image));
}

#endif
