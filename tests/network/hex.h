/*
 * Converts between hex text and bytes, so that tests can write and compare binary values as text.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velgrane::test {

// A last digit without a partner is ignored: "abc" gives the single byte 0xab. A pair that starts
// with no number makes std::stoi throw.
inline std::vector<unsigned char> from_hex(std::string_view hex)
{
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<unsigned char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

template <typename Bytes>
std::string to_hex(const Bytes& bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    // Taking each element as unsigned keeps both indexes within 0 to 15.
    for (unsigned char b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

} // namespace velgrane::test
