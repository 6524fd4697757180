/* The lens vignette: an exposure change in stops outside an ellipse around a movable centre,
   with a smooth transition between two distances. Distances are measured in units of the
   region's height, so a ratio of 0 gives a circle on any frame. */
#include "framework/shaders/shared/kernel_utils.h"
#include "gpu/kernels/blend.h"
#include "gpu/kernels/texel.h"

__kernel void kernel_vignette(__read_only image2d_t source, __write_only image2d_t destination,
    float2 center_point, float start_point, float end_point, float exposure, float ratio,
    float opacity, int gate_height, int gate_offset_y, int gate_border_y, int gate_left,
    int gate_right, float2 roi_min, float2 roi_max)
{
    Texel2d tex = get_texel2d(destination);
    if (!get_texel_boundary(tex)) {
        return;
    }
    (void)gate_left;
    (void)gate_right;
    float4 in = sampled_color(source, tex.size, tex.gid);
    float wd = (float)tex.size.x;
    float hd = (float)tex.size.y;

    float2 size = roi_max - roi_min;
    if (size.x <= 0.0f || size.y <= 0.0f || roi_min.x < 0.0f || roi_min.y < 0.0f || roi_max.x > 1.0f
        || roi_max.y > 1.0f) {
        roi_min = make_float2(0.0f, 0.0f);
        size = make_float2(1.0f, 1.0f);
    }
    float roi_w = max(size.x, 1e-8f);
    float roi_h = max(size.y, 1e-8f);

    float2 p = make_float2((float)tex.gid.x + 0.5f, (float)tex.gid.y + 0.5f);
    float2 uv = make_float2(roi_min.x + p.x / wd * size.x, roi_min.y + p.y / hd * size.y);

    float circle_x = (roi_h * wd) / max(roi_w * hd, 1e-8f);
    float2 scale = ratio < 0.0f ? make_float2(circle_x, 1.0f - ratio)
                                : make_float2(circle_x * (1.0f + ratio), 1.0f);
    float2 coords = make_float2(uv.x * scale.x, uv.y * scale.y);
    float2 centre = make_float2(center_point.x * scale.x, center_point.y * scale.y);

    /* Above and below the gate window the centre moves by one gate height and border, so the
       frames repeated on the strip carry their own vignette. */
    float full_height = hd / roi_h;
    float y_full = p.y / max(roi_h, 1e-8f) + roi_min.y * full_height;
    float shift = ((float)(gate_height + gate_border_y) / max(full_height, 1e-8f)) * scale.y;
    if (y_full < (float)gate_offset_y) {
        centre.y -= shift;
    } else if (y_full >= (float)(gate_height + gate_offset_y)) {
        centre.y += shift;
    }

    float percent = vlgr_smoothstep(start_point, end_point, distance(coords, centre));
    float3 rgb = to_float3(in);
    rgb = mix(rgb, rgb * exp2(exposure), percent);
    write_image(destination, tex.gid, blend(in, to_float4(rgb, in.w), VLGR_Normal, opacity));
}
