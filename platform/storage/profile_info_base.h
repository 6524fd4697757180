#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace velgrane {

// Fields that camera, film and print profiles share.
struct ProfileInfoBase {
    std::string id;
    std::string url;
    std::uint64_t file_size = 0;
    std::int32_t revision = 0;
    std::int64_t updated_at = 0;
    // Relative to the user container folder and appended to it as it is ("/LUTs/film/x.mlut").
    std::string local_path;
    std::string caption;
    std::string description;
    std::string author;
    std::string maintainer;
    std::string tags;
    bool is_published = false;
    bool is_photo_enabled = true;
    bool is_video_enabled = true;

    friend bool operator==(const ProfileInfoBase&, const ProfileInfoBase&) = default;
};

namespace profile_json {

// A key counts only when the value is an object holding it; the library's typed access decides
// which JSON types a field accepts and throws its type error otherwise.
template <typename T>
void read_optional(const nlohmann::json& j, const char* key, T& field)
{
    if (j.is_object()) {
        if (const auto it = j.find(key); it != j.end()) {
            it->get_to(field);
        }
    }
}

template <typename T>
void read_required(const nlohmann::json& j, const char* key, T& field)
{
    j.at(key).get_to(field);
}

// The enumeration-like codes take numbers only; the library would turn a boolean into 0 or 1.
void read_optional_code(const nlohmann::json& j, const char* key, std::int32_t& field);

} // namespace profile_json
} // namespace velgrane
