/*
 * Fetches the camera references and the three profile lists from the service. Each call sends its
 * request through the container inside HttpRpc::execute, passes a failure on unchanged and builds
 * records from the reply's value. The profile lists share get_profile_list, where the record type
 * decides how an item is read.
 */
#include "network/client/client.h"
#include "network/client/client_container.h"
#include "network/client/reply.h"

#include <type_traits>

namespace velgrane::network {
namespace {

// The catalogue reads every member of a film or print record as optional: a member the service
// leaves out keeps the record's default, while one of the wrong type is still an error.
common::profile::ProfileInfo read_catalogue_record(const nlohmann::json& item)
{
    // An item that is not an object still takes its place in the list, as a record of defaults.
    if (!item.is_object()) {
        return {};
    }
    nlohmann::json complete;
    // The defaults are written out first and the item's members laid over them, so the constructor
    // finds each member: an item with a single member changes that one and leaves the others at
    // their defaults.
    common::profile::ProfileInfo::to_json(common::profile::ProfileInfo(), complete);
    for (const auto& [name, member] : item.items()) {
        complete[name] = member;
    }
    return common::profile::ProfileInfo(complete);
}

template <typename Record>
Record read_record(const nlohmann::json& item)
{
    if constexpr (std::is_same_v<Record, common::profile::ProfileInfo>) {
        return read_catalogue_record(item);
    } else {
        // Camera profiles get no defaults laid under them; what a missing member means is up to
        // the record's constructor.
        return Record(item);
    }
}

} // namespace

Expected<camera::References> Client::get_camera_references()
{
    return HttpRpc::execute([&]() -> Expected<camera::References> {
        // With null params the request carries just the cuid and the signature.
        const auto result = container_->get_request("get-camera-references", nullptr);
        if (!result) {
            return std::unexpected(result.error());
        }
        return camera::References(*result);
    });
}

template <typename Record>
Expected<std::vector<Record>> Client::get_profile_list(const std::string& method)
{
    return HttpRpc::execute([&]() -> Expected<std::vector<Record>> {
        const auto result = container_->get_request(method, {{"all", true}});
        if (!result) {
            return std::unexpected(result.error());
        }
        std::vector<Record> list;
        // A null reply gives an empty list, not an error.
        for_each_item(*result, [&](const nlohmann::json& item) { list.push_back(read_record<Record>(item)); });
        return list;
    });
}

Expected<std::vector<camera::ProfileInfo>> Client::get_camera_profile_list()
{
    return get_profile_list<camera::ProfileInfo>("get-camera-profile-list");
}

Expected<std::vector<common::profile::ProfileInfo>> Client::get_film_profile_list()
{
    return get_profile_list<common::profile::ProfileInfo>("get-film-profile-list");
}

Expected<std::vector<common::profile::ProfileInfo>> Client::get_print_profile_list()
{
    return get_profile_list<common::profile::ProfileInfo>("get-print-profile-list");
}

} // namespace velgrane::network
