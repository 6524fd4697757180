/*
 * Copies three optional lists out of the service's reply, each read on its own, so a missing one
 * does not affect the others.
 */
#include "network/catalogue/camera_references.h"

namespace velgrane::camera {
namespace {

std::vector<nlohmann::json> list_of(const nlohmann::json& value, const char* name)
{
    if (!value.is_object()) {
        return {};
    }
    const auto member = value.find(name);
    if (member == value.end()) {
        return {};
    }
    // A member that is null also raises the type error. The elements are copied, so the lists
    // outlive the reply.
    return member->get_ref<const nlohmann::json::array_t&>();
}

} // namespace

References::References(const nlohmann::json& value)
    : vendors(list_of(value, "camera_vendors"))
    , models(list_of(value, "camera_models"))
    , formats(list_of(value, "camera_formats"))
{
}

} // namespace velgrane::camera
