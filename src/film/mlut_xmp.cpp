/*
 * Loads an mlut file into a record of attributes and ordered payloads. load tries the disk cache
 * first, when there is a folder and no force, and otherwise parses the packet, which also writes
 * the cache for next time. A cache entry is one ".meta" JSON file plus one numbered file per
 * payload, all sharing a base name made from the source path. The getters then answer from the
 * attributes, whichever way the record was filled.
 */
#include "src/film/mlut_xmp.h"

#include "src/film/lut_xmp_reader.h"

#include <nlohmann/json.hpp>


namespace velgrane {
namespace {

constexpr const char* cache_prefix = "mlut_";

bool is_payload_key(const std::string& key)
{
    // Payload keys count from 1, so the first is the prefix followed by "1]". Comparing whole
    // strings keeps a longer key, such as one with a qualifier after the bracket, among the
    // attributes.
    for (std::size_t i = 1; i <= MLutXmp::max_payloads; ++i) {
        if (key == MLutXmp::payload_prefix + std::to_string(i) + "]") {
            return true;
        }
    }
    return false;
}

// Cache files count from 0: the payload of key 1 is stored as base + ".clut0" when it is the first
// one read.
std::string payload_file(const std::string& base, std::size_t index) { return base + ".clut" + std::to_string(index); }

} // namespace

MLutXmp::MLutXmp(std::string path, std::string cache_folder)
    : path_(std::move(path)), cache_folder_(std::move(cache_folder))
{
}

std::string MLutXmp::get_cache_base(const std::string& cache_folder, const std::string& path)
{
    return lut_xmp::cache_base(cache_folder, cache_prefix, path);
}

Expected<MLutXmp> MLutXmp::load(const std::string& path) { return load(path, {}, {}, false); }

Expected<MLutXmp> MLutXmp::load(const std::string& path, const std::vector<std::uint8_t>& key)
{
    return load(path, key, {}, false);
}

Expected<MLutXmp> MLutXmp::load(const std::string& path, const std::vector<std::uint8_t>& key,
                                const std::string& cache_folder, bool force)
{
    // Both callbacks borrow the arguments by reference, which holds because load_file calls them
    // before it returns.
    return lut_xmp::load_file<MLutXmp>(
        "mlut", path, cache_folder, force, [&] { return read_cache(path, key, cache_folder); },
        [&](const std::string& packet) { return parse(packet, key, path, cache_folder); });
}

std::optional<MLutXmp> MLutXmp::read_cache(const std::string& path, const std::vector<std::uint8_t>& key,
                                           const std::string& cache_folder)
{
    // A true result means the access check failed. The entry is then treated as a miss and the
    // source is read instead.
    if (check_file_access(cache_folder, 6)) {
        return std::nullopt;
    }
    const std::string base = get_cache_base(cache_folder, path);
    const std::optional<std::string> meta_text = lut_xmp::read_file(base + ".meta");
    if (!meta_text) {
        return std::nullopt;
    }
    // Broken JSON throws here, and load_file turns that into an error, not a miss. The source file
    // is not tried in that case.
    const nlohmann::json meta = nlohmann::json::parse(*meta_text);
    MLutXmp record(path, cache_folder);
    const auto count = meta.at("lut_count").get<std::int64_t>();
    for (std::int64_t i = 0; i < count; ++i) {
        // A payload file that is missing or short (a write cut off) makes the entry a miss, so
        // the source is read and the entry written again.
        std::optional<std::vector<std::uint8_t>> payload =
            lut_xmp::read_cached_payload(payload_file(base, static_cast<std::size_t>(i)), key);
        if (!payload) {
            return std::nullopt;
        }
        record.payloads_.push_back(std::move(*payload));
    }
    record.attributes_ = lut_xmp::attributes_from_meta(meta.at("meta"));
    // A file parsed without a key is cached with a lut_count of 0, its payloads still among the
    // attributes. Treating that entry as a miss lets a later load with a key go to the source and
    // get them deciphered.
    if (record.payloads_.empty()) {
        return std::nullopt;
    }
    return record;
}

Expected<MLutXmp> MLutXmp::parse(const std::string& packet, const std::vector<std::uint8_t>& key,
                                 const std::string& path, const std::string& cache_folder)
{
    MLutXmp record(path, cache_folder);
    // The members follow the order in PacketSink. The lambdas refer to the local record and key,
    // so the sink must not outlive this call. A property name that occurs twice keeps its last
    // value.
    const lut_xmp::PacketSink sink{
        is_payload_key,
        [&](std::string name, XmpValue value) { record.attributes_.insert_or_assign(std::move(name), std::move(value)); },
        [&](std::vector<std::uint8_t> payload) { record.payloads_.push_back(std::move(payload)); },
        [&] { record.write_cache(key); },
    };
    if (Expected<void> read = lut_xmp::read_packet("mlut", packet, key, path, cache_folder, sink); !read) {
        // The record is dropped whole, including what the sink received before the failure.
        return std::unexpected(read.error());
    }
    return record;
}

void MLutXmp::write_cache(const std::vector<std::uint8_t>& key) const
{
    const std::string base = get_cache_base();
    const nlohmann::json meta = {{"lut_count", payloads_.size()}, {"meta", lut_xmp::meta_array(attributes_)}};
    // The count is stored beside the attributes because read_cache uses it to know how many
    // payload files to expect: a count of 2 means ".clut0" and ".clut1". Should the second be
    // absent, the entry is a miss.
    lut_xmp::write_file_atomically(base + ".meta", meta.dump());
    for (std::size_t i = 0; i < payloads_.size(); ++i) {
        lut_xmp::write_cached_payload(payload_file(base, i), key, payloads_[i]);
    }
}

std::optional<XmpValue> MLutXmp::get_attribute(const std::string& name) const
{
    // Callers pass the bare name; the map holds full Exiv2 keys, so the prefix is added before the
    // search.
    const auto it = attributes_.find(attribute_prefix + name);
    if (it == attributes_.end()) {
        return std::nullopt;
    }
    return it->second;
}

int MLutXmp::get_expand_blending_mode() const
{
    const std::optional<XmpValue> value = get_attribute("nsexpandBlendingMode");
    // Only the first component of the value is used; a missing attribute gives 0.
    return value ? static_cast<int>(value->to_long(0)) : 0;
}

float MLutXmp::get_expand_impact() const
{
    const std::optional<XmpValue> value = get_attribute("nsexpandImpact");
    // A missing attribute gives 1.0, the same default as in LutAttributes.
    return value ? value->to_float(0) : 1.0f;
}

} // namespace velgrane
