#pragma once

#include "platform/storage/profile_info_base.h"

namespace velgrane::camera {

// A camera profile. Every key of its JSON is optional.
struct ProfileInfo : ProfileInfoBase {
    std::string vendor_id;
    std::string model_id;
    std::string format_id;

    ProfileInfo() = default;
    // Throws the JSON library's type error for a present key of the wrong type.
    explicit ProfileInfo(const nlohmann::json& j);

    friend bool operator==(const ProfileInfo&, const ProfileInfo&) = default;
};

} // namespace velgrane::camera
