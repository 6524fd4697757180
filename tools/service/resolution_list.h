#pragma once

#include "gpu/core/error.h"
#include "network/records/resolution.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace velgrane::service {

// Two small frames, so that a benchmark against the stand-in finishes quickly on a CPU device.
std::vector<benchmark::Resolution> default_resolutions();

// The form the service sends: {"height", "id", "name", "width"}.
nlohmann::json resolution_to_json(const benchmark::Resolution& resolution);

// A JSON array of resolution objects. Every item must read without error and ids must differ.
Expected<std::vector<benchmark::Resolution>> resolutions_from_json(const nlohmann::json& list);
Expected<std::vector<benchmark::Resolution>> read_resolutions_file(const std::string& path);

// "WIDTHxHEIGHT" or "WIDTHxHEIGHT:NAME"; the name defaults to "WIDTHxHEIGHT". The id is given.
Expected<benchmark::Resolution> parse_resolution(std::string_view text, std::string id);

} // namespace velgrane::service
