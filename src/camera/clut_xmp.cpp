/*
 * Reads a clut file into its attributes and deciphered payload, with a disk cache of two files
 * beside it. load hands the shared loader two ways to get a record: read_cache, which rebuilds it
 * from the cache files, and parse, which fills it from an XMP packet and writes the cache.
 * write_cache and read_cache must agree on the file names and the JSON layout.
 */
#include "src/camera/clut_xmp.h"

#include "src/film/lut_xmp_reader.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace velgrane {
namespace {

constexpr const char* cache_prefix = "clut_";

} // namespace

CLutXmp::CLutXmp(std::string path, std::string cache_folder)
    : path_(std::move(path)), cache_folder_(std::move(cache_folder))
{
}

std::string CLutXmp::get_cache_base(const std::string& cache_folder, const std::string& path)
{
    return lut_xmp::cache_base(cache_folder, cache_prefix, path);
}

Expected<CLutXmp> CLutXmp::load(const std::string& path, const std::vector<std::uint8_t>& key,
                                const std::string& cache_folder, bool force)
{
    return lut_xmp::load_file<CLutXmp>(
        "clut", path, cache_folder, force, [&] { return read_cache(path, key, cache_folder); },
        [&](const std::string& packet) { return parse(packet, key, path, cache_folder); });
}

std::optional<CLutXmp> CLutXmp::read_cache(const std::string& path, const std::vector<std::uint8_t>& key,
                                           const std::string& cache_folder)
{
    const std::string base = get_cache_base(cache_folder, path);
    // If either check fails this is a miss, reported as nullopt and not as an error.
    if (check_file_access(cache_folder, 6) || check_file_access(base + ".meta", 4)) {
        return std::nullopt;
    }
    const std::optional<std::string> meta_text = lut_xmp::read_file(base + ".meta");
    if (!meta_text) {
        return std::nullopt;
    }
    const nlohmann::json meta = nlohmann::json::parse(*meta_text);
    // A missing or short payload file is a miss: the source is read and the entry written again.
    std::optional<std::vector<std::uint8_t>> payload = lut_xmp::read_cached_payload(base + ".clut", key);
    if (!payload) {
        return std::nullopt;
    }
    CLutXmp record(path, cache_folder);
    record.payload_ = std::move(*payload);
    record.attributes_ = lut_xmp::attributes_from_meta(meta.at("meta"));
    // write_cache stores empty payloads too, but such an entry is a miss here, so a file without a
    // LUT image never comes from the cache.
    if (record.payload_.empty()) {
        return std::nullopt;
    }
    return record;
}

Expected<CLutXmp> CLutXmp::parse(const std::string& packet, const std::vector<std::uint8_t>& key,
                                 const std::string& path, const std::string& cache_folder)
{
    CLutXmp record(path, cache_folder);
    // The callbacks, in order: pick out the payload's key, keep an attribute, take the payload,
    // write the cache. They hold references to record and the arguments, so the sink must not be
    // used after parse returns. A repeated attribute name keeps its last value.
    const lut_xmp::PacketSink sink{
        [](const std::string& name) { return name == payload_key; },
        [&](std::string name, XmpValue value) { record.attributes_.insert_or_assign(std::move(name), std::move(value)); },
        [&](std::vector<std::uint8_t> payload) { record.payload_ = std::move(payload); },
        [&] { record.write_cache(key); },
    };
    if (Expected<void> read = lut_xmp::read_packet("clut", packet, key, path, cache_folder, sink); !read) {
        return std::unexpected(read.error());
    }
    return record;
}

void CLutXmp::write_cache(const std::vector<std::uint8_t>& key) const
{
    const std::string base = get_cache_base();
    // A braced pair that starts with a string becomes a JSON object, so this gives one key,
    // "meta", which read_cache looks up.
    const nlohmann::json meta = {{"meta", lut_xmp::meta_array(attributes_)}};
    // While a new entry has only its metadata file, read_cache finds no payload and reports a
    // miss.
    lut_xmp::write_file_atomically(base + ".meta", meta.dump());
    lut_xmp::write_cached_payload(base + ".clut", key, payload_);
}

} // namespace velgrane
