#pragma once

#include <cstdint>
#include <span>

namespace ed25519 {

// ISO-HDLC CRC-32 (reflected 0xEDB88320, initial and final XOR 0xFFFFFFFF); 0 for no bytes.
std::uint32_t crc32(std::span<const unsigned char> bytes);

} // namespace ed25519
