/* Small colour helpers used across kernels. */
#ifndef VLGR_COLOR_BASICS_H
#define VLGR_COLOR_BASICS_H

/* Each set of weights sums to 1, so a grey (v, v, v) keeps the value v. */
#define kIMP_Y_YCbCr_factor make_float3(0.299f, 0.587f, 0.114f)
#define kIMP_Y_YUV_factor make_float3(0.2125f, 0.7154f, 0.0721f)

VLGR_FUNC float3 to_float3(float4 color) { return make_float3(color.x, color.y, color.z); }
VLGR_FUNC float4 to_float4(float3 rgb, float alpha) { return make_float4(rgb.x, rgb.y, rgb.z, alpha); }

/* Pure green gives 0.587; the result is not clamped. */
VLGR_FUNC float lum(float3 rgb) { return dot(rgb, kIMP_Y_YCbCr_factor); }

#endif
