#pragma once

#include <nlohmann/json.hpp>

#include <vector>

namespace velgrane::camera {

// The service's camera catalogue: its vendors, models and formats as the service lists them.
struct References {
    std::vector<nlohmann::json> vendors;
    std::vector<nlohmann::json> models;
    std::vector<nlohmann::json> formats;

    References() = default;
    // Reads the optional arrays "camera_vendors", "camera_models" and "camera_formats"; a value
    // that is not an object, or a missing member, leaves that list empty. A member that is not an
    // array raises the JSON library's type error.
    explicit References(const nlohmann::json& value);
};

} // namespace velgrane::camera
