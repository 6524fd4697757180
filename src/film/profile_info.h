#pragma once

#include "platform/storage/profile_info_base.h"

namespace velgrane::common::profile {

// A film or print profile.
struct ProfileInfo : ProfileInfoBase {
    struct Exports {
        std::uint32_t count = 0;
        std::uint32_t files = 0;
        friend bool operator==(const Exports&, const Exports&) = default;
    };

    std::uint32_t download_count = 0;
    std::int64_t datetime = 0;
    std::uint32_t ISO_index = 0;
    // Negative: still to be taken from the profile's LUT file.
    std::int32_t expand_mode = -1;
    float expand_impact = 0.0f;
    // Codes passed on unchanged, not interpreted here.
    std::int32_t color_type = 0;
    std::int32_t film_type = 0;
    Exports exports;

    ProfileInfo() = default;
    // Throws like from_json.
    explicit ProfileInfo(const nlohmann::json& j);

    // Reads the keys in a fixed order, so the first missing required key ("id", "author",
    // "caption", "maintainer", "revision", "url", "file_size", "datetime") is the one reported.
    // Throws the JSON library's errors; the record is then unusable.
    void from_json(const nlohmann::json& j);
    // Writes every key, so from_json reads the result back into an equal record.
    static void to_json(const ProfileInfo& record, nlohmann::json& j);

    friend bool operator==(const ProfileInfo&, const ProfileInfo&) = default;
};

} // namespace velgrane::common::profile
