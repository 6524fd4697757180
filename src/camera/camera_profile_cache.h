#pragma once

#include "src/camera/camera_profile.h"
#include "src/film/profile_cache_key.h"
#include "state/clut_file.h"
#include "state/stream_space.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace velgrane {

// The loaded camera profiles of the process, keyed and locked as FilmProfileCache.
class CameraProfileCache {
public:
    // The process-wide cache, made on first use.
    static CameraProfileCache& instance();

    CameraProfileCache();
    CameraProfileCache(const CameraProfileCache&) = delete;
    CameraProfileCache& operator=(const CameraProfileCache&) = delete;

    // The profile of the clut file at path, read through its disk cache in cache_folder. Empty
    // (and not kept) for an empty path, a missing file or a file the reader refuses. A LUT image
    // that cannot be decoded gives a profile without a transform, which is kept. GPU failures
    // while the textures are made are thrown.
    std::shared_ptr<CameraProfile> get(const void* command_queue, const std::string& path,
                                       const std::string& cache_folder, const std::vector<std::uint8_t>& key,
                                       const StreamSpace& space, std::int32_t profile_mode);
    // The same for a profile reference, its path joined below its storage folder (empty when the
    // local path would leave it).
    std::shared_ptr<CameraProfile> get(const void* command_queue, const states::CLutFile& file,
                                       const std::vector<std::uint8_t>& key, const StreamSpace& space,
                                       std::int32_t profile_mode);

    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<ProfileCacheKey, std::shared_ptr<CameraProfile>, ProfileCacheKeyHash> entries_;
};

} // namespace velgrane
