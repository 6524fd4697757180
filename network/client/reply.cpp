#include "network/client/reply.h"

#include <cstdint>

namespace velgrane::network {

JsonResult reply_value(JsonResult reply, int default_code, const char* default_message)
{
    if (!reply) {
        return reply;
    }
    nlohmann::json& value = *reply;
    if (value.is_object()) {
        if (const auto result = value.find("result"); result != value.end()) {
            return std::move(*result);
        }
        if (const auto error = value.find("error"); error != value.end()) {
            int code = 500;
            if (error->is_object() && error->contains("code")) {
                code = static_cast<int>(error->at("code").get<std::int32_t>());
            }
            std::string message = error->at("message").get<std::string>();
            return unexpected_error(code == 0 ? 500 : code, std::move(message));
        }
    }
    return unexpected_error(default_code, default_message);
}

void for_each_item(nlohmann::json& result, const std::function<void(nlohmann::json&)>& f)
{
    if (result.is_array() || result.is_object()) {
        for (auto& item : result) {
            f(item);
        }
    } else if (!result.is_null()) {
        f(result);
    }
}

void for_each_item(const nlohmann::json& result, const std::function<void(const nlohmann::json&)>& f)
{
    if (result.is_array() || result.is_object()) {
        for (const auto& item : result) {
            f(item);
        }
    } else if (!result.is_null()) {
        f(result);
    }
}

void add_url_suffix(nlohmann::json& result, const std::string& cuid, const std::string& signature)
{
    if (!result.is_array() && !result.is_object()) {
        return;
    }
    for (auto& item : result) {
        if (!item.is_object()) {
            continue;
        }
        const auto url = item.find("url");
        if (url == item.end()) {
            continue;
        }
        const std::string address = url->get<std::string>();
        const char separator = address.find('?') == std::string::npos ? '?' : '&';
        *url = address + separator + "cuid=" + cuid + "&signature=" + signature;
    }
}

} // namespace velgrane::network
