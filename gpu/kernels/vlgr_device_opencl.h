/* Device portability layer, OpenCL flavour. Kernel files are written once for OpenCL C and
   CUDA; they use the OpenCL spelling of qualifiers and vector types, build vectors with the
   make_* constructors below (never (float4)(...) literals, never swizzles), put f on every
   float literal and take flags as uint. Everything backend-specific lives here and in its
   CUDA twin. The library is preprocessed on the host, so no #if may test a device macro. */
#ifndef VLGR_DEVICE_OPENCL_H
#define VLGR_DEVICE_OPENCL_H

#define VLGR_DEVICE_OPENCL 1

/* Helpers shared by several kernels; overloadable so that one name serves 2D and 3D images and
   integer or float coordinates, as C++ overloading does on CUDA. */
#define VLGR_FUNC __attribute__((overloadable, always_inline)) static inline

#define make_float2(x, y) ((float2)((x), (y)))
#define make_float3(x, y, z) ((float3)((x), (y), (z)))
#define make_float4(x, y, z, w) ((float4)((x), (y), (z), (w)))
#define make_int2(x, y) ((int2)((x), (y)))
#define make_int3(x, y, z) ((int3)((x), (y), (z)))
#define make_int4(x, y, z, w) ((int4)((x), (y), (z), (w)))
#define make_uint2(x, y) ((uint2)((x), (y)))
#define make_uint3(x, y, z) ((uint3)((x), (y), (z)))
#define make_uint4(x, y, z, w) ((uint4)((x), (y), (z), (w)))

/* Sixteen lanes handled as quarters of four (the wide arithmetic of the noise kernels): built
   from them or from one value, read back by them, loaded from and stored to arrays. */
#define make_float16_quarters(a, b, c, d) ((float16)((a), (b), (c), (d)))
#define vlgr_splat_float16(s) ((float16)(s))
#define vlgr_quarter0(v) ((v).s0123)
#define vlgr_quarter1(v) ((v).s4567)
#define vlgr_quarter2(v) ((v).s89ab)
#define vlgr_quarter3(v) ((v).scdef)
#define vlgr_load_float16(a) vload16(0, (a))
#define vlgr_store_float16(v, a) vstore16((v), 0, (a))
/* Per lane: if_true where a < b (a <= b), otherwise the other; a NaN compares false. */
#define vlgr_where_less(a, b, if_true, otherwise) select((otherwise), (if_true), isless((a), (b)))
#define vlgr_where_less_equal(a, b, if_true, otherwise) select((otherwise), (if_true), islessequal((a), (b)))
#define vlgr_splat_uint16(s) ((uint16)(s))

/* Integer reads: nearest texel, clamped to the edge. Float reads: normalised coordinates,
   bilinear (trilinear in 3D), mirrored repeat. */
__constant sampler_t vlgr_nearest_sampler =
    CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
__constant sampler_t vlgr_linear_sampler =
    CLK_NORMALIZED_COORDS_TRUE | CLK_ADDRESS_MIRRORED_REPEAT | CLK_FILTER_LINEAR;

VLGR_FUNC float4 read_image(__read_only image1d_t image, int x)
{
    return read_imagef(image, vlgr_nearest_sampler, x);
}
VLGR_FUNC float4 read_image(__read_only image1d_t image, float x)
{
    return read_imagef(image, vlgr_linear_sampler, x);
}
VLGR_FUNC float4 read_image(__read_only image2d_t image, int2 coords)
{
    return read_imagef(image, vlgr_nearest_sampler, coords);
}
VLGR_FUNC float4 read_image(__read_only image2d_t image, float2 coords)
{
    return read_imagef(image, vlgr_linear_sampler, coords);
}
/* An integer read of a texel that lies inside the image: without a sampler, so without its
   edge handling, which on the CPU device is much of the cost of a read. */
VLGR_FUNC float4 read_image_inside(__read_only image2d_t image, int2 coords)
{
    return read_imagef(image, coords);
}
VLGR_FUNC float4 read_image(__read_only image3d_t image, int3 coords)
{
    return read_imagef(image, vlgr_nearest_sampler, make_int4(coords.x, coords.y, coords.z, 0));
}
VLGR_FUNC float4 read_image(__read_only image3d_t image, float3 coords)
{
    return read_imagef(image, vlgr_linear_sampler, make_float4(coords.x, coords.y, coords.z, 0.0f));
}

VLGR_FUNC void write_image(__write_only image1d_t image, int x, float4 color)
{
    write_imagef(image, x, color);
}
VLGR_FUNC void write_image(__write_only image2d_t image, int2 coords, float4 color)
{
    write_imagef(image, coords, color);
}
VLGR_FUNC void write_image(__write_only image3d_t image, int3 coords, float4 color)
{
    write_imagef(image, make_int4(coords.x, coords.y, coords.z, 0), color);
}

/* Sizes in texels. */
VLGR_FUNC int2 image_size(__read_only image2d_t image)
{
    return make_int2(get_image_width(image), get_image_height(image));
}
VLGR_FUNC int2 image_size(__write_only image2d_t image)
{
    return make_int2(get_image_width(image), get_image_height(image));
}
VLGR_FUNC int3 image_size(__read_only image3d_t image)
{
    return make_int3(get_image_width(image), get_image_height(image), get_image_depth(image));
}
VLGR_FUNC int3 image_size(__write_only image3d_t image)
{
    return make_int3(get_image_width(image), get_image_height(image), get_image_depth(image));
}

/* The work item's position in the launch grid. */
VLGR_FUNC int2 global_id2(void) { return make_int2((int)get_global_id(0), (int)get_global_id(1)); }
VLGR_FUNC int3 global_id3(void)
{
    return make_int3((int)get_global_id(0), (int)get_global_id(1), (int)get_global_id(2));
}

/* Work shared by the items of one launch block: VLGR_SHARED declares an array of the kernel
   that the block's items share, pointers into it are __local, and block_barrier() waits for
   every item of the block and makes their writes to it visible. */
#define VLGR_SHARED __local
VLGR_FUNC int2 local_id2(void) { return make_int2((int)get_local_id(0), (int)get_local_id(1)); }
VLGR_FUNC int2 local_size2(void) { return make_int2((int)get_local_size(0), (int)get_local_size(1)); }
VLGR_FUNC int2 group_id2(void) { return make_int2((int)get_group_id(0), (int)get_group_id(1)); }
VLGR_FUNC void block_barrier(void) { barrier(CLK_LOCAL_MEM_FENCE); }

#endif
