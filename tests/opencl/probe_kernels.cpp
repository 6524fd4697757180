// Kernels that report what the device received, for the launch and argument suites; found
// under the library path "tests/opencl/probe.cl".
#include <cstdint>

extern "C" {
// A const at namespace scope is local to its file in C++ unless first declared extern. These
// declarations keep both symbols visible, and C linkage keeps their names plain, so the path's
// slashes and dot map to underscores.
extern const char tests_opencl_probe_cl[];
extern const std::uint32_t tests_opencl_probe_cl_len;
}

// A launch covers at least a whole block of work items, so each kernel lets only the item at the
// origin write; the others would store to the same words. The argument kernel fills 64 words and
// the geometry kernel 7, in the order that the function suite expects.
const char tests_opencl_probe_cl[] = R"CL(
typedef struct { float m[9]; } Matrix3;

__kernel void kernel_probe_arguments(__global uint* out, float f, int i, uint flag, float2 v2,
    float3 v3, float4 v4, int2 i2, int3 i3, int4 i4, uint2 u2, uint3 u3, uint4 u4, uint3 truth3,
    float16 m4, Matrix3 m3, float4 m2, short s16, uchar u8)
{
    if (get_global_id(0) != 0 || get_global_id(1) != 0) return;
    int k = 0;
    out[k++] = as_uint(f); out[k++] = (uint)i; out[k++] = flag;
    out[k++] = as_uint(v2.x); out[k++] = as_uint(v2.y);
    out[k++] = as_uint(v3.x); out[k++] = as_uint(v3.y); out[k++] = as_uint(v3.z);
    out[k++] = as_uint(v4.x); out[k++] = as_uint(v4.y); out[k++] = as_uint(v4.z); out[k++] = as_uint(v4.w);
    out[k++] = (uint)i2.x; out[k++] = (uint)i2.y;
    out[k++] = (uint)i3.x; out[k++] = (uint)i3.y; out[k++] = (uint)i3.z;
    out[k++] = (uint)i4.x; out[k++] = (uint)i4.y; out[k++] = (uint)i4.z; out[k++] = (uint)i4.w;
    out[k++] = u2.x; out[k++] = u2.y;
    out[k++] = u3.x; out[k++] = u3.y; out[k++] = u3.z;
    out[k++] = u4.x; out[k++] = u4.y; out[k++] = u4.z; out[k++] = u4.w;
    out[k++] = truth3.x; out[k++] = truth3.y; out[k++] = truth3.z;
    float values[16];
    vstore16(m4, 0, values);
    for (int j = 0; j < 16; ++j) out[k++] = as_uint(values[j]);
    for (int j = 0; j < 9; ++j) out[k++] = as_uint(m3.m[j]);
    out[k++] = as_uint(m2.x); out[k++] = as_uint(m2.y); out[k++] = as_uint(m2.z); out[k++] = as_uint(m2.w);
    out[k++] = (uint)(int)s16; out[k++] = u8;
}

__kernel void kernel_probe_geometry(__global uint* out)
{
    if (get_global_id(0) != 0 || get_global_id(1) != 0 || get_global_id(2) != 0) return;
    out[0] = get_work_dim();
    for (uint d = 0; d < 3; ++d) {
        out[1 + d] = get_global_size(d);
        out[4 + d] = get_local_size(d);
    }
}
)CL";
// Leaves out the terminating zero, so the length covers the source text alone. The name must be
// the array's name plus _len.
const std::uint32_t tests_opencl_probe_cl_len = sizeof(tests_opencl_probe_cl) - 1;
