/* Splitting an image into single-channel float buffers and merging them back, each channel at
   its own resolution and optionally moved into a log or power domain on the way. */
#include "gpu/kernels/resample.h"
#include "gpu/kernels/shared_enums.h"
#include "gpu/kernels/texel.h"

VLGR_FUNC float channel_component(float4 color, int index)
{
    if (index == 0) {
        return color.x;
    }
    if (index == 1) {
        return color.y;
    }
    if (index == 2) {
        return color.z;
    }
    return color.w;
}

VLGR_FUNC float4 with_channel_component(float4 color, int index, float value)
{
    if (index == 0) {
        color.x = value;
    } else if (index == 1) {
        color.y = value;
    } else if (index == 2) {
        color.z = value;
    } else {
        color.w = value;
    }
    return color;
}

/* Forward and inverse undo each other, so a split forward and a merge inverse round-trip. */
VLGR_FUNC float channel_transform(float v, float slope, float offset, int direction, int type)
{
    if (direction != VLGR_Forward && direction != VLGR_Inverse) {
        return v;
    }
    if (type == VLGR_log_linear) {
        if (slope == 0.0f) {
            return v;
        }
        return direction == VLGR_Forward ? exp2(v * slope - offset) : (log2(v) + offset) / slope;
    }
    return direction == VLGR_Forward ? pow(v, slope) : pow(v, 1.0f / slope);
}

/* Element (tx, ty) of a channel buffer; taps beyond an edge repeat that edge on their own
   axis, so no tap reads the neighbouring row or falls to zero. */
VLGR_FUNC float channel_element(__global const float* channel, int w, int h, int tx, int ty)
{
    return channel[clamp(ty, 0, h - 1) * w + clamp(tx, 0, w - 1)];
}

VLGR_FUNC float channel_bicubic_row(__global const float* channel, int w, int h, int i, int j, float4 wx)
{
    return channel_element(channel, w, h, i - 1, j) * wx.x + channel_element(channel, w, h, i, j) * wx.y
        + channel_element(channel, w, h, i + 1, j) * wx.z + channel_element(channel, w, h, i + 2, j) * wx.w;
}

VLGR_FUNC float channel_bicubic(__global const float* channel, int w, int h, float x, float y)
{
    BicubicCell c = bicubic_cell(x, y);
    return channel_bicubic_row(channel, w, h, c.i, c.j - 1, c.wx) * c.wy.x
        + channel_bicubic_row(channel, w, h, c.i, c.j, c.wx) * c.wy.y
        + channel_bicubic_row(channel, w, h, c.i, c.j + 1, c.wx) * c.wy.z
        + channel_bicubic_row(channel, w, h, c.i, c.j + 2, c.wx) * c.wy.w;
}

__kernel void image_to_one_channel(__read_only image2d_t source, __global float* channel,
    int channel_w, int channel_h, int channel_index, float slope, float offset, uint transform,
    int direction, int trtype)
{
    int2 gid = global_id2();
    if (gid.x >= channel_w || gid.y >= channel_h || channel_index >= 4) {
        return;
    }
    float4 color = sampled_color(source, make_int2(channel_w, channel_h), gid);
    float v = channel_component(color, channel_index);
    if (transform != 0u) {
        v = channel_transform(v, slope, offset, direction, trtype);
    }
    channel[gid.y * channel_w + gid.x] = v;
}

/* The written image is also the one read: only this texel is read, so the other channels keep
   what the image held. */
__kernel void one_channel_to_image(__read_only image2d_t source, __write_only image2d_t destination,
    __global const float* channel, int channel_w, int channel_h, int channel_index, float slope,
    float offset, uint transform, int direction, int trtype)
{
    Texel2d texel = get_texel2d(destination);
    if (!get_texel_boundary(texel) || channel_index >= 4) {
        return;
    }
    float4 color = sampled_color(source, texel.size, texel.gid);
    float v;
    if (channel_w == texel.size.x && channel_h == texel.size.y) {
        v = channel[texel.gid.y * channel_w + texel.gid.x];
    } else {
        float x = (float)texel.gid.x * (float)channel_w / (float)texel.size.x;
        float y = (float)texel.gid.y * (float)channel_h / (float)texel.size.y;
        v = channel_bicubic(channel, channel_w, channel_h, x, y);
    }
    if (transform != 0u) {
        v = channel_transform(v, slope, offset, direction, trtype);
    }
    write_image(destination, texel.gid, with_channel_component(color, channel_index, v));
}
