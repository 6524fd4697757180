/* A colour rounded to the nearest half-float (ties to even), as a half-float image stores it:
   for kernels that fuse steps which a half-float texture separated. */
#ifndef VLGR_HALF_ROUND_H
#define VLGR_HALF_ROUND_H

#ifdef __CUDACC__
VLGR_FUNC float vlgr_round_to_half(float v) { return vlgr_half_bits_to_float(vlgr_float_to_half_bits(v)); }
VLGR_FUNC float4 vlgr_round_to_half4(float4 v)
{
    return make_float4(vlgr_round_to_half(v.x), vlgr_round_to_half(v.y), vlgr_round_to_half(v.z), vlgr_round_to_half(v.w));
}
VLGR_FUNC float16 vlgr_round_to_half16(float16 v)
{
    return make_float16_quarters(
        vlgr_round_to_half4(v.q0), vlgr_round_to_half4(v.q1), vlgr_round_to_half4(v.q2), vlgr_round_to_half4(v.q3));
}
#else
VLGR_FUNC float4 vlgr_round_to_half4(float4 v)
{
    ushort bits[4];
    vstore_half4_rte(v, 0, (__private half*)bits);
    return vload_half4(0, (__private const half*)bits);
}
VLGR_FUNC float16 vlgr_round_to_half16(float16 v)
{
    ushort bits[16];
    vstore_half16_rte(v, 0, (__private half*)bits);
    return vload_half16(0, (__private const half*)bits);
}
#endif

#endif
