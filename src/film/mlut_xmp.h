#pragma once

#include "gpu/core/error.h"
#include "src/film/lut_xmp_files.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velgrane {

// A film LUT (mlut) file: an XMP packet with the profile's attributes and up to three LUT images,
// enciphered as one chain with the LUT payload key and written as base64. Loading keeps a disk
// cache per file in its cache folder: "mlut_<FNV-1a of the path>.meta" with the attributes and
// ".clut0" to ".clut2", each payload enciphered anew.
class MLutXmp {
public:
    static constexpr const char* attribute_prefix = "Xmp.Velgrane.mlutAttributes.undo[1]/rdf:";
    static constexpr const char* payload_prefix = "Xmp.Velgrane.mlutClutList.undo[1]/rdf:clutList[";
    static constexpr std::size_t max_payloads = 3;

    // Reads the cache when force is false and the cache folder is set, readable and writable,
    // else the file (602 when it cannot be opened); 602 with the exception's text for a bad
    // metadata file. Without a key nothing is deciphered and the payloads stay attributes.
    static Expected<MLutXmp> load(const std::string& path, const std::vector<std::uint8_t>& key,
                                  const std::string& cache_folder, bool force);
    static Expected<MLutXmp> load(const std::string& path, const std::vector<std::uint8_t>& key);
    static Expected<MLutXmp> load(const std::string& path);

    // 604 when the packet is not XMP or a payload is not whole cipher blocks (nothing is cached
    // then). A payload the key does not decipher is kept empty and the cache is not written.
    static Expected<MLutXmp> parse(const std::string& packet, const std::vector<std::uint8_t>& key,
                                   const std::string& path, const std::string& cache_folder);

    // The cache files' common start: the cache folder, "/" unless it ends with one, "mlut_" and
    // the decimal FNV-1a 64 of the path as given.
    static std::string get_cache_base(const std::string& cache_folder, const std::string& path);
    std::string get_cache_base() const { return get_cache_base(cache_folder_, path_); }

    // A copy of the attribute attribute_prefix + name.
    std::optional<XmpValue> get_attribute(const std::string& name) const;
    // "nsexpandBlendingMode" as an integer, 0 without it.
    int get_expand_blending_mode() const;
    // "nsexpandImpact" as a float, 1.0 without it.
    float get_expand_impact() const;

    const std::string& get_path() const noexcept { return path_; }
    const std::string& get_cache_folder() const noexcept { return cache_folder_; }
    const XmpAttributes& get_attributes() const noexcept { return attributes_; }
    // The deciphered LUT images in the order read.
    const std::vector<std::vector<std::uint8_t>>& get_payloads() const noexcept { return payloads_; }

private:
    MLutXmp(std::string path, std::string cache_folder);
    static std::optional<MLutXmp> read_cache(const std::string& path, const std::vector<std::uint8_t>& key,
                                             const std::string& cache_folder);
    void write_cache(const std::vector<std::uint8_t>& key) const;

    std::string path_;
    std::string cache_folder_;
    XmpAttributes attributes_;
    std::vector<std::vector<std::uint8_t>> payloads_;
};

} // namespace velgrane
