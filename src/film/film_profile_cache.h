#pragma once

#include "src/film/film_profile.h"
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

// The loaded film and print profiles of the process, one per (queue, LUT path, stream space id
// and type, profile mode), each converted once and shared by every later frame. Entries are
// never removed. One lock, held through a whole lookup including the loading of a miss.
class FilmProfileCache {
public:
    // The process-wide cache, made on first use.
    static FilmProfileCache& instance();

    FilmProfileCache();
    FilmProfileCache(const FilmProfileCache&) = delete;
    FilmProfileCache& operator=(const FilmProfileCache&) = delete;

    // The profile of the mlut file at path, read through its disk cache in cache_folder. Empty
    // for an empty path, a missing file, a file the reader refuses, and a LUT image that cannot
    // be decoded; none of these is kept, so the next request tries again. GPU failures while
    // the textures are made are thrown.
    std::shared_ptr<FilmProfile> get(const void* command_queue, const std::string& path,
                                     const std::string& cache_folder, const std::vector<std::uint8_t>& key,
                                     const StreamSpace& space, std::int32_t profile_mode);
    // The same for a profile reference, its path joined below its storage folder (empty when the
    // local path would leave it).
    std::shared_ptr<FilmProfile> get(const void* command_queue, const states::CLutFile& file,
                                     const std::vector<std::uint8_t>& key, const StreamSpace& space,
                                     std::int32_t profile_mode);

    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<ProfileCacheKey, std::shared_ptr<FilmProfile>, ProfileCacheKeyHash> entries_;
};

} // namespace velgrane
