#pragma once

#include "network/transport/http_rpc.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace velgrane::network {

// The value of a reply: its "result" member; else its "error" object as an Error (the code from
// "code", 500 without one, and 500 for a code of 0, which would otherwise read as success); else
// the caller's default error. A transfer failure passes unchanged. An "error" that is not an
// object or lacks a text "message" raises the JSON library's error.
JsonResult reply_value(JsonResult reply, int default_code, const char* default_message);

// Calls f for each first-level item of a result: the elements of an array, the member values of
// an object (in ascending order of their names), the value itself when it is a string, number or
// boolean; nothing for null.
void for_each_item(nlohmann::json& result, const std::function<void(nlohmann::json&)>& f);
void for_each_item(const nlohmann::json& result, const std::function<void(const nlohmann::json&)>& f);

// Signs every first-level download address of a result for this client: an item that is an
// object with "url" gets "cuid=...&signature=..." appended, after "?", or after "&" when the
// address already has a query. A "url" that is not a string raises the JSON library's error.
void add_url_suffix(nlohmann::json& result, const std::string& cuid, const std::string& signature);

} // namespace velgrane::network
