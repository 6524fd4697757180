/* Kernels the GPU layer itself runs: the copy between images and the benchmark picture. */
#include "gpu/kernels/color_basics.h"
#include "gpu/kernels/texel.h"

__kernel void kernel_velgrane_pass(__read_only image2d_t source, __write_only image2d_t destination)
{
    Texel2d texel = get_texel2d(destination);
    if (!get_texel_boundary(texel)) {
        return;
    }
    write_image(destination, texel.gid, sampled_color(source, texel.size, texel.gid));
}

/* The benchmark's source picture: colour ramps across the image with `levels` nested grids on
   top, each level halving the cell of the one before and drawn fainter. Opaque, every channel
   inside [0, 1], a pure function of the texel and the image size. */
__kernel void kernel_grid(int levels, __write_only image2d_t destination)
{
    Texel2d texel = get_texel2d(destination);
    if (!get_texel_boundary(texel)) {
        return;
    }
    float2 uv = get_texel_coords(texel);
    float3 color = make_float3(uv.x, uv.y, 1.0f - 0.5f * (uv.x + uv.y));

    /* Beyond 16 levels the cells are below one texel for any image size the device can hold. */
    int count = clamp(levels, 0, 16);
    for (int level = 1; level <= count; ++level) {
        int cell_x = max(texel.size.x >> level, 1);
        int cell_y = max(texel.size.y >> level, 1);
        bool on_line = texel.gid.x % cell_x == 0 || texel.gid.y % cell_y == 0;
        if (on_line) {
            float weight = 1.0f / (float)(level + 1);
            float shade = (level % 2 == 0) ? 0.0f : 1.0f;
            color = mix(color, make_float3(shade, shade, shade), weight);
            break;
        }
    }
    write_image(destination, texel.gid, to_float4(color, 1.0f));
}
