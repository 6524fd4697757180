#include "src/camera/clut_xmp.h"

#include "platform/blowfish.h"

#include <nlohmann/json.hpp>

#include <exception>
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
    try {
        if (!force && !cache_folder.empty()) {
            if (std::optional<CLutXmp> cached = read_cache(path, key, cache_folder)) {
                return std::move(*cached);
            }
        }
        const std::optional<std::string> packet = lut_xmp::read_file(path);
        if (!packet) {
            return unexpected_error(602, plain_error_string("clut xmp file %s could not be opened or found", path.c_str()));
        }
        return parse(*packet, key, path, cache_folder);
    } catch (const std::exception& e) {
        return unexpected_error(602, e.what());
    } catch (...) {
        return unexpected_error(602, "unknown");
    }
}

std::optional<CLutXmp> CLutXmp::read_cache(const std::string& path, const std::vector<std::uint8_t>& key,
                                           const std::string& cache_folder)
{
    const std::string base = get_cache_base(cache_folder, path);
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
    if (record.payload_.empty()) {
        return std::nullopt;
    }
    return record;
}

Expected<CLutXmp> CLutXmp::parse(const std::string& packet, const std::vector<std::uint8_t>& key,
                                 const std::string& path, const std::string& cache_folder)
{
    CLutXmp record(path, cache_folder);
    bool cacheable = true;
    try {
        std::vector<std::pair<std::string, XmpValue>> properties;
        if (!lut_xmp::decode_packet(packet, properties)) {
            return unexpected_error(604, plain_error_string("clut xmp file %s could not be parsed", path.c_str()));
        }
        std::optional<Blowfish> cipher;
        if (!key.empty()) {
            cipher.emplace(key);
        }
        for (auto& [name, value] : properties) {
            if (!cipher || name != payload_key) {
                record.attributes_.insert_or_assign(name, std::move(value));
                continue;
            }
            switch (lut_xmp::decipher_payload(*cipher, value.to_string(), record.payload_)) {
            case lut_xmp::PayloadState::malformed:
                return unexpected_error(604, plain_error_string("clut xmp file %s could not be parsed: %s is not whole "
                                                          "cipher blocks",
                                                          path.c_str(), name.c_str()));
            case lut_xmp::PayloadState::undecipherable: cacheable = false; break;
            case lut_xmp::PayloadState::deciphered: break;
            }
        }
    } catch (const std::exception& e) {
        return unexpected_error(602, e.what());
    }
    if (!cache_folder.empty() && cacheable) {
        try {
            record.write_cache(key);
        } catch (const std::exception& e) {
            return unexpected_error(604, plain_error_string("clut xmp file %s could not be writen to cache: %s", path.c_str(),
                                                      e.what()));
        }
    }
    return record;
}

void CLutXmp::write_cache(const std::vector<std::uint8_t>& key) const
{
    const std::string base = get_cache_base();
    const nlohmann::json meta = {{"meta", lut_xmp::meta_array(attributes_)}};
    lut_xmp::write_file_atomically(base + ".meta", meta.dump());
    lut_xmp::write_cached_payload(base + ".clut", key, payload_);
}

} // namespace velgrane
