#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velgrane::platform::hex {

std::string encode(std::span<const std::uint8_t> bytes);
// Pairs of hexadecimal digits without separators; no value for anything else.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

} // namespace velgrane::platform::hex
