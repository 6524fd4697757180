#pragma once

#include "gpu/core/error.h"
#include "network/records/measurement.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>

namespace velgrane::benchmark {

// One measured device: its measurements keyed by resolution id.
struct Hardware {
    std::string id;
    std::string name;
    bool is_published = false;
    std::map<std::string, Measurement> measurement;

    // 604 "Hardware json format error" for a missing "id", "name" or "measurement"; the record is
    // then unchanged. An incomplete measurement reads as {0, 0}. A member of the wrong type
    // raises the JSON library's type error.
    Error from_json(const nlohmann::json& value);

    // "measurement" is null for a record without measurements.
    static nlohmann::json to_json(const Hardware& hardware);

    // Mean frames per second; not-a-number for a record without measurements.
    static float score(const Hardware& hardware);

    friend bool operator==(const Hardware&, const Hardware&) = default;
};

} // namespace velgrane::benchmark
