/* Highlights of the negative rolled off: a tone curve normalised to a white point, faded in by a
   bell-shaped mask centred on the highlights, keeping the input's saturation or the curve's. */
#include "framework/shaders/shared/kernel_utils.h"
#include "gpu/kernels/blend.h"
#include "gpu/kernels/color_basics.h"
#include "gpu/kernels/texel.h"

__kernel void kernel_velgrane_film_compression(__read_only image2d_t source, __write_only image2d_t destination,
    float highlights_tone, float highlights_threshold, float white_point, float preserve_saturation)
{
    Texel2d tex = get_texel2d(destination);
    if (!get_texel_boundary(tex)) {
        return;
    }
    float4 color = sampled_color(source, tex.size, tex.gid);
    float3 c = to_float3(color);
    float luma = dot(clamp(1.0f - c, 0.0f, 1.0f), kIMP_Y_YUV_factor);
    float luma2 = dot(c, kIMP_Y_YUV_factor);
    float th2 = highlights_threshold * highlights_threshold;
    float z = (1.0f - 1.5f * luma * luma - (1.6f - th2)) / (0.4f + th2);
    float wp = white_point == 0.0f ? 0.000001f : white_point;
    float e = 3.5f * highlights_tone;
    /* c^e as 2^(e log2 c) on the three channels at once (several times cheaper than the general
       pow here), the bell's exp(-z^2 / 2) = 2^(-z^2 log2(e) / 2) in the fourth lane of the same
       exponential; a tone of 0 is c^0 = 1 for every c, which the logarithm cannot give at 0. */
    float4 lg = log2(make_float4(c.x, c.y, c.z, 1.0f));
    float4 p = exp2(make_float4(lg.x * e, lg.y * e, lg.z * e, -0.5f * z * z * 1.44269504f));
    float highlights_opacity = vlgr_smoothstep(0.0f, 1.0f, p.w);
    float3 h = clamp(e == 0.0f ? c : c * to_float3(p), 0.0f, 1.0f);
    float4 curve = to_float4(clamp(h / wp, 0.0f, 1.0f), 1.0f);
    float4 a = blend(color, curve, VLGR_Luminosity, luma2);
    float4 b = blend(color, curve, VLGR_Normal, luma2);
    h = to_float3(mix(a, b, preserve_saturation));
    float3 out = mix(c, h, clamp(highlights_opacity, 0.0f, 1.0f));
    write_image(destination, tex.gid, to_float4(out, 1.0f));
}
