/* Small arithmetic shared by the film kernels: 2x2 and 3x3 matrix products and a smooth step
   that is defined for every pair of edges. */
#ifndef VLGR_KERNEL_UTILS_H
#define VLGR_KERNEL_UTILS_H

/* A 3x3 matrix by rows. */
typedef struct {
    float3 row0;
    float3 row1;
    float3 row2;
} VLGR_Matrix3x3;

VLGR_FUNC VLGR_Matrix3x3 make_matrix3x3(float3 row0, float3 row1, float3 row2)
{
    VLGR_Matrix3x3 m;
    m.row0 = row0;
    m.row1 = row1;
    m.row2 = row2;
    return m;
}

/* m holds a row-major 2x2 matrix: (m.x, m.y) is the first row. */
VLGR_FUNC float2 mat2x2_mul_vec2(float4 m, float2 v)
{
    return make_float2(m.x * v.x + m.y * v.y, m.z * v.x + m.w * v.y);
}

/* The matrix times the column vector, whichever order the two are given in. */
VLGR_FUNC float3 mat3x3_mul_vec3(VLGR_Matrix3x3 m, float3 v)
{
    return make_float3(dot(m.row0, v), dot(m.row1, v), dot(m.row2, v));
}

VLGR_FUNC float3 mat3x3_mul_vec3(float3 v, VLGR_Matrix3x3 m) { return mat3x3_mul_vec3(m, v); }

/* Hermite step from e0 to e1. Edges given in reverse order give the falling ramp of the same
   formula; equal edges give a plain step at the edge, where the quotient has no value. */
VLGR_FUNC float vlgr_smoothstep(float e0, float e1, float x)
{
    if (e1 == e0) {
        return x < e0 ? 0.0f : 1.0f;
    }
    float t = clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

#endif
