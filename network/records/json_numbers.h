#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

// Number readers for the service records. A value of the wrong type raises the JSON library's
// own type error; a number outside the target's range gives no value, so that the reader can
// report its format error instead of converting out of range.
namespace velgrane::benchmark::json_numbers {

[[noreturn]] void raise_type_error(const nlohmann::json& value, const char* expected);

// A positive whole number of pixels: integers from 1, fractions from 1.0 cut toward zero.
std::optional<std::uint64_t> positive_size(const nlohmann::json& value);

// Integers and booleans as they are (unsigned ones narrowed to 32 bits), fractions cut toward zero.
std::optional<std::int32_t> count(const nlohmann::json& value);

// Integers keep their bits, fractions are cut toward zero; booleans are a type error.
std::optional<std::uint64_t> unsigned_bits(const nlohmann::json& value);

} // namespace velgrane::benchmark::json_numbers
