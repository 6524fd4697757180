/*
 * Converts a device record between JSON and its struct and averages its frame rates. Reading fills
 * a local record and moves it over the object last, so a format error or a thrown type error
 * leaves the old contents intact. Each map entry is delegated to Measurement in both directions.
 */
#include "network/records/hardware.h"

#include "network/records/json_numbers.h"

namespace velgrane::benchmark {

Error Hardware::from_json(const nlohmann::json& value)
{
    if (!value.is_object() || !value.contains("id") || !value.contains("name") || !value.contains("measurement")) {
        return {604, "Hardware json format error"};
    }
    Hardware read;
    read.id = value.at("id").get<std::string>();
    read.name = value.at("name").get<std::string>();
    if (const auto it = value.find("is_published"); it != value.end()) {
        read.is_published = it->get<bool>();
    }
    const auto& measurements = value.at("measurement");
    // Null iterates as empty, which matches what to_json writes for an empty map. An array would
    // iterate too, with its indexes as keys, so it is refused here.
    if (!measurements.is_null() && !measurements.is_object()) {
        json_numbers::raise_type_error(measurements, "object");
    }
    for (const auto& [key, item] : measurements.items()) {
        Measurement m;
        // An incomplete entry is kept as {0, 0}: the record as a whole is still usable.
        (void)Measurement::from_json(m, item);
        read.measurement[key] = m;
    }
    *this = std::move(read);
    return {};
}

nlohmann::json Hardware::to_json(const Hardware& hardware)
{
    nlohmann::json measurements;
    for (const auto& [key, m] : hardware.measurement) {
        measurements[key] = Measurement::to_json(m);
    }
    nlohmann::json value;
    value["id"] = hardware.id;
    value["name"] = hardware.name;
    value["is_published"] = hardware.is_published;
    value["measurement"] = std::move(measurements);
    return value;
}

float Hardware::score(const Hardware& hardware)
{
    float sum = 0.0f;
    for (const auto& [key, m] : hardware.measurement) {
        sum += Measurement::fps(m);
    }
    // The mean of the rates, not the rate of the totals: 10 frames in 100 ms and 10 in 200 ms
    // score (100 + 50) / 2 = 75.
    return sum / static_cast<float>(hardware.measurement.size());
}

} // namespace velgrane::benchmark
