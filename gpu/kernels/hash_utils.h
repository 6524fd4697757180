/* Integer hashes of the procedural noises: one 32-bit word mixed by shifts, xors and wrapping
   adds, and vectors folded into one word. */
#ifndef VLGR_HASH_UTILS_H
#define VLGR_HASH_UTILS_H

VLGR_FUNC uint hash(uint x)
{
    x += x << 10;
    x ^= x >> 6;
    x += x << 3;
    x ^= x >> 11;
    x += x << 15;
    return x;
}

VLGR_FUNC uint hash(uint2 v) { return hash(v.x ^ hash(v.y)); }
VLGR_FUNC uint hash(uint3 v) { return hash(v.x ^ hash(v.y) ^ hash(v.z)); }
VLGR_FUNC uint hash(uint4 v) { return hash(v.x ^ hash(v.y) ^ hash(v.z) ^ hash(v.w)); }

/* The four words hashed at once; lane i is hash(v.i). */
VLGR_FUNC uint4 hash_lanes(uint4 v)
{
    v += v << 10;
    v ^= v >> 6;
    v += v << 3;
    v ^= v >> 11;
    v += v << 15;
    return v;
}

#endif
