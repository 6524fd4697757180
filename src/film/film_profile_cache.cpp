/*
 * Hands out shared film profiles, loading each from its mlut file on the first request. A request
 * checks the path and the file, then looks in the map under the lock; a miss reads the record,
 * converts its payloads and stores the result. Every failure on the way is logged and gives an
 * empty pointer.
 */
#include "src/film/film_profile_cache.h"

#include "gpu/log.h"
#include "src/film/profile_lut.h"

namespace velgrane {

FilmProfileCache& FilmProfileCache::instance()
{
    static FilmProfileCache cache;
    return cache;
}

FilmProfileCache::FilmProfileCache() = default;

std::shared_ptr<FilmProfile> FilmProfileCache::get(const void* command_queue, const std::string& path,
                                                   const std::string& cache_folder,
                                                   const std::vector<std::uint8_t>& key, const StreamSpace& space,
                                                   std::int32_t profile_mode)
{
    if (path.empty()) {
        return {};
    }
    // Checked ahead of the map, so a file that has disappeared gives an empty result even when its
    // profile is still held.
    if (check_file_access(path, 0)) {
        log_message(0, " **********  Film Profile Cache error: file %s not found", path.c_str());
        return {};
    }
    // Taken before the lookup and kept until the insert, so two threads missing on the same key
    // cannot both load it. Requests for other profiles wait too.
    std::lock_guard lock(mutex_);
    ProfileCacheKey entry_key = profile_cache_key(command_queue, path, space, profile_mode);
    if (const auto it = entries_.find(entry_key); it != entries_.end()) {
        return it->second;
    }
    const Expected<MLutXmp> record = MLutXmp::load(path, key, cache_folder, false);
    if (!record) {
        log_message(0, " **********  Film Profile Cache error: %s", record.error().message().c_str());
        return {};
    }
    auto profile = std::make_shared<FilmProfile>(command_queue, CLut::lut_3d, space, profile_mode);
    if (const Error error = profile->load(*record)) {
        log_message(0, " **********  Film Profile Cache error: %s", error.message().c_str());
        return {};
    }
    // Reached only after load succeeded, so a partly filled profile never enters the map.
    entries_.emplace(std::move(entry_key), profile);
    return profile;
}

std::shared_ptr<FilmProfile> FilmProfileCache::get(const void* command_queue, const states::CLutFile& file,
                                                   const std::vector<std::uint8_t>& key, const StreamSpace& space,
                                                   std::int32_t profile_mode)
{
    const std::optional<std::string> path = profile_lut_path(file);
    return path ? get(command_queue, *path, file.get_cache_dir_path(), key, space, profile_mode) : nullptr;
}

std::size_t FilmProfileCache::size() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}

} // namespace velgrane
