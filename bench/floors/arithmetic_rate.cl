/* Multiply-add chains for the arithmetic rate bench. A work item of a chain kernel runs
   steps x 16 multiply-adds (mad, as clpeak's kernels use, or fma), each waiting on the one before
   (the form clpeak times); one of a chains8 kernel runs steps x 64 on eight independent
   accumulators (what the cores reach when a work item's operations do not wait on each other).
   m and c keep every value near 1, so no step meets a denormal. */

#define VLGR_RATE_STEP4(a) a = VLGR_RATE_OP(a, m, c); a = VLGR_RATE_OP(a, m, c); a = VLGR_RATE_OP(a, m, c); a = VLGR_RATE_OP(a, m, c);
#define VLGR_RATE_STEP16(a) VLGR_RATE_STEP4(a) VLGR_RATE_STEP4(a) VLGR_RATE_STEP4(a) VLGR_RATE_STEP4(a)

#define VLGR_RATE_CHAIN(name, type, sum)                                                         \
    __kernel void name(__global float* out, uint count, float m, float c, uint steps)            \
    {                                                                                            \
        if (vlgr_rate_item() >= count) {                                                         \
            return;                                                                              \
        }                                                                                        \
        type a = (type)((float)vlgr_rate_item() * 1e-6f);                                        \
        for (uint i = 0; i < steps; ++i) {                                                       \
            VLGR_RATE_STEP16(a)                                                                  \
        }                                                                                        \
        out[vlgr_rate_item()] = sum;                                                             \
    }

#define VLGR_RATE_CHAINS8(name, type, sum)                                                       \
    __kernel void name(__global float* out, uint count, float m, float c, uint steps)            \
    {                                                                                            \
        if (vlgr_rate_item() >= count) {                                                         \
            return;                                                                              \
        }                                                                                        \
        const float g = (float)vlgr_rate_item() * 1e-6f;                                         \
        type a0 = (type)(g), a1 = (type)(g + 0.1f), a2 = (type)(g + 0.2f), a3 = (type)(g + 0.3f); \
        type a4 = (type)(g + 0.4f), a5 = (type)(g + 0.5f), a6 = (type)(g + 0.6f);                 \
        type a7 = (type)(g + 0.7f);                                                              \
        for (uint i = 0; i < steps; ++i) {                                                       \
            VLGR_RATE_STEP4(a0) VLGR_RATE_STEP4(a1) VLGR_RATE_STEP4(a2) VLGR_RATE_STEP4(a3)      \
            VLGR_RATE_STEP4(a4) VLGR_RATE_STEP4(a5) VLGR_RATE_STEP4(a6) VLGR_RATE_STEP4(a7)      \
            VLGR_RATE_STEP4(a0) VLGR_RATE_STEP4(a1) VLGR_RATE_STEP4(a2) VLGR_RATE_STEP4(a3)      \
            VLGR_RATE_STEP4(a4) VLGR_RATE_STEP4(a5) VLGR_RATE_STEP4(a6) VLGR_RATE_STEP4(a7)      \
        }                                                                                        \
        type a = ((a0 + a1) + (a2 + a3)) + ((a4 + a5) + (a6 + a7));                              \
        out[vlgr_rate_item()] = sum;                                                             \
    }

/* Launches are two-dimensional and rounded up to whole blocks: an item's index spans both
   dimensions, and items past count do nothing. */
static size_t vlgr_rate_item(void) { return get_global_id(1) * get_global_size(0) + get_global_id(0); }

/* Every lane goes into the result, so the compiler keeps every lane's chain. */
static float vlgr_rate_sum4(float4 a) { return (a.x + a.y) + (a.z + a.w); }
static float vlgr_rate_sum16(float16 a)
{
    const float8 h = a.lo + a.hi;
    return vlgr_rate_sum4(h.lo + h.hi);
}

#define VLGR_RATE_OP mad
VLGR_RATE_CHAIN(kernel_rate_chain_float, float, a)
VLGR_RATE_CHAIN(kernel_rate_chain_float4, float4, vlgr_rate_sum4(a))
VLGR_RATE_CHAIN(kernel_rate_chain_float16, float16, vlgr_rate_sum16(a))
VLGR_RATE_CHAINS8(kernel_rate_chains8_float, float, a)
VLGR_RATE_CHAINS8(kernel_rate_chains8_float16, float16, vlgr_rate_sum16(a))
#undef VLGR_RATE_OP

#define VLGR_RATE_OP fma
VLGR_RATE_CHAIN(kernel_rate_chain_fma_float, float, a)
VLGR_RATE_CHAIN(kernel_rate_chain_fma_float4, float4, vlgr_rate_sum4(a))
VLGR_RATE_CHAIN(kernel_rate_chain_fma_float16, float16, vlgr_rate_sum16(a))
VLGR_RATE_CHAINS8(kernel_rate_chains8_fma_float16, float16, vlgr_rate_sum16(a))
#undef VLGR_RATE_OP
