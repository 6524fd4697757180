/*
 * Answers device property queries from a map keyed by ordinal; one mutex also covers the runtime
 * query, so threads asking first for the same device do not query it twice.
 */
#include "src/platforms/cuda/device_properties.h"

#include <cuda_runtime_api.h>

#include <map>
#include <mutex>

namespace velgrane::cuda {

cudaDeviceProp device_properties(int ordinal)
{
    static std::mutex mutex;
    static std::map<int, cudaDeviceProp> known;
    std::lock_guard lock(mutex);
    if (auto found = known.find(ordinal); found != known.end()) {
        return found->second;
    }
    cudaDeviceProp properties{};
    if (cudaGetDeviceProperties(&properties, ordinal) != cudaSuccess) {
        return cudaDeviceProp{};
    }
    known.emplace(ordinal, properties);
    return properties;
}

} // namespace velgrane::cuda
