#pragma once

#include "gpu/core/error.h"
#include "src/film/lut_xmp_files.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velgrane {

// A camera LUT (clut) file: an XMP packet like an mlut file with the camera profile's attributes
// and one enciphered LUT image (clutList[1]; later items stay attributes). Its disk cache is
// "clut_<FNV-1a of the path>.meta" and ".clut" in the cache folder; the payload file is written
// also for an empty payload.
class CLutXmp {
public:
    static constexpr const char* attribute_prefix = "Xmp.Velgrane.clutAttributes.undo[1]/rdf:";
    static constexpr const char* payload_key = "Xmp.Velgrane.mlutClutList.undo[1]/rdf:clutList[1]";

    // As MLutXmp::load; the cache is read only when its metadata file exists and can be read,
    // and counts only when its payload is not empty.
    static Expected<CLutXmp> load(const std::string& path, const std::vector<std::uint8_t>& key,
                                  const std::string& cache_folder, bool force);
    static Expected<CLutXmp> parse(const std::string& packet, const std::vector<std::uint8_t>& key,
                                   const std::string& path, const std::string& cache_folder);

    static std::string get_cache_base(const std::string& cache_folder, const std::string& path);
    std::string get_cache_base() const { return get_cache_base(cache_folder_, path_); }

    const std::string& get_path() const noexcept { return path_; }
    const std::string& get_cache_folder() const noexcept { return cache_folder_; }
    const XmpAttributes& get_attributes() const noexcept { return attributes_; }
    // The deciphered LUT image; empty when the file has none.
    const std::vector<std::uint8_t>& get_payload() const noexcept { return payload_; }

private:
    CLutXmp(std::string path, std::string cache_folder);
    static std::optional<CLutXmp> read_cache(const std::string& path, const std::vector<std::uint8_t>& key,
                                             const std::string& cache_folder);
    void write_cache(const std::vector<std::uint8_t>& key) const;

    std::string path_;
    std::string cache_folder_;
    XmpAttributes attributes_;
    std::vector<std::uint8_t> payload_;
};

} // namespace velgrane
