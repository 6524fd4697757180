/*
 * Reads one frame size from JSON in two stages: each member is converted into a local first, then
 * all four are assigned together, so neither a returned error nor a thrown one leaves a partly
 * replaced record.
 */
#include "network/records/resolution.h"

#include "network/records/json_numbers.h"

namespace velgrane::benchmark {

Error Resolution::from_json(const nlohmann::json& value)
{
    const Error format_error(604, "Resolution json format error");
    if (!value.is_object() || !value.contains("id") || !value.contains("name") || !value.contains("width")
        || !value.contains("height")) {
        return format_error;
    }
    auto read_id = value.at("id").get<std::string>();
    auto read_name = value.at("name").get<std::string>();
    // 1920.7 reads as 1920, while 0, -5 and 0.5 give no value; a string throws.
    const auto read_width = json_numbers::positive_size(value.at("width"));
    const auto read_height = json_numbers::positive_size(value.at("height"));
    // A zero or negative size would become an empty or huge frame further on.
    if (!read_width || !read_height) {
        return format_error;
    }
    id = std::move(read_id);
    name = std::move(read_name);
    width = *read_width;
    height = *read_height;
    return {};
}

} // namespace velgrane::benchmark
