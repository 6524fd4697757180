#pragma once

#include "gpu/core/error.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace velgrane::benchmark {

// One frame size offered by the service.
struct Resolution {
    std::string id;
    std::string name;
    std::uint64_t width = 0;
    std::uint64_t height = 0;

    // 604 "Resolution json format error" for a missing member or a size that is not a positive
    // whole number of pixels (a fraction above 1 is cut to its whole part); the record is then
    // unchanged. A member of the wrong type raises the JSON library's type error.
    Error from_json(const nlohmann::json& value);

    friend bool operator==(const Resolution&, const Resolution&) = default;
};

} // namespace velgrane::benchmark
