/*
 * Hands out shared camera profiles, loading each one on its first request. A request goes from the
 * file check to the map lookup and, on a miss, through CLutXmp::load and CameraProfile::load
 * before the result is stored. One mutex covers the lookup and the load together.
 */
#include "src/camera/camera_profile_cache.h"

#include "gpu/log.h"
#include "src/film/profile_lut.h"

namespace velgrane {

CameraProfileCache& CameraProfileCache::instance()
{
    static CameraProfileCache cache;
    return cache;
}

CameraProfileCache::CameraProfileCache() = default;

std::shared_ptr<CameraProfile> CameraProfileCache::get(const void* command_queue, const std::string& path,
                                                       const std::string& cache_folder,
                                                       const std::vector<std::uint8_t>& key,
                                                       const StreamSpace& space, std::int32_t profile_mode)
{
    if (path.empty()) {
        return {};
    }
    // Comes before the lookup, so a profile already in the map is not returned either once its
    // file is gone.
    if (check_file_access(path, 0)) {
        log_message(0, " **********  Camera Profile Cache error: file %s not found", path.c_str());
        return {};
    }
    // Held through the load: a second thread asking for the same profile waits and then finds the
    // entry instead of loading it again.
    std::lock_guard lock(mutex_);
    ProfileCacheKey entry_key = profile_cache_key(command_queue, path, space, profile_mode);
    if (const auto it = entries_.find(entry_key); it != entries_.end()) {
        return it->second;
    }
    const Expected<CLutXmp> record = CLutXmp::load(path, key, cache_folder, false);
    if (!record) {
        log_message(0, " **********  Camera Profile Cache error: %s", record.error().message().c_str());
        return {};
    }
    auto profile = std::make_shared<CameraProfile>(command_queue, space, profile_mode);
    // A LUT image that cannot be decoded still gives a kept profile, without a transform.
    if (const Error error = profile->load(*record)) {
        log_message(0, " **********  Camera Profile Cache error: %s", error.message().c_str());
    }
    // Stored only after load has returned; a GPU failure thrown there leaves no entry, and the
    // next request tries again.
    entries_.emplace(std::move(entry_key), profile);
    return profile;
}

std::shared_ptr<CameraProfile> CameraProfileCache::get(const void* command_queue, const states::CLutFile& file,
                                                       const std::vector<std::uint8_t>& key,
                                                       const StreamSpace& space, std::int32_t profile_mode)
{
    const std::optional<std::string> path = profile_lut_path(file);
    // Takes no lock here, since the overload it calls locks the same non-recursive mutex.
    return path ? get(command_queue, *path, file.get_cache_dir_path(), key, space, profile_mode) : nullptr;
}

std::size_t CameraProfileCache::size() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}

} // namespace velgrane
