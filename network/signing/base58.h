#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Base58 with the Bitcoin alphabet, plain and with the 4-byte little-endian CRC-32 check that
// every key, digest and signature text carries.
namespace ed25519::base58 {

std::string encode(std::span<const unsigned char> bytes);

// Leading and trailing white space (C locale) is skipped; anything else outside the alphabet,
// white space inside the text included, fails.
std::optional<std::vector<unsigned char>> decode(std::string_view text);

// The bytes followed by their CRC-32, least significant byte first, then encoded.
std::string encode_check(std::span<const unsigned char> bytes);

// Decodes and verifies the check; the result holds the bytes without their check.
std::optional<std::vector<unsigned char>> decode_check(std::string_view text);

} // namespace ed25519::base58
