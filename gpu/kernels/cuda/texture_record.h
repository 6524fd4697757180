/* The image argument of every CUDA kernel: a plain record that the host image owns and the
   launch copies by value. Host and device code read this one definition; it holds nothing but
   fixed-width values, so both compilers give it the same layout. */
#ifndef VLGR_CUDA_TEXTURE_RECORD_H
#define VLGR_CUDA_TEXTURE_RECORD_H

/* How a texel is stored: four channels of this type. Half texels are 16-bit unsigned channels
   holding half-float bit patterns, which the device converts on every read and write. */
enum {
    VLGR_STORAGE_FLOAT = 0,
    VLGR_STORAGE_HALF = 1,
    VLGR_STORAGE_UCHAR = 2,
    VLGR_STORAGE_USHORT = 3,
    VLGR_STORAGE_UINT = 4
};

/* Bits of VLGR_TextureRecord::flags. */
enum {
    /* The texture object takes coordinates in [0, 1]. */
    VLGR_TEXTURE_NORMALIZED = 1,
    /* The texture object filters in hardware; otherwise float reads filter in software. */
    VLGR_TEXTURE_LINEAR = 2
};

typedef struct VLGR_TextureRecord {
    unsigned long long texture; /* texture object: sampled reads, mirrored addressing */
    unsigned long long surface; /* surface object over the same array: texel reads and writes */
    unsigned long long width;
    unsigned long long height;  /* 1 for 1D images */
    unsigned long long depth;   /* 1 for 1D and 2D images */
    unsigned long long element_size; /* bytes of one texel */
    unsigned int storage;       /* VLGR_STORAGE_* */
    unsigned int flags;         /* VLGR_TEXTURE_* */
} VLGR_TextureRecord;

#ifdef __cplusplus
static_assert(sizeof(VLGR_TextureRecord) == 56, "the record is passed by value to kernels");
static_assert(sizeof(unsigned long long) == 8 && sizeof(unsigned int) == 4,
    "host and device read the record with the same field widths");
#endif

#endif
