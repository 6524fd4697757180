/* Conversion of a frame between a stream space and the engine's working values: the space's
   transfer curves, then its transform LUT, blended with the clamped input by an impact. */
#include "gpu/kernels/clut_lookup.h"
#include "gpu/kernels/shared_enums.h"
#include "gpu/kernels/stream_gamma.h"
#include "gpu/kernels/stream_log.h"
#include "gpu/kernels/stream_space.h"
#include "gpu/kernels/texel.h"

/* The ACEScct toe: its straight segment below c3 is bent onto the curve's extension so the
   LUT sees the shadows the way it was made for. */
#define VLGR_ACESCCT_C3 0.155251141552511f
#define VLGR_ACESCCT_M 0.0729055341958355f
#define VLGR_ACESCCT_M_PRIME 0.093874f

VLGR_FUNC float stream_shadows_in(float c)
{
    return c < VLGR_ACESCCT_C3 ? (c - VLGR_ACESCCT_M) * (VLGR_ACESCCT_C3 - VLGR_ACESCCT_M_PRIME)
            / (VLGR_ACESCCT_C3 - VLGR_ACESCCT_M) + VLGR_ACESCCT_M_PRIME
                               : c;
}

VLGR_FUNC float stream_shadows_out(float c)
{
    return c < VLGR_ACESCCT_C3 ? (c - VLGR_ACESCCT_M_PRIME) * (VLGR_ACESCCT_C3 - VLGR_ACESCCT_M)
            / (VLGR_ACESCCT_C3 - VLGR_ACESCCT_M_PRIME) + VLGR_ACESCCT_M
                               : c;
}

VLGR_FUNC float4 stream_shadows_in4(float4 c)
{
    return make_float4(stream_shadows_in(c.x), stream_shadows_in(c.y), stream_shadows_in(c.z), c.w);
}

VLGR_FUNC float4 stream_shadows_out4(float4 c)
{
    return make_float4(stream_shadows_out(c.x), stream_shadows_out(c.y), stream_shadows_out(c.z), c.w);
}

/* The matrices travel with the space; the conversion does not apply them. */
__kernel void kernel_stream_transform_ext(__read_only image2d_t source, __write_only image2d_t destination,
    __read_only image3d_t transform_lut, VLGR_GammaParameters gamma_params, VLGR_LogParameters log_params,
    VLGR_Matrix4 cs_forward_matrix, VLGR_Matrix4 cs_inverse_matrix, uint direction, uint transform_lut_enabled,
    uint transform_function_enabled, uint acescct_shadows_compression, float impact)
{
    Texel2d texel = get_texel2d(destination);
    if (!get_texel_boundary(texel)) {
        return;
    }
    float4 in = sampled_color(source, texel.size, texel.gid);
    float4 c = in;
    bool forward = direction == (uint)VLGR_Forward;
    if (transform_function_enabled != 0u) {
        if (forward) {
            if (log_params.enabled != 0u) {
                c = stream_log_forward4(c, log_params);
            }
            if (gamma_params.enabled != 0u) {
                c = stream_gamma_forward4(c, gamma_params);
            }
        } else {
            if (gamma_params.enabled != 0u) {
                c = stream_gamma_inverse4(c, gamma_params);
            }
            if (log_params.enabled != 0u) {
                c = stream_log_inverse4(c, log_params);
            }
        }
    }
    if (transform_lut_enabled != 0u) {
        if (forward) {
            /* The forward LUT covers -0.01 to 1.009. */
            c = (c + 0.01f) / 1.019f;
        }
        if (acescct_shadows_compression != 0u && direction == (uint)VLGR_Inverse) {
            c = stream_shadows_in4(c);
        }
        c = clut_read_3d(transform_lut, to_float3(clamp(c, 0.0f, 1.0f)));
        if (acescct_shadows_compression != 0u && forward) {
            c = stream_shadows_out4(c);
        }
    }
    float4 clamped = clamp(in, 0.0f, 1.0f);
    c = clamped + (c - clamped) * impact;
    write_image(destination, texel.gid, make_float4(c.x, c.y, c.z, in.w));
}
