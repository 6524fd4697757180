/*
 * Reads a numeric code from JSON, leaving the field unchanged when the key is absent.
 */
#include "platform/storage/profile_info_base.h"

namespace velgrane::profile_json {

void read_optional_code(const nlohmann::json& j, const char* key, std::int32_t& field)
{
    if (!j.is_object()) {
        return;
    }
    const auto it = j.find(key);
    if (it == j.end()) {
        return;
    }
    // A null value is refused as well; only a missing key keeps the default.
    if (!it->is_number()) {
        throw nlohmann::json::type_error::create(
            302, std::string("type must be number, but is ") + it->type_name(), &*it);
    }
    it->get_to(field);
}

} // namespace velgrane::profile_json
