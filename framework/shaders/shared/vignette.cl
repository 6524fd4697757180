/* The lens vignette: an exposure change in stops outside an ellipse around a movable centre,
   with a smooth transition between two distances. Distances are measured in units of the
   region's height, so a ratio of 0 gives a circle on any frame. */
#include "framework/shaders/shared/kernel_utils.h"
#include "gpu/kernels/blend_lanes.h"
#include "framework/shaders/shared/texel_lanes.h"

/* vlgr_smoothstep of each lane. */
VLGR_FUNC float16 vignette_smoothstep(float e0, float e1, float16 x)
{
    if (e1 == e0) {
        return step(vlgr_splat_float16(e0), x);
    }
    float16 t = clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

/* A run of texels per work item (texel_lanes.h): the geometry of a row is worked out
   once, the distance, ramp and blend per lane. */
__kernel void kernel_vignette(__read_only image2d_t source, __write_only image2d_t destination,
    float2 center_point, float start_point, float end_point, float exposure, float ratio,
    float opacity, int gate_height, int gate_offset_y, int gate_border_y, int gate_left,
    int gate_right, float2 roi_min, float2 roi_max)
{
    TexelRun run = get_texel_run(destination);
    if (!texel_run_inside(run)) {
        return;
    }
    (void)gate_left;
    (void)gate_right;
    TexelLanes in = read_texel_lanes(source, run);
    Float3Lanes in_rgb = make_float3_lanes(in.r, in.g, in.b);
    float wd = (float)run.size.x;
    float hd = (float)run.size.y;

    float2 size = roi_max - roi_min;
    if (size.x <= 0.0f || size.y <= 0.0f || roi_min.x < 0.0f || roi_min.y < 0.0f || roi_max.x > 1.0f
        || roi_max.y > 1.0f) {
        roi_min = make_float2(0.0f, 0.0f);
        size = make_float2(1.0f, 1.0f);
    }
    float roi_w = max(size.x, 1e-8f);
    float roi_h = max(size.y, 1e-8f);

    float16 px = (float)run.x0 + 0.5f
        + make_float16_quarters(make_float4(0.0f, 1.0f, 2.0f, 3.0f), make_float4(4.0f, 5.0f, 6.0f, 7.0f),
            make_float4(8.0f, 9.0f, 10.0f, 11.0f), make_float4(12.0f, 13.0f, 14.0f, 15.0f));
    float py = (float)run.y + 0.5f;
    float16 u = roi_min.x + px / wd * size.x;
    float v = roi_min.y + py / hd * size.y;

    float circle_x = (roi_h * wd) / max(roi_w * hd, 1e-8f);
    float2 scale = ratio < 0.0f ? make_float2(circle_x, 1.0f - ratio)
                                : make_float2(circle_x * (1.0f + ratio), 1.0f);
    float2 centre = make_float2(center_point.x * scale.x, center_point.y * scale.y);

    /* Above and below the gate window the centre moves by one gate height and border, so the
       frames repeated on the strip carry their own vignette. */
    float full_height = hd / roi_h;
    float y_full = py / max(roi_h, 1e-8f) + roi_min.y * full_height;
    float shift = ((float)(gate_height + gate_border_y) / max(full_height, 1e-8f)) * scale.y;
    if (y_full < (float)gate_offset_y) {
        centre.y -= shift;
    } else if (y_full >= (float)(gate_height + gate_offset_y)) {
        centre.y += shift;
    }

    float16 dx = u * scale.x - centre.x;
    float dy = v * scale.y - centre.y;
    float16 percent = vignette_smoothstep(start_point, end_point, sqrt(dx * dx + dy * dy));
    float gain = exp2(exposure);
    Float3Lanes rgb = lanes_mix(in_rgb, lanes_scale(in_rgb, gain), percent);

    Float3Lanes out = blend_normal_or_color(in_rgb, in.a, rgb, VLGR_Normal, opacity);
    in.r = out.x;
    in.g = out.y;
    in.b = out.z;
    in.a = blend_normal_or_color_alpha(in.a, VLGR_Normal, opacity);
    write_texel_lanes(destination, run, in);
}
