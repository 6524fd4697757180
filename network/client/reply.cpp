/*
 * Turns the service's JSON replies into values or Errors and walks the lists in them. reply_value
 * comes first and takes the value out of its envelope; for_each_item and add_url_suffix then work
 * on that value. A member of the wrong type raises the JSON library's exception, so callers need
 * to run inside something that catches it, as the client's operations do with HttpRpc::execute.
 */
#include "network/client/reply.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace velgrane::network {
namespace {

// A fraction is cut to its whole part; a number outside the 32-bit range, whole or not, has no
// code to give.
int error_code_of(const nlohmann::json& code)
{
    constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
    constexpr auto highest = std::numeric_limits<std::int32_t>::max();
    if (code.is_number_float()) {
        const double value = code.get<double>();
        // The limits lie one beyond the range because the cut goes toward zero: 2147483647.9 still
        // becomes 2147483647, while 2147483648.0 gives 500. The test must precede the cast, which
        // is undefined for a value that does not fit.
        const bool fits = std::isfinite(value) && value > lowest - 1.0 && value < highest + 1.0;
        return fits ? static_cast<int>(value) : 500;
    }
    // Tested before is_number_integer, which is true for unsigned numbers as well: read as signed,
    // 18446744073709551615 would become -1 and pass for a code.
    if (code.is_number_unsigned()) {
        const auto value = code.get<std::uint64_t>();
        return value <= static_cast<std::uint64_t>(highest) ? static_cast<int>(value) : 500;
    }
    if (code.is_number_integer()) {
        const auto value = code.get<std::int64_t>();
        return value >= lowest && value <= highest ? static_cast<int>(value) : 500;
    }
    // Reached by values that are not numbers: true gives 1 and false 0, anything else raises the
    // type error.
    return static_cast<int>(code.get<std::int32_t>());
}

} // namespace

JsonResult reply_value(JsonResult reply, int default_code, const char* default_message)
{
    if (!reply) {
        return reply;
    }
    nlohmann::json& value = *reply;
    if (value.is_object()) {
        // A "result" is taken even when it is null, and before "error" is looked at. The defaults
        // serve only a reply that has neither.
        if (const auto result = value.find("result"); result != value.end()) {
            return std::move(*result);
        }
        if (const auto error = value.find("error"); error != value.end()) {
            int code = 500;
            if (error->is_object() && error->contains("code")) {
                code = error_code_of(error->at("code"));
            }
            std::string message = error->at("message").get<std::string>();
            // A code of 0 becomes 500, so that a failure never carries zero.
            return unexpected_error(code == 0 ? 500 : code, std::move(message));
        }
    }
    return unexpected_error(default_code, default_message);
}

void for_each_item(nlohmann::json& result, const std::function<void(nlohmann::json&)>& f)
{
    if (result.is_array() || result.is_object()) {
        // For an object this visits the member values without their names. A lone text, number or
        // boolean is handed over as a list of one.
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
        // An address that already has a query is extended with '&', one without starts its query
        // with '?': "a?v=1" becomes "a?v=1&cuid=...", and "a" becomes "a?cuid=...".
        const char separator = address.find('?') == std::string::npos ? '?' : '&';
        *url = address + separator + "cuid=" + cuid + "&signature=" + signature;
    }
}

} // namespace velgrane::network
