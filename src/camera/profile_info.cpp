/*
 * Fills a camera profile from JSON, reading each key into the member of the same name.
 */
#include "src/camera/profile_info.h"

namespace velgrane::camera {

ProfileInfo::ProfileInfo(const nlohmann::json& j)
{
    using profile_json::read_optional;
    // A new member needs its own line here: without it the key is ignored, though the defaulted
    // comparison would still compare the member.
    read_optional(j, "id", id);
    read_optional(j, "caption", caption);
    read_optional(j, "description", description);
    read_optional(j, "url", url);
    read_optional(j, "revision", revision);
    read_optional(j, "file_size", file_size);
    read_optional(j, "updated_at", updated_at);
    read_optional(j, "local_path", local_path);
    read_optional(j, "is_photo_enabled", is_photo_enabled);
    read_optional(j, "is_published", is_published);
    read_optional(j, "is_video_enabled", is_video_enabled);
    // These three belong to ProfileInfo itself; the others are inherited from ProfileInfoBase.
    read_optional(j, "vendor_id", vendor_id);
    read_optional(j, "model_id", model_id);
    read_optional(j, "format_id", format_id);
    read_optional(j, "author", author);
    read_optional(j, "maintainer", maintainer);
    read_optional(j, "tags", tags);
}

} // namespace velgrane::camera
