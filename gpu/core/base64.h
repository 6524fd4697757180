#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velgrane::base64 {

// Base64 with CR LF after every line of line_length / 4 groups and after the last complete
// group of an input whose length is a multiple of 3.
std::string encode(const std::string& bytes, int line_length);

// Tolerant decoding: every character outside the alphabet ("=" included) is skipped.
void decode(const std::vector<std::uint8_t>& text, std::vector<std::uint8_t>& bytes);
std::string decode(const std::string& text);

} // namespace velgrane::base64
