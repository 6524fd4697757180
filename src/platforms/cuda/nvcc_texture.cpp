/*
 * Builds and releases a CUDA array with the surface and texture objects that give kernels access
 * to it. create() fills the record, allocates the array and then makes both objects over that one
 * array, so writes through the surface land in the memory the texture samples. CUDA needs the
 * right context current for creation and release alike.
 */
#include "gpu/kernels/cuda/texture.h"

#include "gpu/core/error.h"
#include "src/platforms/cuda/check.h"

#include <stdexcept>

namespace velgrane::nvcc {

// Each handle is tested on its own, so an object whose create() stopped halfway releases just what
// it had made. The texture and surface go before the array because both refer to it.
texture::~texture()
{
    if (record_.texture) {
        cudaDestroyTextureObject(record_.texture);
    }
    if (record_.surface) {
        cudaDestroySurfaceObject(record_.surface);
    }
    if (mem_) {
        cudaFreeArray(mem_);
    }
    record_.texture = 0;
    record_.surface = 0;
    mem_ = nullptr;
}

void texture::create(int dimensions, const cudaChannelFormatDesc& channels, std::uint64_t width,
    std::uint64_t height, std::uint64_t depth, bool normalized, unsigned storage, std::size_t element_size)
{
    record_.width = width;
    record_.height = height;
    record_.depth = depth;
    record_.element_size = element_size;
    record_.storage = storage;
    // The one answer sets both the record's flag and the sampler's filter mode, so the two cannot
    // disagree.
    const bool linear = hardware_linear(storage, dimensions);
    record_.flags = (normalized ? unsigned{VLGR_TEXTURE_NORMALIZED} : 0u) | (linear ? unsigned{VLGR_TEXTURE_LINEAR} : 0u);

    if (dimensions == 1) {
        // Height 0 makes a 1D array, which 1D texture and surface reads require.
        VLGR_CHECK_CUDA(cudaMallocArray(&mem_, &channels, width, 0, cudaArraySurfaceLoadStore),
            "cudaMallocArray(&mem_, &channelDesc, width_, 0, cudaArraySurfaceLoadStore)", "");
    } else if (dimensions == 2) {
        const cudaError_t allocated = cudaMallocArray(&mem_, &channels, width, height, cudaArraySurfaceLoadStore);
        if (allocated != cudaSuccess) {
            // Keeps the destructor from freeing an array that was not allocated.
            mem_ = nullptr;
            throw std::runtime_error(error_string("texture: %llux%llu type: %i %s\n",
                static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
                storage == VLGR_STORAGE_HALF ? 1 : 0,
                VLGR_CUDA_ERROR_TEXT(allocated,
                    "cudaMallocArray(&mem_, &channelDesc, width_, height_, cudaArraySurfaceLoadStore)", "")
                    .c_str()));
        }
    } else {
        VLGR_CHECK_CUDA(cudaMalloc3DArray(&mem_, &channels, cudaExtent{width, height, depth}, cudaArraySurfaceLoadStore),
            "cudaMalloc3DArray(&mem_, &channelDesc, {width_,height_,depth_}, cudaArraySurfaceLoadStore)", "");
    }

    cudaResourceDesc resource{};
    resource.resType = cudaResourceTypeArray;
    resource.res.array.array = mem_;
    VLGR_CHECK_CUDA(cudaCreateSurfaceObject(&record_.surface, &resource),
        "cudaCreateSurfaceObject(&surface_, &resDesc)", "");

    cudaTextureDesc sampling{};
    // Mirroring folds a coordinate past the edge back into the image: normalized 1.25 reads at
    // 0.75. CUDA honours it only for normalized coordinates and clamps others.
    sampling.addressMode[0] = cudaAddressModeMirror;
    sampling.addressMode[1] = cudaAddressModeMirror;
    sampling.addressMode[2] = dimensions == 3 ? cudaAddressModeMirror : cudaAddressModeWrap;
    sampling.filterMode = linear ? cudaFilterModeLinear : cudaFilterModePoint;
    sampling.readMode = cudaReadModeElementType;
    sampling.normalizedCoords = normalized ? 1 : 0;
    VLGR_CHECK_CUDA(cudaCreateTextureObject(&record_.texture, &resource, &sampling, nullptr),
        dimensions == 2 ? "cudaCreateTextureObject(&texture_normalized_, &resDesc, &texDesc, nullptr)"
                        : "cudaCreateTextureObject(&texture_, &resDesc, &texDesc, nullptr)",
        "");
}

} // namespace velgrane::nvcc
