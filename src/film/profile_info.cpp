/*
 * Reads a profile record from JSON and writes it back, with from_json and to_json naming the same
 * set of keys. A key added to one has to be added to the other, because ProfileStorage keeps the
 * whole record as the output of to_json and gets it back through from_json. Values are assigned
 * one by one straight into the members.
 */
#include "src/film/profile_info.h"

namespace velgrane::common::profile {

ProfileInfo::ProfileInfo(const nlohmann::json& j) { from_json(j); }

void ProfileInfo::from_json(const nlohmann::json& j)
{
    using profile_json::read_optional;
    using profile_json::read_optional_code;
    using profile_json::read_required;
    read_required(j, "id", id);
    read_required(j, "author", author);
    read_required(j, "caption", caption);
    read_required(j, "maintainer", maintainer);
    read_required(j, "revision", revision);
    read_required(j, "url", url);
    read_required(j, "file_size", file_size);
    read_optional(j, "download_count", download_count);
    // Without the key both counts keep what they held, which is 0 in a new record. A key that is
    // present has to hold an object: null or [3, 1] throws type error 302.
    if (j.contains("exports")) {
        const nlohmann::json& e = j.at("exports");
        if (!e.is_object()) {
            throw nlohmann::json::type_error::create(302, std::string("type must be object, but is ") + e.type_name(),
                                                     &e);
        }
        // Writers always give both members; one that is left out reads as 0.
        read_optional(e, "count", exports.count);
        read_optional(e, "files", exports.files);
    }
    read_optional(j, "updated_at", updated_at);
    read_required(j, "datetime", datetime);
    read_optional(j, "description", description);
    read_optional(j, "tags", tags);
    read_optional(j, "local_path", local_path);
    read_optional(j, "is_published", is_published);
    read_optional(j, "is_photo_enabled", is_photo_enabled);
    read_optional(j, "is_video_enabled", is_video_enabled);
    read_optional(j, "ISO_index", ISO_index);
    // A value below 0 lets ProfileStorage::refresh_rows take this and expand_impact from the LUT
    // file.
    read_optional(j, "expand_mode", expand_mode);
    read_optional(j, "expand_impact", expand_impact);
    read_optional_code(j, "color_type", color_type);
    read_optional_code(j, "film_type", film_type);
}

void ProfileInfo::to_json(const ProfileInfo& r, nlohmann::json& j)
{
    // Replaces whatever j held. The inner pairs start with a string, so the library builds
    // objects, not arrays, also for the nested exports, which from_json accepts only as an object.
    j = nlohmann::json{
        {"id", r.id},
        {"url", r.url},
        {"file_size", r.file_size},
        {"revision", r.revision},
        {"updated_at", r.updated_at},
        {"local_path", r.local_path},
        {"caption", r.caption},
        {"description", r.description},
        {"author", r.author},
        {"maintainer", r.maintainer},
        {"tags", r.tags},
        {"is_published", r.is_published},
        {"is_photo_enabled", r.is_photo_enabled},
        {"is_video_enabled", r.is_video_enabled},
        {"download_count", r.download_count},
        {"datetime", r.datetime},
        {"ISO_index", r.ISO_index},
        {"expand_mode", r.expand_mode},
        {"expand_impact", r.expand_impact},
        {"color_type", r.color_type},
        {"film_type", r.film_type},
        {"exports", {{"count", r.exports.count}, {"files", r.exports.files}}},
    };
}

} // namespace velgrane::common::profile
